// One decoded packet into slot A: 4-byte channels follow the library's own add-or-store rule and
// upper copy, instrument-mode counts never count as time, a negative duration keeps the counts out.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "acquisition/packet_poll.h"
#include "instrument_link/dpp_packet.h"
#include "program/globals.h"
#include "program/library_binder.h"
#include "spectrum_library/counts.h"
#include "spectrum_library/header_records.h"
#include "tests/acquisition/poll_fixture.h"
#include "tests/support/byte_builder.h"

namespace q5::test {
namespace {

using namespace q5::core;

constexpr int kChannels = 8;

// Slot A's positions, the spectrum and its upper copy.
std::vector<std::uint32_t> SlotPositions() {
  std::vector<std::uint32_t> positions;
  for (std::uint32_t channel = 1; channel <= 2 * kChannels; ++channel) {
    positions.push_back(static_cast<std::uint32_t>(Q5_QUARNEX(PDZSpec)(0, channel)));
  }
  return positions;
}

class PacketCountsTest : public PollTest {
 protected:
  // Slot A with 8 channels holding 1..8, and a packet layout without header fields.
  void Prepare(int accumulation, double channelStart, int bytesPerChannel) {
    SetShape({false, kChannels, bytesPerChannel, 0, false, accumulation});
    gPDZHeader[0].ChannelStart = channelStart;
    Q5_QUARNEX(PDZ_Header_Update)(0, &gPDZHeader[0]);
    for (std::uint32_t channel = 1; channel <= kChannels; ++channel) Q5_QUARNEX(PDZSpec_Set)(0, channel, channel);
    layout_ = acq::PacketLayout_Current();
  }
  static link::DppPacket Packet(std::vector<std::uint32_t> counts) {
    link::DppPacket packet;
    packet.counts = std::move(counts);
    return packet;
  }
  link::DppPacketLayout layout_;
};

// Four-byte counts end exactly as the library's packet update leaves two-byte ones: lower part and
// upper copy, adding or storing by the accumulation mode.
TEST_F(PacketCountsTest, FourByteCountsMatchTheLibraryUpdate) {
  const std::vector<std::uint32_t> counts = {5, 0, 7, 65535, 3, 9, 1, 2};
  for (const int accumulation : {0, 1}) {
    for (const double channelStart : {0.0, 1.9, -3.0}) {
      SCOPED_TRACE(accumulation * 100 + channelStart);
      Prepare(accumulation, channelStart, 2);
      ASSERT_TRUE(acq::Packet_Accumulate(Packet(counts), layout_));
      const std::vector<std::uint32_t> byLibrary = SlotPositions();

      Prepare(accumulation, channelStart, 4);
      ASSERT_TRUE(acq::Packet_Accumulate(Packet(counts), layout_));
      EXPECT_EQ(SlotPositions(), byLibrary);
    }
  }
}

// Four-byte counts keep all 32 bits: a store keeps values above 65535, an add wraps at 32 bits.
TEST_F(PacketCountsTest, FourByteCountsWrapAt32Bits) {
  Prepare(1, 0.0, 4);
  Q5_QUARNEX(PDZSpec_Set)(0, 1, 0xFFFFFFF0u);
  acq::Packet_Accumulate(Packet({0x20, 0x12345678, 0, 0, 0, 0, 0, 0}), layout_);
  EXPECT_EQ(static_cast<std::uint32_t>(Q5_QUARNEX(PDZSpec)(0, 1)), 0x10u);
  EXPECT_EQ(static_cast<std::uint32_t>(Q5_QUARNEX(PDZSpec)(0, 2)), 0x12345678u + 2);

  Prepare(0, 0.0, 4);
  acq::Packet_Accumulate(Packet({0xFFFFFFFF, 70000, 0, 0, 0, 0, 0, 0}), layout_);
  EXPECT_EQ(static_cast<std::uint32_t>(Q5_QUARNEX(PDZSpec)(0, 1)), 0xFFFFFFFFu);
  EXPECT_EQ(Q5_QUARNEX(PDZSpec)(0, 2), 70000);
}

// A slot whose duration is negative takes no counts.
TEST_F(PacketCountsTest, NegativeDurationKeepsTheCountsOut) {
  Prepare(1, 0.0, 4);
  PDZ_ExtendedHeader ext{};
  ext.DurationTime = -1.0f;
  Q5_QUARNEX(PDZ_ExtendedHeader_Update)(0, &ext);
  const std::vector<std::uint32_t> before = SlotPositions();
  acq::Packet_Accumulate(Packet({100, 100, 100, 100, 100, 100, 100, 100}), layout_);
  EXPECT_EQ(SlotPositions(), before);
}

// In an instrument-mode packet the first 18 channels fill the record's accumulator fields; large
// counts there add nothing to the live time, and the channels keep their counts.
TEST_F(PacketCountsTest, FirstChannelsOfAnInstrumentPacketAreNoTime) {
  SetShape({true, 2048, 2, 4});
  ByteBuilder bytes;
  // The status record starts at 4: PacketTimeMs at 0x14, LiveTimeMs at 0x20.
  bytes.u32(515).putU32At(4 + 0x14, 1000).putU32At(4 + 0x20, 1000).padTo(132);
  // 0x3F80 in every channel: the upper halves of 1.0f wherever a float is read.
  for (int channel = 0; channel < 2048; ++channel) bytes.u16(0x3F80);
  bytes.zeros(4);
  const std::vector<std::uint8_t> image = bytes.data();
  ASSERT_EQ(image.size(), 4232u);

  const link::DppPacketLayout layout = acq::PacketLayout_Current();
  link::DppPacketError error;
  const std::optional<link::DppPacket> packet = link::DecodeDppPacket(image, layout, error);
  ASSERT_TRUE(packet);
  ASSERT_TRUE(acq::Packet_Accumulate(*packet, layout));

  EXPECT_FLOAT_EQ(Q5_QUARNEX(PDZAccumLiveTime)(0), 1.0f);
  EXPECT_FLOAT_EQ(Q5_QUARNEX(PDZDurationTime)(0), 1.0f);
  for (std::uint32_t channel : {1u, 13u, 18u, 2048u}) EXPECT_EQ(Q5_QUARNEX(PDZSpec)(0, channel), 0x3F80);
}

}  // namespace
}  // namespace q5::test
