// The DPP's replies and packets on random bytes: the register-reply test, the packet decoder in every
// layout, and the byte converters at positions the input chooses. Byte 0 picks the layout:
//   bits 5-7 channel count (256 512 1024 2048 4096 8192 1 16), bit 0 four bytes per channel,
//   bit 1 advanced header of 4 bytes, bit 2 instrument mode, bit 3 Motorola format.
// The rest is the packet (or reply) as the port would hand it over.
#include <cstddef>
#include <cstdint>
#include <span>

#include "instrument_link/data_convert.h"
#include "instrument_link/dpp_data.h"
#include "instrument_link/dpp_packet.h"
#include "instrument_link/port_module.h"

namespace {

constexpr std::int32_t kChannels[] = {256, 512, 1024, 2048, 4096, 8192, 1, 16};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace q5::link;
  if (size < 1) return 0;
  const std::uint8_t select = data[0];
  std::span<const std::uint8_t> bytes(data + 1, size - 1);

  (void)IsDppRegisterReply(bytes);

  DppPacketLayout layout;
  layout.channels = kChannels[(select >> 5) & 7];
  layout.bytesPerChannel = (select & 1) != 0 ? 4 : 2;
  layout.advancedHeaderBytes = (select & 2) != 0 ? 4 : 0;
  layout.instrumentMode = (select & 4) != 0;
  layout.motorola = (select & 8) != 0;
  DppPacketError error;
  auto packet = DecodeDppPacket(bytes, layout, error);
  if (packet && packet->counts.size() != static_cast<std::size_t>(layout.channels)) __builtin_trap();

  // Converters at positions taken from the input, in and out of range.
  gMotorolaFormat = layout.motorola ? 1 : 0;
  for (std::size_t i = 0; i + 1 < bytes.size() && i < 16; i += 2) {
    std::int32_t position = static_cast<std::int8_t>(bytes[i]) * 64 + bytes[i + 1];
    (void)Bytes_To_Integer(bytes, position);
    (void)Bytes_To_Long(bytes, position, (bytes[i] & 7) - 1);
    (void)Bytes_To_Double(bytes, position);
  }
  return 0;
}
