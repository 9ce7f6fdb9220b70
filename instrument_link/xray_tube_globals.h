// The tube setting in force and the tube's filter table: program-wide values that the tube dialog
// fills, the connect code loads and every saved spectrum header carries.
#pragma once

#include <array>

#include "spectrum_library/records.h"

namespace q5::link {

inline constexpr int kFilterCount = 5;  // filter number 1..5 is row 0..4
inline constexpr int kLayersPerFilter = 3;

using FilterTable = std::array<std::array<FilterLayer, kLayersPerFilter>, kFilterCount>;

extern XRayTubeSettings gXRayTube;  // the active preset's values
extern bool gXRayADCValid;          // both floats of gXRayTube are above 0
extern FilterTable gFilterSpecs;

}  // namespace q5::link
