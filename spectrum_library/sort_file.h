// Sort files (SRZ): element lines and grades with an allowed range per element, and the grading of
// a measurement against them. A sort file is read by ReadCoef with a non-zero kind (calibration
// files); these exports answer what the loaded file holds and grade concentrations against it.
//
// Grade numbers count from 1 except in SRZPDZName, which counts from 0.
#pragma once

#include <cstdint>

#include "platform/oleaut/oleaut.h"
#include "spectrum_library/export.h"

// Version of the loaded sort file: 12, 50 or 51; 0 when none is loaded.
QUARNEX_API std::uint16_t SRZVersion();

// 1 when the loaded sort file is of version 51 or later, else 0.
QUARNEX_API std::uint32_t IsSRZQ5Mode();

// Number of grades of the loaded sort file (0 when none).
QUARNEX_API std::uint16_t SRZNumSamples();

// Position (from 1) of the base element in the element list, as the file gives it; 0 when none.
QUARNEX_API std::uint16_t SRZBaseElemIndex();

// One text of grade `grade` (from 1) into *text: field 1 text A, 2 text B (both empty before
// version 51), 3 the grade name (upper case). A grade or field outside the table, or no table,
// gives an empty text. Answers the new BSTR (null for a null VARIANT).
QUARNEX_API BSTR SRZChemName(std::uint32_t grade, std::uint32_t field, VARIANT* text);

// Name of grade `grade` counted from 0 into *text; empty outside the table. Answers the new BSTR
// (null for a null VARIANT).
QUARNEX_API BSTR SRZPDZName(std::uint32_t grade, VARIANT* text);

// Range of element `element` (from 1) in grade `grade` (from 1), in units of the concentration ratio
// to the base element x 1000: *minimum and *maximum. Answers `minimum`; outside the table (or with a
// null output) answers null and sets the outputs that are given to 0.
QUARNEX_API double* SRZRangeWindow(std::uint32_t grade, std::uint32_t element, double* minimum, double* maximum);

// Grades a measurement: concentrations holds one value per element of the loaded file, in element
// order. Each element's ratio to the base element (x 1000) is compared with every grade's range
// (a value on a bound is inside). The first grade, in file order, that holds every ratio is the
// answer with score 0.0; otherwise the grade with the smallest sum of squared distances outside its
// ranges (the first of equal sums), with that sum as the score.
// *score becomes a double and *grade a new BSTR of the answer's name (null VARIANTs are skipped).
// No grade can be named - no sort file loaded, a base position outside the element list, a base
// concentration that is 0, negative or not finite, a ratio that is not finite, null
// concentrations - gives score +infinity and an empty name, never a perfect match.
QUARNEX_API void CalcSort(const double* concentrations, VARIANT* score, VARIANT* grade);
