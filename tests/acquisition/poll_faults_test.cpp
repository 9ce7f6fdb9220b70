// The packet poll when the instrument misbehaves or the user acts inside a tick: silence, a device
// that goes away, damaged packets, a Stop click or a disconnect in the middle of the packet wait.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "acquisition/acquisition_state.h"
#include "acquisition/connect.h"
#include "acquisition/order_notice.h"
#include "acquisition/packet_poll.h"
#include "platform/ui/dialogs.h"
#include "program/globals.h"
#include "program/library_binder.h"
#include "spectrum_library/header_records.h"
#include "spectrum_view/view_text.h"
#include "tests/acquisition/poll_fixture.h"
#include "tests/support/temp_dir.h"

namespace q5::test {
namespace {

using namespace q5::core;

constexpr PacketShape kInstrument2048{true, 2048, 2, 4};

// The DPP falls silent with RTS raised: the run stops one packet-wait limit after the last bytes,
// with the connect's box, keeping the connection and the spectrum, and nothing is saved. The box
// says how long the run measured and which of its files are not saved.
TEST_F(PollTest, SilentInstrumentStopsTheRun) {
  TempDir folder;
  gDataFolder = folder.path().string() + "/";
  gSampleName = "Alloy";
  gAutoSave = 1;
  gAutoSavePDZ = 1;
  gAutoSaveTXT = 0;
  gAutoSaveCSV = 1;
  UseShape(kInstrument2048, "held=yes,period=2000,stopafter=3");
  ui_.dialogs()
      .ExpectMsgBox(ui::TextMatch::Containing("No valid response was received from the instrument.\n\n"), ui::kVbOk)
      .WithTitle("The instrument could not be found")
      .WithFlags(ui::kVbOkOnly);
  SumFromSecondPacket();
  Start(100);

  std::int64_t lastTaken = 0;
  std::int64_t lastTakenAt = 0;
  RunTimers(60000, [&] {
    if (acq::Packets().taken != lastTaken) {
      lastTaken = acq::Packets().taken;
      lastTakenAt = now();
    }
    return !gAcquiring;
  });

  EXPECT_EQ(lastTaken, 2);
  EXPECT_GE(now() - lastTakenAt, 11000);
  EXPECT_LE(now() - lastTakenAt, 11700);
  EXPECT_FALSE(form_.CmdStopVisible());
  EXPECT_EQ(link::gCommErrorText, "The instrument could not be found");
  ASSERT_NE(link::gDPP, nullptr);
  EXPECT_TRUE(link::gDPP->OpenPort());
  EXPECT_EQ(SlotA(2048), Sent(2048));
  EXPECT_TRUE(std::filesystem::is_empty(folder.path()));
  const double measured = Q5_QUARNEX(PDZDurationTime)(0);
  EXPECT_GT(measured, 0.0);
  ASSERT_EQ(ui_.dialogs().calls().size(), 1u);
  EXPECT_EQ(ui_.dialogs().calls()[0].prompt,
            "No valid response was received from the instrument.\n\nThe run Alloy "
            "stopped after " +
                view::NumText(measured, 1) + " seconds. Not saved:\n" + gDataFolder + "Alloy.pdz\n" + gDataFolder +
                "Alloy.csv");
  // No second box for the same silence.
  RunTimers(30000);
}

// An open-ended run saves nothing in any case, and the box says so.
TEST_F(PollTest, SilentInstrumentEndsAnOpenEndedRunWithItsLength) {
  gAutoSave = 1;
  gAutoSavePDZ = 1;
  UseShape(kInstrument2048, "held=yes,period=2000,stopafter=3");
  ui_.dialogs()
      .ExpectMsgBox(ui::TextMatch::Containing("\n\nThe measurement stopped after "), ui::kVbOk)
      .WithTitle("The instrument could not be found");
  Start();
  RunTimers(60000, [] { return !gAcquiring; });
  ASSERT_EQ(ui_.dialogs().calls().size(), 1u);
  EXPECT_EQ(ui_.dialogs().calls()[0].prompt,
            "No valid response was received from the instrument.\n\nThe measurement stopped after " +
                view::NumText(Q5_QUARNEX(PDZDurationTime)(0), 1) + " seconds. Nothing was saved.");
}

// With the autosave off, the silence box of a timed run names no file, whatever file types are
// ticked.
TEST_F(PollTest, SilentInstrumentBoxWithTheAutosaveOffSavesNothing) {
  gAutoSave = 0;
  gAutoSavePDZ = 1;
  gAutoSaveCSV = 1;
  gSampleName = "Alloy";
  UseShape(kInstrument2048, "held=yes,period=2000,stopafter=3");
  ui_.dialogs().ExpectMsgBox(ui::TextMatch::Any(), ui::kVbOk).WithTitle("The instrument could not be found");
  Start(100);
  RunTimers(60000, [] { return !gAcquiring; });
  const std::string run = "The run Alloy stopped after " + view::NumText(Q5_QUARNEX(PDZDurationTime)(0), 1) +
                          " seconds. Nothing was saved.";
  ASSERT_EQ(ui_.dialogs().calls().size(), 1u);
  EXPECT_EQ(ui_.dialogs().calls()[0].prompt, "No valid response was received from the instrument.\n\n" + run);
  // The reason stays in the notice after the box.
  EXPECT_EQ(acq::Notice_Text(), "No valid response was received from the instrument. " + run);
}

struct NoSpectrumCase {
  const char* trigger;  // the simulated instrument's trigger mode
  bool autoTrigger;     // the armed sequence raises the trigger at each start
  const char* cause;    // what the notice gives as the reason
};

void PrintTo(const NoSpectrumCase& c, std::ostream* os) { *os << c.trigger << (c.autoTrigger ? "+auto" : ""); }

class PollNoSpectrumTest : public PollTest, public ::testing::WithParamInterface<NoSpectrumCase> {};

// A run of an armed automatic sequence (as an order leaves it) that receives no spectrum ends one
// packet-wait limit after its start in every trigger mode, with no box and nothing saved, and the
// standing notice says why: without the automatic trigger nothing raises the trigger, so RTS drops
// and nothing comes; with it the stream flows, but in the instrument's 2048-channel layout, which the
// 1024-channel standard header in force does not fit.
TEST_P(PollNoSpectrumTest, ARunThatReceivesNoSpectrumEndsWithItsReason) {
  const NoSpectrumCase& c = GetParam();
  TempDir folder;
  gDataFolder = folder.path().string() + "/";
  gSampleName = "Alloy";
  gAutoSave = 1;
  gAutoSavePDZ = 1;
  UseShape(PacketShape{false, 1024, 2, 4}, std::string("layout=instrument,period=1000,trigger=") + c.trigger);
  gSeqAutoStart = true;
  gSeqMode = true;
  gAutoTrigger = c.autoTrigger;
  acq::Notice_Clear();
  // Long after anything was last received: the run's own wait starts at its start.
  advance(20000);
  const std::int64_t started = now();
  Start(10);
  RunTimers(60000, [] { return !gAcquiring; });

  ASSERT_FALSE(gAcquiring);
  EXPECT_GE(now() - started, 11100);
  EXPECT_LE(now() - started, 11100 + 1000);
  EXPECT_EQ(acq::Packets().taken, 0);
  EXPECT_FALSE(form_.CmdStopVisible());
  EXPECT_TRUE(ui_.dialogs().calls().empty());
  EXPECT_TRUE(std::filesystem::is_empty(folder.path()));
  EXPECT_EQ(acq::Notice_Text(), "The run Alloy-0001 received no spectrum for 11.1 seconds: " + std::string(c.cause) +
                                    ". It was stopped; nothing was saved.");
}

constexpr const char* kTriggerNotHeld = "the trigger is not held, and the instrument sends only while it is";
constexpr const char* kLayoutMismatch =
    "the instrument sends packets of 4232 bytes, which do not fit the spectrum header in force (1024 channels of "
    "2 bytes: 2072 bytes a packet)";

INSTANTIATE_TEST_SUITE_P(
    TriggerModes, PollNoSpectrumTest,
    ::testing::Values(NoSpectrumCase{"level", false, kTriggerNotHeld}, NoSpectrumCase{"latch", false, kTriggerNotHeld},
                      NoSpectrumCase{"toggle", false, kTriggerNotHeld}, NoSpectrumCase{"level", true, kLayoutMismatch},
                      NoSpectrumCase{"latch", true, kLayoutMismatch}, NoSpectrumCase{"toggle", true, kLayoutMismatch}),
    [](const ::testing::TestParamInfo<NoSpectrumCase>& info) {
      return std::string(info.param.trigger) + (info.param.autoTrigger ? "Auto" : "");
    });

// A run from the window whose trigger is not held waits for the operator's pull however long, and
// says so; once pulled it measures its whole time and saves. A window run that took spectra and then
// receives only packets that do not fit the header in force ends with the reason.
TEST_F(PollTest, AWindowRunWaitsForItsPullButNotForPacketsThatDoNotFit) {
  TempDir folder;
  gDataFolder = folder.path().string() + "/";
  gSampleName = "Wait";
  gAutoSave = 1;
  gAutoSavePDZ = 1;
  UseShape(kInstrument2048, "trigger=latch,period=1000");
  acq::Notice_Clear();
  Start(5);
  RunTimers(40000);
  ASSERT_TRUE(gAcquiring);
  EXPECT_EQ(acq::Notice_Text(), "The run is waiting for the trigger: pull it to measure, or press Stop.");
  EXPECT_TRUE(std::filesystem::is_empty(folder.path()));

  instrument().setTriggerHeld(true, now());
  RunTimers(30000, [] { return !gAcquiring; });
  ASSERT_FALSE(gAcquiring);
  EXPECT_TRUE(std::filesystem::exists(folder.file("Wait.pdz")));
  EXPECT_GE(Q5_QUARNEX(PDZDurationTime)(0), 5.0f);
  EXPECT_EQ(acq::Notice_Text(), "");

  // Spectra first, then only packets of another layout than the header's.
  Start(0);
  RunUntilTaken(acq::Packets().taken + 2);
  ASSERT_TRUE(gAcquiring);
  SetShape(PacketShape{false, 1024, 2, 4});
  const std::int64_t refusedFrom = now();
  RunTimers(60000, [] { return !gAcquiring; });
  EXPECT_FALSE(gAcquiring);
  EXPECT_LE(now() - refusedFrom, 11100 + 2000);
  EXPECT_NE(acq::Notice_Text().find("which do not fit the spectrum header in force"), std::string::npos)
      << acq::Notice_Text();
}

// A window run whose trigger is let go while it measures waits for the next pull and says so; the
// packets of the next pull end the wait and its notice, and the run goes on.
TEST_F(PollTest, PacketsAfterTheNextPullEndTheWaitingNotice) {
  UseShape(kInstrument2048, "trigger=level,period=1000");
  acq::Notice_Clear();
  Start();
  RunTimers(3000);
  constexpr const char* kWaiting = "The run is waiting for the trigger: pull it to measure, or press Stop.";
  EXPECT_EQ(acq::Notice_Text(), kWaiting);
  for (int pull = 1; pull <= 2; ++pull) {
    SCOPED_TRACE(pull);
    instrument().setTriggerHeld(true, now());
    RunUntilTaken(acq::Packets().taken + 2);
    EXPECT_EQ(acq::Notice_Text(), "");
    instrument().setTriggerHeld(false, now());
    RunTimers(20000);
    ASSERT_TRUE(gAcquiring);
    EXPECT_EQ(acq::Notice_Text(), kWaiting);
  }
}

struct LateTickCase {
  const char* what;
  double seconds;            // the test's time (0: open-ended)
  std::int64_t lateMs;       // how late the tick after the second packet comes
  std::int64_t takenInTick;  // what that tick takes
  std::int64_t incomplete;   // the start of a packet a full queue had no room for
  bool ends;                 // the packets of that tick end the test's time
  bool sumHeld = false;      // slot A holds all that was sent (no packet began during the read)
};

void PrintTo(const LateTickCase& c, std::ostream* os) { *os << c.what; }

class PollLateTickTest : public PollTest, public ::testing::WithParamInterface<LateTickCase> {};

// A tick that comes late (a busy machine) finds the packets sent meanwhile queued back to back: the
// time it could not look is no silence and the queue is no packet of a layout that does not fit.
// The whole packets are taken one by one, up to the one that ends the test's time.
TEST_P(PollLateTickTest, ALateTickTakesTheQueuedPackets) {
  const LateTickCase& c = GetParam();
  UseShape(kInstrument2048, "held=yes,period=1000");
  if (c.sumHeld) SumFromSecondPacket();
  Start(c.seconds);
  RunUntilTaken(2);
  advance(c.lateMs);
  RunTimers(1000, [] { return acq::Packets().taken > 2; });

  const acq::PacketCounters counters = acq::Packets();
  EXPECT_EQ(counters.taken, 2 + c.takenInTick);
  EXPECT_EQ(counters.incomplete, c.incomplete);
  EXPECT_EQ(counters.wrongLength + counters.wrongType + counters.tooShort, 0);
  EXPECT_EQ(acq::Notice_Text(), "");
  EXPECT_TRUE(ui_.dialogs().calls().empty());
  EXPECT_EQ(gAcquiring, !c.ends);
  if (c.ends) {
    EXPECT_GE(Q5_QUARNEX(PDZDurationTime)(0), c.seconds);
    EXPECT_LT(Q5_QUARNEX(PDZDurationTime)(0), c.seconds + 1);
    return;
  }
  if (c.sumHeld) EXPECT_EQ(SlotA(2048), Sent(2048));
  // The run goes on with the next packets.
  RunUntilTaken(counters.taken + 2, 5000);
  EXPECT_EQ(acq::Packets().taken, counters.taken + 2);
}

INSTANTIATE_TEST_SUITE_P(LateTicks, PollLateTickTest,
                         ::testing::Values(LateTickCase{"FiveSecondsLate", 0, 5000, 6, 0, false, true},
                                           LateTickCase{"TwelveSecondsLate", 0, 12000, 13, 0, false},
                                           // 65,536 bytes: 15 packets of 4,232 and the start of a 16th.
                                           LateTickCase{"LateUntilTheQueueIsFull", 0, 60000, 15, 1, false},
                                           LateTickCase{"LateBeyondTheTestsTime", 6, 10000, 4, 0, true}),
                         [](const ::testing::TestParamInfo<LateTickCase>& info) {
                           return std::string(info.param.what);
                         });

// A silent instrument still ends the run after 11.1 s of looking: a late tick adds no more than a
// tick's span to the silence.
TEST_F(PollTest, ASilentInstrumentEndsTheRunAfterTheLimitOfLookingNotAtALateTick) {
  UseShape(kInstrument2048, "held=yes,period=2000,stopafter=3");
  ui_.dialogs().ExpectMsgBox(ui::TextMatch::Containing("No valid response"), ui::kVbOk);
  Start();
  RunUntilTaken(2);
  const std::int64_t lastPacket = now();
  advance(30000);
  const std::int64_t lateTick = now();
  RunTimers(60000, [] { return !gAcquiring; });
  ASSERT_FALSE(gAcquiring);
  EXPECT_EQ(ui_.dialogs().calls().size(), 1u);
  // At most a second of the late tick's wait counts.
  EXPECT_GE(now() - lateTick, 11100 - 1000 - (lateTick - 30000 - lastPacket));
  EXPECT_LE(now() - lateTick, 11100 + 700);
}

// Installs a box yield that is due the whole time (an order waits) for one test.
class DueYield {
 public:
  DueYield()
      : before_(ui::SetBoxYield(
            {.due = [] { return true; },
             .yielded = [this](const std::string& title, const std::string&) { heard.push_back(title); }})) {}
  ~DueYield() { ui::SetBoxYield(std::move(before_)); }
  DueYield(const DueYield&) = delete;
  DueYield& operator=(const DueYield&) = delete;
  std::vector<std::string> heard;

 private:
  ui::BoxYield before_;
};

// The device goes away: the first failed count stops the run, shows the port's error text and
// disconnects; the spectrum stays.
TEST_F(PollTest, GoneDeviceStopsAndDisconnects) {
  UseShape(kInstrument2048, "held=yes,period=2000,goneafter=3");
  ui_.dialogs()
      .ExpectMsgBox(ui::TextMatch::Containing("I/O device error"), ui::kVbOk)
      .WithTitle("Port error")
      .WithFlags(ui::kVbOkOnly);
  SumFromSecondPacket();
  Start(100);
  RunTimers(60000, [] { return !gAcquiring; });

  EXPECT_EQ(acq::Packets().taken, 2);
  EXPECT_FALSE(form_.CmdStopVisible());
  EXPECT_NE(link::gCommErrorText.find("I/O device error"), std::string::npos);
  EXPECT_EQ(link::gCommErrorText.find('\n'), std::string::npos);
  // The box names the device that went.
  ASSERT_EQ(ui_.dialogs().calls().size(), 1u);
  EXPECT_EQ(ui_.dialogs().calls()[0].prompt,
            link::gCommErrorText + "\nDevice: the simulated instrument (sim:held=yes,period=2000,goneafter=3)");
  EXPECT_EQ(link::gDPP, nullptr);
  EXPECT_FALSE(gConnected);
  EXPECT_TRUE(form_.ControlVisible("imgNotConnected"));
  EXPECT_EQ(SlotA(2048), Sent(2048));
}

struct DamageCase {
  const char* badpacket;
  std::int64_t acq::PacketCounters::*refused;
};

void PrintTo(const DamageCase& c, std::ostream* os) { *os << c.badpacket; }

class PollDamageTest : public PollTest, public ::testing::WithParamInterface<DamageCase> {};

// Every third packet damaged: each is refused and counted under its reason, the run ends by its
// time, and the spectrum holds exactly the intact packets.
TEST_P(PollDamageTest, DamagedPacketsAreRefusedAndTheRunGoesOn) {
  const DamageCase& c = GetParam();
  UseShape(kInstrument2048, std::string("held=yes,period=2000,badevery=3,badpacket=") + c.badpacket);
  SumFromSecondPacket();
  Start(10);
  RunTimers(60000, [] { return !gAcquiring; });

  ASSERT_FALSE(gAcquiring);
  const acq::PacketCounters counters = acq::Packets();
  EXPECT_EQ(counters.taken, 5);
  EXPECT_GE(instrument().packetsDamaged(), 2);
  EXPECT_EQ(counters.*c.refused, instrument().packetsDamaged());
  EXPECT_EQ(counters.wrongLength + counters.wrongType + counters.tooShort + counters.incomplete,
            instrument().packetsDamaged());
  EXPECT_EQ(SlotA(2048), Sent(2048));
}

INSTANTIATE_TEST_SUITE_P(Damage, PollDamageTest,
                         ::testing::Values(DamageCase{"short", &acq::PacketCounters::wrongLength},
                                           DamageCase{"length", &acq::PacketCounters::wrongLength},
                                           DamageCase{"type", &acq::PacketCounters::wrongType},
                                           DamageCase{"random", &acq::PacketCounters::wrongType}),
                         [](const ::testing::TestParamInfo<DamageCase>& info) {
                           return std::string(info.param.badpacket);
                         });

// A packet whose length matches but that is too short for its counts (2100 bytes in instrument mode)
// is refused every time; nothing reaches the spectrum.
TEST_F(PollTest, PacketTooShortForItsCountsIsRefused) {
  UseShape(kInstrument2048, "held=yes,period=2000,length=2100");
  Start();
  RunTimers(8000);
  EXPECT_GE(acq::Packets().tooShort, 3);
  EXPECT_EQ(acq::Packets().taken + acq::Packets().firstDropped, 0);
  EXPECT_EQ(SlotA(2048), std::vector<std::uint64_t>(2048, 0));
  EXPECT_TRUE(gAcquiring);
}

// Input that never stops growing (packets sent faster than the line at 19200 baud carries them):
// the packet wait gives up at its limit, refuses what it has and drains the input.
TEST_F(PollTest, EndlessInputIsRefusedAtTheWaitLimit) {
  UseShape(kInstrument2048, "held=yes,period=2000");
  form_.MnBaudRate_Click(0);
  Start();
  // The tick that waits starts 440 ms after the one before it ended.
  std::int64_t previousEnd = now();
  std::int64_t waitingTick = 0;
  RunTimers(25000, [&] {
    if (acq::Packets().incomplete >= 1) {
      waitingTick = now() - (previousEnd + 440);
      return true;
    }
    previousEnd = now();
    return false;
  });

  EXPECT_EQ(acq::Packets().incomplete, 1);
  EXPECT_EQ(acq::Packets().taken + acq::Packets().firstDropped, 0);
  // 101 waits of 110 ms, then the drain (at most 250 ms), and the stop's drain (as much again).
  EXPECT_GE(waitingTick, 11110);
  EXPECT_LE(waitingTick, 11110 + 300 + 250);
  // The run has then received no spectrum for the silence limit: it ends, and says why.
  EXPECT_FALSE(gAcquiring);
  EXPECT_EQ(acq::Notice_Text(),
            "The measurement received no spectrum for 11.1 seconds: the instrument's input never came as whole "
            "packets. It was stopped; nothing was saved.");
}

// Runs `hand` at the second pump of a poll tick that finds bytes queued: inside the packet wait.
class PollInsideWaitTest : public PollTest {
 protected:
  void InsideTheWait(std::function<void()> hand) {
    pumpWhen = [this] {
      if (asking_ || !acq::LinkOperationInProgress() || acq::Packets().taken < 1) return false;
      asking_ = true;
      const std::int32_t queued = link::gComm->InBufferCount();
      asking_ = false;
      pumpsWithBytes_ = queued > 0 ? pumpsWithBytes_ + 1 : 0;
      return pumpsWithBytes_ >= 2;
    };
    pumpHand = [this, hand = std::move(hand)] {
      takenAtHand = acq::Packets().taken;
      hand();
    };
  }
  std::int64_t takenAtHand = -1;

 private:
  bool asking_ = false;
  int pumpsWithBytes_ = 0;
};

// A Stop click inside the packet wait stops the run, no packet is taken after it, and that tick runs
// the stopped branch (the base name takes the run's name).
TEST_F(PollInsideWaitTest, StopInsideThePacketWait) {
  UseShape(kInstrument2048, "held=yes,period=2000");
  gSampleName = "Alloy";
  gMultipleRuns = true;
  gRunNumber = 1;
  gNumRuns = 3;
  InsideTheWait([this] { form_.cmdStop_Click(); });
  Start(100);
  RunTimers(20000, [] { return !gAcquiring; });

  ASSERT_GE(takenAtHand, 1);
  EXPECT_EQ(acq::Packets().taken, takenAtHand);
  EXPECT_FALSE(gAcquiring);
  EXPECT_FALSE(form_.CmdStopVisible());
  EXPECT_EQ(gSampleName, "Alloy-001");
  EXPECT_FALSE(form_.TimerEnabled("SyncTimer"));
}

// A disconnect inside the packet wait: the tick makes no further port call (no box, nothing read
// from the released objects) and ends.
TEST_F(PollInsideWaitTest, DisconnectInsideThePacketWait) {
  UseShape(kInstrument2048, "held=yes,period=2000");
  InsideTheWait([] { acq::imgConnected_Click(); });
  Start(100);
  RunTimers(20000, [] { return link::gDPP == nullptr; });
  RunTimers(5000);

  ASSERT_GE(takenAtHand, 1);
  EXPECT_EQ(acq::Packets().taken, takenAtHand);
  EXPECT_EQ(acq::Packets().incomplete + acq::Packets().wrongLength, 0);
  EXPECT_FALSE(form_.CmdStopVisible());
  EXPECT_FALSE(form_.TimerEnabled("SyncTimer"));
}

// A box a person opens during a run never gives way to an order, and the run goes on under it and
// after it, whether the box runs from the window's loop (the poll ticks in the box's loop) or inside
// the packet wait: the time the poll was held up is no silence, and what queued meanwhile is taken.
TEST_F(PollInsideWaitTest, APersonsBoxDuringARunNeverGivesWayAndTheRunGoesOn) {
  for (const bool insideTheWait : {false, true}) {
    SCOPED_TRACE(insideTheWait ? "inside the packet wait" : "from the window");
    acq::Packets() = {};
    UseShape(kInstrument2048, "held=yes,period=1000");
    DueYield yield;
    ui_.dialogs().ExpectMsgBox("Replace File?", ui::kVbYes).WithTitle("Save As").OpenFor(std::chrono::seconds(30));
    int answer = 0;
    const auto box = [&answer] { answer = ui::CurrentDialogs().MsgBox("Replace File?", ui::kVbYesNo, "Save As"); };
    Start();
    RunUntilTaken(2);
    if (insideTheWait) {
      InsideTheWait(box);
      RunTimers(60000, [&answer] { return answer != 0; });
    } else {
      box();
    }
    EXPECT_EQ(answer, ui::kVbYes);
    EXPECT_TRUE(yield.heard.empty());
    const std::int64_t takenAfterBox = acq::Packets().taken;
    RunUntilTaken(takenAfterBox + 2, 5000);
    EXPECT_TRUE(gAcquiring);
    EXPECT_EQ(acq::Notice_Text(), "");
    EXPECT_GE(acq::Packets().taken, 2 + 15) << "the packets sent under the box are taken";
    EXPECT_EQ(acq::Packets().wrongLength + acq::Packets().wrongType + acq::Packets().tooShort, 0);
    // The disconnect closes the port; letting the objects go does not.
    if (link::gDPP) link::gDPP->OpenPort(false);
    link::gDPP.reset();
    link::gXRay.reset();
  }
}

// The poll's own box, raised inside its link exchange, gives way to a waiting order at once.
TEST_F(PollTest, ThePollsOwnBoxGivesWayToAWaitingOrder) {
  UseShape(kInstrument2048, "held=yes,period=2000,stopafter=3");
  DueYield yield;
  ui_.dialogs().ExpectMsgBox(ui::TextMatch::Containing("No valid response"), ui::kVbOk).OpenFor(std::chrono::hours(1));
  Start();
  RunTimers(60000, [] { return !gAcquiring; });
  ASSERT_FALSE(gAcquiring);
  EXPECT_EQ(yield.heard, std::vector<std::string>{"The instrument could not be found"});
  EXPECT_LT(now(), 60000);
}

// The device goes away between the packet wait and the read: the box and the connection's tool tip
// give the failed read's own text, taken before the stop's port calls (the trigger's release)
// could record theirs.
TEST_F(PollInsideWaitTest, ADeviceGoneAtTheReadGivesTheReadsFailure) {
  UseShape(kInstrument2048, "held=yes,period=2000");
  ui_.dialogs().ExpectMsgBox(ui::TextMatch::Containing("CommRead"), ui::kVbOk).WithTitle("Port error");
  // Three pumps in a row with the whole packet queued: the count, the wait's pass that found it
  // still, and the read.
  int stillPumps = 0;
  bool asking = false;
  pumpWhen = [&] {
    if (asking || !acq::LinkOperationInProgress() || acq::Packets().taken < 1) return false;
    asking = true;
    const std::int32_t queued = link::gComm->InBufferCount();
    asking = false;
    stillPumps = queued == 4232 ? stillPumps + 1 : 0;
    return stillPumps >= 3;
  };
  pumpHand = [this] { instrument().setUnplugged(true); };
  // A run of an armed sequence: its stop talks to the tube controller, whose failed writes are
  // recorded too.
  gSeqAutoStart = true;
  gSeqMode = true;
  gAutoTrigger = true;
  Start(10);
  RunTimers(30000, [] { return !gAcquiring; });
  ASSERT_FALSE(gAcquiring);
  EXPECT_NE(link::gCommErrorText.find("): CommRead (ClearCommError) - "), std::string::npos) << link::gCommErrorText;
  ASSERT_EQ(ui_.dialogs().calls().size(), 1u);
  EXPECT_EQ(ui_.dialogs().calls()[0].prompt.substr(0, link::gCommErrorText.size()), link::gCommErrorText);
  EXPECT_EQ(acq::Packets().incomplete, 0);
}

}  // namespace
}  // namespace q5::test
