// The evaluation driver: smoothing, gain and shift searches, the fit, the write-back.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <utility>
#include <vector>

#include "evaluation/eval_services.h"
#include "evaluation/eval_text.h"
#include "evaluation/option_word.h"
#include "evaluation/qum.h"
#include "evaluation/qum_tables.h"
#include "platform/vbrt/rounding.h"
#include "program/globals.h"
#include "program/library_binder.h"
#include "program/main_form.h"
#include "spectrum_library/calibration.h"
#include "spectrum_library/counts.h"

namespace q5::eval {

using namespace q5::core;

namespace {

constexpr int kGainSteps = 100;  // gain grid P1 - 0.98 .. P1 + 1.00 eV/ch in steps of 0.02
constexpr double kGainStep = 0.02;
constexpr int kShiftSteps = 30;  // zero shifts -0.9 .. +2.0 channels in steps of 0.1
constexpr double kShiftStep = 0.1;
constexpr int kFirstSmoothed = 11;  // the first and last 10 channels do not enter the smoothing
constexpr int kCurvatureReach = 6;  // D(i) = 2 S(i) - S(i - 6) - S(i + 6)

// Switches of the option word.
constexpr std::int16_t kAutoShift = 1;
constexpr std::int16_t kReShape = 2;
constexpr std::int16_t kNoLines = 4;

EvaluationViewHooks& ViewHooks() {
  static EvaluationViewHooks hooks;
  return hooks;
}

// The curvature and score tables of a run. They live on so that a run at every acquisition tick
// allocates nothing once the first run has sized them.
std::vector<double>& Curvature() {
  static std::vector<double> table;
  return table;
}
std::vector<double>& Scores() {
  static std::vector<double> table;
  return table;
}

bool UsableGain(double g) { return std::isfinite(g) && g > 0.0; }

// The value of the line at energy E in the curvature table D for gain g and zero channel z: the
// parabola through the three curvature values around the predicted channel, read at the predicted
// position and weighted down by the square of its distance from the parabola's vertex. Answers false
// when the line is skipped (its nearest channel is outside 1..N - 1, or the position is not a
// number, which a gain of 0 or below also gives); a skipped line adds nothing and cannot become the
// strongest line.
bool LineValue(double energy, double g, double z, int n, const std::vector<double>& d, double& value) {
  if (!(g > 0.0)) return false;
  const double x = energy / g + z;
  if (!std::isfinite(x)) return false;
  const double c = vbrt::RoundHalfEven(x);
  if (c >= n || c <= 0) return false;
  const double f = x - c;
  const auto at = static_cast<std::size_t>(vbrt::SaturatingCast<std::int32_t>(c));
  const double y0 = d[at - 1];
  const double y1 = d[at];
  const double y2 = d[at + 1];
  const double a = y0 + y2 - 2.0 * y1;
  double v = 0.0;
  if (a < 0.0) {
    const double b = (y2 - y0) / 2.0;
    const double off = -b / a - f;
    double w = 1.0 - off * off;
    if (w < 0.0) w = 0.0;
    v = (y1 + b * f + a * (f * f) / 2.0) * w;
  }
  value = v < 0.0 ? 0.0 : v;
  return true;
}

// A working value as an upper-copy count: halves to even, negative and NaN as 0, at most 2^31 - 1.
std::uint32_t UpperCount(double value) {
  if (std::isnan(value)) return 0;
  const double rounded = vbrt::RoundHalfEven(value);
  if (rounded <= 0.0) return 0;
  return static_cast<std::uint32_t>(vbrt::SaturatingCast<std::int32_t>(rounded));
}

struct GainResult {
  int step = 0;      // the best grid step, 0 when no step scored above 0
  int bestLine = 1;  // the strongest line of that step
};

// Scores every step of the gain grid into T(1..100) at the zero channel z.
GainResult GainSearch(double z, int n, const std::vector<double>& d, std::vector<double>& t) {
  GainResult result;
  double best = 0.0;
  const int lines = std::clamp<int>(gEvalNumRefLines, 0, kMaxRefLines);
  for (int k = 1; k <= kGainSteps; ++k) {
    const double g = (gEvalEvPerChan - 1.0) + kGainStep * k;
    double score = 0.0;
    int strongest = 1;
    double strongestValue = 0.0;
    for (int r = 1; r <= lines; ++r) {
      double v = 0.0;
      if (!LineValue(gEvalRefEnergy[static_cast<std::size_t>(r)], g, z, n, d, v)) continue;
      score += v;
      if (v > strongestValue) {
        strongestValue = v;
        strongest = r;
      }
    }
    t[static_cast<std::size_t>(k)] = score;
    if (score > best) {
      best = score;
      result.step = k;
      result.bestLine = strongest;
    }
  }
  return result;
}

// Scores the zero shifts into T(1..30) with the best line held at its channel; answers the best
// shift step (1 when none scored above 0).
int ShiftSearch(double g, double eb, int bestLine, double z0, int n, const std::vector<double>& d,
                std::vector<double>& t) {
  int bestStep = 1;
  double best = 0.0;
  const int lines = std::clamp<int>(gEvalNumRefLines, 0, kMaxRefLines);
  for (int m = 1; m <= kShiftSteps; ++m) {
    const double s = kShiftStep * m - 1.0;
    const double gm = g * eb / (eb - s * g);
    double score = 0.0;
    for (int r = 1; r <= lines; ++r) {
      if (r == bestLine) continue;
      double v = 0.0;
      if (LineValue(gEvalRefEnergy[static_cast<std::size_t>(r)], gm, z0 + s, n, d, v)) score += v;
    }
    t[static_cast<std::size_t>(m)] = score;
    if (score > best) {
      best = score;
      bestStep = m;
    }
  }
  return bestStep;
}

// The shift search and its adoption (Auto Shift on, after an accepted gain search).
void AutoShift(PDZ_Header& record, bool autoGain, int bestLine, int n, const std::vector<double>& d,
               std::vector<double>& t) {
  const double g = record.eVCh;
  const double eb = gEvalRefEnergy[static_cast<std::size_t>(bestLine)];
  const int m = ShiftSearch(g, eb, bestLine, record.ChannelStart, n, d, t);
  if (m < 3 || m > kShiftSteps - 2 || !(t[static_cast<std::size_t>(m)] > gEvalP3)) return;
  const double before = t[static_cast<std::size_t>(m - 2)];
  const double after = t[static_cast<std::size_t>(m + 2)];
  // Vertex of the parabola through the scores two steps either side; the divisor is below 0
  // because step m is the first strict maximum.
  const double delta = -(after - before) / (before + after - 2.0 * t[static_cast<std::size_t>(m)]);
  const double shiftE = (kShiftStep * (m + delta) - 1.0) * g;
  const double startEv = gEvalOffset + shiftE;
  if (!std::isfinite(startEv)) return;
  if (autoGain) {
    const double gain = g * eb / (eb - shiftE);
    if (!UsableGain(gain)) return;
    record.StarteV = startEv;
    record.eVCh = gain;
    record.ChannelStart = record.StarteV / record.eVCh + 0.5;
  } else {
    record.StarteV = startEv;
  }
}

// The last upper channel a write-back with zero channel c0 reaches: n - c0, at most n. A zero channel
// saturated far below 0 (a wild start energy) must not overflow the difference.
std::int64_t LastUpperChannel(std::int64_t c0, int n) { return c0 <= 0 ? n : n - c0; }

// Writes the working spectrum into the upper copy of slot A with its zero channel c0 moved to
// upper channel 0; only upper channels 1..N are written and only working positions 0..2N read.
void WriteBackSpectrum(std::int64_t c0, int n) {
  const std::int64_t last = LastUpperChannel(c0, n);
  const auto top = static_cast<std::int64_t>(gEvalSpec.size()) - 1;
  for (std::int64_t i = 1; i <= last; ++i) {
    const std::int64_t from = i + c0;
    if (from < 0 || from > top) continue;
    Q5_QUARNEX(PDZSpec_Set)
    (0, static_cast<std::uint32_t>(n + i), UpperCount(gEvalSpec[static_cast<std::size_t>(from)]));
  }
}

// The score curve of the searches in upper channels 101..200 over an emptied upper copy.
void WriteBackScores(std::int64_t c0, int n, const std::vector<double>& t) {
  const std::int64_t last = LastUpperChannel(c0, n);
  for (std::int64_t i = 1; i <= last; ++i) Q5_QUARNEX(PDZSpec_Set)(0, static_cast<std::uint32_t>(n + i), 0);
  for (int k = 1; k <= kGainSteps && 100 + k <= n; ++k)
    Q5_QUARNEX(PDZSpec_Set)(0, static_cast<std::uint32_t>(n + 100 + k), UpperCount(t[static_cast<std::size_t>(k)]));
}

// The fit of the library's entries and its results.
void ReShape() {
  for (int r = 1; r <= kMaxRows; ++r) {
    auto& row = gEvalMeas[static_cast<std::size_t>(r)];
    std::fill(row.begin() + 1, row.end(), 0.0);
  }
  QUM_BuildLineShapes();
  const int steps = std::clamp<int>(gEvalIntList6[0], 0, kMaxFitSteps);
  for (int s = 1; s <= steps; ++s) {
    switch (gEvalIntList6[static_cast<std::size_t>(s)]) {
      case 1: QUM_FitMainLinked(); break;
      case 2: QUM_FitMain(); break;
      default: QUM_FitSecond(); break;
    }
  }
  QUM_Results();
}

}  // namespace

EvaluationViewHooks SetEvaluationViewHooks(EvaluationViewHooks hooks) {
  return std::exchange(ViewHooks(), std::move(hooks));
}

const EvaluationViewHooks& EvaluationView() { return ViewHooks(); }

void QUM_Evaluate() {
  // Inert until the libraries have loaded once.
  if (!gEvalReady) return;
  PDZ_Header& record = gPDZHeader[0];
  const int n = record.NumChannels;
  if (n < 1 || n > kMaxChannels) return;
  const bool autoGain = OptionWord_AutoGain(record.SystemFlags);
  const double p1 = gEvalEvPerChan;

  if (autoGain) record.ChannelStart = p1 == 0.0 ? 0.5 : gEvalOffset / p1 + 0.5;

  // The working tables, zero at the start of every run. The score table holds the 100 gain steps
  // however short the spectrum.
  const std::size_t size = 2 * static_cast<std::size_t>(n) + 1;
  gEvalSpec.assign(size, 0.0);
  std::vector<double>& d = Curvature();
  d.assign(size, 0.0);
  std::vector<double>& t = Scores();
  t.assign(std::max<std::size_t>(size, kGainSteps + 1), 0.0);

  for (int i = kFirstSmoothed; i <= n - 10; ++i) {
    const double count = Q5_QUARNEX(PDZSpec)(0, static_cast<std::uint32_t>(i));
    for (int j = -kSmoothHalfWidth; j <= kSmoothHalfWidth; ++j)
      gEvalSpec[static_cast<std::size_t>(i + j)] += count * SmoothKernel(j);
  }
  for (int i = kCurvatureReach + 1; i <= n - kCurvatureReach; ++i) {
    const auto at = static_cast<std::size_t>(i);
    d[at] = 2.0 * gEvalSpec[at] - gEvalSpec[at - kCurvatureReach] - gEvalSpec[at + kCurvatureReach];
  }

  const GainResult gain = GainSearch(record.ChannelStart, n, d, t);
  const int k = gain.step;
  if (k > 1 && k < kGainSteps && t[static_cast<std::size_t>(k)] > gEvalP2) {
    const double before = t[static_cast<std::size_t>(k - 1)];
    const double after = t[static_cast<std::size_t>(k + 1)];
    // The divisor is below 0: step k is the first strict maximum.
    const double delta = -(after - before) / (2.0 * (before + after - 2.0 * t[static_cast<std::size_t>(k)]));
    const double found = (p1 - 1.0) + kGainStep * (k + delta);
    if (!autoGain || UsableGain(found)) {
      if (autoGain) record.eVCh = found;
      gStatusLineText = "Line:" + EvalNumText(gEvalRefEnergy[static_cast<std::size_t>(gain.bestLine)] / 1000.0, 5);
      if (QUM_OptionIsSet(kAutoShift)) {
        AutoShift(record, autoGain, gain.bestLine, n, d, t);
      } else {
        // Half a channel's worth of zero, added in eV: the energy-adjust library keeps the same habit.
        if (autoGain) record.StarteV = gEvalOffset + 0.5;
        gStatusShiftLabel += "-Off";
      }
      gStatusEvChSuffix.clear();
    }
  }

  // Without a usable energy step the line shapes cannot be drawn: the fit and its write-back are
  // left out and the result texts keep what the caller set.
  const bool reShape = QUM_OptionIsSet(kReShape) && UsableGain(record.eVCh);
  if (reShape) ReShape();

  if (MainForm* form = CurrentMainForm()) form->UpdateStatusBar2_Set("SigmaErr", gStatusSigmaErrText);

  if (std::isfinite(record.ChannelStart)) {
    const auto c0 = vbrt::SaturatingCast<std::int64_t>(vbrt::RoundHalfEven(record.ChannelStart));
    if (QUM_OptionIsSet(kReShape)) {
      if (reShape) WriteBackSpectrum(c0, n);
    } else if (QUM_OptionIsSet(kNoLines)) {
      WriteBackScores(c0, n, t);
    }
  }

  const EvaluationViewHooks& view = EvaluationView();
  if (view.DisplayScale_Recalc) view.DisplayScale_Recalc();
  gZoomSpan = gZoomMin;
  Q5_QUARNEX(Calc_Peak)();
  if (view.SpecZoom_CalcStart) view.SpecZoom_CalcStart();
}

}  // namespace q5::eval
