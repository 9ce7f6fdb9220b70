// The calibration (CFZ) file layouts, shared by the reader and the writer.
//
// Version 152 (151 is the same without the tube block, its records starting at 24):
//   0 u16 zero | 2 u16 version | 4 u16 element count n | 6 u16 normaliser kind |
//   8 f64 Compton start eV | 16 f64 Compton end eV | 24 16-byte tube record |
//   40 n records: 4 bytes, u16 Z, u16 line index, u16 text length L, L bytes of text |
//   49 x n f64 coefficients, record by record | back-scatter part.
// Versions 150 and 101:
//   2 u16 version | 6 u16 n | 10 u16 normaliser kind |
//   20 n records: 2 bytes, u16 Z, 2 bytes, u16 line (150) or line kind (101), then for 150 only
//      u16 L and L bytes of text |
//   49 x n coefficients of 2 bytes and an f32 | 6 bytes, any blank (0x20) bytes | back-scatter part.
// Back-scatter part: u16 flag; when not 0, i32 entry count m; when m is 2 or more, m entries of
//   u16 Z, u16 (kept), m f64.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "spectrum_library/internal/calibration_set.h"

namespace quarnex::cfz {

// Zero bytes behind the file's bytes in the read buffer. A file whose back-scatter flag and count
// are missing reads them as these zeros (no matrix); every other field must lie in the file.
inline constexpr std::size_t kFilePadding = 6;

// Line kinds of version 101.
inline constexpr std::uint16_t kLineKindK = 1;
inline constexpr std::uint16_t kLineKindL = 2;

// Reads the file at `path` (an existing file, opened for reading) whole into `bytes`, followed by
// kFilePadding zero bytes. Answers 0 or the Win32 code of the failing step (0xFFFE when memory for
// the buffer cannot be obtained); `bytes` is empty on failure.
std::uint32_t LoadFile(const char* path, std::vector<std::uint8_t>& bytes);

// The line index of a version-101 line kind: a K line (1) is Ka1; an L line (2) is Lb1 when z
// stands at position k of the L-beta list and bit k of slot A's LBetaMask is set, else La1; any
// other value is kept as the index.
std::uint16_t LineFromKind(std::uint16_t z, std::uint16_t kind);

inline constexpr std::uint16_t kVersion101 = 101;
inline constexpr std::uint16_t kVersion150 = 150;
inline constexpr std::uint16_t kVersion151 = 151;
inline constexpr std::uint16_t kVersion152 = 152;

inline constexpr std::size_t kOldCountOffset = 6;
inline constexpr std::size_t kOldKindOffset = 10;
inline constexpr std::size_t kOldRecordsOffset = 20;
inline constexpr std::size_t kCountOffset = 4;
inline constexpr std::size_t kKindOffset = 6;
inline constexpr std::size_t kComptonOffset = 8;
inline constexpr std::size_t kTubeOffset = 24;
inline constexpr std::size_t kRecordsOffset = 40;
inline constexpr std::size_t kRecordsOffset151 = 24;
inline constexpr std::size_t kOldBackScatterGap = 6;
inline constexpr std::uint8_t kBlank = 0x20;

// The name a normaliser kind gives an equation without text of its own.
inline std::string_view NormaliserName(std::int16_t kind) {
  if (kind == kNormaliserTime) return "TIME";
  if (kind == kNormaliserCompton) return "COMPTON";
  return "ROI";
}

// The normaliser kind an equation text names (exact case).
inline std::int16_t NormaliserOf(std::string_view text) {
  if (text == "TIME") return kNormaliserTime;
  if (text == "COMPTON") return kNormaliserCompton;
  return kNormaliserOther;
}

// What a read got as far as it came. On success `set` holds the whole calibration (the window work
// table and results untouched, i.e. empty); on failure only `version` and the Compton window of
// `set` mean anything, as far as the read reached them.
struct ReadOutcome {
  bool ok = false;
  bool versionRead = false;  // the version field was reached (and set.version holds it)
  bool comptonRead = false;  // the Compton window was set (set.comptonStart and comptonEnd hold it)
  CalibrationSet set;
};

// Parses a whole file buffer as LoadFile makes it (the file's bytes, then kFilePadding zeros).
// `slotA` supplies the Compton window of files without their own. Never reads outside `bytes`.
ReadOutcome ParseCalibration(std::span<const std::uint8_t> bytes, const PDZ_Header& slotA);

// The bytes of `set` as a version-152 file (q5Mode) or a version-101 file; `tube` is the tube record
// written into a version-152 file.
std::vector<std::uint8_t> SerializeCalibration(const CalibrationSet& set, bool q5Mode, const XRayTubeSettings& tube);

}  // namespace quarnex::cfz
