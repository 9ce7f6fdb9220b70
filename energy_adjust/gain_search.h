// The automatic gain search over spectrum A: a row of trial gains scored by how well the predicted
// positions of the gain lines sit on local peaks of a second-difference curve of the spectrum, a
// parabola through the best scores, and an optional zero-shift correction about the strongest line.
#pragma once

#include <cstdint>
#include <vector>

#include "energy_adjust/settings.h"
#include "spectrum_library/records.h"

namespace drevik {

// The most channels a slot's spectrum holds.
inline constexpr int kMaxChannels = 8192;

// Working state kept between calls, so that a call on a spectrum no longer than the last allocates
// nothing.
struct SearchState {
  PDZ_Header header{};                // slot 0's header as the last call took it, with any adopted gain
  std::vector<std::uint32_t> counts;  // index 0 = channel 1
  std::vector<double> smoothed;       // N + 1 values: the kernel reaches index N
  std::vector<double> differences;    // N + 1 values: d(i) for i = 6 to N - 6, 0 elsewhere
};

SearchState& Search();

// What the search found for one spectrum.
struct GainEstimate {
  bool computed = false;   // a gain came out of the refinement (and the zero shift, when run)
  double gain = 0.0;       // eV per channel
  double lastScore = 0.0;  // the best score of the last scoring pass
};

// The gain search, refinement and optional zero-shift correction over counts[0 .. channels - 1]
// with the settings given (they are not changed). Uses the state's arrays.
GainEstimate EstimateGain(const AutoGainSettings& settings, int channels, SearchState& state);

// One AutoGain call on slot 0 of Quarnex's workspace.
void RunAutoGain();

}  // namespace drevik
