// Concentrations and their uncertainties from the loaded calibration's equations and the window
// work table (CalculateWindowCounts, then CalculateIntensity, over the calibration's lines in record
// order).
#pragma once

#include <cstdint>

#include "platform/oleaut/oleaut.h"
#include "spectrum_library/export.h"

// Concentrations of the calibration's n elements into out[0..n-1] (out may be null). With I[j] the
// intensity of work-table line j, R[j][i] its raised intensities and c the coefficients of element
// k: C[k] = c[2n] + sum over j of (c[j] x I[k] + c[n + j]) x I[j]; its sigma is the root of the sum
// over i of (C[k] - C'[i])^2, C'[i] the same sum over the raised intensities R[.][i]. The results
// (concentration and sigma per element) replace the previous ones.
// Answers n. Answers 0, with out[0..n-1] and the n results zero, when n is above 24 (the equations
// hold 49 coefficients) or the work table holds fewer than n lines. The first argument is not used.
QUARNEX_API std::uint32_t CalcChemistry(std::uint32_t unused, double* out);

// A new 1-D array of the calibration's n sigma values (VT_R8, lower bound 0; 0 for an element the
// last CalcChemistry did not compute) into *out as VT_ARRAY | VT_R8, the old value cleared first.
// n 0 gives an empty array. A null out does nothing.
QUARNEX_API void ChemistrySigmaValues(VARIANT* out);
