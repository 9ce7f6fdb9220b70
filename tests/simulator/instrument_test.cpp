// The simulated DPP seen from the port: register frames, the packet stream while RTS is high, and
// CTS following the trigger in each trigger mode. All in virtual time.
#include <cctype>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <numeric>

#include <gtest/gtest.h>

#include "platform/win32/errors.h"
#include "tests/simulator/sim_port.h"
#include "tests/support/temp_dir.h"

namespace q5::sim {
namespace {

using test::SimPort;

std::uint32_t Le32(const std::vector<std::uint8_t>& b, std::size_t at) {
  return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (std::uint32_t{b[at + 3]} << 24);
}
std::uint32_t Be32(const std::vector<std::uint8_t>& b, std::size_t at) {
  return (std::uint32_t{b[at]} << 24) | (b[at + 1] << 16) | (b[at + 2] << 8) | b[at + 3];
}
double BeDouble(const std::vector<std::uint8_t>& b, std::size_t at) {
  std::uint64_t bits = 0;
  for (int i = 0; i < 8; ++i) bits = (bits << 8) | b[at + i];
  double value;
  std::memcpy(&value, &bits, 8);
  return value;
}

TEST(SimulatedDpp, AnswersRegisterReadsAndStoresWrites) {
  SimPort port("pic=7.12");
  port.write(std::string(":14\xF4", 4));
  port.advance(1);
  EXPECT_EQ(port.queued(), 0u) << "the reply waits for the latency";
  port.advance(5);
  EXPECT_EQ(port.readAll(), (std::vector<std::uint8_t>{7, 'b'}));
  port.write(std::string(":14\xF5", 4));
  port.advance(10);
  EXPECT_EQ(port.readAll(), (std::vector<std::uint8_t>{12, 'b'}));

  port.write(std::string(":12\x10\x55", 5));
  port.write(std::string(":14\x10", 4));
  port.advance(10);
  EXPECT_EQ(port.readAll(), (std::vector<std::uint8_t>{0x55, 'b'}));
  port.write(std::string(":16\x03", 4));
  EXPECT_EQ(port.instrument().shareMode(), 3);
  EXPECT_EQ(port.queued(), 0u) << "writes and share mode have no reply";
}

TEST(SimulatedDpp, TracesEveryFrameWithTheLineSettingsInForce) {
  SimPort port("");
  port.setLine("9600,N,8,1");
  port.write(std::string(":14\x23", 4));
  port.advance(20);
  EXPECT_EQ(port.readAll().size(), 2u);
  port.setLine("57600,E,8,1");
  port.write(std::string("zz:19", 5));
  port.write(std::string(":1", 2));

  const auto& trace = port.instrument().trace();
  ASSERT_EQ(trace.size(), 5u);
  EXPECT_EQ(trace[0].direction, Direction::kToInstrument);
  EXPECT_EQ(trace[0].addressee, Addressee::kDpp);
  EXPECT_EQ(trace[0].bytes, (std::vector<std::uint8_t>{':', '1', '4', 0x23}));
  EXPECT_EQ(trace[0].settings.baud, 9600u);
  EXPECT_EQ(trace[1].direction, Direction::kFromInstrument);
  EXPECT_EQ(trace[1].bytes, (std::vector<std::uint8_t>{0, 'b'}));
  // Stray bytes, an unknown operation and a cut frame are traced as incomplete and not acted on.
  EXPECT_FALSE(trace[2].complete);
  EXPECT_EQ(trace[2].settings.baud, 57600u);
  EXPECT_EQ(trace[2].settings.parity, comm::Parity::kEven);
  EXPECT_FALSE(trace[3].complete);
  EXPECT_FALSE(trace[4].complete);
  EXPECT_EQ(port.queued(), 0u);
}

// An instrument made while the trace is not kept answers as ever and records nothing: a long run
// of the program holds no past frames.
TEST(SimulatedDpp, WithoutATraceKeptTheFramesAreAnsweredButNotRecorded) {
  SetTraceKept(false);
  SimPort port("held=yes");
  SetTraceKept(true);
  port.write(std::string(":14\xF4", 4));
  port.advance(10);
  EXPECT_EQ(port.readAll().size(), 2u);
  port.rts(true);
  port.advance(5000);
  EXPECT_GT(port.readAll().size(), 0u);
  EXPECT_TRUE(port.instrument().trace().empty());
}

struct LayoutCase {
  const char* options;
  std::size_t length;
  std::size_t countsAt;
};

void PrintTo(const LayoutCase& c, std::ostream* os) { *os << c.options; }

class PacketStream : public ::testing::TestWithParam<LayoutCase> {};

// Each packet arrives as one burst at the line rate, one period after the previous one; a packet in
// progress when RTS drops is finished, and none follows.
TEST_P(PacketStream, PacketsArriveWholeWhileRtsIsHighAndStopWhenItDrops) {
  const LayoutCase& c = GetParam();
  SimPort port(std::string(c.options) + ",period=1000");
  const double wireMs = c.length * 10.0 / 115.2;
  port.advance(5000);
  EXPECT_EQ(port.queued(), 0u) << "nothing is sent while RTS is low";

  port.rts(true);
  port.advance(999);
  EXPECT_EQ(port.queued(), 0u);
  port.advance(static_cast<int>(std::ceil(wireMs)) + 1);
  ASSERT_EQ(port.queued(), c.length);
  port.advance(200);
  EXPECT_EQ(port.queued(), c.length) << "a packet is followed by a quiet gap";
  std::vector<std::uint8_t> packet = port.readAll();

  const bool motorola = std::strstr(c.options, "motorola") != nullptr;
  EXPECT_EQ(motorola ? Be32(packet, 0) : Le32(packet, 0), 515u);
  std::uint64_t sum = 0;
  for (std::size_t at = c.countsAt; at + 1 < c.length; at += 2) sum += packet[at] | (packet[at + 1] << 8);
  EXPECT_GT(sum, 0u);
  if (motorola) { EXPECT_DOUBLE_EQ(BeDouble(packet, 13), 1.0); }

  // RTS drops while the second packet is on the wire.
  port.advance(1000 - 200 - static_cast<int>(std::ceil(wireMs)) - 1 + 50);
  EXPECT_GT(port.queued(), 0u);
  EXPECT_LT(port.queued(), c.length);
  port.rts(false);
  port.advance(5000);
  EXPECT_EQ(port.queued(), c.length);
  EXPECT_EQ(port.instrument().packetsSent(), 2);
}

INSTANTIATE_TEST_SUITE_P(EveryLayout, PacketStream,
                         ::testing::Values(LayoutCase{"layout=instrument", 4232, 132},
                                           LayoutCase{"layout=standard", 2072, 24},
                                           LayoutCase{"layout=motorola", 2068, 20},
                                           LayoutCase{"layout=standard,length=2100", 2100, 56},
                                           LayoutCase{"layout=standard,length=2110", 2110, 66},
                                           LayoutCase{"layout=instrument,adv=0", 4228, 128}),
                         [](const auto& info) {
                           std::string name;
                           for (const char* p = info.param.options; *p != 0; ++p) name += std::isalnum(*p) ? *p : '_';
                           return name;
                         });

TEST(SimulatedDpp, InstrumentLayoutCarriesTheStatusRecordAndTheCountsAfterIt) {
  SimPort port("layout=instrument,pic=9.5,period=500");
  port.rts(true);
  port.advance(500 + 400);
  std::vector<std::uint8_t> packet = port.readAll();
  ASSERT_EQ(packet.size(), 4232u);
  EXPECT_EQ(Le32(packet, 24), 500u) << "PacketTimeMs";
  EXPECT_EQ(Le32(packet, 36), 475u) << "LiveTimeMs";
  EXPECT_EQ(packet[130], 9);
  EXPECT_EQ(packet[131], 5);
  std::uint32_t sum = 0;
  for (std::size_t ch = 0; ch < 2048; ++ch) sum += packet[132 + 2 * ch] | (packet[133 + 2 * ch] << 8);
  EXPECT_EQ(sum, Le32(packet, 16)) << "valid counts are the counts sent";
  EXPECT_EQ(Le32(packet, 4228), 0u) << "4 trailing bytes";
}

// The ambient reading the temperature calibration works with reaches the packet's status in either
// layout that carries one.
TEST(SimulatedDpp, PacketsCarryTheAmbientReadingAsked) {
  struct Case {
    const char* options;
    std::size_t at;
    std::uint16_t reading;
  };
  for (const Case& c :
       {Case{"layout=instrument,ev=19.95,ambient=500", 128, 500}, Case{"layout=instrument,ambient=65535", 128, 65535},
        Case{"layout=standard,ev=20.04,ambient=950", 14, 950}, Case{"layout=standard", 14, 250}}) {
    SimPort port(std::string(c.options) + ",period=500");
    port.rts(true);
    port.advance(500 + 400);
    const std::vector<std::uint8_t> packet = port.readAll();
    ASSERT_GT(packet.size(), c.at + 1) << c.options;
    EXPECT_EQ(packet[c.at] | (packet[c.at + 1] << 8), c.reading) << c.options;
  }
}

TEST(SimulatedDpp, CumulativeCountsGrowFromPacketToPacket) {
  SimPort port("layout=standard,counts=cumulative,period=500");
  port.rts(true);
  port.advance(500 + 200);
  std::vector<std::uint8_t> first = port.readAll();
  port.advance(500);
  std::vector<std::uint8_t> second = port.readAll();
  ASSERT_EQ(first.size(), 2072u);
  ASSERT_EQ(second.size(), 2072u);
  EXPECT_EQ(Le32(first, 4), 50u);
  EXPECT_EQ(Le32(second, 4), 100u) << "real time since RTS rose, in 10 ms";
  for (std::size_t at = 24; at < 2072; at += 2) {
    ASSERT_GE(second[at] | (second[at + 1] << 8), first[at] | (first[at + 1] << 8)) << at;
  }
}

enum class Step { kHold, kRelease, kOn, kOff, kTextOn };

struct TriggerCase {
  const char* mode;
  std::vector<std::pair<Step, bool>> steps;  // step, CTS after it
};

void PrintTo(const TriggerCase& c, std::ostream* os) { *os << c.mode; }

class TriggerModes : public ::testing::TestWithParam<TriggerCase> {};

TEST_P(TriggerModes, CtsFollowsTheTrigger) {
  SimPort port(std::string("trigger=") + GetParam().mode + ",ctsdelay=5");
  EXPECT_FALSE(port.cts());
  int index = 0;
  for (auto [step, want] : GetParam().steps) {
    SCOPED_TRACE(index++);
    switch (step) {
      case Step::kHold: port.instrument().setTriggerHeld(true, port.now()); break;
      case Step::kRelease: port.instrument().setTriggerHeld(false, port.now()); break;
      case Step::kOn: port.write(std::string(":15\x80\x00", 5)); break;
      case Step::kOff: port.write(std::string(":15\x00\x00", 5)); break;
      case Step::kTextOn: port.write(":15128"); break;
    }
    port.advance(6);
    EXPECT_EQ(port.cts(), want);
  }
}

INSTANTIATE_TEST_SUITE_P(EachMode, TriggerModes,
                         ::testing::Values(TriggerCase{"level",
                                                       {{Step::kHold, true},
                                                        {Step::kRelease, false},
                                                        {Step::kOn, true},
                                                        {Step::kHold, true},
                                                        {Step::kRelease, true},
                                                        {Step::kOff, false},
                                                        {Step::kTextOn, true}}},
                                           TriggerCase{"latch",
                                                       {{Step::kHold, true},
                                                        {Step::kRelease, true},
                                                        {Step::kOff, false},
                                                        {Step::kHold, true},
                                                        {Step::kOff, false},
                                                        {Step::kRelease, false},
                                                        {Step::kTextOn, true}}},
                                           TriggerCase{"toggle",
                                                       {{Step::kOff, true},
                                                        {Step::kOff, false},
                                                        {Step::kOn, true},
                                                        {Step::kOn, false},
                                                        {Step::kHold, true},
                                                        {Step::kRelease, false}}}),
                         [](const auto& info) { return std::string(info.param.mode); });

TEST(SimulatedDpp, CtsMovesOnlyAfterItsDelayAndTheTriggerRegisterDrivesIt) {
  SimPort port("ctsdelay=8");
  port.write(std::string(":11\x23\x80", 5));
  EXPECT_FALSE(port.cts());
  EXPECT_EQ(port.instrument().registerValue(0x23), 0x80);
  port.advance(8);
  EXPECT_TRUE(port.cts());
  port.write(std::string(":11\x23\x00", 5));
  port.advance(8);
  EXPECT_FALSE(port.cts());
}

TEST(SimulatedDpp, SecondOpenOfTheSamePortIsRefused) {
  SimPort port("");
  EXPECT_EQ(comm::CreateFileA("\\\\.\\COM3", comm::kGenericRead | comm::kGenericWrite, 0, comm::kOpenExisting, 0),
            comm::kInvalidHandleValue);
  EXPECT_EQ(win32::GetLastError(), win32::kErrorAccessDenied);
}

// The operator's hand of repull: one pull of the latching trigger a moment after each open of the
// port, none for a close that came first, and the pull stays until the program takes it back.
TEST(SimulatedDpp, RepullPullsTheLatchOnceAfterEachOpen) {
  SimPort port("trigger=latch,repull=200,ctsdelay=5");
  port.advance(199);
  EXPECT_FALSE(port.cts());
  port.advance(6);
  EXPECT_TRUE(port.cts());
  // The program takes the trigger back; no second pull follows while the port stays open.
  port.write(std::string(":15\x00\x00", 5));
  port.advance(1000);
  EXPECT_FALSE(port.cts());
  // Closed before the pull was due: no pull. Opened again: one pull.
  port.reopen();
  port.advance(100);
  port.reopen();
  port.advance(150);
  EXPECT_FALSE(port.cts());
  port.advance(60);
  EXPECT_TRUE(port.cts());
  // A close cancels the pull that was due: past its time, the instrument's own line stays low.
  port.write(std::string(":15\x00\x00", 5));
  port.advance(100);
  ASSERT_FALSE(port.cts());
  port.reopen();
  port.advance(100);
  port.close();
  port.advance(300);
  EXPECT_FALSE(port.instrument().cts(port.now()));
  std::string error;
  EXPECT_FALSE(ParseSimOptions("repull=200", error));
  EXPECT_EQ(error, "repull needs trigger=latch");
  EXPECT_FALSE(ParseSimOptions("trigger=latch,repull=0", error));
}

// The hand of pullafter: one pull a set time after each run start (RTS rising with the trigger not
// pulled), not before, and none for the rise that follows its own pull. A window run lowers RTS
// while it waits, which keeps the pull on its way; a new start moves it; a close drops it. The
// latch keeps the pull until the program takes it back; with level and toggle the hand holds until
// RTS falls.
TEST(SimulatedDpp, PullAfterPullsOnceForEachRunStart) {
  constexpr int kAfter = 3000;
  struct Case {
    const char* trigger;
    bool latch;
  };
  for (const Case& c : {Case{"latch", true}, Case{"level", false}, Case{"toggle", false}}) {
    SCOPED_TRACE(c.trigger);
    SimPort port(std::string("trigger=") + c.trigger + ",pullafter=" + std::to_string(kAfter) + ",ctsdelay=0");
    auto endRun = [&] {
      if (c.latch) port.write(std::string(":15\x00\x00", 5));
      port.rts(false);
    };
    port.advance(5000);
    EXPECT_FALSE(port.cts()) << "no pull before a run starts";
    for (int start = 1; start <= 2; ++start) {
      SCOPED_TRACE(start);
      port.rts(true);
      port.advance(440);
      port.rts(false);  // the trigger is not held: the window run lowers RTS and waits
      port.advance(kAfter - 441);
      EXPECT_FALSE(port.cts());
      port.advance(1);
      EXPECT_TRUE(port.cts());
      port.rts(true);  // the program follows the trigger: this rise asks for no second pull
      port.advance(kAfter / 2);
      EXPECT_TRUE(port.cts()) << "the pull lasts as long as the run";
      endRun();
      port.advance(3 * kAfter);
      EXPECT_FALSE(port.cts()) << "one pull per start";
    }
    // Stopped while waiting and started again: the pull comes after the new start.
    port.rts(true);
    port.advance(1000);
    port.rts(false);
    port.rts(true);
    port.advance(kAfter - 1);
    EXPECT_FALSE(port.cts()) << "not before the delay from the latest start";
    port.advance(1);
    EXPECT_TRUE(port.cts());
    endRun();
    port.rts(true);
    port.advance(kAfter - 1);
    port.reopen();
    port.advance(2 * kAfter);
    EXPECT_FALSE(port.cts()) << "a close drops the pull on its way";
  }
}

// The hand of pullfile: a pull for each appearance of the file, which it takes away.
TEST(SimulatedDpp, PullFilePullsOnceForEachAppearance) {
  for (const char* trigger : {"latch", "level"}) {
    SCOPED_TRACE(trigger);
    test::TempDir dir;
    const std::string go = dir.file("pull");
    SimPort port(std::string("trigger=") + trigger + ",pullfile=" + go + ",ctsdelay=0");
    const bool latch = std::string(trigger) == "latch";
    port.advance(1000);
    EXPECT_FALSE(port.cts());
    for (int appearance = 1; appearance <= 2; ++appearance) {
      SCOPED_TRACE(appearance);
      std::ofstream(go) << "now";
      port.advance(10);
      EXPECT_TRUE(port.cts());
      EXPECT_FALSE(std::filesystem::exists(go)) << "taken with the pull";
      port.rts(true);
      port.advance(5000);
      EXPECT_TRUE(port.cts());
      if (latch) port.write(std::string(":15\x00\x00", 5));
      port.rts(false);
      port.advance(1000);
      EXPECT_FALSE(port.cts()) << "one appearance, one pull";
    }
  }
}

TEST(SimulatedDpp, BadOptionsMakeThePortUnopenable) {
  ::setenv("Q5KORU_COM6", "sim:trigger=sometimes", 1);
  sim::InstallSimulator();
  EXPECT_EQ(comm::CreateFileA("\\\\.\\COM6", comm::kGenericRead | comm::kGenericWrite, 0, comm::kOpenExisting, 0),
            comm::kInvalidHandleValue);
  EXPECT_EQ(win32::GetLastError(), win32::kErrorInvalidParameter);
}

}  // namespace
}  // namespace q5::sim

namespace q5::sim {
namespace {

// An hour of stream nobody reads: the queue fills, says it overflowed, and nothing runs away.
TEST(SimulatedDppUnread, LongUnreadStreamFillsTheQueueAndFlagsTheOverflow) {
  test::SimPort port("period=1000");
  port.rts(true);
  port.advance(3600 * 1000);
  std::uint32_t errors = 0;
  comm::ComStat stat;
  ASSERT_TRUE(comm::ClearCommError(port.handle(), errors, &stat));
  EXPECT_EQ(stat.cbInQue, comm::kInputQueueBytes);
  EXPECT_EQ(errors, comm::kCeRxOver);
  ASSERT_TRUE(comm::ClearCommError(port.handle(), errors, &stat));
  EXPECT_EQ(errors, 0u) << "the flags clear once read";
  EXPECT_LE(port.instrument().packetsSent(), 40);
}

}  // namespace
}  // namespace q5::sim
