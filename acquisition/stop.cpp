#include "acquisition/stop.h"

#include <unistd.h>

#include <algorithm>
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
#include "acquisition/stop_plan.h"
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

struct WriteFailure {
  std::string path;
  std::uint32_t code = 0;
};

std::string MultiText() { return "#" + std::to_string(gRunNumber) + " of " + std::to_string(gNumRuns); }

std::string Utf8(const std::u16string& text) { return win32::Utf16ToUtf8(text); }

// A stop is under way, and the link failed under the run it ends.
bool gStopping = false;
bool gStopFault = false;

// What the stop needs of the order in force, read in this one place when the stop begins.
struct OrderSide {
  bool ordered = false;
  bool unattended = false;
};

OrderSide OrderSide_Read() {
  OrderSide side;
  side.ordered = Order_RunUnderWay();
  side.unattended = Stop_Unattended();
  return side;
}

// The program's state as the stop finds it, once the trigger is dropped.
RunEndFacts Facts_Gather(const OrderSide& order, bool reachedEnd, double measured, bool stopEndsTest, bool portSteps) {
  RunEndFacts f;
  f.fault = gStopFault;
  f.stopEndsTest = stopEndsTest;
  f.acquiring = gAcquiring;
  f.reachedEnd = reachedEnd;
  f.testRunning = gTestRunning;
  f.trigToSave = gTrigToSave;
  f.seqMode = gSeqMode;
  f.seqAutoStart = gSeqAutoStart;
  f.seqTriggerHold = gSeqTriggerHold;
  f.trigRunState = gTrigRunState;
  f.runNumber = gRunNumber;
  f.numRuns = gNumRuns;
  f.packetsCounted = portSteps && (gCommType == link::kCommSerial || gCommType == link::kCommBluetooth);
  f.packets = Form().mPacketCount;
  f.autoSave = gAutoSave;
  f.pdz = gAutoSavePDZ;
  f.txt = gAutoSaveTXT;
  f.csv = gAutoSaveCSV;
  const MainForm* form = CurrentMainForm();
  f.resultLines = form != nullptr && form->MenuEnabled("M1Conc");
  f.ordered = order.ordered;
  f.unattended = order.unattended;
  if (order.ordered) f.orderMade = [](const std::string& path) { return Order_MadeFile(path); };
  f.folder = gDataFolder;
  f.runName = gRunName;
  f.measuredSeconds = measured;
  f.orderedSeconds = gTestTimeSec;
  f.fileThere = [](const std::string& path) { return ::access(path.c_str(), F_OK) == 0; };
  return f;
}

// Keeps the earlier file at `path` as `keepAs`, else under the next free number (a file of that name
// came meanwhile). A link never replaces a file of that name; the earlier one then leaves its own
// name. Fills the outcome's keptAs or keepFailure.
void EarlierFile_KeepAside(const PlannedFile& file, SavedFileOutcome& outcome) {
  if (file.keepNumber <= 0) {
    outcome.keepFailure = "no name from .earlier to .earlier-" + std::to_string(kMostEarlierNumbers) + " is free";
    return;
  }
  for (int n = file.keepNumber; n <= kMostEarlierNumbers; ++n) {
    const std::string kept = EarlierName(file.path, n);
    if (::link(file.path.c_str(), kept.c_str()) == 0) {
      ::unlink(file.path.c_str());
      outcome.keptAs = kept;
      return;
    }
    if (errno != EEXIST) {
      outcome.keepFailure = win32::SystemErrorText(win32::ErrorFromErrno(errno));
      return;
    }
  }
  outcome.keepFailure = "no name from .earlier to .earlier-" + std::to_string(kMostEarlierNumbers) + " is free";
}

// The files of the plan, each named after the run in the data folder, an earlier test in the way
// kept aside first. The PDZ write makes its file's name the sample name; the base name of the series
// must stay.
std::vector<SavedFileOutcome> Autosave(const RunEndPlan& plan, bool ordered, std::uint8_t pdzFlag) {
  std::vector<SavedFileOutcome> outcomes(plan.files.size());
  const std::string sampleName = gSampleName;
  const std::string runName = gRunName;
  gRunName = plan.savedName;
  const bool pdzPlanned = std::any_of(plan.files.begin(), plan.files.end(),
                                      [](const PlannedFile& file) { return file.kind == PlannedFile::Kind::kPdz; });
  // Called whatever the flag: it completes the header (tube record, filters) the other files take,
  // even when nothing is written.
  if (!pdzPlanned) files::PdzSave(0, pdzFlag);
  for (std::size_t i = 0; i < plan.files.size(); ++i) {
    const PlannedFile& file = plan.files[i];
    SavedFileOutcome& outcome = outcomes[i];
    gFileName = file.path;
    if (file.inTheWay) EarlierFile_KeepAside(file, outcome);
    std::int32_t code = 0;
    switch (file.kind) {
      case PlannedFile::Kind::kPdz: code = files::PdzSave(0, pdzFlag); break;
      case PlannedFile::Kind::kTxt: code = files::TextSpectrum_Save(file.path); break;
      // Under the planned name, as the PDZ and text files: the earlier file was looked for under it,
      // and a look for another case of the name would read the whole folder at every run's end.
      case PlannedFile::Kind::kCsv: code = files::Csv_SaveResults_Resolved(); break;
    }
    outcome.writeCode = static_cast<std::uint32_t>(code);
    if (code == 0 && ordered) Order_Wrote(file.path);
  }
  gRunName = runName;
  gSampleName = sampleName;
  return outcomes;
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

void Stop(bool fault) {
  if (gStopping) {
    // Asked again while a stop runs (a second click, a tick inside its port calls): the stop under
    // way does the work once; a failed link still keeps it from saving.
    if (fault) gStopFault = true;
    return;
  }
  const OrderSide order = OrderSide_Read();
  std::vector<WriteFailure> boxed;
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
    // The run reached its end by its time or its trigger, not by this stop's own rule.
    const bool reachedEnd = gTestDone;
    const double measured = static_cast<double>(Q5_QUARNEX(PDZDurationTime)(0));
    const bool stopEndsTest = gAutoTrigger || gSeqAutoStart;
    if (stopEndsTest && portSteps && xray) {
      xray->ToggleAutoTrigger(false);
      win32::Sleep(kTriggerSettleMs);
      xray->Trigger_Disable();
    }

    const RunEndFacts facts = Facts_Gather(order, reachedEnd, measured, stopEndsTest, portSteps);
    const RunEndPlan plan = RunEnd_Plan(facts);

    gTestDone = plan.testDone;
    if (stopEndsTest) {
      gTrigStarted = 0;
      Form().mTriggerRunActive = false;
    }
    // The release of the trigger would otherwise save the failed run as finished.
    if (plan.failedRunStaysStopped) gTrigRunState = 2;
    if (gSeqAutoStart && form != nullptr) form->SetTimerInterval("CpsTime1", kSequenceWatchMs);
    if (portSteps && gPCTrigger && gRunNumber == gNumRuns && xray) xray->Trigger_Flop(false);
    // RTS stays raised only while the trigger is held and more runs follow.
    if (portSteps && gCommType != link::kCommUsb && comm) {
      const bool held = comm->CTSHolding();
      comm->RTSEnable(plan.rtsMayStay && held);
    }
    // A Bluetooth link polls while idle too.
    if (gCommType != link::kCommBluetooth && form != nullptr) {
      form->SetTimerInterval("SyncTimer", 0);
      form->SetTimerEnabled("SyncTimer", false);
    }
    gAcquiring = false;

    std::vector<SavedFileOutcome> outcomes;
    if (plan.nothingSetUp) {
      if (form != nullptr) form->UpdateStatusBar2_Set("Multi", "");
    } else {
      if (form != nullptr) form->SetControlEnabled("CmdClear", true);
      if (!plan.testDone) {
        gTestRunning = plan.testRunningAfter.value_or(gTestRunning);
        DurationText_Update();
        view::StatusBars_Update();
      } else {
        if (plan.save) outcomes = Autosave(plan, facts.ordered, facts.pdz);
        if (plan.resultLine) ResultLine_Append();
        if (plan.nextRun) {
          ++gRunNumber;
          gTestRunning = true;
          if (form != nullptr) form->UpdateStatusBar2_Set("Multi", MultiText());
          cmdStart_Click();
        } else {
          gTestRunning = plan.testRunningAfter.value_or(gTestRunning);
          if (plan.sequenceRunEnds) {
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
    if (!plan.nextRun) {
      if (!gTestRunning) {
        if (portSteps && gCommType == link::kCommSerial && comm) link::Comm_DrainInput(*comm);
        if (gCommType != link::kCommBluetooth && form != nullptr) form->SetTimerInterval("SyncTimer", 0);
      }
      if (form != nullptr) {
        form->UpdateStatusBar1_Set("RunSec", gDurationText);
        form->Buttons_SetIdle(true);
      }
    }
    if (facts.ordered) Order_RunEnded();
    // Nobody may be there to answer a box for an ordered run: what it could not write goes to the
    // notice with the rest of what its end has to say.
    if (const std::vector<std::string> sentences = RunEnd_Sentences(facts, plan, outcomes); !sentences.empty()) {
      Notice_Show(Notice_Sentences(sentences));
    }
    if (!plan.failuresToNotice) {
      for (std::size_t i = 0; i < plan.files.size() && i < outcomes.size(); ++i) {
        if (outcomes[i].writeCode != 0) boxed.push_back({plan.files[i].path, outcomes[i].writeCode});
      }
    }
  }
  Failures_Show(boxed);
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
