// The packet layouts of the DPP fuzz targets, chosen by one select byte:
//   bits 5-7 channel count (256 512 1024 2048 4096 8192 1 16), bit 0 four bytes per channel,
//   bit 1 advanced header of 4 bytes, bit 2 instrument mode, bit 3 Motorola format, bit 4 packets
//   add to the counts (else they replace them).
// Any select byte names a layout, also ones no instrument sends; Receivable() maps it onto the 52
// layouts the DPP dialog can set: its six channel counts of 2 or 4 bytes, with or without the
// advanced header, in standard or instrument mode; the Motorola format only at 256 channels (the
// list's other entries clear and disable it), and never with the advanced header (ticking either box
// clears that one), but of 2 or 4 bytes and in either mode. The longest, 8192 x 4 with the advanced
// header in instrument mode, is 32,904 bytes: every one fits the port's 65,536-byte input queue (8192
// x 4 in the Motorola format, which the dialog does not offer, would not).
#pragma once

#include <cstdint>
#include <string>

#include "instrument_link/dpp_packet.h"

namespace q5::fuzz {

inline constexpr int kReceivableLayouts = 52;

inline constexpr std::int32_t kLayoutChannels[] = {256, 512, 1024, 2048, 4096, 8192, 1, 16};

inline link::DppPacketLayout LayoutOf(std::uint8_t select) {
  link::DppPacketLayout layout;
  layout.channels = kLayoutChannels[(select >> 5) & 7];
  layout.bytesPerChannel = (select & 1) != 0 ? 4 : 2;
  layout.advancedHeaderBytes = (select & 2) != 0 ? 4 : 0;
  layout.instrumentMode = (select & 4) != 0;
  layout.motorola = (select & 8) != 0;
  return layout;
}

// The select byte of a layout the program can receive: channel counts outside the dialog's list
// stand for the smallest two of it, and the Motorola format takes 256 channels without the advanced
// header.
inline std::uint8_t Receivable(std::uint8_t select) {
  std::uint8_t channels = (select >> 5) & 7;
  if (channels >= 6) channels -= 6;
  if ((select & 8) != 0) {
    channels = 0;
    select = static_cast<std::uint8_t>(select & ~2);
  }
  return static_cast<std::uint8_t>((select & 0x1F) | (channels << 5));
}

// A layout's name in the targets' tallies, as "8192x4 instrument".
inline std::string LayoutName(const link::DppPacketLayout& layout) {
  std::string name = std::to_string(layout.channels) + "x" + std::to_string(layout.bytesPerChannel);
  if (layout.advancedHeaderBytes != 0) name += " advanced";
  if (layout.instrumentMode) name += " instrument";
  if (layout.motorola) name += " Motorola";
  return name;
}

}  // namespace q5::fuzz
