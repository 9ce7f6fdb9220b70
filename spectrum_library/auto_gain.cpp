// The library's automatic gain. The spectrum is smoothed with the workspace's Gaussian kernel and
// turned into a second difference over 6 channels, which is large and positive on a peak of about
// the detector's width and small elsewhere. Trial calibrations are scored by the peak value of
// that curve at each gain line's expected channel.
#include "spectrum_library/auto_gain.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "spectrum_library/internal/counts_internal.h"
#include "spectrum_library/internal/energy_calibration.h"
#include "spectrum_library/internal/workspace.h"

namespace quarnex {

namespace {

constexpr double kNominalGain = 40.0;  // eV per channel
constexpr double kStartEnergy = 10.0;  // eV
constexpr double kCoarseThreshold = 100.0;
constexpr double kFineThreshold = 50.0;
constexpr double kLowGainFactor = 0.9;
constexpr double kGainStepFactor = 0.0005;
constexpr int kCoarseTrials = 400;
constexpr int kCoarseCentre = 200;
constexpr double kCoarseWeightSlope = 0.0025;
constexpr int kFineTrials = 100;
constexpr double kShiftStep = 0.03;  // channels
constexpr double kShiftOrigin = 1.0;
// The smoothing covers count positions kEdge to N - 1 - kEdge.
constexpr std::int64_t kEdge = 10;
constexpr std::int64_t kKernelCentre = kGaussKernelSize / 2;
constexpr std::int64_t kDifferenceStep = 6;
// The coarse search also looks at channels just beyond the spectrum, where the curve is 0.
constexpr std::int64_t kCoarseChannelReach = 10;
constexpr std::int32_t kAutoShiftBit = 1;

// One gain line: its number in the parameter file (from 1) and its weighted energy.
struct GainLine {
  std::int32_t number = 0;
  double energy = 0.0;
};

// Smoothed spectrum S and its second difference D, indexed by channel from 1; every index outside
// the arrays reads 0, so trial channels far off the spectrum score nothing.
class PeakCurve {
 public:
  PeakCurve(const Slot& slot, std::int64_t channels, const double* kernel)
      : difference_(static_cast<std::size_t>(channels + kCoarseChannelReach + 2), 0.0) {
    std::vector<double> smoothed(static_cast<std::size_t>(channels + kEdge + 2), 0.0);
    for (std::int64_t p = kEdge; p <= channels - 1 - kEdge; ++p) {
      const double count = slot.counts[static_cast<std::size_t>(p)];
      for (std::int64_t k = 0; k < kGaussKernelSize; ++k) {
        smoothed[static_cast<std::size_t>(p + 1 + k - kKernelCentre)] += count * kernel[k];
      }
    }
    for (std::int64_t j = 1 + kDifferenceStep; j <= channels - kDifferenceStep; ++j) {
      const auto at = [&](std::int64_t i) { return smoothed[static_cast<std::size_t>(i)]; };
      difference_[static_cast<std::size_t>(j)] = 2.0 * at(j) - at(j - kDifferenceStep) - at(j + kDifferenceStep);
    }
  }

  // Height of the parabola through D at the whole channels around c, at c, faded out as its vertex
  // lies further from c; 0 off a peak (curvature not below 0) or below 0.
  double PeakValue(double channel) const {
    if (!std::isfinite(channel)) return 0.0;
    const auto n = WholeChannel<std::int64_t>(channel);
    const double f = channel - static_cast<double>(n);
    const double p = At(n - 1);
    const double q = At(n);
    const double r = At(n + 1);
    const double curvature = r + p - 2.0 * q;
    if (!(curvature < 0.0)) return 0.0;
    const double h = (r - p) * 0.5;
    const double offset = -(h / curvature) - f;
    double weight = 1.0 - offset * offset;
    if (weight < 0.0) weight = 0.0;
    const double value = (h * f + f * f * curvature * 0.5 + q) * weight;
    return value < 0.0 ? 0.0 : value;
  }

 private:
  double At(std::int64_t j) const {
    return j >= 0 && j < static_cast<std::int64_t>(difference_.size()) ? difference_[static_cast<std::size_t>(j)] : 0.0;
  }

  std::vector<double> difference_;
};

// The whole channel of a fractional one, saturated (never undefined for any double).
std::int64_t WholeOf(double channel) { return WholeChannel<std::int64_t>(channel); }

// Offset of a parabola's vertex from its middle point, in steps; scale 0.5 gives the true vertex.
double Vertex(const std::vector<double>& score, int i, double scale) {
  return -(score[i + 1] - score[i - 1]) * scale / (score[i + 1] + score[i - 1] - 2.0 * score[i]);
}

std::vector<GainLine> UsableGainLines() {
  const std::vector<double>& energies = Workspace().energy.gainLineEnergies;
  std::vector<GainLine> lines;
  for (std::size_t k = 0; k < energies.size(); ++k) {
    // An element missing from the energy table has no weighted energy and cannot be placed.
    if (std::isfinite(energies[k]) && energies[k] > 0.0)
      lines.push_back({static_cast<std::int32_t>(k + 1), energies[k]});
  }
  return lines;
}

struct CoarseResult {
  bool found = false;
  double gain = 0.0;
  std::size_t line = 0;  // position in the usable lines
};

CoarseResult CoarseSearch(const PeakCurve& curve, const std::vector<GainLine>& lines, std::int64_t channels,
                          double channelStart) {
  const double lowGain = kLowGainFactor * kNominalGain;
  const double step = kGainStepFactor * lowGain;
  std::vector<double> score(kCoarseTrials + 2, 0.0);
  std::vector<std::size_t> strongest(kCoarseTrials + 2, 0);
  for (int i = 1; i <= kCoarseTrials; ++i) {
    const double gain = lowGain + i * step;
    double sum = 0.0;
    double best = 0.0;
    for (std::size_t l = 0; l < lines.size(); ++l) {
      const double channel = lines[l].energy / gain + channelStart;
      if (WholeOf(channel) >= channels + kCoarseChannelReach) continue;
      const double value = curve.PeakValue(channel);
      sum += value;
      // Strictly larger: of two equally strong lines the one listed first stays.
      if (value > best) {
        best = value;
        strongest[i] = l;
      }
    }
    // Gains far from the nominal one are less likely: weight 1 at its centre, 0.5 at the ends.
    score[i] = sum * (1.0 - std::abs(i - kCoarseCentre) * kCoarseWeightSlope);
  }
  int bestTrial = kCoarseCentre;
  double bestScore = 0.0;
  for (int i = 1; i <= kCoarseTrials; ++i) {
    if (score[i] > bestScore) {
      bestScore = score[i];
      bestTrial = i;
    }
  }
  if (bestTrial <= 1 || bestTrial >= kCoarseTrials || !(bestScore > kCoarseThreshold)) return {};
  return {true, lowGain + step * (bestTrial + Vertex(score, bestTrial, 0.5)), strongest[bestTrial]};
}

// The zero-shift search about one line: shifting the zero by s channels while keeping that line in
// place changes the gain too. Adopts the result into the header when a clear best shift is found.
void FineSearch(const PeakCurve& curve, const std::vector<GainLine>& lines, std::size_t pivot, std::int64_t channels,
                PDZ_Header& header) {
  const double pivotEnergy = lines[pivot].energy;
  const double gain = header.eVCh;
  std::vector<double> score(kFineTrials + 2, 0.0);
  for (int i = 1; i <= kFineTrials; ++i) {
    const double shift = i * kShiftStep - kShiftOrigin;
    const double trialGain = pivotEnergy / (pivotEnergy - shift * gain) * gain;
    const double zero = shift + header.ChannelStart;
    double sum = 0.0;
    for (std::size_t l = 0; l < lines.size(); ++l) {
      if (l == pivot) continue;
      const double channel = lines[l].energy / trialGain + zero;
      if (WholeOf(channel) >= channels) continue;
      sum += curve.PeakValue(channel);
    }
    score[i] = sum;
  }
  int bestTrial = 1;
  for (int i = 2; i <= kFineTrials; ++i) {
    if (score[i] > score[bestTrial]) bestTrial = i;
  }
  // The last trial is left out as well as the first: the window ends before 99.
  if (bestTrial <= 1 || bestTrial >= kFineTrials - 1 || !(score[bestTrial] > kFineThreshold)) return;
  const double shiftEv = ((bestTrial + Vertex(score, bestTrial, 1.0)) * kShiftStep - kShiftOrigin) * gain;
  const double newGain = pivotEnergy / (pivotEnergy - shiftEv) * gain;
  // A pivot so low in energy that the shift passes it gives no usable gain.
  if (!std::isfinite(newGain) || !(newGain > 0.0)) return;
  header.eVCh = newGain;
  header.StarteV = shiftEv + kStartEnergy;
  header.ChannelStart = (shiftEv + kStartEnergy) / newGain + 0.5;
}

void RunAutoGain(std::int32_t* lineOut) {
  Slot& slotA = Workspace().slots[0];
  PDZ_Header& header = slotA.header;
  header.ChannelStart = kStartEnergy / kNominalGain + 0.5;
  const std::int64_t channels = EffectiveChannels(header);
  const std::vector<GainLine> lines = UsableGainLines();
  const PeakCurve curve(slotA, channels, Workspace().gaussKernel);

  const CoarseResult coarse = CoarseSearch(curve, lines, channels, header.ChannelStart);
  if (coarse.found) {
    header.eVCh = coarse.gain;
    if (lineOut != nullptr) *lineOut = lines[coarse.line].number;
    if ((header.SystemFlags & kAutoShiftBit) == 0) {
      header.StarteV = kStartEnergy + 0.5;
    } else {
      FineSearch(curve, lines, coarse.line, channels, header);
    }
  }
  RefreshUpperCopy(slotA, 0);
  header.UpperCopyInUse = 1;
}

}  // namespace

}  // namespace quarnex

void AutoGain(std::uint32_t /*unused*/, std::int32_t* line) { quarnex::RunAutoGain(line); }
