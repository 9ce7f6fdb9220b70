// The library's own automatic gain: fits spectrum A's energy calibration to the gain lines of the
// parameter file (ReadZELParams) by scoring how strongly their expected channels sit on peaks of the
// smoothed spectrum's second difference, first over 400 trial gains near 40 eV per channel, then,
// when the header asks for it, over 100 zero shifts.
#pragma once

#include <cstdint>

#include "spectrum_library/export.h"

// Calibration search on slot 0 (the first argument is not used):
//   1. ChannelStart := 0.75.
//   2. Coarse search: gains 36 + i x 0.018 eV/channel, i = 1 to 400, each scored by the sum of the
//      peak values at the gain lines' channels, weighted 1 - |i - 200| x 0.0025. When the best i
//      lies strictly inside 1 to 400 and scores above 100, eVCh := the parabola vertex around it and
//      *line := the index (from 1, in the parameter file's order) of the gain line that scored
//      highest there; otherwise eVCh, StarteV and *line stay and step 3 is skipped.
//   3. SystemFlags bit 0 clear: StarteV := 10.5. Set: zero shifts of -0.97 to 2.0 channels about
//      that line are scored over the other lines; a best shift strictly inside 1 to 99 scoring
//      above 50 sets eVCh, StarteV and ChannelStart from the vertex.
//   4. UpperCopyInUse := 1 and the upper copy := the counts unshifted. The line windows are not
//      recalculated.
// Gain lines whose weighted energy is not a finite value above 0 (an element the energy table does
// not hold) take no part. A null line pointer is skipped. Reports nothing.
QUARNEX_API void AutoGain(std::uint32_t unused, std::int32_t* line);
