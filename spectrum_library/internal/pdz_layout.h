// Byte layouts of the PDZ spectrum file, shared by its reader and writer.
//
// Instrument layout (versions 20 and up; written as 23):
//   0 format number 1, 1 number of spectra, 2 header (192), 194 extended header (164), 358 counts
//   (u32 per channel), then the dual block when the file holds two spectra, then the results trailer.
// Older layout (version 19; 18 keeps its counts at 226):
//   0 u16 230, 2 header (192) whose assay time holds four u32 counts, 194 zero (36), 230 counts.
// Version 17 keeps its header fields at fixed file offsets of its own and its counts at 230 as
// 10-byte records (2 bytes, then an f64).
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>

#include "spectrum_library/records.h"

namespace quarnex::pdz {

// Records and counts go to and from the file as they lie in memory.
static_assert(std::endian::native == std::endian::little, "PDZ records are stored little-endian");

inline constexpr std::uint64_t kMarkerOffset = 0;
inline constexpr std::uint64_t kHeaderOffset = 2;
inline constexpr std::uint64_t kExtendedOffset = kHeaderOffset + sizeof(PDZ_Header);                    // 194
inline constexpr std::uint64_t kInstrumentCountsOffset = kExtendedOffset + sizeof(PDZ_ExtendedHeader);  // 358
inline constexpr std::uint64_t kOlderCountsOffset = 230;
inline constexpr std::uint64_t kVersion18CountsOffset = 226;
inline constexpr std::size_t kCountBytes = 4;

// The older layout's marker word is the offset of its counts.
inline constexpr std::uint16_t kOlderMarker = 230;
// The writer fills the first 250 bytes of an older-layout file with zeros before anything else, so a
// file of fewer than five channels is still 250 bytes long.
inline constexpr std::size_t kOlderPrefixBytes = 250;
inline constexpr std::uint8_t kInstrumentFormatNumber = 1;

inline constexpr std::int16_t kVersion17 = 17;
inline constexpr std::int16_t kVersion18 = 18;
inline constexpr std::int16_t kVersion19 = 19;
inline constexpr std::int16_t kVersion20 = 20;
inline constexpr std::int16_t kVersion23 = 23;
// FormatVersion while a read is under way and after a read that failed early.
inline constexpr std::int16_t kVersionReading = -1;

// The dual block: the second spectrum's extended header, tube record, filter layers and counts.
inline constexpr std::size_t kDualFixedBytes =
    sizeof(PDZ_ExtendedHeader) + sizeof(XRayTubeSettings) + sizeof(PDZ_Header::FilterLayers);  // 192

// Version-17 header fields (file offsets).
namespace v17 {
inline constexpr std::uint64_t kDurationSec = 6;
inline constexpr std::uint64_t kReserved02 = 16;
inline constexpr std::uint64_t kReserved84 = 20;
inline constexpr std::uint64_t kEvCh = 26;
inline constexpr std::uint64_t kStartKeV = 36;
inline constexpr std::uint64_t kChannelStart = 46;
inline constexpr std::uint64_t kIntensityRatioMode = 56;
inline constexpr std::uint64_t kComptonStartKeV = 60;
inline constexpr std::uint64_t kComptonEndKeV = 70;
inline constexpr std::uint64_t kLBetaMask = 80;
inline constexpr std::uint64_t kGainFactor = 94;
inline constexpr std::uint64_t kAgCentroid0 = 104;
inline constexpr std::uint64_t kAgCentroid1 = 114;
inline constexpr std::uint64_t kCentroidRange0 = 124;
inline constexpr std::uint64_t kCentroidRange1 = 128;
inline constexpr std::uint64_t kMinCount = 132;
inline constexpr std::uint64_t kGainMode = 138;
inline constexpr std::uint64_t kComptonCheckRange0 = 156;
inline constexpr std::uint64_t kComptonCheckRange1 = 160;
inline constexpr std::uint64_t kRayCheckRange0 = 164;
inline constexpr std::uint64_t kRayCheckRange1 = 168;
inline constexpr std::uint64_t kNumChannels = 192;
inline constexpr std::uint64_t kAdvancedHeaderBytes = 194;
inline constexpr std::uint64_t kTubeUpdateFlagSaved = 195;
inline constexpr std::uint64_t kBytesPerChannel = 218;
inline constexpr std::uint64_t kAccumulationMode = 220;
inline constexpr std::uint64_t kTubeHighVoltage = 222;
inline constexpr std::uint64_t kTubeCurrent = 226;
inline constexpr std::uint64_t kCounts = 230;
// Each count: 2 bytes nobody reads, then the count as an f64.
inline constexpr std::size_t kCountRecordBytes = 10;
inline constexpr std::size_t kCountValueOffset = 2;
}  // namespace v17

// The four u32 counts that version-19 files keep in the assay-time bytes (header 0x90).
struct OlderCounts {
  std::uint32_t rawCounts;
  std::uint32_t validCounts;
  std::uint32_t rawCountsAccum;
  std::uint32_t validCountsAccum;
};
static_assert(sizeof(OlderCounts) == sizeof(SYSTEMTIME));

}  // namespace quarnex::pdz
