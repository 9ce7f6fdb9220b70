#include "energy_adjust/gain_search.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include "spectrum_library/counts.h"
#include "spectrum_library/header_records.h"

namespace drevik {

namespace {

// Sources of the spectrum are the indexes 10 to N - 9, so the kernel never reaches below index 1 or
// beyond index N.
constexpr int kFirstSource = 10;
constexpr int kSourceEndMargin = 9;
constexpr int kMinChannels = kFirstSource + kSourceEndMargin;  // below it there is no source
// d(i) = 2 s(i) - s(i - 6) - s(i + 6): a peak of about the detector's width stands out.
constexpr int kDifferenceReach = 6;

// The widened search reaches this much further down (eV per channel).
constexpr double kWideningStep = 0.1;
// The search runs on every spectrum refresh: a row longer than this (a settings file asking for
// billions of trials, or a step so small that widening adds them) would stall the program, so such
// settings compute no gain.
constexpr std::int64_t kMaxTrials = 100000;

// Zero-shift trials: shifts of -1.0 to +1.9 channels in 0.1 steps; the parabola uses the scores two
// trials either side, so only trials 2 to 27 can be refined.
constexpr int kShiftTrials = 30;
constexpr double kFirstShift = -1.0;
constexpr double kShiftStep = 0.1;
constexpr int kFirstRefinableShift = 2;
constexpr int kLastRefinableShift = kShiftTrials - 3;

// The score of one gain line at a trial gain (eV per channel) and offset (channels): the value at
// the predicted position of the parabola through d around it, when d has a local maximum there.
double LineScore(double energy, double gain, double offset, int channels, const std::vector<double>& d, bool aperture) {
  const double position = energy / gain + offset - 1.0;
  // The nearest index cut toward zero; positions outside 1 .. N - 1 (and non-finite ones, from a
  // degenerate trial gain) score nothing.
  const double rounded = position + 0.5;
  if (!(rounded >= 1.0 && rounded < channels)) return 0.0;
  const int n = static_cast<int>(rounded);
  const double f = position - n;
  const double a = d[n - 1];
  const double b = d[n];
  const double c = d[n + 1];
  const double h = (c - a) / 2.0;
  const double q = a + c - 2.0 * b;
  if (q >= 0.0) return 0.0;  // no local maximum of d around n
  const double value = b + h * f + q * f * f / 2.0;
  double weight = 1.0;
  if (aperture) {
    const double vertex = -h / q;
    weight = std::max(0.0, 1.0 - (vertex - f) * (vertex - f));
  }
  return std::max(0.0, weight * value);
}

// The sum of the line scores of one trial in list order, leaving out line `skip` (-1: none). *top is
// the first line whose score is above 0 and above every earlier score (-1: none).
double TrialScore(const AutoGainSettings& settings, double gain, double offset, int skip, int channels,
                  const std::vector<double>& d, int* top) {
  double sum = 0.0;
  double topScore = 0.0;
  *top = -1;
  const std::vector<double>& lines = settings.GainControlLines;
  for (int j = 0; j < static_cast<int>(lines.size()); ++j) {
    if (j == skip) continue;
    const double score = LineScore(lines[j], gain, offset, channels, d, settings.UseAperture);
    if (score > topScore) {
      topScore = score;
      *top = j;
    }
    sum += score;
  }
  return sum;
}

// The zero offset (channels) that joins every predicted position.
double ZeroOffset(const AutoGainSettings& settings, double nominalGain) {
  return settings.ZeroShift / nominalGain + 0.5;
}

// The best trial of a gain pass with its neighbours' scores. Only these three scores are kept, so a
// pass of any length needs no table.
struct GainPass {
  bool found = false;  // some trial scored above 0
  double best = 0.0;
  std::int64_t bestTrial = 1;
  int referenceLine = -1;  // the top line of the best trial
  double before = 0.0;     // score of trial bestTrial - 1
  double after = 0.0;      // score of trial bestTrial + 1
  bool haveBefore = false;
  bool haveAfter = false;
};

GainPass RunGainPass(const AutoGainSettings& settings, double nominalGain, std::int64_t trials, int channels,
                     const std::vector<double>& d) {
  GainPass pass;
  const double offset = ZeroOffset(settings, nominalGain);
  double previous = 0.0;
  for (std::int64_t k = 0; k < trials; ++k) {
    const double gain = nominalGain + static_cast<double>(k) * settings.AutoGainIncrement;
    int top = -1;
    const double score = TrialScore(settings, gain, offset, -1, channels, d, &top);
    // The first of equal maxima wins, and a trial scoring 0 never does.
    if (score > pass.best) {
      pass.found = true;
      pass.best = score;
      pass.bestTrial = k;
      pass.referenceLine = top;
      pass.before = previous;
      pass.haveBefore = k > 0;
      pass.haveAfter = false;
    } else if (pass.found && k == pass.bestTrial + 1) {
      pass.after = score;
      pass.haveAfter = true;
    }
    previous = score;
  }
  return pass;
}

struct ShiftPass {
  double best = 0.0;
  int bestTrial = 1;
  std::array<double, kShiftTrials> scores{};
};

// Pivots the scale about the reference line: at trial gain g = G E(m) / (E(m) - t G) line m keeps
// the position it has at gain G while the zero moves by t channels. The reference line itself is
// left out of the scores.
ShiftPass RunShiftPass(const AutoGainSettings& settings, double nominalGain, double gain, int reference, int channels,
                       const std::vector<double>& d) {
  ShiftPass pass;
  const double zero = ZeroOffset(settings, nominalGain);
  const double energy = settings.GainControlLines[reference];
  for (int k = 0; k < kShiftTrials; ++k) {
    const double shift = kFirstShift + kShiftStep * k;
    const double trialGain = gain * energy / (energy - shift * gain);
    int top = -1;
    pass.scores[k] = TrialScore(settings, trialGain, shift + zero, reference, channels, d, &top);
    if (pass.scores[k] > pass.best) {
      pass.best = pass.scores[k];
      pass.bestTrial = k;
    }
  }
  return pass;
}

// s from the counts (smoothed or as they are), then d.
void PrepareCurves(const AutoGainSettings& settings, int channels, SearchState& state) {
  std::vector<double>& s = state.smoothed;
  std::vector<double>& d = state.differences;
  s.assign(static_cast<std::size_t>(channels) + 1, 0.0);
  d.assign(static_cast<std::size_t>(channels) + 1, 0.0);
  for (int i = kFirstSource; i <= channels - kSourceEndMargin; ++i) {
    const double count = state.counts[i];
    if (settings.SmoothDataEnable) {
      for (int x = -kKernelHalfWidth; x <= kKernelHalfWidth; ++x) {
        s[i + x] += count * settings.Kernel[x + kKernelHalfWidth];
      }
    } else {
      s[i] = count;
    }
  }
  for (int i = kDifferenceReach; i <= channels - kDifferenceReach; ++i) {
    d[i] = 2.0 * s[i] - s[i - kDifferenceReach] - s[i + kDifferenceReach];
  }
}

}  // namespace

SearchState& Search() {
  static SearchState state;
  return state;
}

GainEstimate EstimateGain(const AutoGainSettings& settings, int channels, SearchState& state) {
  GainEstimate estimate;
  // Nothing can score without lines or sources; a gain or step not above 0, or no trials, give no
  // row of gains to search.
  if (settings.GainControlLines.empty() || channels < kMinChannels) return estimate;
  if (!(settings.NominalGain > 0.0) || !(settings.AutoGainIncrement > 0.0) || settings.AutoGainIterations < 1 ||
      settings.AutoGainIterations > kMaxTrials) {
    return estimate;
  }
  PrepareCurves(settings, channels, state);
  const std::vector<double>& d = state.differences;

  double nominalGain = settings.NominalGain;
  std::int64_t trials = settings.AutoGainIterations;
  GainPass pass = RunGainPass(settings, nominalGain, trials, channels, d);
  estimate.lastScore = pass.best;

  // A best trial at the bottom of the row: the true gain may lie below it, so the row is tried again
  // reaching 0.1 eV per channel further down (for this call only).
  if (pass.found && pass.bestTrial <= 1 && pass.best > settings.AutoGainThreshold) {
    nominalGain -= kWideningStep;
    const double extra = std::trunc(kWideningStep / settings.AutoGainIncrement);
    if (!(nominalGain > 0.0) || !(extra + static_cast<double>(trials) <= static_cast<double>(kMaxTrials))) {
      return estimate;
    }
    trials += static_cast<std::int64_t>(extra);
    pass = RunGainPass(settings, nominalGain, trials, channels, d);
    estimate.lastScore = pass.best;
  }
  if (!pass.found || !(pass.best > settings.AutoGainThreshold)) return estimate;
  // The parabola needs both neighbours of the best trial from this pass: a best trial at either end
  // of the row says the gain lies outside it.
  if (pass.bestTrial < 1 || pass.bestTrial >= trials - 1 || !pass.haveBefore || !pass.haveAfter) { return estimate; }

  const double vertex = 0.5 * (pass.before - pass.after) / (pass.before + pass.after - 2.0 * pass.best);
  double gain = nominalGain + settings.AutoGainIncrement * (static_cast<double>(pass.bestTrial) + vertex);
  if (!std::isfinite(gain) || !(gain > 0.0)) return estimate;

  if (settings.AutoShiftEnable) {
    const int reference = pass.referenceLine;
    const ShiftPass shift = RunShiftPass(settings, nominalGain, gain, reference, channels, d);
    estimate.lastScore = shift.best;
    const int k = shift.bestTrial;
    if (k >= kFirstRefinableShift && k <= kLastRefinableShift && shift.best > settings.AutoShiftThreshold) {
      const double below = shift.scores[k - 2];
      const double above = shift.scores[k + 2];
      const double moved = kShiftStep * (k + (below - above) / (below + above - 2.0 * shift.best)) + kFirstShift;
      const double energy = settings.GainControlLines[reference];
      const double corrected = gain * energy / (energy - moved * gain);
      if (!std::isfinite(corrected) || !(corrected > 0.0)) return estimate;
      gain = corrected;
    }
  }
  estimate.computed = true;
  estimate.gain = gain;
  return estimate;
}

void RunAutoGain() {
  const AutoGainSettings& settings = Settings();
  SearchState& state = Search();
  PDZ_Header_Grab(&state.header);
  // Quarnex keeps every spectrum within 0 to 8192 channels whatever the header says.
  const int channels = std::clamp<int>(state.header.NumChannels, 0, kMaxChannels);
  state.counts.resize(static_cast<std::size_t>(channels));
  for (int c = 1; c <= channels; ++c) {
    state.counts[c - 1] = static_cast<std::uint32_t>(PDZSpec(0, static_cast<std::uint32_t>(c)));
  }
  const GainEstimate estimate = EstimateGain(settings, channels, state);
  if (estimate.computed && estimate.lastScore >= settings.AutoGainThreshold) {
    state.header.eVCh = estimate.gain;
    PDZ_Header_Set(&state.header);
  }
}

}  // namespace drevik
