// Spectrum procedures that many windows share: peak centroids, the energy offset, the display copy
// of spectrum A, the sizing of the packet length and the spectrum buffers, the element-line arrays,
// the split of a file path into data folder and sample name, the run-time text, the normalisation
// mode's name, the silver-window test and the rebinning of spectrum A into its upper copy.
//
// Channels count from 1, as the library's PDZSpec counts them. "N" is the NumChannels field of the
// header record each procedure names. None of these procedures raises: arithmetic that would leave
// the range of its variables is done in wider types and saturated where a result must fit.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace q5::core {

// The largest display-array bound that SpectrumBuffers_Resize gives gNumChannels: a header with an
// absurd energy step must not make the display arrays take all memory. 1 MeV at one position an eV
// is far above any X-ray tube's range.
inline constexpr std::int32_t kMaxDisplayChannels = 1 << 20;

// Display positions a channel spans: a position is the channel's eV width / 13.33 (3/40 of it).
inline constexpr double kDisplayPositionsPerChannel = 13.3333333333333;

// The centroid (0-based channel) of slot `slot`'s counts around `center`: the counts' fourth powers
// weight the channels center - h to center + h, h = N of header 0 / (256 / width) rounded half to
// even. Channels outside the slot's spectrum (1 to N of its own header) weigh nothing. -1 when every
// weight is 0, and also for a width of 0 or below (no window).
double Peak_Centroid(std::int16_t center, std::int32_t slot, std::int16_t width);

// The intercept at x = 0 of the least-squares line through (x1, y1) and (x2, y2). Two equal x values
// determine no line: the answer is then a quiet NaN, and callers skip the step that needed it.
double LinearFit2_Intercept(double x1, double x2, double y1, double y2);

// The centroid of the highest true peak of slot 0 between lo and hi, or -1 when the window is
// narrower than N / 256 channels. Channels outside 1 to N count 0, so a window reaching past either
// end of the spectrum finds only what lies inside it. A maximum on the flank of a larger peak lowers hi (the caller's
// variable) and the search runs again below it.
double Peak_FindCentroid(std::int16_t& lo, std::int16_t& hi);

// gDurationText := "LSec:" and the current slot's duration with two decimals (regional format).
void DurationText_Update();

// "Time", "Compton" or "ROI" for the current slot's IntensityRatioMode 0, 1 or 2; "" for any other
// mode and while the element-line list was picked by hand.
std::string NormModeName_Get();

// The channel-count entry of the DPP setup dialog that matches the current slot's channel count,
// from the list's entry texts (0 when none matches, and always 0 in the Motorola format).
std::int16_t PPDInfo_ChannelIndex(const std::vector<std::string>& entries);

// gEnergyOffsetKeV from header 0's StarteV, eVCh and ChannelStart.
void EnergyOffset_Update();

// gDisplaySpectrum := slot 0's upper copy (elements 0 to N - 1, the rest 0) and gDisplayMax := its
// largest value. An array too short for N channels first grows to max(N, gNumChannels) + 2.
void DisplaySpectrum_Copy();

// Resizes gElementLines to items 1..n and gWindowCounts, gIntensities to 1..n + 1 (n =
// gNumElementLines), keeping their values; nothing when n is 0 or below.
void ElementLineArrays_Resize();
// The L-beta rule with this mask over the element lines 1..gNumElementLines: each L line of an
// L-beta element becomes Lb1 or La1 by its bit (the library's LBeta_Line_Check).
void ElementLines_MarkLBeta(std::uint16_t mask);

// gPacketBytes and gNumChannels from the current slot's header; when the library's spectrum size is
// not 2 x N, resizes the slot (which clears it) and gives both display arrays bounds 0 to
// gNumChannels + 1. gNumChannels, the last display position, is the larger of N x eVCh rounded (the
// full scale in eV) and N x 13.33 rounded up (the positions N channels fill), within 0 to
// kMaxDisplayChannels; without a finite eVCh only the second counts.
void SpectrumBuffers_Resize();
// The same for the header and spectrum of `slot`, whether or not it is the current one: a layout
// set for spectrum A while B shows sizes A alone (only A's display array is made anew).
// gNumChannels, the bound of the display of the current spectrum, follows only the current slot.
void SpectrumBuffers_Resize(std::int16_t slot);

// gDataFolder (ending in "/") and gSampleName from gFileName: the sample name is the last path
// component up to its last "." (the whole component when it has none); a name without any folder
// lies in the program folder.
void FilePath_Split();

// Whether the silver window of spectrum A (header 0's AgCentroid(0) +- 3N/256 channels) holds more
// than header 0's MinCount. False, without reading counts, when no silver centroid is known.
bool AgWindow_Counts();

// Writes slot 0's upper channels N + 1 to 2N - 1 with the lower spectrum stretched by header 0's
// GainFactor (each lower channel weighted by its overlap with the stretched interval) and marks the
// program's header 0 as using its upper copy. A gain factor that is not a positive finite number
// stretches nothing: the upper copy and the mark stay as they were.
void Spectrum_RebinToUpper();

}  // namespace q5::core
