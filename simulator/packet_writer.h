// The DPP's spectrum packet, byte by byte, in the layout the options select. Written from the wire
// format alone, apart from the program's decoder.
//
//   0-3     packet type (515), most significant byte first in Motorola format
//   standard:   4-7 real time (10 ms units), 12-13 detector temperature (0.5 C), 14-15 ambient
//               (0.1 C), 16-19 raw counts, 20-23 valid counts (where the counts do not start yet)
//   instrument: 4-167 the detector status record (versions, times in ms, counts, temperatures, PIC
//               version at 130/131); its last 36 bytes are overlaid by the first counts
//   Motorola:   H+13 .. H+20 the duration, an IEEE double, most significant byte first
//   counts from C = 20 + H + A (128 + H + A in instrument mode), bytes-per-channel wide, least
//   significant byte first (most significant first in Motorola format, each channel followed by as
//   many zero bytes). H is 32 for 2100-byte and 42 for 2110-byte packets, else 0. Only what fits in
//   the packet length is written.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "simulator/sim_options.h"

namespace q5::sim {

struct PacketContent {
  std::uint32_t realTimeMs = 0;
  std::uint32_t liveTimeMs = 0;
  double durationSeconds = 0.0;
  std::uint32_t rawCounts = 0;
  std::uint32_t validCounts = 0;
  std::int16_t detectorTempHalfC = -60;   // -30.0 C
  std::uint16_t ambientTempTenthC = 250;  // 25.0 C
  std::uint8_t xilinxMajor = 9;
  std::uint8_t xilinxMinor = 1;
  std::uint8_t picMajor = 9;
  std::uint8_t picMinor = 5;
  std::span<const std::uint32_t> counts;
};

// The header offset H a packet of this many bytes carries.
int HeaderOffsetFor(const SimOptions& options);
// How many of the first channels a packet of this configuration carries whole.
std::size_t ChannelsCarried(const SimOptions& options, std::size_t channels);
// The count value a packet carries for a channel that counted `count` (2-byte channels saturate).
std::uint32_t CarriedCount(const SimOptions& options, std::uint32_t count);
std::vector<std::uint8_t> BuildPacket(const SimOptions& options, const PacketContent& content);

}  // namespace q5::sim
