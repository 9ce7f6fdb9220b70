// Where the measurement's pieces meet, against the simulated instrument in virtual time: a remote
// command that arms an automatic sequence whose runs the trigger starts, a trigger-held sequence
// through the real start and stop, and a series of timed runs started from the timed-run menu. In
// each, the saved files are held against what the instrument sent after the first packet of the run,
// which the poll drops.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "acquisition/acquisition_state.h"
#include "acquisition/connect.h"
#include "acquisition/housekeeping.h"
#include "acquisition/packet_poll.h"
#include "acquisition/stop.h"
#include "file_commands/file_dialog.h"
#include "program/globals.h"
#include "program/library_binder.h"
#include "simulator/instrument.h"
#include "spectrum_library/counts.h"
#include "spectrum_library/pdz_file.h"
#include "tests/acquisition/poll_fixture.h"
#include "tests/support/program_folder.h"
#include "tests/support/temp_dir.h"

namespace q5::test {
namespace {

namespace fs = std::filesystem;
using namespace q5::core;
using Counts = std::vector<std::uint64_t>;
using Names = std::set<std::string>;
using Strings = std::vector<std::string>;

constexpr PacketShape kInstrument2048{true, 2048, 2, 4};
constexpr int kChannels = 2048;

class SequenceRoad : public PollTest {
 protected:
  void SetUp() override {
    PollTest::SetUp();
    SetShape(kInstrument2048);
    form_.SetTimerInterval("CpsTime1", 1000);
    form_.SetTimerEnabled("CpsTime1", true);
    gAutoSave = 1;
    gAutoSavePDZ = 0;
    gAutoSaveTXT = 0;
    gAutoSaveCSV = 0;
    gResultLines.clear();
  }
  void TearDown() override {
    files::SetFileDialogHandler({});
    PollTest::TearDown();
  }

  // The files of the data folder.
  Names Files() const {
    Names names;
    for (const auto& entry : fs::directory_iterator(data_.path())) names.insert(entry.path().filename().string());
    return names;
  }
  // The counts of a saved spectrum, read back through the library into slot B.
  static Counts Saved(const std::string& path) {
    EXPECT_EQ(Q5_QUARNEX(ReadPDZFile)(1, path.c_str()), 0u) << path;
    Counts counts;
    for (std::uint32_t channel = 1; channel <= kChannels; ++channel) {
      counts.push_back(static_cast<std::uint32_t>(Q5_QUARNEX(PDZSpec)(1, channel)));
    }
    return counts;
  }
  void Pull() { instrument().setTriggerHeld(true, now()); }
  void Release() { instrument().setTriggerHeld(false, now()); }

  TempDir data_;
};

// --- a remote command on the trigger ----------------------------------------------------------------

struct RemoteCase {
  const char* name;
  const char* autoSeq;  // FILENAMEAUTOSEQ
  Strings runNames;     // the two runs
  std::int32_t seqNumberAfter;
};

void PrintTo(const RemoteCase& c, std::ostream* os) { *os << c.name; }

class RemoteSequence : public SequenceRoad, public testing::WithParamInterface<RemoteCase> {
 protected:
  ProgramFolderCopy program_;
};

TEST_P(RemoteSequence, EachPullGivesOneRunSavedUnderItsName) {
  const RemoteCase& c = GetParam();
  UseInstrument("trigger=latch,period=2000");
  gSampleName = "Previous";
  gSeqNumber = 50;
  // With the trigger latched, the pull's output is what the tick takes back to start the run; the
  // automatic trigger raises it again at the start, and RTS, which follows it, keeps the stream up.
  std::ofstream(program_.file("Q5KORU.Config"), std::ios::binary)
      << "FILENAME=" << data_.file("Alloy") << "\r\nDURATIONTIME=4\r\nFILENAMESEQNUM=1\r\nOUTPUTPDZ=TRUE\r\n"
      << "AUTOTRIGGER=TRUE\r\nFILENAMEAUTOSEQ=" << c.autoSeq << "\r\n";

  // The file is found by one tick and acted on by the next, which connects and arms the sequence.
  RunTimers(5000, [] { return gSeqAutoStart; });
  ASSERT_TRUE(gSeqAutoStart);
  ASSERT_TRUE(gConnected);
  EXPECT_FALSE(fs::exists(program_.file("Q5KORU.Config")));
  EXPECT_FALSE(gAcquiring);
  // Nothing starts while the trigger is untouched.
  RunTimers(3000);
  EXPECT_FALSE(gAcquiring);

  for (std::size_t run = 0; run < c.runNames.size(); ++run) {
    SCOPED_TRACE(run + 1);
    const auto dropped = static_cast<std::int64_t>(run + 1);
    pumpWhen = [dropped] { return acq::Packets().firstDropped >= dropped; };
    pumpHand = [this] { instrument().clearSentCounts(); };

    Pull();
    RunTimers(3000, [] { return gAcquiring; });
    ASSERT_TRUE(gAcquiring);
    EXPECT_EQ(gRunName, c.runNames[run]);
    EXPECT_EQ(gTrigStarted, 1);
    EXPECT_TRUE(acq::Form().mTriggerRunActive);
    EXPECT_EQ(form_.TimerInterval("CpsTime1"), 1000);
    Release();

    // Ended by its time, with no further click.
    RunTimers(20000, [] { return !gAcquiring; });
    ASSERT_FALSE(gAcquiring);
    const Counts sent = Sent(kChannels);
    EXPECT_EQ(acq::Packets().firstDropped, dropped);
    EXPECT_EQ(form_.stopClicks, static_cast<int>(run + 1));
    EXPECT_EQ(gTrigStarted, 0);
    EXPECT_FALSE(acq::Form().mTriggerRunActive);
    EXPECT_TRUE(gTestRunning);
    EXPECT_FALSE(form_.CmdStopVisible());

    const std::string file = c.runNames[run] + ".pdz";
    ASSERT_TRUE(Files().count(file) == 1) << file;
    EXPECT_EQ(Saved(data_.file(file)), sent);
    EXPECT_GE(Q5_QUARNEX(PDZDurationTime)(1), 4.0f);

    // Between runs the trigger is watched four times a second.
    EXPECT_EQ(form_.TimerInterval("CpsTime1"), 250);
    const int captions = form_.captionChanges;
    RunTimers(1000);
    EXPECT_EQ(form_.captionChanges - captions, 4);
    EXPECT_FALSE(gAcquiring);
  }
  Names expected;
  for (const std::string& name : c.runNames) expected.insert(name + ".pdz");
  EXPECT_EQ(Files(), expected);
  EXPECT_EQ(gSeqNumber, c.seqNumberAfter);
  EXPECT_EQ(gSampleName, "Alloy");
}

INSTANTIATE_TEST_SUITE_P(Names, RemoteSequence,
                         testing::Values(RemoteCase{"Numbered", "TRUE", {"Alloy-0001", "Alloy-0002"}, 2},
                                         RemoteCase{"BaseNameOnly", "FALSE", {"Alloy", "Alloy"}, 0}),
                         [](const testing::TestParamInfo<RemoteCase>& info) { return std::string(info.param.name); });

// --- README's remote example, exactly as written -----------------------------------------------------

// The fenced block after a marker line of README.md.
std::string ReadmeBlock(const std::string& marker) {
  std::ifstream in(std::string(PROJECT_DATA_DIR) + "/../README.md", std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::size_t at = text.find("<!-- " + marker + " -->");
  if (at == std::string::npos) return {};
  const std::size_t open = text.find("```\n", at);
  const std::size_t close = text.find("\n```", open + 4);
  if (open == std::string::npos || close == std::string::npos) return {};
  return text.substr(open + 4, close + 1 - (open + 4));
}

class ReadmeRemoteExample : public SequenceRoad {
 protected:
  ProgramFolderCopy program_;
};

TEST_F(ReadmeRemoteExample, TheOrderRunsAndSavesWithoutAWord) {
  const std::string port = ReadmeBlock("remote example: port");
  const std::string order = ReadmeBlock("remote example: order");
  ASSERT_FALSE(port.empty());
  ASSERT_FALSE(order.empty());
  // Q5KORU_COM1=sim:<options> tools/run
  const std::string prefix = "Q5KORU_COM1=sim:";
  ASSERT_EQ(port.rfind(prefix, 0), 0u) << port;
  const std::string options = port.substr(prefix.size(), port.find(' ') - prefix.size());
  const std::string fileLine = order.substr(0, order.find('\n'));
  ASSERT_EQ(fileLine.rfind("FILENAME=", 0), 0u) << fileLine;
  // README's folder belongs to whoever tries the example: the runs go to this test's own folder,
  // under README's name.
  const std::string name = fs::path(fileLine.substr(std::string("FILENAME=").size())).filename().string();
  const std::string ownOrder = "FILENAME=" + data_.file(name) + order.substr(fileLine.size());
  const fs::path saved = data_.file(name + "-0001.pdz");

  UseInstrument(options);
  std::ofstream(program_.file("order.tmp"), std::ios::binary) << ownOrder;
  fs::rename(program_.file("order.tmp"), program_.file("Q5KORU.Config"));
  // No person: the scripted boxes fail the test on any box.
  RunTimers(60000, [&] { return fs::exists(saved); });
  EXPECT_TRUE(fs::exists(saved)) << saved;
  EXPECT_FALSE(fs::exists(program_.file("Q5KORU.Config")));
  if (fs::exists(saved)) {
    EXPECT_EQ(Q5_QUARNEX(ReadPDZFile)(1, saved.c_str()), 0u);
    EXPECT_GE(Q5_QUARNEX(PDZDurationTime)(1), 5.0f);
  }
  EXPECT_EQ(Files(), Names{saved.filename().string()});
}

// --- an order that arrives during a run --------------------------------------------------------------

class OrderRoad : public SequenceRoad {
 protected:
  // An order as a controlling program writes it: under another name, then renamed into place.
  void Order(const std::string& name, int seconds) {
    std::ofstream(program_.file("order.tmp"), std::ios::binary)
        << "FILENAME=" << data_.file(name) << "\r\nDURATIONTIME=" << seconds
        << "\r\nOUTPUTPDZ=TRUE\r\nAUTOTRIGGER=TRUE\r\nFILENAMEAUTOSEQ=FALSE\r\n";
    fs::rename(program_.file("order.tmp"), program_.file("Q5KORU.Config"));
  }
  static float SavedDuration(const std::string& path) {
    EXPECT_EQ(Q5_QUARNEX(ReadPDZFile)(1, path.c_str()), 0u) << path;
    return Q5_QUARNEX(PDZDurationTime)(1);
  }
  ProgramFolderCopy program_;
};

// An order written 5 s into a 10 s ordered run waits for it, and says so: the first file holds the
// whole ten seconds under the first name, then the second order connects, runs and saves its own.
TEST_F(OrderRoad, AnOrderDuringARunWaitsUntilTheRunHasEndedAndSaved) {
  UseInstrument("trigger=latch,repull=300");
  Order("first", 10);
  RunTimers(10000, [] { return gAcquiring; });
  ASSERT_TRUE(gAcquiring);
  RunTimers(5000);
  ASSERT_TRUE(gAcquiring);

  Order("second", 4);
  RunTimers(3000);
  EXPECT_TRUE(gAcquiring);
  EXPECT_EQ(gRunName, "first");
  EXPECT_TRUE(fs::exists(program_.file("Q5KORU.Config")));
  EXPECT_EQ(form_.bar1[kNoticePanel], "Order waiting: a run is under way.");
  EXPECT_TRUE(Files().empty());

  RunTimers(30000, [this] { return Files().count("second.pdz") == 1; });
  EXPECT_EQ(Files(), (Names{"first.pdz", "second.pdz"}));
  EXPECT_GE(SavedDuration(data_.file("first.pdz")), 10.0f);
  EXPECT_GE(SavedDuration(data_.file("second.pdz")), 4.0f);
  EXPECT_FALSE(fs::exists(program_.file("Q5KORU.Config")));
  EXPECT_EQ(form_.bar1[kNoticePanel], "");
}

// A pulled trigger's ordered run is made before a newer order is taken; an order still waiting for a
// person's pull is replaced by a newer one, and the notice names it.
TEST_F(OrderRoad, ANewerOrderWaitsForAPulledTriggersRunAndNamesTheOrderItReplaces) {
  UseInstrument("trigger=latch,period=1000");
  Order("first", 3);
  RunTimers(5000, [] { return gSeqAutoStart && gConnected; });
  ASSERT_TRUE(gConnected);
  EXPECT_EQ(form_.bar1[kNoticePanel],
            "Order for " + data_.file("first") + ": waiting for the trigger to start its run.");

  // The pull, and at once a newer order: the pulled run goes first, the order waits for it.
  Pull();
  Order("second", 3);
  RunTimers(3000, [] { return gAcquiring; });
  ASSERT_TRUE(gAcquiring);
  EXPECT_EQ(gRunName, "first");
  Release();
  RunTimers(20000, [] { return gSampleName == "second"; });
  EXPECT_EQ(Files(), Names{"first.pdz"});
  // The first order made its run: nothing to say of it.
  EXPECT_EQ(form_.bar1[kNoticePanel],
            "Order for " + data_.file("second") + ": waiting for the trigger to start its run.");
  EXPECT_GE(SavedDuration(data_.file("first.pdz")), 3.0f);

  // Nobody pulls for the second: a third replaces it, and says so.
  Order("third", 3);
  RunTimers(5000, [] { return gSampleName == "third"; });
  EXPECT_EQ(form_.bar1[kNoticePanel], "The order for " + data_.file("second") +
                                          " ended before its run started (a newer order came first). Order for " +
                                          data_.file("third") + ": waiting for the trigger to start its run.");
  Pull();
  RunTimers(3000, [] { return gAcquiring; });
  Release();
  RunTimers(20000, [this] { return Files().count("third.pdz") == 1; });
  EXPECT_EQ(Files(), (Names{"first.pdz", "third.pdz"}));
}

// An ordered run cut by the exit marker (nobody behind it) is never saved under the ordered name; a
// person's Stop ends the test and saves it, as any stop in an automatic sequence does, and the notice
// says how much of the ordered time it measured.
TEST_F(OrderRoad, AnOrderedRunCutByTheExitMarkerIsNotSavedAsTheOrderedOne) {
  const struct {
    const char* name;
    bool byExitMarker;
    Names files;
    std::string notice;  // how the notice ends
  } kCases[] = {
      {"exit", true, {"exit-cut.pdz"}, " of the ordered 60 seconds and saved as exit-cut."},
      {"person", false, {"person.pdz"}, " of the ordered 60 seconds."},
  };
  acq::CurrentHooks().closeShutDown = [] { acq::imgConnected_Click(); };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    for (const auto& entry : fs::directory_iterator(data_.path())) fs::remove(entry.path());
    UseInstrument("trigger=latch,repull=300");
    Order(c.name, 60);
    RunTimers(10000, [] { return gAcquiring; });
    ASSERT_TRUE(gAcquiring);
    RunTimers(5000);
    if (c.byExitMarker) {
      std::ofstream(program_.file("Q5KORU.Exit")) << "";
      RunTimers(3000, [] { return !gAcquiring; });
    } else {
      form_.cmdStop_Click();
    }
    EXPECT_FALSE(gAcquiring);
    EXPECT_EQ(Files(), c.files);
    const std::string notice = form_.bar1[kNoticePanel];
    EXPECT_EQ(notice.rfind("The run " + std::string(c.name) + " was stopped after ", 0), 0u) << notice;
    EXPECT_TRUE(notice.ends_with(c.notice)) << notice;
    acq::imgConnected_Click();
  }
}

// An ordered run saves what its order names, whatever the window's Autosave tick; a file in its way
// that the order did not make (a test from the window, an earlier order's) is kept aside under a
// name that says so, while the order's own runs under one name replace each other.
TEST_F(OrderRoad, AnOrderedRunSavesItsFilesAndKeepsAnEarlierTestAside) {
  gAutoSave = 0;
  std::ofstream(data_.file("alloy.pdz"), std::ios::binary) << "an earlier test";
  UseInstrument("trigger=latch,repull=300");
  Order("alloy", 3);
  RunTimers(20000, [this] { return Files().size() == 2; });
  EXPECT_EQ(Files(), (Names{"alloy.pdz", "alloy.earlier.pdz"}));
  EXPECT_GE(SavedDuration(data_.file("alloy.pdz")), 3.0f);
  std::ifstream kept(data_.file("alloy.earlier.pdz"), std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "an earlier test");
  EXPECT_EQ(form_.bar1[kNoticePanel],
            "An earlier " + data_.file("alloy.pdz") + " was kept as " + data_.file("alloy.earlier.pdz") + ".");
  EXPECT_EQ(gAutoSave, 0);

  // Its second run replaces its first.
  Pull();
  RunTimers(3000, [] { return gAcquiring; });
  Release();
  RunTimers(20000, [] { return !gAcquiring; });
  EXPECT_EQ(Files(), (Names{"alloy.pdz", "alloy.earlier.pdz"}));
  EXPECT_EQ(form_.bar1[kNoticePanel], "");
}

// A save that fails under an ordered run says so in the notice, without a box that nobody answers;
// a refused order after it disconnects, so a later pull runs nothing under the last order's name.
TEST_F(OrderRoad, AnOrderedRunsSaveFailureIsToldAndARefusedOrderLeavesNothingArmed) {
  UseInstrument("trigger=latch,repull=300");
  Order("gone", 3);
  RunTimers(10000, [] { return gAcquiring; });
  ASSERT_TRUE(gAcquiring);
  fs::remove_all(data_.path());
  RunTimers(20000, [] { return !gAcquiring; });
  EXPECT_TRUE(ui_.dialogs().calls().empty());
  const std::string notice = form_.bar1[kNoticePanel];
  EXPECT_EQ(notice.rfind("The run gone could not be saved: " + data_.file("gone.pdz") + ": ", 0), 0u) << notice;
  fs::create_directories(data_.path());

  std::ofstream(program_.file("Q5KORU.Config"), std::ios::binary) << "COMPORTNUM=0\r\n";
  RunTimers(5000, [this] { return !fs::exists(program_.file("Q5KORU.Config")); });
  EXPECT_FALSE(gConnected);
  Pull();
  RunTimers(5000);
  EXPECT_FALSE(gAcquiring);
  EXPECT_TRUE(Files().empty());
}

// A trigger held for good while an order is armed: the notice says what to do, and Start is not
// offered meanwhile (a run from the window would receive nothing), steadily at every tick.
TEST_F(OrderRoad, AHeldTriggerKeepsStartOffStillWhileTheOrderWaits) {
  UseInstrument("trigger=level,held=yes");
  Order("held", 3);
  RunTimers(5000, [] { return gSeqAutoStart && gConnected; });
  std::vector<bool> offered;
  // The first round of tries takes seconds; each later tick makes one.
  RunTimers(20000, [&] {
    offered.push_back(acq::Start_Offered());
    return false;
  });
  EXPECT_FALSE(gAcquiring);
  EXPECT_EQ(form_.bar1[kNoticePanel].rfind("The run cannot start: the trigger stays held", 0), 0u);
  ASSERT_GE(offered.size(), 4u);
  // From the first refusal on, never offered.
  const auto first = std::find(offered.begin(), offered.end(), false);
  EXPECT_TRUE(std::all_of(first, offered.end(), [](bool o) { return !o; }));
  EXPECT_NE(first, offered.end());
  instrument().setTriggerHeld(false, now());
  RunTimers(2000);
  EXPECT_TRUE(acq::Start_Offered());
}

// --- a trigger-held sequence ------------------------------------------------------------------------

TEST_F(SequenceRoad, AStopInsideATriggerHeldRunWaitsForTheReleaseWhichSaves) {
  UseInstrument("period=2000");
  acq::imgNotConnected_Click();
  ASSERT_TRUE(gConnected);
  TempDir sounds;
  const std::string startSound = sounds.file("start.wav");
  const std::string endSound = sounds.file("end.wav");
  std::ofstream(startSound) << "RIFF";
  std::ofstream(endSound) << "RIFF";
  gSoundFile = {startSound, endSound};
  gSoundDisabled = {0, 0};
  form_.menus["M1Conc"].enabled = true;
  gDataFolder = data_.path().string() + "/";
  gSampleName = "Steel";
  gAutoSavePDZ = 1;
  gAutoSaveTXT = 1;
  gFWHM = 150;
  // The sequence dialog's load showed number 1; its Start armed a sequence without the automatic
  // trigger.
  gSeqMode = true;
  gSeqNumber = 1;
  gAutoTrigger = false;
  gSeqAutoStart = false;
  gSeqTriggerHold = true;
  gTrigRunState = 0;
  gTestRunning = true;
  gTestTimeSec = 180;
  pumpWhen = [] { return acq::Packets().firstDropped >= 1; };
  pumpHand = [this] { instrument().clearSentCounts(); };

  Pull();
  RunTimers(3000, [] { return gAcquiring; });
  ASSERT_TRUE(gAcquiring);
  EXPECT_EQ(gTrigRunState, 1);
  EXPECT_EQ(gRunName, "Steel-0001");
  EXPECT_EQ(ui_.sound().played(), Strings{startSound});

  RunUntilTaken(2);
  ASSERT_EQ(acq::Packets().taken, 2);
  form_.cmdStop_Click();
  const Counts sent = Sent(kChannels);

  EXPECT_FALSE(gAcquiring);
  EXPECT_TRUE(Files().empty());
  EXPECT_TRUE(gResultLines.empty());
  EXPECT_EQ(gTrigRunState, 1);
  EXPECT_TRUE(gTestRunning);
  // Still held: the stopped run is not started again.
  RunTimers(3000);
  EXPECT_FALSE(gAcquiring);
  EXPECT_TRUE(Files().empty());
  EXPECT_EQ(gSeqNumber, 1);
  EXPECT_EQ(ui_.sound().played().size(), 1u);

  Release();
  RunTimers(1000);

  EXPECT_EQ(Files(), (Names{"Steel-0001.pdz", "Steel-0001.txt"}));
  EXPECT_EQ(Saved(data_.file("Steel-0001.pdz")), sent);
  EXPECT_EQ(gResultLines.rfind("\r\nSteel-0001\t", 0), 0u) << gResultLines;
  EXPECT_EQ(gResultLines.find("\r\n", 2), std::string::npos) << gResultLines;
  EXPECT_EQ(ui_.sound().played(), (Strings{startSound, endSound}));
  EXPECT_EQ(gSeqNumber, 2);
  EXPECT_EQ(gTrigRunState, 0);
  EXPECT_TRUE(gTestRunning);
  EXPECT_FALSE(gAcquiring);
  EXPECT_TRUE(form_.ControlVisible("cmdStart"));

  // The next pull takes the next number.
  Pull();
  RunTimers(3000, [] { return gAcquiring; });
  EXPECT_EQ(gRunName, "Steel-0002");
  EXPECT_EQ(gTrigRunState, 1);
}

// --- a series of timed runs -------------------------------------------------------------------------

TEST_F(SequenceRoad, ASeriesOfThreeSavesEachRunBeforeTheNextRunsFirstPacket) {
  UseInstrument("held=yes,period=2000");
  Connect();
  gDataFolder = data_.path().string() + "/";
  gSampleName = "before";
  // The test-length dialog's answer: three runs of 4 s, saved as PDZ under the name given.
  acq::CurrentHooks().showTestLength = [] {
    gTestRunning = true;
    gTestTimeSec = 4;
    gMultipleRuns = true;
    gRunNumber = 1;
    gNumRuns = 3;
    gAutoSave = 1;
    gAutoSavePDZ = 1;
  };
  files::SetFileDialogHandler([this](const files::FileDialogAsk&) { return data_.file("base.pdz"); });
  std::vector<Counts> sentAtStop;
  form_.stopAction = [&] {
    sentAtStop.push_back(Sent(kChannels));
    acq::cmdStop_Click();
  };

  acq::MsTimed_Click();
  ASSERT_TRUE(gAcquiring);
  EXPECT_EQ(gRunName, "base-001");

  // At each run's dropped first packet: the files of the runs before it, and the series panel.
  std::vector<Names> filesAtDrop;
  Strings multiAtDrop;
  RunTimers(60000, [&] {
    if (acq::Packets().firstDropped > static_cast<std::int64_t>(filesAtDrop.size())) {
      filesAtDrop.push_back(Files());
      multiAtDrop.push_back(form_.bar2["Multi"]);
      instrument().clearSentCounts();
    }
    return !gAcquiring;
  });

  ASSERT_FALSE(gAcquiring);
  EXPECT_EQ(filesAtDrop, (std::vector<Names>{{}, {"base-001.pdz"}, {"base-001.pdz", "base-002.pdz"}}));
  EXPECT_EQ(multiAtDrop, (Strings{"#1 of 3", "#2 of 3", "#3 of 3"}));
  EXPECT_EQ(form_.bar2["Multi"], "");
  EXPECT_EQ(Files(), (Names{"base-001.pdz", "base-002.pdz", "base-003.pdz"}));
  ASSERT_EQ(sentAtStop.size(), 3u);
  for (int run = 1; run <= 3; ++run) {
    EXPECT_EQ(Saved(data_.file("base-00" + std::to_string(run) + ".pdz")), sentAtStop[run - 1]) << run;
  }
  EXPECT_EQ(gRunNumber, 1);
  EXPECT_EQ(gNumRuns, 1);
  EXPECT_FALSE(gTestRunning);
  EXPECT_TRUE(form_.ControlVisible("cmdStart"));
  EXPECT_FALSE(form_.TimerEnabled("SyncTimer"));
}

}  // namespace
}  // namespace q5::test
