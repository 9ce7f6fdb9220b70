// Faults of the simulated DPP's packet stream, the trigger held from power-on, and the simulator's own
// account of the counts it sent, all seen from the port in virtual time.
#include <cctype>
#include <cstring>

#include <gtest/gtest.h>

#include "platform/win32/errors.h"
#include "tests/simulator/sim_port.h"

namespace q5::sim {
namespace {

using test::SimPort;

// Each SimPort here is built with period=500, so packets start 500 ms apart, the first one period
// after RTS rises.
constexpr int kPeriodMs = 500;
// Well past the wire time of the longest layout here (4232 bytes at 115200: about 367 ms).
constexpr int kArrivedMs = 450;

// Both read the first four bytes, the type word, in one byte order each; the packet must hold at
// least four bytes.
std::uint32_t Le32(const std::vector<std::uint8_t>& b) {
  return b[0] | (b[1] << 8) | (b[2] << 16) | (std::uint32_t{b[3]} << 24);
}
std::uint32_t Be32(const std::vector<std::uint8_t>& b) {
  return (std::uint32_t{b[0]} << 24) | (b[1] << 16) | (b[2] << 8) | b[3];
}

// Every character that is not a letter or digit becomes '_', and an empty text becomes "plain".
// The unsigned char cast keeps isalnum defined for bytes above 127.
std::string TestName(const char* options) {
  std::string name;
  for (const char* p = options; *p != 0; ++p) name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
  return name.empty() ? "plain" : name;
}

// Raises RTS and reads the first `count` packets off the port, one per period.
std::vector<std::vector<std::uint8_t>> ReadPackets(SimPort& port, int count) {
  std::vector<std::vector<std::uint8_t>> packets;
  port.rts(true);
  // The first packet starts one period after the rise and is whole kArrivedMs later, at 950 ms.
  // Each later read comes one period on, at the same point in that packet's slot.
  port.advance(kPeriodMs + kArrivedMs);
  for (int i = 0; i < count; ++i) {
    // readAll takes whatever has queued, so a packet made shorter or longer by a fault shows in
    // the size read.
    packets.push_back(port.readAll());
    port.advance(kPeriodMs);
  }
  return packets;
}

// ---- damaged packets ---------------------------------------------------------------------------

constexpr std::uint32_t kNotTheType = 0;  // a type word that is 515 in neither byte order

// damaged is the number the instrument must report through packetsDamaged for those four packets.
struct BadPacketCase {
  const char* options;
  std::vector<std::size_t> lengths;  // of the first four packets
  std::vector<std::uint32_t> types;  // their type words, in the layout's byte order
  int damaged;
};

void PrintTo(const BadPacketCase& c, std::ostream* os) { *os << c.options; }

class BadPackets : public ::testing::TestWithParam<BadPacketCase> {};

TEST_P(BadPackets, EveryKthPacketIsDamagedAsAsked) {
  const BadPacketCase& c = GetParam();
  SimPort port(std::string(c.options) + ",period=500");
  const bool motorola = std::strstr(c.options, "motorola") != nullptr;
  std::vector<std::vector<std::uint8_t>> packets = ReadPackets(port, 4);
  for (std::size_t i = 0; i < packets.size(); ++i) {
    SCOPED_TRACE(i + 1);
    ASSERT_EQ(packets[i].size(), c.lengths[i]);
    // The motorola layout writes the type word big-endian; the others write it little-endian.
    const std::uint32_t type = motorola ? Be32(packets[i]) : Le32(packets[i]);
    // kNotTheType is a marker, not a value to compare: a random fault must leave the type word at
    // 515 in neither byte order.
    if (c.types[i] == kNotTheType) {
      EXPECT_NE(Le32(packets[i]), 515u);
      EXPECT_NE(Be32(packets[i]), 515u);
    } else {
      EXPECT_EQ(type, c.types[i]);
    }
  }
  EXPECT_EQ(port.instrument().packetsSent(), 4);
  EXPECT_EQ(port.instrument().packetsDamaged(), c.damaged);
}

// badevery=2 damages packets 2 and 4, and badevery=3 damages only packet 3 of the four; with no
// badevery every packet is damaged, as the type case shows. short halves the packet (2072 to
// 1036), length adds two bytes (4232 to 4234), and type writes 516.
INSTANTIATE_TEST_SUITE_P(
    EachFault, BadPackets,
    ::testing::Values(
        BadPacketCase{"layout=standard", {2072, 2072, 2072, 2072}, {515, 515, 515, 515}, 0},
        BadPacketCase{"layout=standard,badpacket=short,badevery=2", {2072, 1036, 2072, 1036}, {515, 515, 515, 515}, 2},
        BadPacketCase{
            "layout=standard,badpacket=random,badevery=3", {2072, 2072, 2072, 2072}, {515, 515, kNotTheType, 515}, 1},
        BadPacketCase{"layout=standard,badpacket=type", {2072, 2072, 2072, 2072}, {516, 516, 516, 516}, 4},
        BadPacketCase{"layout=motorola,badpacket=type,badevery=2", {2068, 2068, 2068, 2068}, {515, 516, 515, 516}, 2},
        BadPacketCase{
            "layout=instrument,badpacket=length,badevery=2", {4232, 4234, 4232, 4234}, {515, 515, 515, 515}, 2}),
    [](const auto& info) { return TestName(info.param.options); });

// ---- the end of the stream -----------------------------------------------------------------------

struct StreamEndCase {
  const char* options;
  // All bytes read before the end, counting both whole and short packets.
  std::size_t bytesBeforeTheEnd;
  bool gone;  // the device goes (every port call fails) rather than falling silent
};

void PrintTo(const StreamEndCase& c, std::ostream* os) { *os << c.options; }

class StreamEnd : public ::testing::TestWithParam<StreamEndCase> {};

TEST_P(StreamEnd, TheStreamEndsAfterItsPacketsWhileRtsStaysRaised) {
  const StreamEndCase& c = GetParam();
  SimPort port(std::string(c.options) + ",layout=standard,period=500");
  port.rts(true);
  std::size_t received = 0;
  std::int64_t failedAt = -1;
  std::uint32_t error = 0;
  // Polls in 100 ms steps for up to 10 s; failedAt keeps the end of the first step whose
  // ClearCommError fails.
  for (int ms = 0; ms < 10000 && failedAt < 0; ms += 100) {
    port.advance(100);
    std::uint32_t flags = 0;
    comm::ComStat stat;
    // A failing ClearCommError is the sign that the device has gone; GetLastError is read at once,
    // before another call can change it.
    if (!comm::ClearCommError(port.handle(), flags, &stat)) {
      failedAt = ms + 100;
      error = win32::GetLastError();
      break;
    }
    received += port.readAll().size();
  }
  EXPECT_EQ(received, c.bytesBeforeTheEnd);
  // RTS is still high, so the end comes from stopafter or goneafter and not from the program.
  EXPECT_TRUE(port.instrument().rts());
  if (!c.gone) {
    EXPECT_EQ(failedAt, -1) << "a silent DPP is still there";
    port.write(std::string(":14\xF4", 4));
    port.advance(10);
    EXPECT_EQ(port.readAll().size(), 2u) << "registers still answer";
    return;
  }
  // Gone when the next packet would have started, after the last one could be read whole.
  EXPECT_EQ(failedAt, static_cast<std::int64_t>(c.bytesBeforeTheEnd / 2072 + 1) * kPeriodMs);
  EXPECT_EQ(error, win32::kErrorIoDevice);
  std::uint32_t status = 0;
  // Once the device is gone, the modem status call fails too, and a fresh open reports file not
  // found, not the access denied that a second open of a present port gets.
  EXPECT_FALSE(comm::GetCommModemStatus(port.handle(), status));
  EXPECT_EQ(comm::CreateFileA("\\\\.\\COM3", comm::kGenericRead | comm::kGenericWrite, 0, comm::kOpenExisting, 0),
            comm::kInvalidHandleValue);
  EXPECT_EQ(win32::GetLastError(), win32::kErrorFileNotFound);
  // Put back, it streams again; nothing was kept on the line meanwhile.
  port.advance(3000);
  // The device comes back on the same handle with an empty queue, and one full 2072-byte standard
  // packet arrives one period plus kArrivedMs later.
  port.instrument().setUnplugged(false);
  EXPECT_EQ(port.queued(), 0u);
  port.advance(kPeriodMs + kArrivedMs);
  EXPECT_EQ(port.queued(), 2072u);
}

INSTANTIATE_TEST_SUITE_P(
    EachEnd, StreamEnd,
    ::testing::Values(StreamEndCase{"stopafter=2", 2 * 2072, false},
                      StreamEndCase{"stopafter=3,badpacket=short,badevery=3", 2 * 2072 + 1036, false},
                      StreamEndCase{"goneafter=2", 2 * 2072, true}, StreamEndCase{"goneafter=1", 2072, true}),
    [](const auto& info) { return TestName(info.param.options); });

// ---- what was sent ----------------------------------------------------------------------------------

struct SentCase {
  const char* options;
  std::size_t length;  // of an intact packet
  std::size_t countsAt;
  // width is the number of bytes in one count, and stride is the distance from one count's start
  // to the next; motorola has 4-byte counts every 8 bytes, big-endian.
  std::size_t width;
  std::size_t stride;
  bool bigEndian;
};

void PrintTo(const SentCase& c, std::ostream* os) { *os << c.options; }

// The counts of a packet as a reader of the wire format sees them; channels the packet does not hold
// whole read as 0.
std::vector<std::uint64_t> CountsIn(const SentCase& c, const std::vector<std::uint8_t>& packet, std::size_t channels) {
  // Each count is built from width bytes, taken front to back for big-endian and back to front for
  // little-endian. The first channel whose bytes run past the packet stops the loop. For example,
  // length=1000 with counts from byte 24 at stride 2 holds 488 whole channels (24 + 2 × 488 =
  // 1000), and the rest read 0.
  std::vector<std::uint64_t> counts(channels, 0);
  for (std::size_t ch = 0; ch < channels; ++ch) {
    const std::size_t at = c.countsAt + ch * c.stride;
    if (at + c.width > packet.size()) break;
    for (std::size_t i = 0; i < c.width; ++i) {
      const std::uint64_t byte = packet[at + (c.bigEndian ? i : c.width - 1 - i)];
      counts[ch] = (counts[ch] << 8) | byte;
    }
  }
  return counts;
}

class SentCounts : public ::testing::TestWithParam<SentCase> {};

// The first packet is left out of the sum, as the program drops it; damaged packets add nothing.
TEST_P(SentCounts, SumAndLatestMatchTheIntactPacketsReadOffThePort) {
  const SentCase& c = GetParam();
  SimPort port(std::string(c.options) + ",period=500");
  Instrument& instrument = port.instrument();
  // The channel count comes from the instrument's parsed options, so it follows channels=64 where
  // that is given.
  const std::size_t channels = static_cast<std::size_t>(instrument.options().channels);
  // Nothing has been sent before RTS rises, so the sum starts empty rather than zeroed.
  EXPECT_TRUE(instrument.sentCountsSum().empty());

  std::vector<std::vector<std::uint8_t>> packets = ReadPackets(port, 1);
  // Clearing after the first packet is read keeps that packet out of the instrument's sum, to
  // match the loop below that starts at index 1.
  instrument.clearSentCounts();
  for (int i = 0; i < 4; ++i) {
    packets.push_back(port.readAll());
    port.advance(kPeriodMs);
  }

  std::vector<std::uint64_t> sum(channels, 0);
  std::vector<std::uint64_t> latest;
  for (std::size_t i = 1; i < packets.size(); ++i) {
    // Damaged packets are told apart as a reader would tell them: by the intact length and by a
    // type word of 515.
    if (packets[i].size() != c.length) continue;
    std::vector<std::uint8_t> typeWord(packets[i].begin(), packets[i].begin() + 4);
    if ((c.bigEndian ? Be32(typeWord) : Le32(typeWord)) != 515) continue;
    // latest ends up as the counts of the last intact packet, which latestSentCounts must equal.
    latest = CountsIn(c, packets[i], channels);
    for (std::size_t ch = 0; ch < channels; ++ch) sum[ch] += latest[ch];
  }
  ASSERT_FALSE(latest.empty());
  ASSERT_EQ(instrument.sentCountsSum().size(), channels);
  ASSERT_EQ(instrument.latestSentCounts().size(), channels);
  std::uint64_t total = 0;
  for (std::size_t ch = 0; ch < channels; ++ch) {
    ASSERT_EQ(instrument.sentCountsSum()[ch], sum[ch]) << "channel " << ch;
    ASSERT_EQ(instrument.latestSentCounts()[ch], latest[ch]) << "channel " << ch;
    total += sum[ch];
  }
  EXPECT_GT(total, 0u);
}

// The sizes follow from the counts region: channels=64 gives 24 + 64 × 2 = 152 bytes, and with
// bpc=4 it gives 24 + 64 × 4 = 280.
INSTANTIATE_TEST_SUITE_P(
    EachLayout, SentCounts,
    ::testing::Values(SentCase{"layout=instrument", 4232, 132, 2, 2, false},
                      SentCase{"layout=standard,badpacket=random,badevery=2", 2072, 24, 2, 2, false},
                      SentCase{"layout=standard,counts=cumulative", 2072, 24, 2, 2, false},
                      SentCase{"layout=standard,length=1000", 1000, 24, 2, 2, false},
                      SentCase{"layout=standard,channels=64,rate=50000000", 152, 24, 2, 2, false},
                      SentCase{"layout=motorola", 2068, 20, 4, 8, true},
                      SentCase{"layout=standard,channels=64,bpc=4,rate=50000000", 280, 24, 4, 4, false}),
    [](const auto& info) { return TestName(info.param.options); });

// ---- the trigger held from power-on ---------------------------------------------------------------

struct HeldCase {
  const char* mode;
  bool ctsAfterRelease;
};

void PrintTo(const HeldCase& c, std::ostream* os) { *os << c.mode; }

class HeldFromPowerOn : public ::testing::TestWithParam<HeldCase> {};

TEST_P(HeldFromPowerOn, CtsIsRaisedFromTheStart) {
  const HeldCase& c = GetParam();
  const bool latch = std::strcmp(c.mode, "latch") == 0;
  SimPort port(std::string("held=yes,ctsdelay=5,trigger=") + c.mode);
  // held=yes raises CTS when the port is made, before the 5 ms ctsdelay has passed.
  EXPECT_TRUE(port.cts()) << "without waiting for the CTS delay";
  EXPECT_TRUE(port.instrument().triggerHeld());
  // Only in latch mode does the held trigger set bit 0x80 of register 0x23.
  EXPECT_EQ((port.instrument().registerValue(0x23) & 0x80) != 0, latch) << "the latch alone sets the output";
  // The release takes effect after the 5 ms delay and is read at 6 ms. Latch keeps CTS up after
  // the release, while level and toggle let it fall.
  port.instrument().setTriggerHeld(false, port.now());
  port.advance(6);
  EXPECT_EQ(port.cts(), c.ctsAfterRelease);
}

INSTANTIATE_TEST_SUITE_P(EachMode, HeldFromPowerOn,
                         ::testing::Values(HeldCase{"level", false}, HeldCase{"latch", true},
                                           HeldCase{"toggle", false}),
                         [](const auto& info) { return std::string(info.param.mode); });

}  // namespace
}  // namespace q5::sim
