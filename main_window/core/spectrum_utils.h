// Spectrum procedures that many windows share: peak centroids, the energy offset, the display copy
// of spectrum A, the sizing of the packet length and the spectrum buffers, the element-line arrays,
// the split of a file path into data folder and sample name, the run-time text, the normalisation
// mode's name, the silver-window test and the rebinning of spectrum A into its upper copy.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace q5::app {

double Peak_Centroid(std::int16_t center, std::int32_t slot, std::int16_t width);
double LinearFit2_Intercept(double x1, double x2, double y1, double y2);
double Peak_FindCentroid(std::int16_t& lo, std::int16_t& hi);
void DurationText_Update();
std::string NormModeName_Get();
// The channel-count entry of the DPP setup dialog that matches the current slot's channel count,
// from the list's entry texts (0 when none matches, and always 0 in the Motorola format).
std::int16_t PPDInfo_ChannelIndex(const std::vector<std::string>& entries);
void EnergyOffset_Update();
void DisplaySpectrum_Copy();
void ElementLineArrays_Resize();
void SpectrumBuffers_Resize();
void FilePath_Split();
bool AgWindow_Counts();
void Spectrum_RebinToUpper();

}  // namespace q5::app
