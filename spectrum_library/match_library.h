// Reference libraries that identify a sample: the spectrum-match library (PMZ file: reference
// spectra over a channel range, ranked by the squared correlation r^2 of each with spectrum A) and
// the alloy library (a comma-separated text of grades with a concentration range per element,
// ranked by how far the calculated chemistry lies outside them).
//
// PMZ file (integers little-endian):
//   @0 u16 (kept, written 0)  @2 u16 record count  @4 u32 channel count  @8 u16 start channel s
//   (from 1)  @10 u16 end channel e  @12 u32 (kept, written 0)
//   @16 records: u16 (0), u32 (0), 33-byte ANSI name (zero-padded), e - s + 1 f32 counts of
//   channels s to e.
#pragma once

#include <cstdint>

#include "platform/oleaut/oleaut.h"
#include "spectrum_library/export.h"

// Reads the PMZ file at `path` into the match library, replacing it.
// The path is ANSI or UTF-16, told apart by its bytes: a zero first byte is an empty path; a zero
// second byte (a UTF-16 text, or a one-character ANSI text, which ends right there) is read as that
// first character alone, so nothing past a one-character text is ever read; any other text is ANSI
// (native bytes). Library code that holds a UTF-16 path uses the typed form
// (internal/match_state.h).
// Answers 0 (library loaded); 3 when no file of that name exists; 0xFFFE when memory for the records
// runs out; 38 when the file ends inside its header or records; 13 when its channel range is not
// 1 <= s <= e <= 16384; or the system error of the open or read. On failure the library is empty
// and not loaded.
QUARNEX_API std::uint32_t ReadPMZ(const void* path);

// Builds the PMZ file `folder`/`name`.pmz from the PDZ files of `folder` (names ending in ".pdz" in
// any case, in byte order of their names): each is read into slot 0 or 1 (ReadPDZFile) and becomes a
// record named by its file name (cut to 32 bytes) holding the slot's counts of channels 1 to N, N the
// channel count of the first file (channels beyond a file's own count are 0). The file at the target
// is replaced only once the new one is complete. The slot keeps the last file read.
// Answers 0; 87 for a slot other than 0 or 1 or a null argument; 3 when the folder does not exist;
// 18 when it holds no PDZ file; 6 when a PDZ file cannot be read; 13 when the first file has no
// channels; or the system error of creating or writing the file. On failure no file is written.
QUARNEX_API std::int16_t WritePMZFile(std::uint32_t slot, const char* folder, const char* name);
// WritePMZFile with slot 0.
QUARNEX_API std::int16_t WritePMZ(const char* folder, const char* name);

// Ranks the references of the match library against spectrum A over the library's channels s to e:
// r^2 = (Sxy - Sx Sy/m)^2 / ((Syy - Sy^2/m)(Sxx - Sx^2/m)), m = e - s + 1, x spectrum A's counts as
// single-precision values, y the reference's; r^2 is 0 when either spectrum is flat over the range.
// *out (cleared first) becomes an array of n VARIANT texts (lower bound 0): element k (k below 3 and
// below the record count) is "<name>, <r^2 with 4 decimals>" of the k-th best reference; when no
// reference with r^2 above 0 is left, the previous pick is repeated with 0.0000 (the first time
// record 0). Elements without a ranking (k from 3 on, or beyond the records) hold " , ".
// Without a loaded library the array has one element, "No calibration available, ". A negative n
// gives an empty array. Answers the array (also held by *out); null for a null out or no memory.
QUARNEX_API SAFEARRAY* Calculate_Match(std::int32_t n, VARIANT* out);

// Reads the alloy library at `path` (ANSI text, fields separated by ","; lines as the energy table's:
// LF ends a line, CR dropped, at most 1023 bytes, an empty line ends the file):
//   line 1: 7 fields, then 31 pairs: the element-line text naming a column's element, a skipped
//           field;
//   lines 2 and 3: skipped;
//   from line 4: group text (empty: the previous grade's), second group text (likewise), 2 skipped
//           fields, grade name (empty: the line is dropped), a further text, a flag (1 when the
//           field starts with "1"), then 31 pairs of minimum and maximum concentration (empty or
//           not a number: 0). Fields beyond the 31 pairs are ignored.
// Answers 0 (records and column headings replaced); 3 when no file of that name exists; the
// system error of the open or read, or 8 when memory runs out (the library keeps what it held).
QUARNEX_API std::uint32_t ReadAlloyLib(const char* path);

// The three best grades of the alloy library for the last calculated chemistry. The main element
// Z0 is MaxPeak_AtomicNumber_KLine of slot 0; each grade whose group names Z0 scores the sum, over
// the calibration's elements, of the squared distance of the element's concentration from the
// grade's range in the column whose heading names that element (an element without a column adds
// 0). *out (cleared first) becomes a 3 x 2 array of VARIANTs (row, column; lower bounds 0): row i
// holds the i-th smallest score as a double (equal scores keep file order) and that grade's name;
// rows beyond the grades found hold 0.0 and the name of the library's first grade (empty when
// none). With Z0 = 0 (no peak) no grade is found.
QUARNEX_API void ChemistryMatch(VARIANT* out);

// The main element Z0 (as ChemistryMatch) and the elements 3 and 6 above it: *out (cleared first)
// becomes a 3 x 2 array of VARIANTs whose row i holds Z0 + 3i as a double and that element's symbol
// (empty for an element outside the energy table).
QUARNEX_API void ChemistryMatch_AutoPeak(VARIANT* out);
