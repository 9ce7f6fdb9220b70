// Window counts, intensities and Compton normalisation: a spectrum reduced to one number per chosen
// element line (the counts inside the line's window), each divided by a normaliser (live time,
// Compton counts or the sum of all windows) with, for the chemistry's uncertainty, the intensities
// that result when each line in turn is raised by one standard deviation. Also the Compton counts,
// the back-scatter matrix correction and the element with the largest K peak.
//
// The window work table (one record per line of the last window-count call) is what the
// intensities and the chemistry read, so the calling order is: window counts, intensities,
// chemistry. Slot numbers: 0 = spectrum A, 1 = spectrum B; any other slot has no counts.
// Channels and energies follow spectrum A's calibration whatever the slot.
#pragma once

#include <cstdint>

#include "spectrum_library/export.h"
#include "spectrum_library/records.h"

// Window counts of n lines of the slot: for each line k, the fractional range sum (CalculateRange)
// from its window's dblStart to dblEnd over the slot's counts as SpecAddress gives them for that
// slot (the upper copy while its UpperCopyInUse is set) into out[k]. A line outside the energy table
// or absent from it counts 0. Replaces the window work table by n records holding these counts
// (intensities and raised rows zero). n of 0 or less, or a null lines or out, leaves an empty table
// and writes nothing.
QUARNEX_API void CalculateWindowCounts(std::uint32_t slot, std::int16_t n, const ElementLine* lines, double* out);
// CalculateWindowCounts of slot 0.
QUARNEX_API void CalcWindowCounts(std::int16_t n, const ElementLine* lines, double* out);

// Intensities of the first n lines of the last window counts, N[k] / T, into out[k] and the work
// table, by the slot header's IntensityRatioMode:
//   0 (time): T = the slot's AccumLiveTime; D[i] = T.
//   1 (Compton): T = the Compton counts of the slot in the calibration's Compton window (the
//     CalcCompton rules); D[i] = 0.01 x sqrt(T) + T.
//   2 (sum of windows): T = sum of N; D[i] = P[i] + the sum of N[j] for j not i (0 becomes 1).
// with P[k] = N[k] + sqrt(N[k]). For the chemistry's sigma values the table keeps, for each of the
// first 24 lines (the most a calibration evaluates), the raised row raised[i] = (P[k] if i is k,
// else N[k]) / D[i] over those lines. Lines beyond the table give 0. Answers 0xFFFF; 0 with out[0..n-1] and the table's
// intensities and raised rows zeroed for another ratio mode, a T that is not a finite value above 0, or a bad slot. A
// null out or n of 0 or less writes nothing.
QUARNEX_API std::uint16_t CalculateIntensity(std::uint32_t slot, std::int16_t n, double* out);
// CalculateIntensity of slot 0.
QUARNEX_API std::uint16_t CalcIntensity(std::int16_t n, double* out);

// Compton counts of the slot: the fractional range sum between the channels of the window start
// and end, times 0.01. The window is startEv to endEv while the loaded calibration is of version 152
// (IsCFZQ5Mode), otherwise the slot header's Compton_Start to Compton_End. 0 for a bad slot.
QUARNEX_API double CalcCompton(std::uint32_t slot, double startEv, double endEv);
// CalcCompton of slot 0.
QUARNEX_API double CalculateCompton(double startEv, double endEv);
// Compton counts of the slot in its header's Compton_Start to Compton_End. 0 for a bad slot.
QUARNEX_API double CalculateWindowCompton(std::uint32_t slot);
// CalculateWindowCompton of slot 0.
QUARNEX_API double CalcWindowCompton();
// Compton counts of slot 0 in the calibration's Compton window (CFZCompton_Start to
// CFZCompton_End), by the CalcCompton rules, as the Compton intensities use them.
QUARNEX_API double CalculateCompton_ForChem();

// Position in the caller's line array of the text's element in the back-scatter list, as the last
// Update_RawWithBSMatrix matched it. The text is an element-line name read as String2EnergyLine
// reads it (ANSI or UTF-16). Answers 0 with *index set (a null index is skipped); -1 with *index
// unchanged when the text cannot be read, no back-scatter list is in force, the correction has not
// run since the list was loaded, the element is not in the list, or its entry matched no line.
QUARNEX_API std::int16_t BSCounts(std::int32_t* index, const void* text);

// Sum of values[0] to values[k - 1], k = the calibration's element count; 0 when k is below 1 or
// values is null. The caller's array must hold k values.
QUARNEX_API double SumElemRange(const double* values);

// Back-scatter matrix correction of the caller's intensities, over the calibration's n elements
// (both arrays must hold n entries). Walks the lines in order with a cursor into the back-scatter
// list: a line whose Z equals the cursor entry's is matched to it (old[m] := values[j]) and advances
// the cursor, so the list must follow the order of the lines. Each matched line then gets
// values[j] := the sum over the matched entries i of entry i's coefficient m x old[i]. Builds the
// index array that BSCounts reads and marks the list in force; without a loaded list nothing
// changes and the list is not in force. Null arrays change nothing.
QUARNEX_API void Update_RawWithBSMatrix(const ElementLine* lines, double* values);

// The same two routines over at most `count` entries of the caller's arrays (the smaller of count
// and the calibration's element count): a caller whose arrays were sized for another file (a sort
// file read after a calibration file leaves the calibration in force) is never read or written past
// their end. A count below 1 walks nothing.
QUARNEX_API double SumElemRange_Counted(std::int16_t count, const double* values);
QUARNEX_API void Update_RawWithBSMatrix_Counted(std::int16_t count, const ElementLine* lines, double* values);

// Atomic number of the element whose Ka1 window holds the largest count of slot 0's spectrum
// (channel c = position c - 1), scanning from boron's Ka1 window start to the Ka1 window end of the
// upper element: the last element from carbon up to thorium (90) whose Ka1 window end lies below
// the slot's NumChannels - 5. Counts inside molybdenum's Ka1 window weigh half; the first of equal
// maxima wins. Answers the first Z from 5 up whose Ka1 window (ends included) holds that channel;
// 0 when none does, when carbon's window already reaches NumChannels - 5, or when the energy
// table does not reach carbon. The scan stays within channels 1 to slot 0's channel count.
QUARNEX_API std::uint32_t MaxPeak_AtomicNumber_KLine(std::uint32_t slot);
// MaxPeak_AtomicNumber_KLine of slot 0.
QUARNEX_API std::uint32_t MaxPeak_AtomicNumber();
