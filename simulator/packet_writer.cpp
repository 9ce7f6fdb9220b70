/*
 * Lays out a simulated spectrum packet in a zero-filled buffer of options.packetBytes() bytes.
 * BuildPacket writes the packet type first, then the header fields of the selected layout, then
 * the channel counts from CountsOffset onward, and in Motorola layout the duration last. Where two
 * writes meet, the later one wins. ChannelsCarried, CarriedCount and HeaderOffsetFor are the same
 * helpers BuildPacket uses, so callers can predict exactly which counts a packet holds.
 */
#include "simulator/packet_writer.h"

#include <algorithm>
#include <cstring>

namespace q5::sim {

namespace {

// Owns the packet bytes. Because put clips at the end, every field can be written without checking
// the packet length first.
class PacketImage {
 public:
  explicit PacketImage(std::size_t size) : bytes_(size, 0) {}

  // Writes width bytes of value; little-endian unless bigEndian. Bytes past the end are left out.
  void put(std::size_t offset, std::uint64_t value, int width, bool bigEndian = false) {
    for (int i = 0; i < width; ++i) {
      // In big-endian order, byte i of the value (least significant first) goes to the mirrored
      // position. With width 4, byte 0 lands at offset+3.
      std::size_t at = offset + static_cast<std::size_t>(bigEndian ? width - 1 - i : i);
      if (at < bytes_.size()) bytes_[at] = static_cast<std::uint8_t>(value >> (8 * i));
    }
  }
  // Moves the buffer out and leaves the image empty, so call it once, after all puts.
  std::vector<std::uint8_t> take() { return std::move(bytes_); }

 private:
  std::vector<std::uint8_t> bytes_;
};

constexpr int kAlternativeLengthA = 2100;
constexpr int kAlternativeLengthB = 2110;

// The first count starts at 128 in instrument layout or 20 otherwise, plus H, plus the advanced
// header size. Example: standard layout at natural length with adv 2 gives 20 + 0 + 2 = 22.
std::size_t CountsOffset(const SimOptions& options) {
  const bool instrument = options.layout == PacketLayout::kInstrument;
  return static_cast<std::size_t>((instrument ? 128 : 20) + HeaderOffsetFor(options) + options.advancedHeader);
}

// Motorola layout doubles the stride, so each count is followed by an equal run of zero bytes that
// are never written.
std::size_t ChannelStride(const SimOptions& options) {
  return static_cast<std::size_t>(options.bytesPerChannel) * (options.layout == PacketLayout::kMotorola ? 2 : 1);
}

}  // namespace

std::size_t ChannelsCarried(const SimOptions& options, std::size_t channels) {
  const auto length = static_cast<std::size_t>(options.packetBytes());
  const std::size_t start = CountsOffset(options);
  const auto width = static_cast<std::size_t>(options.bytesPerChannel);
  // Not even one channel fits.
  if (start + width > length) return 0;
  // Counts the channels whose last byte still lies inside the packet. Example: length 2068, start
  // 20, width 2, stride 2 gives (2068-20-2)/2+1 = 1024, capped at the number of channels supplied.
  return std::min(channels, (length - start - width) / ChannelStride(options) + 1);
}

std::uint32_t CarriedCount(const SimOptions& options, std::uint32_t count) {
  // Two-byte channels clamp at 0xFFFF instead of wrapping. Four-byte channels carry the count
  // unchanged.
  return options.bytesPerChannel == 2 ? std::min<std::uint32_t>(count, 0xFFFF) : count;
}

int HeaderOffsetFor(const SimOptions& options) {
  // Computes the natural length with packetLength cleared. A packet of exactly that length gets no
  // extra header, even when it is 2100 or 2110 bytes long.
  SimOptions natural = options;
  natural.packetLength = 0;
  int length = options.packetBytes();
  if (length == natural.packetBytes()) return 0;
  if (length == kAlternativeLengthA) return 32;
  if (length == kAlternativeLengthB) return 42;
  // Any other explicit length also gets no extra header.
  return 0;
}

std::vector<std::uint8_t> BuildPacket(const SimOptions& options, const PacketContent& content) {
  const bool motorola = options.layout == PacketLayout::kMotorola;
  const bool instrument = options.layout == PacketLayout::kInstrument;
  const int h = HeaderOffsetFor(options);
  PacketImage image(static_cast<std::size_t>(options.packetBytes()));

  image.put(0, options.packetType, 4, motorola);

  if (instrument) {
    // The status record sits at packet offset 4; record offset r is packet offset r + 4.
    image.put(4, content.xilinxMajor, 1);
    image.put(5, content.xilinxMinor, 1);
    image.put(8, content.realTimeMs, 4);  // Time0Ms
    image.put(12, content.rawCounts, 4);
    image.put(16, content.validCounts, 4);
    // Truncated percentage of valid among raw counts. Example: raw 200 and valid 150 give 75. Zero
    // raw counts give 0 rather than dividing by zero.
    std::uint32_t percent =
        content.rawCounts == 0 ? 0 : static_cast<std::uint32_t>(100.0 * content.validCounts / content.rawCounts);
    image.put(20, percent, 4);
    image.put(24, content.realTimeMs, 4);  // PacketTimeMs
    image.put(28, content.realTimeMs, 4);  // Time2Ms
    image.put(32, content.realTimeMs, 4);  // Time3Ms
    image.put(36, content.liveTimeMs, 4);
    image.put(44, content.validCounts, 4);  // Count5
    image.put(126, static_cast<std::uint16_t>(content.detectorTempHalfC), 2);
    image.put(128, content.ambientTempTenthC, 2);
    image.put(130, content.picMajor, 1);
    image.put(131, content.picMinor, 1);
  } else if (!motorola) {
    // Example: 1234 ms is written as 123, and the remainder is dropped.
    image.put(4, content.realTimeMs / 10, 4);
    image.put(12, static_cast<std::uint16_t>(content.detectorTempHalfC), 2);
    image.put(14, content.ambientTempTenthC, 2);
    image.put(16, content.rawCounts, 4);
    image.put(20, content.validCounts, 4);
  }

  // The counts come after the header and overlay whatever header bytes they reach, as on the wire.
  const std::size_t start = CountsOffset(options);
  const int width = options.bytesPerChannel;
  const std::size_t stride = ChannelStride(options);
  // Writes only the channels that fit whole, so a short packet simply carries fewer counts.
  for (std::size_t ch = 0; ch < ChannelsCarried(options, content.counts.size()); ++ch) {
    image.put(start + ch * stride, CarriedCount(options, content.counts[ch]), width, motorola);
  }

  if (motorola) {
    std::uint64_t bits = 0;
    std::memcpy(&bits, &content.durationSeconds, sizeof bits);
    // Written after the counts, so any positions shared with the counts take the duration's bytes.
    // The memcpy carries the double's bit pattern unchanged into the integer, which is then
    // written most significant byte first.
    image.put(static_cast<std::size_t>(h + 13), bits, 8, true);
  }
  return image.take();
}

}  // namespace q5::sim
