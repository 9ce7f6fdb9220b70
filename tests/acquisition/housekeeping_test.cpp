// The housekeeping tick: caption clock, the reconnect after a connection change, the error tool tip,
// the trigger start of an automatic sequence and the exit marker.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "acquisition/acquisition_state.h"
#include "acquisition/connect.h"
#include "acquisition/housekeeping.h"
#include "acquisition/order_in_force.h"
#include "acquisition/order_notice.h"
#include "acquisition/packet_poll.h"
#include "acquisition/stop.h"
#include "app_setup/startup_steps.h"
#include "instrument_link/port_module.h"
#include "platform/vbrt/format.h"
#include "platform/win32/event_level.h"
#include "platform/win32/time.h"
#include "program/globals.h"
#include "tests/support/acquisition_fixture.h"
#include "tests/support/program_folder.h"

namespace q5::test {
namespace {

namespace fs = std::filesystem;

class HousekeepingTest : public AcquisitionTest {
 protected:
  void SetUp() override {
    AcquisitionTest::SetUp();
    core::SetMainForm(&form_);
  }
  void TearDown() override {
    vbrt::SetRegionalDateFormat(vbrt::DateFormat{});
    core::SetMainForm(nullptr);
    AcquisitionTest::TearDown();
  }

  // The trigger frames (":15") the instrument received since its trace was last cleared.
  int TriggerFrames() {
    int frames = 0;
    for (const sim::TraceEntry& e : instrument().trace()) {
      const bool trigger = e.bytes.size() >= 3 && e.bytes[0] == ':' && e.bytes[1] == '1' && e.bytes[2] == '5';
      frames += e.direction == sim::Direction::kToInstrument && trigger ? 1 : 0;
    }
    return frames;
  }

  ProgramFolderCopy program_;
};

TEST(HousekeepingCaption, ShowsTheDateWithTheRegionalMonthAndTheTimeWithColons) {
  const win32::SYSTEMTIME when{2024, 3, 2, 5, 14, 7, 9, 0};
  vbrt::DateFormat german;
  german.monthAbbreviations[2] = u"Mär";
  german.timeSeparator = u'.';
  const struct {
    vbrt::DateFormat region;
    int revision;
    std::string caption;
  } kCases[] = {
      {{}, 0, "Q5KORU - 05-Mar-2024 14:07:09"},
      {{}, 9000, "Q5KORU - 05-Mar-2024 14:07:09"},
      {{}, 9001, "Q5KORU - 05-Mar-2024 14:07:09 BETA"},
      {german, 0, "Q5KORU - 05-M\xC3\xA4r-2024 14:07:09"},
  };
  for (const auto& c : kCases) {
    vbrt::SetRegionalDateFormat(c.region);
    EXPECT_EQ(acq::HousekeepingCaption(when, c.revision), c.caption) << c.revision;
  }
  vbrt::SetRegionalDateFormat(vbrt::DateFormat{});
}

TEST_F(HousekeepingTest, TheCaptionShowsTheClockAtEveryTick) {
  form_.SetTimerInterval("CpsTime1", 1000);
  form_.SetTimerEnabled("CpsTime1", true);
  std::vector<std::string> captions;
  RunTimers(3000, [&] {
    captions.push_back(form_.Caption());
    EXPECT_EQ(form_.Caption(), acq::HousekeepingCaption(win32::LocalNow(), core::kVersionRevision));
    return false;
  });
  ASSERT_EQ(captions.size(), 3u);
  EXPECT_NE(captions[0], captions[1]);
  EXPECT_NE(captions[1], captions[2]);
  EXPECT_EQ(captions[0].rfind("Q5KORU - ", 0), 0u);
}

TEST_F(HousekeepingTest, AConnectionChangeStartsTheConnectTimerOnceWhenThereIsSomethingToConnect) {
  const struct {
    bool changeDone;
    bool portOpen;
    std::int16_t type;
    bool timerStarted;
  } kCases[] = {
      {false, true, 0, true},   {false, false, 1, true},  // Bluetooth connects without an open port
      {false, false, 0, false}, {false, false, 2, false}, {true, true, 0, false},  // no change waiting
  };
  for (const auto& c : kCases) {
    form_.SetTimerEnabled("timerOpenPort", false);
    acq::Form().mConnectionChangeDone = c.changeDone;
    core::gPortOpen = c.portOpen;
    link::gCommType = c.type;
    acq::CpsTime1_Timer();
    EXPECT_EQ(form_.TimerEnabled("timerOpenPort"), c.timerStarted) << c.portOpen << " " << c.type;
    EXPECT_TRUE(acq::Form().mConnectionChangeDone);
    // The next tick finds nothing to do.
    form_.SetTimerEnabled("timerOpenPort", false);
    acq::CpsTime1_Timer();
    EXPECT_FALSE(form_.TimerEnabled("timerOpenPort"));
  }
}

TEST_F(HousekeepingTest, TheNotConnectedImageShowsTheLastPortError) {
  link::gCommErrorText = "Comm port 4 error";
  acq::CpsTime1_Timer();
  EXPECT_EQ(form_.ToolTip("imgNotConnected"), "Comm port 4 error");
  link::gCommErrorText.clear();
  acq::CpsTime1_Timer();
  EXPECT_EQ(form_.ToolTip("imgNotConnected"), "");
}

TEST_F(HousekeepingTest, TheTriggerStartsTheNextRunOfAnAutomaticSequence) {
  const struct {
    std::string instrument;
    bool linkBusy;
    bool windowRun;     // a run started from the window is under way
    bool orderWaiting;  // an order lies in the program folder
    bool started;
  } kCases[] = {
      {"trigger=latch,held=yes", false, false, false, true},
      {"trigger=latch", false, false, false, false},          // trigger not pulled
      {"trigger=latch,held=yes", true, false, false, false},  // the tick runs inside a poll's wait
      {"trigger=latch,held=yes", false, true, false, false},  // no trigger frame lands among its packets
      // A pulled trigger that can be taken back starts its run first; the order follows that run.
      {"trigger=latch,held=yes", false, false, true, true},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.instrument + (c.linkBusy ? " link busy" : "") + (c.windowRun ? " window run" : "") +
                 (c.orderWaiting ? " order waiting" : ""));
    UseInstrument(c.instrument);
    acq::imgNotConnected_Click();
    ASSERT_TRUE(core::gConnected);
    advance(100);
    acq::Form().mTriggerRunActive = false;
    core::gTrigStarted = 0;
    core::gSeqAutoStart = true;
    if (c.windowRun) acq::cmdStart_Click();
    if (c.orderWaiting) std::ofstream(program_.file("Q5KORU.Config"), std::ios::binary) << "COMPORTNUM=1\r\n";
    instrument().clearTrace();
    {
      std::optional<acq::LinkOperation> poll;
      if (c.linkBusy) poll.emplace();
      acq::CpsTime1_Timer();
    }
    EXPECT_EQ(acq::Form().mTriggerRunActive, c.started);
    EXPECT_EQ(core::gTrigStarted, c.started ? 1 : 0);
    EXPECT_EQ(TriggerFrames() > 0, c.started);
    if (c.windowRun) EXPECT_TRUE(core::gAcquiring);
    acq::imgConnected_Click();
  }
}

// A trigger held so that the tube controller cannot take it back (a level trigger) starts no run and
// says so in the notice. While it stays held, each later tick makes one try, not a round of ten
// (each round holds the link for seconds); the try still finds the trigger let go.
TEST_F(HousekeepingTest, AHeldTriggerThatCannotBeTakenBackIsToldAndTriedOnceATick) {
  UseInstrument("trigger=level,held=yes");
  acq::imgNotConnected_Click();
  ASSERT_TRUE(core::gConnected);
  core::gSeqAutoStart = true;
  acq::Notice_Clear();
  std::int64_t before = now();
  acq::CpsTime1_Timer();
  const std::int64_t round = now() - before;
  EXPECT_FALSE(core::gAcquiring);
  EXPECT_EQ(acq::Notice_Text(),
            "The run cannot start: the trigger stays held and cannot be taken back. Release the trigger and pull it "
            "again, or use a latching trigger.");

  for (int tick = 0; tick < 3; ++tick) {
    advance(1000);
    instrument().clearTrace();
    before = now();
    acq::CpsTime1_Timer();
    EXPECT_LE(now() - before, round / 5);
    EXPECT_GT(TriggerFrames(), 0);
  }
  EXPECT_FALSE(core::gAcquiring);

  instrument().setTriggerHeld(false, now());
  advance(1000);
  acq::CpsTime1_Timer();
  EXPECT_TRUE(core::gAcquiring);
  acq::imgConnected_Click();
}

// The take-back tries are a link exchange (no Start may come in between), and a trigger let go
// after a refusal gets a whole round of tries at its next hold.
// The sentence that the trigger stays held goes once nothing waits on it (the sequence disarmed, the
// trigger let go); a notice that took its place stays.
TEST_F(HousekeepingTest, TheHeldTriggersSentenceGoesWhenNothingWaitsOnIt) {
  struct Case {
    const char* name;
    bool disarm;  // else the trigger is let go
    const char* shownMeanwhile;
    const char* left;
  };
  const Case cases[] = {
      {"sequence disarmed", true, nullptr, ""},
      {"trigger let go", false, nullptr, ""},
      {"sequence disarmed, another notice shown", true, "Something else.", "Something else."},
  };
  UseInstrument("trigger=level,held=yes");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    acq::imgNotConnected_Click();
    ASSERT_TRUE(core::gConnected);
    instrument().setTriggerHeld(true, now());
    core::gSeqAutoStart = true;
    acq::Notice_Clear();
    acq::CpsTime1_Timer();
    ASSERT_EQ(acq::Notice_Text(), acq::Order_TriggerHeldSentence());
    EXPECT_FALSE(acq::Order_StartOffered());
    advance(1000);
    acq::CpsTime1_Timer();
    EXPECT_EQ(acq::Notice_Text(), acq::Order_TriggerHeldSentence()) << "it stands while the trigger stays held";

    if (c.shownMeanwhile != nullptr) acq::Notice_Show(c.shownMeanwhile);
    if (c.disarm) {
      core::gSeqAutoStart = false;
    } else {
      instrument().setTriggerHeld(false, now());
    }
    advance(1000);
    acq::CpsTime1_Timer();
    EXPECT_EQ(acq::Notice_Text(), c.left);
    if (core::gAcquiring) acq::cmdStop_Click();
    acq::imgConnected_Click();
    core::gSeqAutoStart = false;
    acq::Notice_Clear();
  }
}

TEST_F(HousekeepingTest, TheTakeBackTriesAreALinkExchangeAndARoundAgainAfterARelease) {
  UseInstrument("trigger=level,held=yes");
  acq::imgNotConnected_Click();
  ASSERT_TRUE(core::gConnected);
  core::gSeqAutoStart = true;
  std::vector<bool> busy;
  acq::CurrentHooks().linkBusy = [&](bool b) { busy.push_back(b); };
  std::int64_t before = now();
  acq::CpsTime1_Timer();
  const std::int64_t round = now() - before;
  EXPECT_FALSE(core::gAcquiring);
  EXPECT_EQ(busy, (std::vector<bool>{true, false}));
  EXPECT_FALSE(acq::Start_Offered());

  instrument().setTriggerHeld(false, now());
  advance(1000);
  acq::CpsTime1_Timer();
  EXPECT_TRUE(acq::Start_Offered());
  if (core::gAcquiring) form_.cmdStop_Click();
  acq::Form().mTriggerRunActive = false;
  core::gTrigStarted = 0;
  instrument().setTriggerHeld(true, now());
  advance(1000);
  before = now();
  acq::CpsTime1_Timer();
  if (!core::gAcquiring) EXPECT_GE(now() - before, round / 2);
  acq::CurrentHooks().linkBusy = {};
  acq::imgConnected_Click();
}

// An order written after a save, while the sequence's trigger stays held and cannot be taken back,
// is taken within two seconds: the ticks between runs do not spend the link on the trigger again.
TEST_F(HousekeepingTest, AnOrderIsTakenWithinTwoSecondsWhileTheTriggerStaysHeld) {
  UseInstrument("trigger=level,held=yes");
  acq::imgNotConnected_Click();
  ASSERT_TRUE(core::gConnected);
  core::gSeqAutoStart = true;
  // Between the runs of an automatic sequence the tick comes four times a second.
  form_.SetTimerInterval("CpsTime1", 250);
  form_.SetTimerEnabled("CpsTime1", true);
  RunTimers(3000);
  ASSERT_FALSE(core::gAcquiring);

  const std::string order = program_.file("Q5KORU.Config");
  std::ofstream(order, std::ios::binary) << "COMPORTNUM=1\r\n";
  const std::int64_t written = now();
  RunTimers(10000, [&] { return !fs::exists(order); });
  EXPECT_FALSE(fs::exists(order));
  EXPECT_LE(now() - written, 2000);
}

TEST_F(HousekeepingTest, ATriggerLetGoAfterItsRunEndedReadiesTheNextPull) {
  core::gSeqTriggerHold = true;
  core::gTrigRunState = 2;  // the run ended by its time while the trigger was held
  core::gSeqNumber = 7;
  acq::CpsTime1_Timer();
  EXPECT_EQ(core::gTrigRunState, 0);
  EXPECT_FALSE(core::gTestDone);
  EXPECT_EQ(core::gSeqNumber, 7);
}

TEST_F(HousekeepingTest, AnExitMarkerIsDeletedBeforeTheShutDown) {
  const std::string marker = program_.file("q5koru.EXIT");
  std::ofstream(marker) << "bye";
  std::vector<bool> markerAtShutDown;
  acq::CurrentHooks().closeShutDown = [&] {
    markerAtShutDown.push_back(fs::exists(marker));
    throw setup::ProgramEnded{0};
  };
  EXPECT_THROW(acq::CpsTime1_Timer(), setup::ProgramEnded);
  EXPECT_EQ(markerAtShutDown, std::vector<bool>{false});
}

// During a run the poll's exchanges fill most of every second, so ticks land inside their waits: the
// marker found then is acted on from the window's loop once the exchange has ended, not a tick (or a
// whole run) later, and however many ticks found it, once.
TEST_F(HousekeepingTest, AnExitMarkerFoundInsideAnExchangeIsActedOnRightAfterIt) {
  // The window's loop, as the program's wiring gives it: what is handed to it runs once the
  // exchange has ended and the handler that ran it has returned.
  std::vector<std::function<void()>> loop;
  acq::CurrentHooks().fromWindowLoop = [&loop](std::function<void()> action) { loop.push_back(std::move(action)); };
  const std::string marker = program_.file("Q5KORU.Exit");
  int shutDowns = 0;
  acq::CurrentHooks().closeShutDown = [&] { ++shutDowns; };
  const auto tickInsideAnExchange = [](int ticks) {
    const acq::LinkOperation poll;
    const win32::NestedEvents wait;
    for (int i = 0; i < ticks; ++i) acq::CpsTime1_Timer();
  };

  tickInsideAnExchange(1);
  EXPECT_TRUE(loop.empty()) << "nothing lies in the folder";

  std::ofstream(marker) << "bye";
  {
    const acq::LinkOperation poll;
    acq::CpsTime1_Timer();  // the exchange's own doing, not a tick inside its waits
  }
  EXPECT_TRUE(loop.empty());
  tickInsideAnExchange(3);
  ASSERT_EQ(loop.size(), 1u) << "however many ticks found it, once";
  EXPECT_EQ(shutDowns, 0);
  EXPECT_TRUE(fs::exists(marker));

  // Run inside a later exchange after all, it leaves the marker to the next look.
  {
    const acq::LinkOperation next;
    std::exchange(loop, {}).front()();
  }
  EXPECT_EQ(shutDowns, 0);
  tickInsideAnExchange(1);
  ASSERT_EQ(loop.size(), 1u);
  std::exchange(loop, {}).front()();
  EXPECT_EQ(shutDowns, 1);
  EXPECT_FALSE(fs::exists(marker));
}

TEST_F(HousekeepingTest, AnExitMarkerThatCannotBeDeletedIsNotActedOn) {
  const std::string marker = program_.file("Q5KORU.Exit");
  std::ofstream(marker) << "bye";
  fs::permissions(marker, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  int shutDowns = 0;
  acq::CurrentHooks().closeShutDown = [&] { ++shutDowns; };

  acq::CpsTime1_Timer();
  EXPECT_EQ(shutDowns, 0);
  EXPECT_TRUE(fs::exists(marker));
  EXPECT_EQ(link::gCommErrorText, marker + ": Access is denied.");
  EXPECT_EQ(acq::Notice_Text(),
            "The exit marker is ignored: it cannot be deleted (" + marker + ": Access is denied.).");

  // Put once: a later error is not overwritten by the same failure.
  link::gCommErrorText = "Comm port 1 error";
  acq::CpsTime1_Timer();
  EXPECT_EQ(link::gCommErrorText, "Comm port 1 error");
  EXPECT_EQ(shutDowns, 0);

  fs::permissions(marker, fs::perms::owner_write, fs::perm_options::add);
  acq::CpsTime1_Timer();
  EXPECT_EQ(shutDowns, 1);
  EXPECT_FALSE(fs::exists(marker));
}

// An order read in the tick that finds a marker it cannot delete is told as well: the marker's
// sentence comes after the order's, and a later failure of the marker replaces only its own.
TEST_F(HousekeepingTest, AnOrderReadBesideAnExitMarkerThatCannotBeDeletedIsToldToo) {
  const auto protect = [](const std::string& path) {
    std::ofstream(path) << "bye";
    fs::permissions(path, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  };
  const auto ignored = [](const std::string& path) {
    return "The exit marker is ignored: it cannot be deleted (" + path + ": Access is denied.).";
  };
  int shutDowns = 0;
  acq::CurrentHooks().closeShutDown = [&] { ++shutDowns; };
  const std::string marker = program_.file("Q5KORU.Exit");
  protect(marker);
  const std::string order = program_.file("Q5KORU.Config");
  std::ofstream(order, std::ios::binary) << "DURATIONTIME=5\r\nOUTPUTPDZ=TRUE\r\n";
  form_.SetTimerInterval("CpsTime1", 1000);
  form_.SetTimerEnabled("CpsTime1", true);
  RunTimers(10000, [&] { return !fs::exists(order); });
  ASSERT_FALSE(fs::exists(order));
  const std::string text = acq::Notice_Text();
  EXPECT_EQ(text.rfind("The order was refused", 0), 0u) << text;
  const std::size_t at = text.find(ignored(marker));
  EXPECT_NE(at, std::string::npos) << text;
  EXPECT_EQ(at + ignored(marker).size(), text.size()) << text;

  fs::remove(marker);
  const std::string other = program_.file("q5koru.EXIT");
  protect(other);
  acq::CpsTime1_Timer();
  EXPECT_EQ(acq::Notice_Text(), text.substr(0, at) + ignored(other));
  EXPECT_EQ(shutDowns, 0);
}

}  // namespace
}  // namespace q5::test
