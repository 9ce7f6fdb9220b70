// The DPP's replies and packets on random bytes: the register-reply test, the packet decoder in every
// layout, a decoded packet on through the poll's hand-over to the library (status record, header
// fields, counts into slot A), and the byte converters at positions the input chooses. Byte 0 picks
// the layout:
//   bits 5-7 channel count (256 512 1024 2048 4096 8192 1 16), bit 0 four bytes per channel,
//   bit 1 advanced header of 4 bytes, bit 2 instrument mode, bit 3 Motorola format, bit 4 packets
//   add to the counts (else they replace them).
// The rest is the packet (or reply) as the port would hand it over; it is decoded as it is, and once
// more fitted to the exact length of the nearest layout the program can receive (cut, or repeated
// over its own bytes; tests/fuzz/packet_layouts.h), so that a short input reaches a whole packet of
// every layout a run can take: libFuzzer keeps no seed that adds no coverage, and a random input of
// 65 kB hardly ever has the one length a layout takes.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

#include "acquisition/packet_poll.h"
#include "instrument_link/data_convert.h"
#include "instrument_link/dpp_data.h"
#include "instrument_link/dpp_packet.h"
#include "instrument_link/port_module.h"
#include "program/globals.h"
#include "spectrum_library/counts.h"
#include "spectrum_library/header_records.h"
#include "spectrum_library/library_info.h"
#include "tests/fuzz/packet_layouts.h"

namespace {

// Slot A made for the layout, empty, then the packet handed over as the poll hands it. Added to an
// empty slot or replacing, the counts must be the packet's, and they must never count as time.
void ThroughTheLibrary(const q5::link::DppPacket& packet, const q5::link::DppPacketLayout& layout, bool add) {
  PDZ_Header& header = q5::core::gPDZHeader[0];
  header = PDZ_Header{};
  header.NumChannels = static_cast<std::int16_t>(layout.channels);
  header.BytesPerChannel = static_cast<std::int16_t>(layout.bytesPerChannel);
  header.AdvancedHeaderBytes = static_cast<std::uint8_t>(layout.advancedHeaderBytes);
  header.AccumulationMode = add ? 1 : 0;
  Q5Mode_Set(layout.instrumentMode ? 1 : 0);
  PDZ_Header_Update(0, &header);
  PDZSpec_Resize(0, header.NumChannels);
  PDZ_ExtendedHeader_Empty(0);

  if (!q5::acq::Packet_Accumulate(packet, layout)) __builtin_trap();

  if (packet.hasStatus) {
    PDZ_ExtendedHeader status{};
    static_assert(sizeof status == q5::link::kStatusRecordBytes);
    std::memcpy(&status, packet.status.data(), sizeof status);
    const float live = static_cast<float>(static_cast<double>(status.LiveTimeMs) * static_cast<double>(0.001f));
    if (PDZAccumLiveTime(0) != live) __builtin_trap();
  }
  if (!std::isfinite(PDZDurationTime(0))) __builtin_trap();
  for (std::int32_t channel = 1; channel <= layout.channels; ++channel) {
    const auto count = static_cast<std::uint32_t>(PDZSpec(0, static_cast<std::uint32_t>(channel)));
    if (count != packet.counts[static_cast<std::size_t>(channel - 1)]) __builtin_trap();
  }
}

// The bytes cut or repeated to exactly `length` (zeros when there are none).
std::vector<std::uint8_t> FittedTo(std::span<const std::uint8_t> bytes, std::int32_t length) {
  std::vector<std::uint8_t> fitted(static_cast<std::size_t>(length), 0);
  if (bytes.empty()) return fitted;
  for (std::size_t i = 0; i < fitted.size(); ++i) fitted[i] = bytes[i % bytes.size()];
  return fitted;
}

// One decode of the bytes in the layout, and a decoded packet on through the library.
void Decode(std::span<const std::uint8_t> bytes, const q5::link::DppPacketLayout& layout, bool add) {
  q5::link::DppPacketError error;
  auto packet = q5::link::DecodeDppPacket(bytes, layout, error);
  if (packet && packet->counts.size() != static_cast<std::size_t>(layout.channels)) __builtin_trap();
  if (packet) ThroughTheLibrary(*packet, layout, add);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace q5::link;
  if (size < 1) return 0;
  const std::uint8_t select = data[0];
  std::span<const std::uint8_t> bytes(data + 1, size - 1);

  (void)IsDppRegisterReply(bytes);

  const DppPacketLayout layout = q5::fuzz::LayoutOf(select);
  const bool add = (select & 16) != 0;
  Decode(bytes, layout, add);
  const DppPacketLayout receivable = q5::fuzz::LayoutOf(q5::fuzz::Receivable(select));
  const std::int32_t expected = receivable.expectedBytes();
  if (expected > 0 && bytes.size() != static_cast<std::size_t>(expected)) {
    Decode(FittedTo(bytes, expected), receivable, add);
  }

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
