// Synthetic spectra for tests: Gaussian peaks over an optional flat background, flat spectra and
// single spikes, as whole counts by count position (position p is channel p + 1). Loading one into a
// slot goes through the library's own exports.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "spectrum_library/counts.h"
#include "spectrum_library/header_records.h"

namespace q5::test {

// A Gaussian of height `amplitude` counts at its centre, centred on a (fractional) count position.
struct GaussianPeak {
  double position = 0.0;
  double amplitude = 0.0;
  double sigma = 3.0;  // channels
};

// The sum of the peaks and the background at each position, rounded to the nearest whole count.
inline std::vector<std::uint32_t> GaussianSpectrum(std::size_t positions, const std::vector<GaussianPeak>& peaks,
                                                   double background = 0.0) {
  std::vector<std::uint32_t> counts(positions, 0);
  for (std::size_t p = 0; p < positions; ++p) {
    double value = background;
    for (const GaussianPeak& peak : peaks) {
      const double x = (static_cast<double>(p) - peak.position) / peak.sigma;
      value += peak.amplitude * std::exp(-0.5 * x * x);
    }
    counts[p] = static_cast<std::uint32_t>(std::lround(value));
  }
  return counts;
}

inline std::vector<std::uint32_t> FlatSpectrum(std::size_t positions, std::uint32_t level) {
  return std::vector<std::uint32_t>(positions, level);
}

// Zero everywhere except the given (position, count) spikes.
inline std::vector<std::uint32_t> SpikeSpectrum(std::size_t positions,
                                                const std::vector<std::pair<std::size_t, std::uint32_t>>& spikes) {
  std::vector<std::uint32_t> counts(positions, 0);
  for (const auto& [position, count] : spikes) {
    if (position < positions) counts[position] = count;
  }
  return counts;
}

// Stores the counts into the slot from position 0 (channel 1) on; the header is left as it is.
inline void StoreCounts(std::uint32_t slot, const std::vector<std::uint32_t>& counts, std::size_t firstPosition = 0) {
  for (std::size_t p = 0; p < counts.size(); ++p) {
    PDZSpec_Set(slot, static_cast<std::uint32_t>(firstPosition + p + 1), counts[p]);
  }
}

}  // namespace q5::test
