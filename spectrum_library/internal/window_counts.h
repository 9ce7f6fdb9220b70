// Window counts, intensities, Compton counts and the back-scatter correction in their counted forms:
// every routine that walks a caller's arrays is given the caller's element count, so no array is
// read or written past what its owner holds. The exports of window_counts.h are thin shells around
// these.
#pragma once

#include <cstdint>
#include <span>

#include "spectrum_library/records.h"

namespace quarnex {

// Flag results of the intensity calculation.
inline constexpr std::uint16_t kIntensitiesDone = 0xFFFF;
inline constexpr std::uint16_t kIntensitiesFailed = 0;

// Counts inside the window of one element line (dblStart to dblEnd of its table entry) over the
// slot's counts as SpecAddress hands them out for that slot (the upper copy while the slot's
// UpperCopyInUse is set). 0 for a line outside the table, an absent line or a slot other than 0 or 1.
// Changes nothing, so the equation parser can count a line without touching the work table.
double LineWindowCounts(std::uint32_t slot, ElementLine line);

// Replaces the window work table by one record per line (counts set, everything else zero) and
// writes each line's counts to out. Lines beyond out.size() are not counted.
void WindowCounts(std::uint32_t slot, std::span<const ElementLine> lines, std::span<double> out);

// Intensities of the first out.size() lines of the work table, normalised as the slot header's
// IntensityRatioMode says, with the raised rows for the chemistry's sigma. Positions of out beyond
// the table are set to 0. On failure (unknown ratio mode, normaliser not a finite value above 0, bad
// slot) out and the intensities of those records are zeroed.
std::uint16_t Intensities(std::uint32_t slot, std::span<double> out);

// Compton counts of the slot between two energies (eV) as the rules of CalcCompton choose them:
// the given energies while the loaded calibration is of version 152, else the slot header's
// Compton window. 0 for a bad slot.
double ComptonCounts(std::uint32_t slot, double startEv, double endEv);

// Counts between two energies (eV) over the slot's counts, times 0.01.
double ComptonWindowCounts(std::uint32_t slot, double startEv, double endEv);

// Sum of the first min(element count, values.size()) values.
double SumElemRange(std::span<const double> values);

// Back-scatter matrix correction over the first min(element count, lines.size(), values.size())
// lines; builds the index array that BSCounts reads.
void UpdateRawWithBSMatrix(std::span<const ElementLine> lines, std::span<double> values);

}  // namespace quarnex
