// The PDZ spectrum file: reading every version from 17 on into a slot, writing a slot as version 23
// (instrument mode on) or 19 (instrument mode off), and the texts of the last results trailer read.
#pragma once

#include <cstdint>

#include "platform/oleaut/oleaut.h"
#include "spectrum_library/export.h"
#include "spectrum_library/records.h"

// Reads the PDZ file at `path` (native bytes, "/" separators) into slot 0 (spectrum A) or 1 (B).
//
// Success (0): the slot holds the file's header, extended header and counts, converted to the
// current record meaning for versions 17 to 22 (a version-17 file is calibrated anew from its Al to
// Te Ka peak); Q5Mode is switched on for version 17 and for 2048-channel files of version 20 and up,
// off otherwise; the dual flag is cleared, then set when a two-spectrum file was read into slot 0
// (slot 1 then holds the file's first spectrum, slot 0 the second); the alloy and results list
// texts hold the file's results trailer (empty without one); the line windows are recalculated when
// the calibration or channel count changed.
//
// Failure: the slot's header and extended header are emptied first (FormatVersion 0xFFFF) and the
// read answers
//   87          slot other than 0 or 1, or a null path (nothing changed at all);
//   2, 3, 5 ... the system error of the open or of a failing read; 38 when the file ends early;
//   0xFFFF      a version below 19 other than 17 and 18 (the header then holds the 192 bytes read);
//   13          a channel count outside 0 to 8192 (header emptied again, counts unchanged).
// A failure while reading counts or the dual block leaves the slot partly filled. A results trailer
// that ends early is no error: the texts keep what was read.
QUARNEX_API std::uint32_t ReadPDZFile(std::uint32_t slot, const char* path);
// ReadPDZFile into slot 0.
QUARNEX_API std::uint32_t ReadPDZ(const char* path);

// Writes slot 0 or 1 to `path`, replacing any file there only once the new one is complete.
//
// First `header` is copied into the slot (the line windows are recalculated) and the slot's
// AssayTime set to the local time now. With Q5Mode on the file is version 23 in the instrument
// layout (header, extended header, counts); with it off, version 19 in the older layout, for which
// the slot's header itself is changed: Tube.ExtActuals := Tube.Times2, the assay-time bytes take the
// extended header's RawCounts, ValidCounts, RawCounts_Accum and ValidCounts_Accum, DurationSec :=
// DurationTime, and the two raw temperatures take the extended header's temperatures. The caller's
// header is not changed.
//
// Answers 0, or
//   87          slot other than 0 or 1, null header or path, or a NumChannels outside 0 to 8192
//               (nothing changed);
//   2, 3, 5 ... the system error of the failing step (112 for a full disk); the file that was at
//               `path` before stays as it was, and no partial file is left behind.
QUARNEX_API std::uint32_t WritePDZFile(std::uint32_t slot, const PDZ_Header* header, const char* path);
// WritePDZFile of slot 0.
QUARNEX_API std::uint32_t WritePDZ(const PDZ_Header* header, const char* path);

// The alloy list of the last results trailer read ("" before any, and after a file without one):
// the alloy count, then for each alloy its name and its value ("%g"), each after a comma. Placed in
// the VARIANT as a new BSTR (a VARIANT that holds a value is cleared first); answers the BSTR.
QUARNEX_API BSTR PDZ_AlloyList(VARIANT* text);
// The results list of the last results trailer read: the result count, then for each result its
// code, name and two values ("%f"), then the trailer's further texts, each after a comma. As
// PDZ_AlloyList.
QUARNEX_API BSTR PDZ_ResultsList(VARIANT* text);
