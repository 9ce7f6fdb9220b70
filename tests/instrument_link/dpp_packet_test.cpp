// Packets built by the test's own byte builder, apart from the simulator and the decoder.
#include "instrument_link/dpp_packet.h"

#include <cstring>

#include <gtest/gtest.h>

#include "tests/support/byte_builder.h"

namespace q5::link {
namespace {

using test::ByteBuilder;

DppPacketLayout Layout(std::int32_t channels, std::int32_t bpc, std::int32_t adv, bool instrument, bool motorola) {
  DppPacketLayout layout;
  layout.channels = channels;
  layout.bytesPerChannel = bpc;
  layout.advancedHeaderBytes = adv;
  layout.instrumentMode = instrument;
  layout.motorola = motorola;
  return layout;
}

// Counts 1, 2, 3, ... as u16 from `at` up to the end (as many as fit).
ByteBuilder WithCounts(ByteBuilder b, std::size_t at, std::size_t length) {
  // Padding first keeps every putU16At inside the buffer. The loop stops once fewer than two bytes
  // remain.
  b.padTo(length);
  for (std::uint16_t v = 1; at + 2 <= length; at += 2, ++v) b.putU16At(at, v);
  return b;
}

TEST(DppPacketDecode, InstrumentPacketGivesTheStatusWithoutTheCountsInItsSums) {
  ByteBuilder b;
  // Type 515, bytes 9 and 1, two zeros, then 1000 as u32 at offset 8. status[4] is that offset's
  // byte, 1000 & 0xFF = 0xE8.
  b.u32(515).u8(9).u8(1).zeros(2).u32(1000);
  // Counts 1 to 2048 fill offsets 132 to 4228, and four padding bytes follow.
  b = WithCounts(b, 132, 4228);
  b.padTo(4232);
  b.putU16At(130, 0x0509);  // PIC 9.5 (below the counts)
  DppPacketError error;
  auto packet = DecodeDppPacket(b.data(), Layout(2048, 2, 4, true, false), error);
  ASSERT_TRUE(packet) << static_cast<int>(error);
  EXPECT_EQ(packet->headerOffset, 0);
  EXPECT_EQ(packet->countsOffset, 132);
  ASSERT_TRUE(packet->hasStatus);
  EXPECT_EQ(packet->status[0], 9);
  EXPECT_EQ(packet->status[4], 0xE8) << "Time0Ms low byte";
  // Offset 130 comes out as status[126], so the status record starts at packet offset 4.
  EXPECT_EQ(packet->status[126], 9);
  EXPECT_EQ(packet->status[127], 5);
  // Status bytes from kStatusAccumulatorOffset on stay zero, although counts follow in the packet.
  for (int i = kStatusAccumulatorOffset; i < kStatusRecordBytes; ++i) EXPECT_EQ(packet->status[i], 0) << i;
  ASSERT_EQ(packet->counts.size(), 2048u);
  EXPECT_EQ(packet->counts[0], 1u);
  EXPECT_EQ(packet->counts[2047], 2048u);
}

TEST(DppPacketDecode, StandardAndMotorolaHeaders) {
  ByteBuilder s;
  // Type, real time, a zero word, detector and ambient temperature, and raw and valid counts make
  // 24 bytes. 1024 two-byte counts bring the packet to 24 + 2048 = 2072.
  s.u32(515).u32(100).u32(0).i16(-60).u16(250).u32(21000).u32(20000);
  s = WithCounts(s, 24, 2072);
  DppPacketError error;
  auto packet = DecodeDppPacket(s.data(), Layout(1024, 2, 4, false, false), error);
  ASSERT_TRUE(packet);
  EXPECT_TRUE(packet->hasStandardFields);
  EXPECT_EQ(packet->realTime10Ms, 100u);
  EXPECT_EQ(packet->detectorTemp, -60);
  EXPECT_EQ(packet->ambientTemp, 250);
  EXPECT_EQ(packet->rawCounts, 21000u);
  EXPECT_EQ(packet->validCounts, 20000u);
  EXPECT_EQ(packet->counts[0], 1u);

  ByteBuilder m;
  // 00 00 02 03 is 515 read most significant first.
  m.u8(0).u8(0).u8(2).u8(3).padTo(2068);
  std::uint64_t bits;
  double seconds = 2.5;
  std::memcpy(&bits, &seconds, 8);
  std::vector<std::uint8_t> bytes = m.data();
  // The duration's bit pattern goes most significant first into offsets 13 to 20.
  for (int i = 0; i < 8; ++i) bytes[13 + i] = static_cast<std::uint8_t>(bits >> (56 - 8 * i));
  packet = DecodeDppPacket(bytes, Layout(256, 4, 0, false, true), error);
  ASSERT_TRUE(packet) << static_cast<int>(error);
  EXPECT_TRUE(packet->hasDuration);
  EXPECT_EQ(packet->duration, 2.5);
}

TEST(DppPacketDecode, RefusesWhatItCannotTakeSafely) {
  struct Case {
    const char* name;
    std::size_t length;
    std::uint32_t type;
    DppPacketLayout layout;
    DppPacketError want;
    std::int32_t countsOffset;
  };
  // At lengths 2100 and 2110 with A = 0, the counts start at 52 and 62, so their 2048 bytes end
  // exactly at the packet end.
  const Case kCases[] = {
      {"alternative 2100, A = 0", 2100, 515, Layout(1024, 2, 0, false, false), DppPacketError::kNone, 52},
      {"alternative 2110, A = 0", 2110, 515, Layout(1024, 2, 0, false, false), DppPacketError::kNone, 62},
      // 1024 counts from offset 56 would end 4 bytes past a 2100-byte packet.
      {"alternative 2100, A = 4", 2100, 515, Layout(1024, 2, 4, false, false), DppPacketError::kTooShort, 0},
      {"alternative 2100, instrument mode", 2100, 515, Layout(2048, 2, 4, true, false), DppPacketError::kTooShort, 0},
      {"wrong length", 2071, 515, Layout(1024, 2, 4, false, false), DppPacketError::kWrongLength, 0},
      {"wrong type", 2072, 516, Layout(1024, 2, 4, false, false), DppPacketError::kWrongType, 0},
      {"empty", 0, 515, Layout(1024, 2, 4, false, false), DppPacketError::kWrongLength, 0},
      {"no channels", 24, 515, Layout(0, 2, 4, false, false), DppPacketError::kBadLayout, 0},
      {"three bytes per channel", 24, 515, Layout(4, 3, 4, false, false), DppPacketError::kBadLayout, 0},
      {"tiny instrument packet", 136, 515, Layout(1, 2, 2, true, false), DppPacketError::kTooShort, 0},
      {"8192 channels", 20 + 4 + 16384, 515, Layout(8192, 2, 4, false, false), DppPacketError::kNone, 24},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    ByteBuilder b;
    // Lengths under four get no type word, so the "empty" case is zero bytes.
    if (c.length >= 4) b.u32(c.type);
    b.padTo(c.length);
    DppPacketError error;
    auto packet = DecodeDppPacket(b.data(), c.layout, error);
    EXPECT_EQ(error, c.want);
    EXPECT_EQ(packet.has_value(), c.want == DppPacketError::kNone);
    if (packet) { EXPECT_EQ(packet->countsOffset, c.countsOffset); }
  }
}

}  // namespace
}  // namespace q5::link
