// Element lines: an atomic number with a line index 0 (Ka1) to 17 (Mb1), their text form ("FeKa1",
// "C Ka1"), the intensity-weighted energy of a line group, and the line lists of the parameter file
// ZELParam.ini with the L-beta rule.
#pragma once

#include <cstdint>

#include "platform/oleaut/oleaut.h"
#include "spectrum_library/export.h"
#include "spectrum_library/records.h"

// Reads a line name: the element symbol (one letter when the text is one character long or its
// second character is a blank, else two; any case; the first element of the table with that
// symbol), then for a five-character text a line name at characters 3 to 5 ("FeKa1", "C Lb1"), for
// any other text optional blanks and an optional series letter K, L or M (none: K) followed by an
// optional "b" (Kb1, Lb1, Mb1).
// ANSI and UTF-16 text are told apart by the bytes: a zero first byte is an empty text; a zero second
// byte (a UTF-16 text, or a one-character ANSI text, which ends right there) is read as that first
// character alone, so nothing past a one-character text is ever read; any other text is ANSI.
// Library code holding UTF-16 text uses the typed form (internal/element_lines.h).
// Answers 0 with *z and *line set; -1 when the symbol is unknown (*z -1, *line -1) or the line part
// cannot be read (*z the element, *line -1). Null result pointers are skipped.
QUARNEX_API std::int16_t String2EnergyLine(const void* text, std::int32_t* z, std::int32_t* line);

// Text form of one element line into *text: the symbol followed by a blank when it is one character
// long ("??" for a Z outside the table), then the line name ("???" for a line outside 0 to 17).
QUARNEX_API void EnergyLinetoString(std::int16_t z, std::int16_t line, VARIANT* text);

// Text form of pairs[index - 1] into *text: the symbol left-justified in two characters ("??" for a
// Z outside the table), then the line name ("???" outside 0 to 17); index 0 or null pairs give
// "?????". Answers the new BSTR.
QUARNEX_API BSTR EnergyLine2String(const ElementLine* pairs, std::uint32_t index, VARIANT* text);

// The L-beta rule over the caller's 1-D array of ElementLine pairs (4-byte elements): every pair with
// an L line (index 5 to 14) whose Z is at position k of the L-beta list (ReadZELParams) becomes Lb1
// (7) when bit k of mask is set, else La1 (5); positions from 16 on count as clear. Both arrays are
// locked for the call. Answers S_OK; the failed lock's error (E_INVALIDARG for a missing array or
// list, nothing changed); E_INVALIDARG for elements of another size; or the unlock error.
QUARNEX_API HRESULT LBeta_Line_Check(SAFEARRAY** pairs, std::int16_t mask);

// Intensity-weighted mean energy (eV) of the lines from `line` on: two lines for line 0 (Ka1, Ka2),
// five for any other, never past line 17. 0 for a Z outside the table, a line above 17, or lines
// without intensity.
QUARNEX_API double CalcWeightedAverage(std::int16_t z, std::uint16_t line);

// Reads the parameter file at `path` (ZELParam.ini): the L-beta list and the gain lines.
//   Heading line "\"L Beta Lines\"" (any case), n (0 to 118), n atomic numbers, a skipped line, m
//   (1 to 99), m gain lines ("26", "29B", "82L", "82lb": an L anywhere gives La1, a B adds 2).
//   Without the heading its first line is the skipped line.
// With the heading a new i16 array of the n numbers (lower bound 0) replaces the one in *lBetaList
// (the old array is destroyed; a null lBetaList reads and drops the numbers); without it the
// list becomes 82, 74, 81, 83, 73, 72, 77, 78. The library keeps lBetaList and reads the list
// through it later (LBeta_Line_Check). When the numbers run out early the rest stay 0 and the
// call answers 0xFFFF at once. Gain line k goes to gainTable[k] (the table needs m + 1 elements) and
// its intensity-weighted energy to the library's gain tables.
// Answers 0xFFFF on success; 0 when no energy table is loaded, gainTable is null, the file is
// missing or unreadable, a count is missing or out of range, a gain line's Z lies outside 0 to 98,
// a gain line is missing, or the old list cannot be destroyed (locked).
QUARNEX_API std::uint16_t ReadZELParams(const char* path, SAFEARRAY** lBetaList, ElementLine* gainTable);
