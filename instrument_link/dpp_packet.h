// Taking a DPP spectrum packet apart. A packet is the whole input queue at a moment the queue stops
// growing; its length selects the layout:
//   the expected length (20 + A + N x bytes per channel, the last term doubled in Motorola format,
//   plus 112 in instrument mode): header offset H = 0; 2100 bytes: H = 32; 2110 bytes: H = 42.
// Bytes 0-3 hold the packet type 515. The counts start at C = 20 + H + A (128 + H + A in instrument
// mode). Multi-byte values follow gMotorolaFormat, through the byte converters.
//
// Nothing a packet holds makes the decoder read outside it: a packet too short for its counts is
// refused, whatever its length matched.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace q5::link {

inline constexpr std::uint32_t kDppPacketType = 515;
inline constexpr std::int32_t kInstrumentExtraBytes = 112;
inline constexpr std::int32_t kStatusRecordBytes = 164;  // the extended-header record at offset 4
// The record's last 36 bytes are accumulator fields in the record but the first counts in a packet.
inline constexpr std::int32_t kStatusAccumulatorOffset = 128;

struct DppPacketLayout {
  std::int32_t channels = 2048;
  std::int32_t bytesPerChannel = 2;
  std::int32_t advancedHeaderBytes = 4;
  bool instrumentMode = true;
  bool motorola = false;

  // The length a packet of this layout has; 0 for a layout no DPP sends (channels outside 1..16384,
  // bytes per channel other than 2 or 4, advanced header outside 0..4).
  std::int32_t expectedBytes() const;
};

enum class DppPacketError { kNone, kBadLayout, kWrongLength, kWrongType, kTooShort };

struct DppPacket {
  std::int32_t headerOffset = 0;  // H
  std::int32_t countsOffset = 0;  // C
  // Standard layout with an advanced header (A not 0), instrument mode and Motorola format off.
  bool hasStandardFields = false;
  std::uint32_t realTime10Ms = 0;
  std::int16_t detectorTemp = 0;  // 0.5 degree C
  std::uint16_t ambientTemp = 0;  // 0.1 degree
  std::uint32_t rawCounts = 0;
  std::uint32_t validCounts = 0;
  // Motorola format: the duration in seconds.
  bool hasDuration = false;
  double duration = 0.0;
  // Instrument mode: the status record (packet bytes 4-167), with the accumulator fields zeroed,
  // since in the packet they are counts and would be added to the slot's sums as times.
  bool hasStatus = false;
  std::array<std::uint8_t, kStatusRecordBytes> status{};
  // One value per channel, in the width the layout sends.
  std::vector<std::uint32_t> counts;
};

// Decodes a packet of the layout, or answers why it cannot be taken.
std::optional<DppPacket> DecodeDppPacket(std::span<const std::uint8_t> bytes, const DppPacketLayout& layout,
                                         DppPacketError& error);

}  // namespace q5::link
