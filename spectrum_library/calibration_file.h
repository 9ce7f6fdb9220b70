// Calibration coefficient (CFZ) files: reading every version (101, 150, 151, 152) into the loaded
// calibration, building one in memory, writing it as version 152 (Q5Mode on) or 101 (Q5Mode off),
// and the getters of the loaded calibration. The chemistry over it is in chemistry.h.
#pragma once

#include <cstdint>

#include "platform/oleaut/oleaut.h"
#include "spectrum_library/export.h"
#include "spectrum_library/records.h"

// Reads a calibration file (kind 0) or a sort file (any other kind) at `path`.
//
// Calibration: the loaded calibration is replaced by the file's version (a 151 file is held as
// 152), element count, normaliser kind, Compton window (a version-152 or -151 file's own, otherwise
// slot A's header window), tube block (version 152 only, else zero), equation records and
// back-scatter list. Version-101 records get their line from the line kind (1 K: Ka1; 2 L: La1, or
// Lb1 for an element of the L-beta list whose bit is set in slot A's LBetaMask) and every record
// whose file text is empty gets its normaliser's name ("TIME", "COMPTON", "ROI") as text.
//
// Success (0): *count := the element count; *flag := 0xFFFF when L-line kinds were resolved through
// the L-beta list (calibration 101, sort 12), else 0; the array *codes held is destroyed and *codes
// := a new 1-D VT_I4 array of the element codes (lower bound 1; Z in the low 16 bits, line index in
// the high 16 bits), or null when the count is 0. Null count, flag or codes are skipped.
//
// Failure (-1): a null path, a file that cannot be opened or read, an unknown version, a file whose
// records, coefficients or back-scatter part run past its end (its last 6 bytes may be missing: they
// read as zero), an element count above 32767, exhausted memory, or an array in *codes that is
// locked (then nothing at all is changed). The calibration (or sort table) is then empty; a
// calibration keeps the version and Compton window the failed read had reached. count, flag and
// codes are not changed.
QUARNEX_API std::int16_t ReadCoef(const char* path, std::int16_t* count, std::uint16_t* flag, SAFEARRAY** codes,
                                  std::int16_t kind);

// Writes the loaded calibration to `path`, replacing any file there only once the new one is
// complete. With Q5Mode on: version 152 with the Compton window, slot A's header tube record and
// f64 coefficients; with it off: version 101 with K/L line kinds (lines Ka1 to Kb3 give K, every
// other line L) and f32 coefficients. Equation texts are not written (the reader gives each record
// its normaliser's name). The back-scatter part holds the flag, the entry count and, when the flag
// is set, the entries.
// Success: 0, and the calibration's version becomes 152 or 101. Failure: the Win32 code of the
// failing step (87 for a null path), the system message for it in *message (when not null), and
// no file changed.
QUARNEX_API std::uint32_t WriteCFZWError(const char* path, VARIANT* message);
// The same as WriteCFZWError.
QUARNEX_API std::uint32_t WriteCFZ(const char* path, VARIANT* message);

// The loaded calibration's version: 0 before any, 101, 150 or 152 (also after LoadComptonLines).
QUARNEX_API std::uint16_t CFZVersion();
// 1 when the version is 152, else 0.
QUARNEX_API std::uint32_t IsCFZQ5Mode();
// Normaliser kind of the equations: 0 time, 1 Compton, 2 other (from the last file read or the last
// equation text stored).
QUARNEX_API std::uint16_t CFZChemDivisiorIndex();
// The calibration's Compton window, eV.
QUARNEX_API double CFZCompton_Start();
QUARNEX_API double CFZCompton_End();
// Copies the calibration's 16-byte tube block (zero unless a version-152 file was read) to
// `settings`; answers `settings` (null: nothing copied).
QUARNEX_API XRayTubeSettings* CFZXRay_Settings(XRayTubeSettings* settings);

// Sets the calibration's Compton window (eV) and its version to 152.
QUARNEX_API void LoadComptonLines(double start, double end);

// Starts a calibration in memory for n elements: the loaded equation records, back-scatter list and
// tube block are cleared, the element count becomes n and n + 1 zeroed records are made (to be
// filled by Update_LocalElemCoef). `lastBackScatterIndex` is accepted for callers of the old form;
// no back-scatter list can be built in memory, so it changes nothing. Version and Compton window
// stay. Answers a non-null pointer to the library's records (for a test of success only; the
// records are filled through Update_LocalElemCoef), or null when n is above 32767 or memory runs
// out (the calibration is then empty).
QUARNEX_API void* Update_LocalBS(std::uint32_t n, std::int32_t lastBackScatterIndex);

// Stores record k (from 0): *code (Z in the low 16 bits, line index in the high 16), the 49 values
// at coefficients and a copy of `text`. The normaliser kind follows the text: "TIME" 0,
// "COMPTON" 1 (exact case), any other text 2; an empty or null text stores no text and sets 2.
// Nothing happens for a k without a record or a null code or coefficients.
QUARNEX_API void Update_LocalElemCoef(std::uint32_t k, const std::uint32_t* code, const char* text,
                                      const double* coefficients);

// The equation text of record k - 1 (k from 1) as a BSTR in *text (converted from the system code
// page). Answers 0 for "TIME", 1 for "COMPTON", 2 for any other text (exact case). A k without a
// record gives an empty text and 2. A null text VARIANT only answers.
QUARNEX_API std::int16_t Chem_Equ_Get(std::int16_t k, VARIANT* text);
