// The packet poll against the simulated instrument: every layout arrives whole into slot A, the first
// packet after each start is dropped, the remaining time ends the test, and the tick's end keeps RTS
// where the trigger and the baud rate want it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <numeric>
#include <ostream>
#include <string>
#include <vector>

#include "acquisition/acquisition_state.h"
#include "acquisition/packet_poll.h"
#include "platform/vbrt/numbers.h"
#include "program/globals.h"
#include "program/library_binder.h"
#include "spectrum_library/counts.h"
#include "spectrum_library/header_records.h"
#include "spectrum_library/pdz_file.h"
#include "tests/acquisition/poll_fixture.h"
#include "tests/support/temp_dir.h"
#include "tests/support/tube_link.h"

namespace q5::test {
namespace {

using namespace q5::core;

constexpr PacketShape kInstrument2048{true, 2048, 2, 4};
constexpr PacketShape kStandard1024{false, 1024, 2, 4};

// One test, end to end: a timed run stops by itself, and slot A holds exactly what the instrument
// sent after the dropped first packet, up to the packet that used up the time.
TEST_F(PollTest, TimedRunHoldsTheSentPacketsAfterTheFirst) {
  UseShape(kInstrument2048, "held=yes,period=2000");
  SumFromSecondPacket();
  Start(10);
  ASSERT_TRUE(form_.CmdStopVisible());

  const std::int64_t started = now();
  RunTimers(60000, [] { return !gAcquiring; });

  EXPECT_FALSE(gAcquiring);
  EXPECT_FALSE(form_.CmdStopVisible());
  EXPECT_EQ(acq::Packets().firstDropped, 1);
  EXPECT_EQ(acq::Packets().taken, 5);  // 2 s each
  EXPECT_EQ(SlotA(2048), Sent(2048));
  const float duration = Q5_QUARNEX(PDZDurationTime)(0);
  EXPECT_GE(duration, 10.0f);
  EXPECT_LT(duration, 12.0f);
  EXPECT_LT(now() - started, 14000);
  // The live spectrum shows it.
  EXPECT_GT(gDisplayMax, 0);
}

struct LayoutCase {
  const char* name;
  PacketShape shape;
  std::string sim;
  float secondsPerPacket;  // what the library's duration gains from each packet
  bool bigCounts;          // some channel is above 65535
  bool countSums = false;  // the packets carry raw and valid counts
};

void PrintTo(const LayoutCase& c, std::ostream* os) { *os << c.name; }

class PollLayoutTest : public PollTest, public ::testing::WithParamInterface<LayoutCase> {};

// Each layout's packets arrive whole and every channel lands where the instrument put it.
TEST_P(PollLayoutTest, EveryChannelArrivesWhole) {
  const LayoutCase& c = GetParam();
  UseShape(c.shape, c.sim);
  SumFromSecondPacket();
  Start();
  RunUntilTaken(3);

  ASSERT_EQ(acq::Packets().taken, 3);
  EXPECT_EQ(acq::Packets().wrongLength + acq::Packets().wrongType + acq::Packets().tooShort + acq::Packets().incomplete,
            0);
  const std::vector<std::uint64_t> slot = SlotA(c.shape.channels);
  EXPECT_EQ(slot, Sent(c.shape.channels));
  EXPECT_GT(*std::max_element(slot.begin(), slot.end()), 0u);
  // The header fields are read where the layout has them, whatever offset its counts have.
  EXPECT_FLOAT_EQ(Q5_QUARNEX(PDZDurationTime)(0), 3 * c.secondsPerPacket);
  if (c.bigCounts) { EXPECT_GT(*std::max_element(slot.begin(), slot.end()), 65535u); }
  if (c.countSums) {
    // Each packet's valid counts are the counts it carries; its raw counts a twentieth more. The
    // saved file's header holds their sums over the run.
    const std::vector<std::uint64_t> sent = Sent(c.shape.channels);
    const std::uint64_t valid = std::accumulate(sent.begin(), sent.end(), std::uint64_t{0});
    const test::TempDir dir;
    const std::string path = dir.file("sums.pdz");
    ASSERT_EQ(Q5_QUARNEX(WritePDZFile)(0, &gPDZHeader[0], path.c_str()), 0u);
    ASSERT_EQ(Q5_QUARNEX(ReadPDZFile)(1, path.c_str()), 0u);
    EXPECT_EQ(static_cast<std::uint32_t>(Q5_QUARNEX(PDZValidCounts_Accum)(1)), valid);
    // Each packet's twentieth is rounded down on its own.
    const auto raw = static_cast<std::uint32_t>(Q5_QUARNEX(PDZRawCounts_Accum)(1));
    EXPECT_LE(raw, valid + valid / 20);
    EXPECT_GE(raw, valid + valid / 20 - 2);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, PollLayoutTest,
    ::testing::Values(
        LayoutCase{"Standard2072", kStandard1024, "layout=standard,held=yes,period=2000", 2, false, true},
        // Header offset 32 and 42: counts at 52 and 62; without advanced header bytes no time.
        LayoutCase{
            "Length2100", {false, 1024, 2, 0}, "layout=standard,adv=0,length=2100,held=yes,period=2000", 0, false},
        LayoutCase{
            "Length2110", {false, 1024, 2, 0}, "layout=standard,adv=0,length=2110,held=yes,period=2000", 0, false},
        LayoutCase{"Length2100WithHeader",
                   {false, 1000, 2, 4},
                   "layout=standard,channels=1000,length=2100,held=yes,period=2000",
                   2,
                   false,
                   true},
        // A layout whose own length is 2100 keeps its counts right after the header.
        LayoutCase{
            "Expected2100", {false, 1040, 2, 0}, "layout=standard,adv=0,channels=1040,held=yes,period=2000", 0, false},
        LayoutCase{"Instrument4232", kInstrument2048, "held=yes,period=2000", 2, false, true},
        // 32,904 bytes: four full reads and a part.
        LayoutCase{
            "Instrument8192x4", {true, 8192, 4, 4}, "bpc=4,channels=8192,rate=90000000,held=yes,period=4000", 4, true},
        // The Motorola duration stays in the program's copy.
        LayoutCase{"Motorola", {false, 256, 4, 0, true}, "layout=motorola,held=yes,period=2000", 0, false}),
    [](const ::testing::TestParamInfo<LayoutCase>& info) { return std::string(info.param.name); });

// The first packet after every start stays out of the spectrum, also after the next run of a series
// starts from the stop.
TEST_F(PollTest, FirstPacketOfEveryRunIsDropped) {
  UseShape(kInstrument2048, "held=yes,period=2000");
  gSampleName = "Alloy";
  gMultipleRuns = true;
  gRunNumber = 1;
  gNumRuns = 2;
  Start(4);
  RunTimers(60000, [] { return gRunNumber == 2; });
  ASSERT_EQ(gRunNumber, 2);
  EXPECT_EQ(acq::Packets().firstDropped, 1);
  EXPECT_EQ(acq::Packets().taken, 2);
  // The second run, started by the stop of the first.
  acq::Packets() = {};
  SumFromSecondPacket();
  RunTimers(60000, [] { return !gAcquiring; });

  EXPECT_EQ(acq::Packets().firstDropped, 1);
  EXPECT_EQ(acq::Packets().taken, 2);
  EXPECT_EQ(SlotA(2048), Sent(2048));
  EXPECT_EQ(gRunName, "Alloy-002");
}

// The test ends when the remaining time reaches 0, not before, and exactly 0 is the end.
TEST_F(PollTest, RemainingTimeOfZeroEndsTheTest) {
  struct Case {
    double seconds;
    std::int64_t takenAtStop;
  };
  for (const Case c : {Case{4.0, 2}, Case{4.001, 3}, Case{6.0, 3}}) {
    SCOPED_TRACE(c.seconds);
    acq::Packets() = {};
    UseShape(kInstrument2048, "held=yes,period=2000");
    std::int64_t takenAtStop = -1;
    form_.stopAction = [&takenAtStop] {
      takenAtStop = acq::Packets().taken;
      acq::cmdStop_Click();
    };
    Start(c.seconds);
    RunTimers(60000, [] { return !gAcquiring; });
    EXPECT_EQ(takenAtStop, c.takenAtStop);
    EXPECT_EQ(form_.stopClicks, 1);
    form_.stopClicks = 0;
    // The disconnect closes the port; letting the objects go does not.
    if (link::gDPP) link::gDPP->OpenPort(false);
    link::gDPP.reset();
    link::gXRay.reset();
  }
}

// "RSec:" counts down in the regional number format; a packet without time leaves the full time.
TEST_F(PollTest, RemainingSecondsInTheRegionalFormat) {
  struct Case {
    int advancedHeader;
    const char* text;
  };
  vbrt::NumberFormat german;
  german.decimalSeparator = u',';
  german.groupSeparator = u'.';
  vbrt::SetRegionalNumberFormat(german);
  for (const Case c : {Case{4, "RSec:9.995,00"}, Case{0, "RSec:9.999,00"}}) {
    SCOPED_TRACE(c.advancedHeader);
    acq::Packets() = {};
    UseShape({false, 1024, 2, c.advancedHeader},
             "layout=standard,adv=" + std::to_string(c.advancedHeader) + ",held=yes,period=2000");
    Start(9999);
    RunUntilTaken(2);
    EXPECT_EQ(gDurationText, c.text);
    EXPECT_EQ(form_.bar1["RunSec"], c.text);
    EXPECT_TRUE(gAcquiring);
    // The disconnect closes the port; letting the objects go does not.
    if (link::gDPP) link::gDPP->OpenPort(false);
    link::gDPP.reset();
    link::gXRay.reset();
  }
}

// At the end of each tick RTS follows the trigger line, and stays raised at 57600 baud.
TEST_F(PollTest, RtsFollowsTheTriggerExceptAt57600) {
  struct Case {
    std::int16_t baudIndex;
    bool held;
    bool rts;
  };
  for (const Case c : {Case{2, false, true}, Case{3, false, false}, Case{3, true, true}}) {
    SCOPED_TRACE(c.baudIndex * 10 + c.held);
    UseShape(kStandard1024, c.held ? "layout=standard,held=yes" : "layout=standard");
    form_.MnBaudRate_Click(c.baudIndex);
    Start();
    for (int tick = 0; tick < 5; ++tick) {
      RunTimers(440);
      EXPECT_EQ(instrument().rts(), c.rts);
    }
    // The disconnect closes the port; letting the objects go does not.
    if (link::gDPP) link::gDPP->OpenPort(false);
    link::gDPP.reset();
    link::gXRay.reset();
  }
}

// Outside an automatic sequence the start clears the automatic trigger before it would flip it.
TEST_F(PollTest, AutomaticTriggerFlipsOnlyInAnAutomaticSequence) {
  for (const bool sequence : {false, true}) {
    SCOPED_TRACE(sequence);
    UseShape(kStandard1024, "layout=standard");
    instrument().clearTrace();
    gSeqAutoStart = sequence;
    gAutoTrigger = true;
    gNoSeqSuffix = true;
    Start();
    int triggerFrames = 0;
    for (const sim::TraceEntry& e : instrument().trace()) {
      if (e.direction == sim::Direction::kToInstrument && FrameText(e.bytes).rfind(":15", 0) == 0) ++triggerFrames;
    }
    EXPECT_EQ(gAutoTrigger, sequence);
    EXPECT_EQ(gNoSeqSuffix, sequence);
    EXPECT_EQ(triggerFrames > 0, sequence);
    // The disconnect closes the port; letting the objects go does not.
    if (link::gDPP) link::gDPP->OpenPort(false);
    link::gDPP.reset();
    link::gXRay.reset();
  }
}

// With slot B showing, the start makes A current (the overlay selector shows "A") and clears A, the
// slot the packets go into; B keeps its spectrum and time.
TEST_F(PollTest, StartClearsSlotAWhateverSlotShows) {
  UseShape(kInstrument2048, "held=yes,period=2000");
  PDZ_Header headerB = gPDZHeader[0];
  Q5_QUARNEX(PDZ_Header_Update)(1, &headerB);
  gPDZHeader[1] = headerB;
  PDZ_ExtendedHeader old{};
  old.DurationTime = 50.0f;
  for (std::uint32_t slot : {0u, 1u}) {
    Q5_QUARNEX(PDZ_ExtendedHeader_Update)(slot, &old);
    Q5_QUARNEX(PDZSpec_Set)(slot, 100, 777);
  }
  gSpecIndex = 1;
  form_.overlayIndex = 1;

  Start(10);
  EXPECT_EQ(gSpecIndex, 0);
  EXPECT_EQ(form_.OverlayListIndex(), 0);
  EXPECT_EQ(Q5_QUARNEX(PDZDurationTime)(0), 0.0f);
  EXPECT_EQ(Q5_QUARNEX(PDZSpec)(0, 100), 0);
  EXPECT_EQ(Q5_QUARNEX(PDZDurationTime)(1), 50.0f);
  EXPECT_EQ(Q5_QUARNEX(PDZSpec)(1, 100), 777);
  EXPECT_EQ(gDurationText, "RSec:10.00");

  // The old time would have ended the test with its first packet.
  RunUntilTaken(1);
  EXPECT_TRUE(gAcquiring);
}

// The run's name by the kind of run, and the spectrum's name after it.
TEST_F(PollTest, StartNamesTheRun) {
  struct Case {
    bool sequence;
    bool multiple;
    bool noSuffix;
    const char* name;
    std::int32_t seqNumber;
  };
  for (const Case c : {Case{false, false, false, "Alloy", 41}, Case{false, true, false, "Alloy-003", 41},
                       Case{true, false, false, "Alloy-0042", 42}, Case{true, false, true, "Alloy", 41}}) {
    SCOPED_TRACE(c.name);
    UseShape(kStandard1024, "layout=standard");
    gSampleName = "Alloy";
    gSeqAutoStart = c.sequence;
    gNoSeqSuffix = c.noSuffix;
    gMultipleRuns = c.multiple;
    gRunNumber = 3;
    gSeqNumber = 41;
    Start(10);
    EXPECT_EQ(gRunName, c.name);
    EXPECT_EQ(gSlotName[0], c.name);
    EXPECT_EQ(gSeqNumber, c.seqNumber);
    EXPECT_FALSE(form_.ControlEnabled("CmdClear"));
    // The disconnect closes the port; letting the objects go does not.
    if (link::gDPP) link::gDPP->OpenPort(false);
    link::gDPP.reset();
    link::gXRay.reset();
  }
}

// A start without an open port shows the Stop button but starts no poll.
TEST_F(PollTest, StartWithoutAPortStartsNoPoll) {
  SetShape(kStandard1024);
  link::gDPP.reset();
  Start();
  EXPECT_TRUE(gAcquiring);
  EXPECT_TRUE(form_.CmdStopVisible());
  EXPECT_FALSE(form_.TimerEnabled("SyncTimer"));
}

// The tick that finds the measurement stopped: outside sequence mode the base name takes the run's
// name.
TEST_F(PollTest, StoppedTickTakesTheRunNameOutsideSequences) {
  for (const bool sequenceMode : {false, true}) {
    SCOPED_TRACE(sequenceMode);
    SetShape(kStandard1024);
    form_.Buttons_SetIdle(true);
    gSeqMode = sequenceMode;
    gSampleName = "Alloy";
    gRunName = "Alloy-002";
    acq::SyncTimer_Timer();
    EXPECT_EQ(gSampleName, sequenceMode ? "Alloy" : "Alloy-002");
    EXPECT_FALSE(form_.TimerEnabled("SyncTimer"));
  }
}

}  // namespace
}  // namespace q5::test
