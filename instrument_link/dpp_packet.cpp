/*
 * Decodes one spectrum packet against a layout. The layout's expected length and the two fixed
 * alternative lengths choose the header offset. Then the type word is checked, the bounds are
 * checked, and the mode-specific header fields are read before the channel counts. gMotorolaFormat
 * holds the layout's byte order for the whole decode and is put back on every return, early ones
 * included.
 */
#include "instrument_link/dpp_packet.h"

#include <algorithm>

#include "instrument_link/data_convert.h"
#include "instrument_link/port_module.h"

namespace q5::link {

namespace {

constexpr std::int32_t kMaxChannels = 16384;
constexpr std::int32_t kStandardHeaderBytes = 20;
constexpr std::int32_t kInstrumentHeaderBytes = 128;
constexpr std::int32_t kAlternativeLengthA = 2100;
constexpr std::int32_t kAlternativeOffsetA = 32;
constexpr std::int32_t kAlternativeLengthB = 2110;
constexpr std::int32_t kAlternativeOffsetB = 42;
constexpr std::int32_t kStatusOffset = 4;
constexpr std::int32_t kMotorolaDurationOffset = 13;  // after H

}  // namespace

// The default layout (2048 channels of 2 bytes, A = 4, instrument mode) gives 20 + 4 + 4096 + 112
// = 4232; Motorola format doubles the counts term to 8192.
std::int32_t DppPacketLayout::expectedBytes() const {
  if (channels < 1 || channels > kMaxChannels) return 0;
  if (bytesPerChannel != 2 && bytesPerChannel != 4) return 0;
  if (advancedHeaderBytes < 0 || advancedHeaderBytes > 4) return 0;
  std::int32_t countsBytes = channels * bytesPerChannel * (motorola ? 2 : 1);
  return kStandardHeaderBytes + advancedHeaderBytes + countsBytes + (instrumentMode ? kInstrumentExtraBytes : 0);
}

std::optional<DppPacket> DecodeDppPacket(std::span<const std::uint8_t> bytes, const DppPacketLayout& layout,
                                         DppPacketError& error) {
  error = DppPacketError::kNone;
  const std::int32_t expected = layout.expectedBytes();
  if (expected == 0) {
    error = DppPacketError::kBadLayout;
    return std::nullopt;
  }
  const auto length = static_cast<std::int64_t>(bytes.size());
  DppPacket packet;
  // The expected length is tried first, so a layout that expects 2100 bytes gets H = 0, not 32.
  if (length == expected) {
    packet.headerOffset = 0;
  } else if (length == kAlternativeLengthA) {
    packet.headerOffset = kAlternativeOffsetA;
  } else if (length == kAlternativeLengthB) {
    packet.headerOffset = kAlternativeOffsetB;
  } else {
    error = DppPacketError::kWrongLength;
    return std::nullopt;
  }
  // The type follows the converters' byte order setting; the decoder and the packet must agree.
  const std::int16_t savedOrder = gMotorolaFormat;
  gMotorolaFormat = layout.motorola ? 1 : 0;
  struct Restore {
    std::int16_t value;
    ~Restore() { gMotorolaFormat = value; }
  } restore{savedOrder};

  // The type is always read at bytes 0-3, whatever H is; in low-byte-first order, bytes 03 02 00
  // 00 give 515.
  if (static_cast<std::uint32_t>(Bytes_To_Long(bytes, 1, 4)) != kDppPacketType) {
    error = DppPacketError::kWrongType;
    return std::nullopt;
  }
  // For the default layout at 4232 bytes, C = 128 + 0 + 4 = 132 and the counts end at 132 + 2048 x
  // 2 = 4228, which is inside the packet.
  const std::int32_t base = layout.instrumentMode ? kInstrumentHeaderBytes : kStandardHeaderBytes;
  packet.countsOffset = base + packet.headerOffset + layout.advancedHeaderBytes;
  const std::int32_t stride = layout.bytesPerChannel * (layout.motorola ? 2 : 1);
  // The status copy below reads bytes 4-167, so that branch needs at least 168 bytes.
  const bool shortForStatus = layout.instrumentMode && !layout.motorola && length < kStatusOffset + kStatusRecordBytes;
  if (packet.countsOffset + std::int64_t{layout.channels} * stride > length || shortForStatus) {
    error = DppPacketError::kTooShort;
    return std::nullopt;
  }

  // Motorola format takes precedence: an instrument-mode packet in that format gets a duration and
  // no status record.
  if (layout.motorola) {
    packet.hasDuration = true;
    packet.duration = Bytes_To_Double(bytes, packet.headerOffset + kMotorolaDurationOffset);
  } else if (layout.instrumentMode) {
    packet.hasStatus = true;
    std::copy_n(bytes.begin() + kStatusOffset, kStatusRecordBytes, packet.status.begin());
    std::fill(packet.status.begin() + kStatusAccumulatorOffset, packet.status.end(), 0);
  } else if (layout.advancedHeaderBytes != 0) {
    packet.hasStandardFields = true;
    // These positions are fixed and do not move with H.
    packet.realTime10Ms = static_cast<std::uint32_t>(Bytes_To_Long(bytes, 5, 4));
    packet.detectorTemp = Bytes_To_Integer(bytes, 13);
    packet.ambientTemp = static_cast<std::uint16_t>(Bytes_To_Integer(bytes, 15));
    packet.rawCounts = static_cast<std::uint32_t>(Bytes_To_Long(bytes, 17, 4));
    packet.validCounts = static_cast<std::uint32_t>(Bytes_To_Long(bytes, 21, 4));
  }

  packet.counts.resize(static_cast<std::size_t>(layout.channels));
  for (std::int32_t ch = 0; ch < layout.channels; ++ch) {
    // Positions are 1-based. In Motorola format the stride is twice the width, so only the first
    // half of each slot is read.
    std::int32_t position = packet.countsOffset + ch * stride + 1;
    std::int32_t value = Bytes_To_Long(bytes, position, layout.bytesPerChannel);
    packet.counts[static_cast<std::size_t>(ch)] =
        layout.bytesPerChannel == 2 ? static_cast<std::uint16_t>(value) : static_cast<std::uint32_t>(value);
  }
  return packet;
}

}  // namespace q5::link
