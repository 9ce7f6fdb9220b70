// Ending a measurement: which stops save the run's files and add its result line, what follows (idle,
// the next run of a series, the waiting sequence), the files on disk, the box for files that could
// not be written, and the result list the timed-run menu starts.
//
// The runs are set up here as the start and the poll leave them (run name, flags, the window's
// buttons and poll timer), so each stop is seen on its own.
#include "acquisition/stop.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "acquisition/acquisition_state.h"
#include "acquisition/connect.h"
#include "acquisition/order_in_force.h"
#include "acquisition/order_notice.h"
#include "acquisition/seq_runs.h"
#include "platform/vbrt/format.h"
#include "platform/win32/errors.h"
#include "platform/win32/files.h"
#include "platform/win32/system.h"
#include "program/globals.h"
#include "program/library_binder.h"
#include "simulator/instrument.h"
#include "spectrum_library/counts.h"
#include "spectrum_library/energy_table.h"
#include "spectrum_library/header_records.h"
#include "spectrum_library/pdz_file.h"
#include "spectrum_view/view_text.h"
#include "tests/support/acquisition_fixture.h"
#include "tests/support/private_mount.h"
#include "tests/support/temp_dir.h"

namespace q5::acq {
namespace {

using namespace q5::core;
using Strings = std::vector<std::string>;

constexpr std::int16_t kChannels = 2048;
constexpr ElementLine kIron{26, 0};
constexpr ElementLine kCopper{29, 0};
constexpr char kPathNotFound[] = "The system cannot find the path specified.";

class StopTest : public test::AcquisitionTest {
 protected:
  void SetUp() override {
    AcquisitionTest::SetUp();
    ASSERT_EQ(Q5_QUARNEX(ReadEnergyTable)(nullptr, nullptr), 0u);
    gDataFolder = dir_.path().string() + "/";
    gSampleName = "base";
    gAutoSave = 1;
    gAutoSavePDZ = 1;
    gAutoSaveTXT = 1;
    gAutoSaveCSV = 0;
    gFWHM = 150;
    gRunNumber = 1;
    gNumRuns = 1;
    FlatSpectrum(100, 12.5f);
    Lines({kIron, kCopper});
    form_.menus["M1Conc"].enabled = true;
    // The run ending here took packets after the one each start drops.
    acq::Form().mPacketCount = 3;
  }
  void TearDown() override {
    vbrt::SetRegionalDateFormat(vbrt::DateFormat{});
    AcquisitionTest::TearDown();
  }

  // Slot A: `level` counts in every channel, 20 eV a channel, measured for `seconds`.
  static void FlatSpectrum(std::uint32_t level, float seconds) {
    PDZ_Header h = gPDZHeader[0];
    h.NumChannels = kChannels;
    h.BytesPerChannel = 2;
    h.eVCh = 20.0;
    gPDZHeader[0] = h;
    Q5_QUARNEX(PDZ_Header_Update)(0, &h);
    for (std::uint32_t c = 1; c <= kChannels; ++c) Q5_QUARNEX(PDZSpec_Set)(0, c, level);
    PDZ_ExtendedHeader ext{};
    ext.DurationTime = seconds;
    ext.AccumLiveTime = seconds;
    Q5_QUARNEX(PDZ_ExtendedHeader_Update)(0, &ext);
  }
  static void Lines(const std::vector<ElementLine>& lines) {
    gElementLines = {ElementLine{}};
    gElementLines.insert(gElementLines.end(), lines.begin(), lines.end());
    gNumElementLines = static_cast<std::int16_t>(lines.size());
    gWindowCounts.assign(lines.size() + 2, 0.0);
    gIntensities.assign(lines.size() + 2, 0.0);
  }

  // A run under way as the start leaves it: named, acquiring, the Stop button showing, the poll on.
  void RunUnderWay(const std::string& runName) {
    gRunName = runName;
    gTestRunning = true;
    gTestDone = false;
    gAcquiring = true;
    // It has taken packets (each start forgets those of the run before).
    acq::Form().mPacketCount = 3;
    form_.Buttons_SetIdle(false);
    form_.SetTimerInterval("SyncTimer", 440);
    form_.SetTimerEnabled("SyncTimer", true);
  }
  // The run is over: the poll found its time used up.
  void TimeUsedUp() {
    gTestDone = true;
    cmdStop_Click();
  }

  void ExpectIdle() {
    EXPECT_FALSE(gAcquiring);
    EXPECT_FALSE(form_.ControlVisible("cmdStop"));
    EXPECT_TRUE(form_.ControlVisible("cmdStart"));
    EXPECT_TRUE(form_.MenuEnabled("MsTimed"));
    EXPECT_EQ(form_.TimerInterval("SyncTimer"), 0);
    EXPECT_FALSE(form_.TimerEnabled("SyncTimer"));
  }

  // The names of the files in the data folder.
  std::set<std::string> Files() const {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir_.path())) {
      names.insert(entry.path().filename().string());
    }
    return names;
  }
  // The result lines after the header, each split into its fields.
  static std::vector<Strings> ResultLines() {
    std::vector<Strings> lines;
    std::size_t at = 0;
    while ((at = gResultLines.find("\r\n", at)) != std::string::npos) {
      at += 2;
      const std::size_t end = gResultLines.find("\r\n", at);
      const std::string line = gResultLines.substr(at, end == std::string::npos ? std::string::npos : end - at);
      Strings fields;
      std::size_t from = 0;
      for (std::size_t tab; (tab = line.find('\t', from)) != std::string::npos; from = tab + 1) {
        fields.push_back(line.substr(from, tab - from));
      }
      fields.push_back(line.substr(from));
      lines.push_back(fields);
    }
    return lines;
  }

  test::TempDir dir_;
};

// --- which stops save -------------------------------------------------------------------------------

struct OutcomeCase {
  const char* name;
  bool autoTrigger;
  bool seqAutoStart;  // an automatic sequence (sequence mode, automatic trigger)
  bool timeUsedUp;
  bool fault;
  bool calibration;
  bool saved;
  bool resultLine;
  bool setUpAfter;     // gTestRunning: waiting for the next run of the sequence
  int housekeepingMs;  // CpsTime1's interval afterwards
};

class StopOutcomes : public StopTest, public testing::WithParamInterface<OutcomeCase> {};

TEST_P(StopOutcomes, SaveAndResultLineByTheFlagsOnEntry) {
  const OutcomeCase& c = GetParam();
  gAutoTrigger = c.autoTrigger || c.seqAutoStart;
  gSeqAutoStart = c.seqAutoStart;
  gSeqMode = c.seqAutoStart;
  form_.menus["M1Conc"].enabled = c.calibration;
  form_.SetTimerInterval("CpsTime1", 1000);
  RunUnderWay("run-0001");

  gTestDone = c.timeUsedUp;
  if (c.fault) {
    cmdStop_Fault();
  } else {
    cmdStop_Click();
  }

  const std::set<std::string> saved = {"run-0001.pdz", "run-0001.txt"};
  EXPECT_EQ(Files(), c.saved ? saved : std::set<std::string>{});
  ASSERT_EQ(ResultLines().size(), c.resultLine ? 1u : 0u);
  if (c.resultLine) { EXPECT_EQ(ResultLines()[0][0], "run-0001"); }
  EXPECT_EQ(gTestRunning, c.setUpAfter);
  EXPECT_EQ(form_.TimerInterval("CpsTime1"), c.housekeepingMs);
  EXPECT_EQ(gSampleName, "base");
  EXPECT_EQ(Form().mTriggerRunActive, false);
  ExpectIdle();
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Stops, StopOutcomes,
    testing::Values(
        //          name                         auto   seq    time   fault  cal    saved  line   setUp  cps
        OutcomeCase{"UserStopNoTriggerMode",     false, false, false, false, true,  false, false, false, 1000},
        OutcomeCase{"UserStopWithAutoTrigger",   true,  false, false, false, true,  true,  true,  false, 1000},
        OutcomeCase{"TimeUsedUp",                false, false, true,  false, true,  true,  true,  false, 1000},
        OutcomeCase{"TimeUsedUpNoCalibration",   false, false, true,  false, false, true,  false, false, 1000},
        OutcomeCase{"AutomaticSequence",         false, true,  false, false, true,  true,  true,  true,  250},
        OutcomeCase{"LinkFailedWithAutoTrigger", true,  false, false, true,  true,  false, false, false, 1000},
        OutcomeCase{"LinkFailedAtTheTimesEnd",   false, false, true,  true,  true,  false, false, false, 1000},
        OutcomeCase{"LinkFailedInAutoSequence",  false, true,  false, true,  true,  false, false, true,  250}),
    [](const testing::TestParamInfo<OutcomeCase>& info) { return std::string(info.param.name); });
// clang-format on

TEST_F(StopTest, WithoutAPortNumberTheStopStillEndsTheRun) {
  gCommPort = 0;
  gAutoTrigger = true;
  RunUnderWay("run-0001");

  cmdStop_Click();

  ExpectIdle();
  EXPECT_EQ(Files(), (std::set<std::string>{"run-0001.pdz", "run-0001.txt"}));
}

TEST_F(StopTest, InAnAutomaticSequenceTheTriggerGoesOffAndAStopClickedMeanwhileAddsNothing) {
  UseInstrument();
  imgNotConnected_Click();
  ASSERT_TRUE(gConnected);
  const auto framesSent = [this] {
    int n = 0;
    for (const sim::TraceEntry& e : instrument().trace()) {
      n += e.direction == sim::Direction::kToInstrument && e.addressee != sim::Addressee::kTube ? 1 : 0;
    }
    return n;
  };
  pumpRunsTimers = false;
  for (const std::int16_t port : {test::kInstrumentPort, 0}) {
    SCOPED_TRACE(port);
    gCommPort = port;
    // An automatic sequence: its stop leaves the sequence set up for the next run.
    gAutoTrigger = true;
    gSeqAutoStart = true;
    gSeqMode = true;
    gResultLines.clear();
    RunUnderWay("run-000" + std::to_string(port));
    const int before = framesSent();
    int clicks = 0;
    pumpHand = [&clicks] {
      ++clicks;
      cmdStop_Click();
    };

    cmdStop_Click();

    // Without a port number the trigger calls are skipped, so nothing lets a click in meanwhile.
    EXPECT_EQ(framesSent() > before, port != 0);
    EXPECT_EQ(clicks, port != 0 ? 1 : 0);
    EXPECT_EQ(ResultLines().size(), 1u);
    EXPECT_TRUE(gTestRunning);
    ExpectIdle();
    pumpHand = nullptr;
  }
  EXPECT_EQ(Files(), (std::set<std::string>{"run-0000.pdz", "run-0000.txt", "run-0001.pdz", "run-0001.txt"}));
}

TEST_F(StopTest, AStopWhileAnAutomaticSequenceWaitsSavesNothingAgain) {
  gAutoTrigger = true;
  gSeqAutoStart = true;
  gSeqMode = true;
  RunUnderWay("run-0001");
  TimeUsedUp();
  ASSERT_EQ(ResultLines().size(), 1u);
  std::filesystem::remove(dir_.file("run-0001.txt"));

  cmdStop_Click();  // the sequence dialog opening

  EXPECT_EQ(ResultLines().size(), 1u);
  EXPECT_EQ(Files(), std::set<std::string>{"run-0001.pdz"});
  ExpectIdle();
}

// --- a trigger-held sequence ------------------------------------------------------------------------

TEST_F(StopTest, AUserStopInATriggerHeldSequenceWaitsForTheReleaseWhichSaves) {
  const std::string endSound = dir_.file("End.WAV");
  std::FILE* f = std::fopen(endSound.c_str(), "w");
  ASSERT_NE(f, nullptr);
  std::fclose(f);
  gSoundFile = {"", dir_.file("end.wav")};  // found whatever the case of its name
  gSoundDisabled = {0, 0};
  gSeqMode = true;
  gSeqTriggerHold = true;
  gSeqNumber = 7;
  gTrigRunState = 1;
  RunUnderWay("s-0007");

  cmdStop_Click();  // the Stop button, the trigger still held

  EXPECT_EQ(Files(), std::set<std::string>{"End.WAV"});
  EXPECT_TRUE(ResultLines().empty());
  EXPECT_TRUE(ui_.sound().played().empty());
  EXPECT_TRUE(gTestRunning);
  EXPECT_EQ(gTrigRunState, 1);
  EXPECT_EQ(gSeqNumber, 7);
  ExpectIdle();

  TimeUsedUp();  // the trigger released: the housekeeping tick ends the test

  EXPECT_EQ(Files(), (std::set<std::string>{"End.WAV", "s-0007.pdz", "s-0007.txt"}));
  ASSERT_EQ(ResultLines().size(), 1u);
  EXPECT_EQ(ResultLines()[0][0], "s-0007");
  EXPECT_EQ(ui_.sound().played(), Strings{endSound});
  EXPECT_EQ(gSeqNumber, 8);
  EXPECT_EQ(gTrigRunState, 2);
  EXPECT_TRUE(gTestRunning);
  ExpectIdle();
}

TEST_F(StopTest, ARunTheLinkFailedUnderInATriggerHeldSequenceIsNeverSaved) {
  gSeqMode = true;
  gSeqTriggerHold = true;
  gSeqNumber = 7;
  gTrigRunState = 1;
  RunUnderWay("s-0007");

  cmdStop_Fault();

  // The release of the trigger finds the run stopped: nothing is left to save.
  EXPECT_EQ(gTrigRunState, 2);
  EXPECT_TRUE(gTestRunning);
  EXPECT_EQ(gSeqNumber, 7);
  EXPECT_TRUE(Files().empty());
  EXPECT_TRUE(ui_.sound().played().empty());
  ExpectIdle();
}

// --- series -----------------------------------------------------------------------------------------

TEST_F(StopTest, ASeriesOfThreeSavesEachRunUnderItsNumberAndEndsIdle) {
  gMultipleRuns = true;
  gNumRuns = 3;
  Strings multi;
  for (int run = 1; run <= 3; ++run) {
    const std::string name = "base-00" + std::to_string(run);
    SCOPED_TRACE(name);
    RunUnderWay(name);
    TimeUsedUp();
    // Written inside the stop, before it started the next run.
    EXPECT_TRUE(Files().count(name + ".pdz") == 1 && Files().count(name + ".txt") == 1);
    EXPECT_EQ(gSampleName, "base");
    multi.push_back(form_.bar2["Multi"]);
    if (run < 3) {
      EXPECT_EQ(gRunNumber, run + 1);
      EXPECT_TRUE(gTestRunning);
    }
  }
  EXPECT_EQ(multi, (Strings{"#2 of 3", "#3 of 3", ""}));
  EXPECT_EQ(Files().size(), 6u);
  EXPECT_EQ(ResultLines().size(), 3u);
  EXPECT_EQ(gRunNumber, 1);
  EXPECT_EQ(gNumRuns, 1);
  EXPECT_FALSE(gTestRunning);
  ExpectIdle();
}

struct SeriesRtsCase {
  const char* name;
  std::int32_t runNumber;  // of three
  bool fault;
  bool rts;  // RTS after the stop
};

class SeriesRts : public StopTest, public testing::WithParamInterface<SeriesRtsCase> {};

// With the trigger held, RTS stays raised after a run only while the next run of the series follows;
// a run the link failed under ends the series, and the stream with it.
TEST_P(SeriesRts, RtsAfterAStopInASeriesWithTheTriggerHeld) {
  const SeriesRtsCase& c = GetParam();
  UseInstrument("held=yes");
  imgNotConnected_Click();
  ASSERT_TRUE(gConnected);
  gMultipleRuns = true;
  gNumRuns = 3;
  gRunNumber = c.runNumber;
  RunUnderWay("base-00" + std::to_string(c.runNumber));
  link::gComm->RTSEnable(true);
  ASSERT_TRUE(instrument().rts());

  gTestDone = !c.fault;
  if (c.fault) {
    cmdStop_Fault();
  } else {
    cmdStop_Click();
  }

  EXPECT_EQ(instrument().rts(), c.rts);
  EXPECT_EQ(gAcquiring, c.rts) << "the next run is under way";
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Stops, SeriesRts,
    testing::Values(
        //             name              run  fault  rts
        SeriesRtsCase{"NextRunFollows",  1,   false, true},
        SeriesRtsCase{"LastRunEnded",    3,   false, false},
        SeriesRtsCase{"LinkFailed",      1,   true,  false}),
    [](const testing::TestParamInfo<SeriesRtsCase>& info) { return std::string(info.param.name); });
// clang-format on

TEST_F(StopTest, APdzSaveSwitchedOffStillCompletesTheHeaderButWritesNoFile) {
  gAutoSavePDZ = 0;
  gAutoSaveTXT = 0;
  gXRayTube = XRayTubeSettings{};
  gXRayTube.HVADC = 40.0f;
  gXRayTube.CurADC = 15.0f;
  gXRayADCValid = true;
  RunUnderWay("run-0001");

  TimeUsedUp();

  EXPECT_TRUE(Files().empty());
  EXPECT_FLOAT_EQ(gPDZHeader[0].Tube.HVADC, 40.0f);
  EXPECT_FLOAT_EQ(gPDZHeader[0].Tube.CurADC, 15.0f);
}

// --- files that could not be written ----------------------------------------------------------------

TEST_F(StopTest, FilesThatCouldNotBeWrittenAreNamedInOneBox) {
  const std::string folder = dir_.path().string() + "/missing/";
  gDataFolder = folder;
  gAutoSaveCSV = 1;
  RunUnderWay("run-0001");
  ui_.dialogs()
      .ExpectMsgBox("The autosave could not write these files:\n\n" + folder + "run-0001.pdz\n" + kPathNotFound +
                        "\n\n" + folder + "run-0001.txt\n" + kPathNotFound + "\n\n" + folder + "run-0001.csv\n" +
                        kPathNotFound,
                    ui::kVbOk)
      .WithTitle(ui::kProgramTitle)
      .WithFlags(ui::kVbOkOnly);

  TimeUsedUp();

  EXPECT_EQ(gSampleName, "base");
  EXPECT_EQ(ResultLines().size(), 1u) << "the result line does not depend on the files";
  ExpectIdle();
}

TEST_F(StopTest, TheBoxWaitsForThePollsTickToEndWhileTheSeriesGoesOn) {
  gDataFolder = dir_.path().string() + "/missing/";
  gAutoSavePDZ = 0;
  gMultipleRuns = true;
  gNumRuns = 2;
  RunUnderWay("base-001");
  ui_.dialogs().ExpectMsgBox(ui::TextMatch::Containing("base-001.txt"), ui::kVbOk);
  {
    const LinkOperation pollTick;
    TimeUsedUp();
    EXPECT_TRUE(ui_.dialogs().calls().empty());
    EXPECT_EQ(gRunNumber, 2);
    EXPECT_TRUE(gTestRunning);
    EXPECT_EQ(form_.bar2["Multi"], "#2 of 2");
  }
  EXPECT_EQ(ui_.dialogs().calls().size(), 1u);
}

TEST_F(StopTest, ATextFileLeftFromAnEarlierRunDoesNotCountAsWrittenWhateverItsStamp) {
  // The name fits, the writer's temporary name beside it does not: the write fails and the earlier
  // file stays as it was. Its stamp may lie either side of now (a share whose clock runs ahead).
  const std::string run(246, 'r');
  const std::string stale = dir_.file(run + ".txt");
  for (const std::chrono::hours shift : {std::chrono::hours(-1), std::chrono::hours(1)}) {
    SCOPED_TRACE(shift.count());
    std::FILE* f = std::fopen(stale.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fputs("earlier run", f);
    std::fclose(f);
    std::filesystem::last_write_time(stale, std::filesystem::file_time_type::clock::now() + shift);
    gAutoSavePDZ = 0;
    RunUnderWay(run);
    ui_.dialogs()
        .ExpectMsgBox(
            "The autosave could not write these files:\n\n" + stale + "\nThe filename or extension is too long.",
            ui::kVbOk)
        .WithTitle(ui::kProgramTitle);

    TimeUsedUp();

    EXPECT_EQ(std::filesystem::file_size(stale), 11u);
    EXPECT_TRUE(ui_.dialogs().pending().empty());
  }
}

TEST_F(StopTest, AFullDiskIsNamedAsSuchForEveryFileEvenOverAFileStampedAhead) {
  const std::string txt = dir_.file("run-0001.txt");
  std::FILE* f = std::fopen(txt.c_str(), "w");
  ASSERT_NE(f, nullptr);
  std::fputs("earlier run", f);
  std::fclose(f);
  std::filesystem::last_write_time(txt, std::filesystem::file_time_type::clock::now() + std::chrono::hours(1));
  gAutoSaveCSV = 1;
  RunUnderWay("run-0001");
  const std::string full = "\nThere is not enough space on the disk.";
  ui_.dialogs()
      .ExpectMsgBox("The autosave could not write these files:\n\n" + dir_.file("run-0001.pdz") + full + "\n\n" + txt +
                        full + "\n\n" + dir_.file("run-0001.csv") + full,
                    ui::kVbOk)
      .WithTitle(ui::kProgramTitle);

  win32::FailWritesAfter(0);
  TimeUsedUp();
  win32::ResetWriteFailures();

  EXPECT_EQ(Files(), std::set<std::string>{"run-0001.txt"});
  EXPECT_EQ(std::filesystem::file_size(txt), 11u);
}

// --- the result list --------------------------------------------------------------------------------

TEST_F(StopTest, AResultLineShowsDurationDateTimeAndCountsByTheRegionalSettings) {
  ::setenv("TZ", "UTC", 1);
  ::tzset();
  using namespace std::chrono;
  advance(
      duration_cast<milliseconds>(sys_days{2024y / March / 5} + 14h + 7min + 9s - system_clock::time_point{}).count() -
      duration_cast<milliseconds>(clock_.Now().time_since_epoch()).count());
  vbrt::DateFormat dates;
  dates.monthAbbreviations[2] = u"mrt";
  dates.timeSeparator = u'.';
  vbrt::SetRegionalDateFormat(dates);
  vbrt::NumberFormat numbers;
  numbers.decimalSeparator = u',';
  numbers.groupSeparator = u'.';
  vbrt::SetRegionalNumberFormat(numbers);
  FlatSpectrum(1000, 180.1f);
  gResultLines = ResultLines_Header();
  RunUnderWay("Alloy-002");

  TimeUsedUp();

  EXPECT_EQ(gResultLines.substr(0, gResultLines.find("\r\n")), "ID\tDuration\tDate\tTime\tFeKa1\tCuKa1");
  ASSERT_EQ(ResultLines().size(), 1u);
  const Strings fields = ResultLines()[0];
  ASSERT_EQ(fields.size(), 6u);
  EXPECT_EQ(fields[0], "Alloy-002");
  // The library's single-precision duration, every digit a double shows.
  EXPECT_EQ(fields[1], "180,100006103516");
  EXPECT_EQ(fields[2], "05-mrt-2024");
  EXPECT_EQ(fields[3], "14:07:09");
  ASSERT_GT(gWindowCounts[1], 1000.0);
  EXPECT_EQ(fields[4], view::NumText(gWindowCounts[1]));
  EXPECT_EQ(fields[5], view::NumText(gWindowCounts[2]));
  EXPECT_NE(fields[4].find('.'), std::string::npos) << fields[4];
  EXPECT_EQ(fields[4].substr(fields[4].size() - 3, 1), ",");
  ::unsetenv("TZ");
  ::tzset();
}

struct TimedCase {
  const char* name;
  bool confirmed;      // the test-length dialog's OK
  bool calibration;    // "M1Conc" enabled
  const char* before;  // result lines on entry
  bool expectHeaderAdded;
};

class TimedAssays : public StopTest, public testing::WithParamInterface<TimedCase> {};

TEST_P(TimedAssays, ANewListStartsAfterLinesTheWorkbookDidNotTake) {
  const TimedCase& c = GetParam();
  // No workbook can be saved in a folder that does not exist: the lines stay.
  gDataFolder = dir_.path().string() + "/missing/";
  gAutoSave = 0;
  gMultipleRuns = true;
  gRunNumber = 1;
  gNumRuns = 3;
  form_.menus["M1Conc"].enabled = c.calibration;
  gResultLines = c.before;
  CurrentHooks().showTestLength = [&c] { gTestRunning = c.confirmed; };

  MsTimed_Click();

  const std::string header = "ID\tDuration\tDate\tTime\tFeKa1\tCuKa1";
  const std::string before = c.before;
  const std::string expected = !c.expectHeaderAdded ? before : before.empty() ? header : before + "\r\n" + header;
  EXPECT_EQ(gResultLines, expected);
  EXPECT_EQ(form_.bar2["Multi"], "#1 of 3");
}

INSTANTIATE_TEST_SUITE_P(Menu, TimedAssays,
                         testing::Values(TimedCase{"NewList", true, true, "", true},
                                         TimedCase{"LinesKept", true, true,
                                                   "ID\tDuration\tDate\tTime\r\nr1\t10\t05-Mar-2024\t14:07:09", true},
                                         TimedCase{"NoCalibration", true, false, "", false},
                                         TimedCase{"Cancelled", false, true, "ID\r\nr1", false}),
                         [](const testing::TestParamInfo<TimedCase>& info) { return std::string(info.param.name); });

TEST_F(StopTest, TheSequenceMenuSetsSequenceModeAndShowsTheDialog) {
  int shows = 0;
  CurrentHooks().showSeqRuns = [&shows] {
    ++shows;
    EXPECT_TRUE(gSeqMode);
  };
  MsSeq_Click();
  EXPECT_EQ(shows, 1);
}

// A run that took no packet after the dropped first one measured nothing: no file, no result line,
// and the status bar says why. One packet taken is a measurement, saved as any other.
TEST_F(StopTest, ARunThatTookNoPacketSavesNothingAndSaysSo) {
  const struct {
    std::int32_t packets;  // mPacketCount at the stop
    bool saved;
  } kCases[] = {{-1, false}, {0, false}, {1, true}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.packets);
    std::filesystem::remove(dir_.file("empty.pdz"));
    std::filesystem::remove(dir_.file("empty.txt"));
    acq::Form().mPacketCount = c.packets;
    gResultLines.clear();
    form_.bar1[core::kNoticePanel].clear();
    gTestRunning = true;
    gTestDone = true;
    gAcquiring = true;
    gRunName = "empty";
    acq::cmdStop_Click();
    EXPECT_EQ(std::filesystem::exists(dir_.file("empty.pdz")), c.saved);
    EXPECT_EQ(std::filesystem::exists(dir_.file("empty.txt")), c.saved);
    EXPECT_EQ(gResultLines.empty(), !c.saved);
    EXPECT_EQ(form_.bar1[core::kNoticePanel],
              c.saved ? "" : "The run received no spectrum from the instrument: nothing was saved.");
    EXPECT_FALSE(gAcquiring);
  }
}

// --- an ordered run ---------------------------------------------------------------------------------

class OrderedStop : public StopTest {
 protected:
  // A run of an armed order under way, as the automatic sequence's start leaves it.
  void OrderedRunUnderWay(const std::string& name) {
    gSeqMode = true;
    gSeqAutoStart = true;
    gAutoTrigger = true;
    gTestTimeSec = 60;
    if (Order_Current() == nullptr) Order_Change({OrderEvent::Kind::kArmed, gDataFolder + name});
    RunUnderWay(name);
    Order_RunStarted();
  }
  void Write(const std::string& name, const std::string& text) const {
    std::ofstream(gDataFolder + name, std::ios::binary) << text;
  }
  static std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
};

// An earlier test in an ordered run's way is kept aside under one number for all its files, the
// first free for every type the run writes, and nothing kept before is replaced; the order's own
// files are replaced by its next run.
TEST_F(OrderedStop, AnEarlierTestIsKeptAsideUnderOneNumberAndNothingKeptIsReplaced) {
  gAutoSave = 0;
  Write("X.pdz", "earlier pdz");
  Write("X.txt", "earlier txt");
  Write("X.earlier.pdz", "kept before");
  OrderedRunUnderWay("X");

  TimeUsedUp();

  EXPECT_EQ(Files(), (std::set<std::string>{"X.pdz", "X.txt", "X.earlier.pdz", "X.earlier-2.pdz", "X.earlier-2.txt"}));
  EXPECT_EQ(Read(dir_.file("X.earlier.pdz")), "kept before");
  EXPECT_EQ(Read(dir_.file("X.earlier-2.pdz")), "earlier pdz");
  EXPECT_EQ(Read(dir_.file("X.earlier-2.txt")), "earlier txt");
  EXPECT_EQ(Q5_QUARNEX(ReadPDZFile)(1, dir_.file("X.pdz").c_str()), 0u);
  EXPECT_EQ(form_.bar1[kNoticePanel], "An earlier " + dir_.file("X.pdz") + " was kept as " +
                                          dir_.file("X.earlier-2.pdz") + ". An earlier " + dir_.file("X.txt") +
                                          " was kept as " + dir_.file("X.earlier-2.txt") + ".");
  EXPECT_TRUE(ui_.dialogs().calls().empty());

  // The order's next run under the same name replaces its own files.
  OrderedRunUnderWay("X");
  TimeUsedUp();
  EXPECT_EQ(Files(), (std::set<std::string>{"X.pdz", "X.txt", "X.earlier.pdz", "X.earlier-2.pdz", "X.earlier-2.txt"}));
}

// The results file is written under the planned name, as the spectrum files are: an earlier one of
// that name is kept aside, and a file named so in another case is another test's and stays as it was.
TEST_F(OrderedStop, TheResultsFileTakesThePlannedNameBesideAnotherCaseOfIt) {
  gAutoSaveCSV = 1;
  Write("alloy.csv", "earlier csv");
  Write("ALLOY.csv", "another test");
  OrderedRunUnderWay("alloy");

  TimeUsedUp();

  EXPECT_EQ(Files(), (std::set<std::string>{"alloy.pdz", "alloy.txt", "alloy.csv", "alloy.earlier.csv", "ALLOY.csv"}));
  EXPECT_EQ(Read(dir_.file("ALLOY.csv")), "another test");
  EXPECT_EQ(Read(dir_.file("alloy.earlier.csv")), "earlier csv");
  EXPECT_EQ(Read(dir_.file("alloy.csv")).rfind("Corvan Telso Handheld Inc. Q5KORU Spectrum \r", 0), 0u);
}

// The exit marker's stop of an ordered run saves it as "<run>-cut" and adds no result line, so the
// workbook never holds a row under the ordered name; a person's Stop saves it under that name with
// its row. Both say how much of the ordered time was measured.
TEST_F(OrderedStop, ARunCutByTheExitMarkerIsSavedAsCutWithNoResultLine) {
  const struct {
    const char* name;
    bool byExitMarker;
    std::set<std::string> files;
    std::size_t resultLines;
    const char* noticeEnd;
  } kCases[] = {
      {"exit", true, {"exit-cut.pdz", "exit-cut.txt"}, 0, " of the ordered 60 seconds and saved as exit-cut."},
      {"person", false, {"person.pdz", "person.txt"}, 1, " of the ordered 60 seconds."},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    for (const auto& entry : std::filesystem::directory_iterator(dir_.path())) std::filesystem::remove(entry.path());
    Order_End(OrderEnd::kOrderFile);
    gResultLines = ResultLines_Header();
    Stop_SetUnattended(c.byExitMarker);
    OrderedRunUnderWay(c.name);

    cmdStop_Click();

    Stop_SetUnattended(false);
    EXPECT_EQ(Files(), c.files);
    ASSERT_EQ(ResultLines().size(), c.resultLines);
    if (c.resultLines == 1) { EXPECT_EQ(ResultLines()[0][0], c.name); }
    const std::string notice = form_.bar1[kNoticePanel];
    EXPECT_EQ(notice, "The run " + std::string(c.name) + " was stopped after 12.5" + c.noticeEnd);
  }
}

// The runs' folder turned read-only after the order was taken: the earlier test can neither be kept
// aside nor replaced, and the notice says that it stays as it was.
TEST_F(OrderedStop, AFolderTurnedReadOnlyLeavesTheEarlierTestAsItWasAndSaysSo) {
  const std::string folder = dir_.file("ro");
  std::filesystem::create_directories(folder);
  test::PrivateMount mount(folder, "size=64k");
  if (!mount.Mounted()) GTEST_SKIP() << "no private mount here";
  gDataFolder = folder + "/";
  Write("X.pdz", "earlier pdz");
  OrderedRunUnderWay("X");
  ASSERT_TRUE(mount.RemountReadOnly());

  TimeUsedUp();

  EXPECT_EQ(Read(folder + "/X.pdz"), "earlier pdz");
  const std::string readOnly = win32::SystemErrorText(win32::kErrorWriteProtect);
  const std::string notice = form_.bar1[kNoticePanel];
  EXPECT_EQ(notice.rfind("An earlier " + folder + "/X.pdz could not be kept aside (" + readOnly +
                             ") and stays as it was. The run X could not be saved: " + folder + "/X.pdz: ",
                         0),
            0u)
      << notice;
  EXPECT_TRUE(ui_.dialogs().calls().empty());
}

}  // namespace
}  // namespace q5::acq
