#include "acquisition/stop.h"

#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "acquisition/acquisition_state.h"
#include "acquisition/order_in_force.h"
#include "acquisition/order_notice.h"
#include "acquisition/packet_poll.h"
#include "acquisition/seq_runs.h"
#include "acquisition/test_length.h"
#include "file_commands/pdz_save.h"
#include "file_commands/result_export.h"
#include "instrument_link/corvan_comm.h"
#include "instrument_link/port_module.h"
#include "instrument_link/xray_zel.h"
#include "platform/ui/dialogs.h"
#include "platform/vbrt/format.h"
#include "platform/win32/clock.h"
#include "platform/win32/errors.h"
#include "platform/win32/text.h"
#include "platform/win32/time.h"
#include "program/globals.h"
#include "program/library_binder.h"
#include "program/main_form.h"
#include "program/spectrum_utils.h"
#include "spectrum_library/header_records.h"
#include "spectrum_view/view_services.h"
#include "spectrum_view/view_text.h"
#include "spectrum_view/window_counts.h"

namespace q5::acq {

namespace {

using namespace q5::core;

// The housekeeping tick of an automatic sequence between its runs: the trigger is watched closely.
constexpr int kSequenceWatchMs = 250;
// The pause between dropping the automatic trigger and disabling the trigger board.
constexpr std::uint32_t kTriggerSettleMs = 10;
constexpr const char* kEmptyRunText = "The run received no spectrum from the instrument: nothing was saved.";

struct WriteFailure {
  std::string path;
  std::uint32_t code = 0;
};

std::string MultiText() { return "#" + std::to_string(gRunNumber) + " of " + std::to_string(gNumRuns); }

std::string Utf8(const std::u16string& text) { return win32::Utf16ToUtf8(text); }

// A file in the way of an ordered run's save that the order did not make (an earlier order's, a run
// from the window) is kept beside it under a name that says so: "<name>.earlier<ext>", else
// "<name>.earlier-2<ext>" and so on. Answers the notice's sentence, "" when nothing was in the way;
// a file that cannot be kept aside is named too (the save then replaces it).
std::string EarlierFile_KeepAside(const std::string& path) {
  if (::access(path.c_str(), F_OK) != 0 || Order_MadeFile(path)) return {};
  const std::size_t slash = path.rfind('/');
  const std::size_t dot = path.rfind('.');
  const bool hasExtension = dot != std::string::npos && (slash == std::string::npos || dot > slash);
  const std::string stem = hasExtension ? path.substr(0, dot) : path;
  const std::string extension = hasExtension ? path.substr(dot) : std::string();
  constexpr int kMostKept = 999;
  for (int n = 1; n <= kMostKept; ++n) {
    const std::string kept = stem + ".earlier" + (n == 1 ? std::string() : "-" + std::to_string(n)) + extension;
    // A link never replaces a file of that name; the earlier one then leaves its own name.
    if (::link(path.c_str(), kept.c_str()) != 0) {
      if (errno == EEXIST) continue;
      break;
    }
    ::unlink(path.c_str());
    return "An earlier " + path + " was kept as " + kept + ".";
  }
  return "An earlier " + path + " could not be kept aside and was replaced.";
}

// The chosen files of the finished run, each named after the run in the data folder. The PDZ write
// makes its file's name the sample name; the base name of the series must stay. An ordered run keeps
// files it did not make aside first and says so in `notes`.
std::vector<WriteFailure> Autosave(bool ordered, std::vector<std::string>& notes) {
  std::vector<WriteFailure> failures;
  const std::string sampleName = gSampleName;
  const auto keepAside = [&](const std::string& path) {
    if (!ordered) return;
    if (std::string note = EarlierFile_KeepAside(path); !note.empty()) notes.push_back(std::move(note));
  };
  const auto written = [&](const std::string& path, std::int32_t code) {
    if (code != 0) {
      failures.push_back({path, static_cast<std::uint32_t>(code)});
    } else if (ordered) {
      Order_Wrote(path);
    }
  };

  if (gAutoSavePDZ == 1) gFileName = gDataFolder + gRunName + ".pdz";
  const std::string pdzPath = gFileName;
  if (gAutoSavePDZ == 1) keepAside(pdzPath);
  // Called whatever the flag: it completes the header (tube record, filters) even when nothing is
  // written.
  const std::int32_t pdzCode = files::PdzSave(0, gAutoSavePDZ);
  if (gAutoSavePDZ != 0) written(pdzPath, pdzCode);

  if (gAutoSaveTXT == 1) {
    gFileName = gDataFolder + gRunName + ".txt";
    const std::string path = gFileName;
    keepAside(path);
    written(path, files::TextSpectrum_Save(path));
  }

  if (gAutoSaveCSV == 1) {
    gFileName = gDataFolder + gRunName + ".csv";
    const std::string path = gFileName;
    keepAside(path);
    written(path, files::Csv_SaveResults());
  }

  gSampleName = sampleName;
  return failures;
}

// One line per finished test: run name, duration, date, time and the window counts.
void ResultLine_Append() {
  view::Intensities_Calc();
  // The library keeps the duration in single precision; the line shows it as a double, all digits.
  const double duration = static_cast<double>(Q5_QUARNEX(PDZDurationTime)(0));
  const win32::SYSTEMTIME now = win32::LocalNow();
  const vbrt::DateTime when{now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute, now.wSecond};
  std::string line = "\r\n" + gRunName;
  line += "\t" + Utf8(vbrt::CStr(duration));
  line += "\t" + Utf8(vbrt::Format(when, u"dd-mmm-yyyy"));
  // Colons whatever the regional time separator.
  line += "\t" + Utf8(vbrt::Format(when, u"hh\\:nn\\:ss"));
  for (int i = 1; i <= gNumElementLines; ++i) {
    const auto item = static_cast<std::size_t>(i);
    line += "\t" + view::NumText(item < gWindowCounts.size() ? gWindowCounts[item] : 0.0);
  }
  gResultLines += line;
}

// The box waits until no poll tick, connect or disconnect is under way (the time-up stop runs
// inside the poll's tick): the runs of a series or sequence go on under it, started by the poll and
// the housekeeping tick as usual.
void Failures_Show(const std::vector<WriteFailure>& failures) {
  if (failures.empty()) return;
  std::string text = "The autosave could not write these files:";
  for (const WriteFailure& failure : failures)
    text += "\n\n" + failure.path + "\n" + win32::SystemErrorText(failure.code);
  WhenLinkIdle([text] { ui::CurrentDialogs().MsgBox(text, ui::kVbOkOnly, ui::kProgramTitle); });
}

// A stop is under way, and the link failed under the run it ends.
bool gStopping = false;
bool gStopFault = false;

void Stop(bool fault) {
  if (gStopping) {
    // Asked again while a stop runs (a second click, a tick inside its port calls): the stop under
    // way does the work once; a failed link still keeps it from saving.
    if (fault) gStopFault = true;
    return;
  }
  std::vector<WriteFailure> failures;
  // What the stop of an ordered run has to say, for the notice (nobody may answer a box).
  std::vector<std::string> notes;
  const bool ordered = Order_RunUnderWay();
  {
    struct Stopping {
      explicit Stopping(bool fault) {
        gStopping = true;
        gStopFault = fault;
      }
      ~Stopping() { gStopping = false; }
    } stopping(fault);
    // Port calls below let events run: a housekeeping tick inside must not start or stop runs while
    // this stop is half done.
    const LinkOperation operation;
    MainForm* form = CurrentMainForm();
    const bool portSteps = gCommPort != 0;
    // Held here: a disconnect run by an event inside a port call releases the globals, not these.
    const std::shared_ptr<link::XRayZEL> xray = link::gXRay;
    const std::shared_ptr<link::CorvanComm> comm = link::gComm;
    // The run reached its end by its time or its trigger, not by this stop's own rule below.
    const bool reachedEnd = gTestDone;
    const double measured = static_cast<double>(Q5_QUARNEX(PDZDurationTime)(0));

    if (gAutoTrigger || gSeqAutoStart) {
      if (portSteps && xray) {
        xray->ToggleAutoTrigger(false);
        win32::Sleep(kTriggerSettleMs);
        xray->Trigger_Disable();
      }
      // In these modes any stop of a running test is its end. With nothing running (the sequence
      // dialog stops whatever runs when it opens) there is no test to end and nothing to save.
      if (gAcquiring) gTestDone = true;
      gTrigStarted = 0;
      Form().mTriggerRunActive = false;
    }
    if (gStopFault) {
      // Except one the link failed under, whatever the mode.
      gTestDone = false;
      // The release of the trigger would otherwise save the failed run as finished.
      if (gTrigRunState == 1) gTrigRunState = 2;
    }
    if (gSeqAutoStart && form != nullptr) form->SetTimerInterval("CpsTime1", kSequenceWatchMs);
    if (portSteps && gPCTrigger && gRunNumber == gNumRuns && xray) xray->Trigger_Flop(false);
    // RTS stays raised only while the trigger is held and more runs follow.
    if (portSteps && gCommType != link::kCommUsb && comm) {
      const bool held = comm->CTSHolding();
      comm->RTSEnable(!gStopFault && held && gTestRunning && gRunNumber < gNumRuns);
    }
    // A Bluetooth link polls while idle too.
    if (gCommType != link::kCommBluetooth && form != nullptr) {
      form->SetTimerInterval("SyncTimer", 0);
      form->SetTimerEnabled("SyncTimer", false);
    }
    gAcquiring = false;

    bool nextRun = false;
    bool emptyRun = false;
    if (!gTestRunning && !gTrigToSave) {
      if (form != nullptr) form->UpdateStatusBar2_Set("Multi", "");
    } else {
      if (form != nullptr) form->SetControlEnabled("CmdClear", true);
      if (!gTestDone) {
        // Stopped by the user: a trigger-held sequence waits for the next trigger (an automatic one
        // for the next pull, when the link failed).
        gTestRunning = gSeqTriggerHold || (gStopFault && gSeqAutoStart);
        DurationText_Update();
        view::StatusBars_Update();
      } else {
        // The poll drops the first packet of a run: a run that took none after it measured nothing,
        // and all-zero files would pass for a measurement.
        emptyRun = portSteps && (gCommType == link::kCommSerial || gCommType == link::kCommBluetooth) &&
                   Form().mPacketCount <= 0;
        // An ordered run saves the files its order names whatever the window's Autosave tick says.
        // Cut short by no person (the exit marker), it is never saved under the ordered name.
        const bool cut = ordered && !reachedEnd && Stop_Unattended();
        const std::string runName = gRunName;
        if (cut) gRunName += "-cut";
        if (!emptyRun && (gAutoSave != 0 || ordered)) failures = Autosave(ordered, notes);
        gRunName = runName;
        if (!emptyRun && !cut && form != nullptr && form->MenuEnabled("M1Conc")) ResultLine_Append();
        if (ordered && !emptyRun && !reachedEnd) {
          notes.insert(notes.begin(), "The run " + runName + " was stopped after " + view::NumText(measured, 1) +
                                          " of the ordered " + view::NumText(gTestTimeSec, 0) + " seconds" +
                                          (cut ? " and saved as " + runName + "-cut." : "."));
        }
        if (gRunNumber < gNumRuns) {
          ++gRunNumber;
          gTestRunning = true;
          if (form != nullptr) form->UpdateStatusBar2_Set("Multi", MultiText());
          cmdStart_Click();
          nextRun = true;
        } else {
          if (!gTrigToSave) gTestRunning = gSeqMode || gSeqAutoStart;
          if (gTrigRunState == 1) {
            SeqSound_Play(1);
            IncrSeq();
            gTrigRunState = 2;
            DurationText_Update();
            view::Spectrum_AfterChange();
          }
          if (form != nullptr) form->UpdateStatusBar2_Set("Multi", "");
          gRunNumber = 1;
          gNumRuns = 1;
          // Saved and done with: a later stop while a sequence waits (the sequence dialog stops
          // whatever runs when it opens) must not save this test again.
          gTestDone = false;
        }
      }
    }

    // The next run of a series is under way: its poll and buttons stay as its start left them.
    if (!nextRun) {
      if (!gTestRunning) {
        if (portSteps && gCommType == link::kCommSerial && comm) link::Comm_DrainInput(*comm);
        if (gCommType != link::kCommBluetooth && form != nullptr) form->SetTimerInterval("SyncTimer", 0);
      }
      if (form != nullptr) {
        form->UpdateStatusBar1_Set("RunSec", gDurationText);
        form->Buttons_SetIdle(true);
      }
    }
    if (emptyRun) Notice_Show(kEmptyRunText);
    if (ordered) {
      Order_RunEnded();
      // Nobody may be there to answer a box: the files it could not write go to the notice.
      if (!failures.empty()) {
        std::string text = "The run " + gRunName + " could not be saved:";
        for (const WriteFailure& failure : failures)
          text += " " + failure.path + ": " + win32::SystemErrorText(failure.code);
        notes.push_back(text);
        failures.clear();
      }
      if (!notes.empty()) Notice_Show(Notice_Sentences(notes));
    }
  }
  Failures_Show(failures);
}

}  // namespace

void cmdStop_Click() { Stop(false); }

void cmdStop_Fault() { Stop(true); }

std::string ResultLines_Header() {
  std::string header = "ID\tDuration\tDate\tTime";
  for (int i = 1; i <= gNumElementLines; ++i) header += "\t" + view::EnergyLine_Name(i, gElementLines);
  return header;
}

void ResultLines_ExportPending() {
  if (gResultLines.empty()) return;
  if (files::ResultLines_Export()) gResultLines.clear();
}

void MsTimed_Click() {
  // Lines of the earlier tests go to the earlier sample's workbook, before the dialog names a new one.
  ResultLines_ExportPending();
  // A person who sets up the next runs ends the order in force (said after the start, which clears
  // the notice); Cancel leaves it in force as it was.
  const bool setUp = TestLength_Ask();
  if (!setUp && Order_Current() != nullptr) return;
  const std::string ended = setUp ? Order_End(OrderEnd::kWindowTest) : std::string();
  if (gMultipleRuns) {
    if (MainForm* form = CurrentMainForm()) form->UpdateStatusBar2_Set("Multi", MultiText());
  }
  if (gTestRunning) {
    cmdStart_Click();
    const MainForm* form = CurrentMainForm();
    if (form != nullptr && form->MenuEnabled("M1Conc")) {
      // Lines the workbook could not take stay; the new list starts on a line of its own after them.
      if (gResultLines.empty()) {
        gResultLines = ResultLines_Header();
      } else {
        gResultLines += "\r\n" + ResultLines_Header();
      }
    }
  }
  if (!ended.empty()) Notice_Show(ended);
}

void MsSeq_Click() {
  // The sequence set-up stops whatever runs and names the next runs: the order in force ends.
  if (const std::string ended = Order_End(OrderEnd::kWindowSequence); !ended.empty()) Notice_Show(ended);
  gSeqMode = true;
  if (const std::function<void()> show = CurrentHooks().showSeqRuns) show();
}

}  // namespace q5::acq
