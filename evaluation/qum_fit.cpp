// The three fit steps: peeling passes over the main, partner and linked entries.
//
// One entry at a time, the amplitude of its line shape is estimated from the first differences of
// the working spectrum (a flat background drops out), added to the entry's total and the fitted
// shape is subtracted before the next entry is looked at. A pass is a single sweep; the library's fit
// step list decides how many sweeps run, and there is deliberately no convergence test.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>

#include "evaluation/qum.h"
#include "evaluation/qum_tables.h"
#include "platform/vbrt/rounding.h"
#include "program/globals.h"

namespace q5::eval {

using namespace q5::core;

namespace {

constexpr int kAmplitudeFirst = -30;  // differences S(c0+k+1) - S(c0+k), k = -30..34
constexpr int kAmplitudeLast = 34;
constexpr int kPeelFirst = -29;  // the subtraction spans -29..34, one short of the shape
constexpr int kPeelLast = 34;
constexpr int kTopMargin = 35;  // entries centred at N - 35 or above are left out
constexpr std::int16_t kNegLinesOption = 6;

// What every fit step reads of the slot-A header copy and the working spectrum.
struct FitFrame {
  double eVCh;
  double channelStart;
  std::int64_t limit;    // N - 35: centres at or above it are skipped
  std::int64_t lastPos;  // the last working position taken: 2N, or less when the spectrum is shorter
  bool negLines;
};

// Nothing when the calibration cannot place a line (the step then does nothing).
std::optional<FitFrame> MakeFrame() {
  const PDZ_Header& header = gPDZHeader[0];
  if (!(header.eVCh > 0) || !std::isfinite(header.eVCh)) return std::nullopt;
  FitFrame f{};
  f.eVCh = header.eVCh;
  f.channelStart = header.ChannelStart;
  const std::int64_t n = header.NumChannels;
  f.limit = n - kTopMargin;
  f.lastPos = std::min<std::int64_t>(2 * n, static_cast<std::int64_t>(gEvalSpec.size()) - 1);
  f.negLines = QUM_OptionIsSet(kNegLinesOption);
  return f;
}

// The centre channel of an energy, or nothing when it is at or above the limit or not a number.
std::optional<std::int64_t> CentreChannel(const FitFrame& f, double energy) {
  const double c = vbrt::RoundHalfEven(energy / f.eVCh + f.channelStart);
  if (!std::isfinite(c)) return std::nullopt;
  const std::int64_t c0 = vbrt::SaturatingCast<int>(c);
  if (c0 >= f.limit) return std::nullopt;
  return c0;
}

// S(c0 + k) -= amount x L0(k) for k = -29..34, where the position lies in the working spectrum.
void Peel(const FitFrame& f, std::int64_t c0, const ShapeRow& shape, double amount) {
  for (int k = kPeelFirst; k <= kPeelLast; ++k) {
    const std::int64_t x = c0 + k;
    if (x < 0 || x > f.lastPos) continue;
    double& s = gEvalSpec[static_cast<std::size_t>(x)];
    s = s - amount * ShapeAt(shape, 0, k);
  }
}

// Fits one entry: its amplitude into `increment`, its running total `total`. False when skipped.
bool FitEntry(const FitFrame& f, double energy, const ShapeRow& shape, double& total, double& increment) {
  const auto centre = CentreChannel(f, energy);
  if (!centre) return false;
  const std::int64_t c0 = *centre;

  double a = 0;
  for (int k = kAmplitudeFirst; k <= kAmplitudeLast; ++k) {
    const std::int64_t x = c0 + k;
    if (x < 0 || x >= f.lastPos) continue;
    const auto pos = static_cast<std::size_t>(x);
    a += (gEvalSpec[pos + 1] - gEvalSpec[pos]) * ShapeAt(shape, 1, k);
  }

  const double t = total + a;
  if (t <= 0 && !f.negLines) {
    // The entry's earlier contribution is taken back: no total ends a pass below 0.
    a = -total;
    total = 0;
  } else {
    total = t;
  }
  increment = a;
  Peel(f, c0, shape, a);
  return true;
}

// Sets a partner's or linked entry's total (in row `row`) to `target`, and subtracts the change
// around its own centre channel unless that lies at or above the limit.
void FollowMain(const FitFrame& f, int row, double target, double energy) {
  const double d = target - gEvalMeas[row][4];
  gEvalMeas[row][3] = d;
  gEvalMeas[row][4] = gEvalMeas[row][4] + d;
  if (const auto centre = CentreChannel(f, energy)) Peel(f, *centre, gEvalShapeKernel2[row], d);
}

// Partner i follows its main entry: not fitted, not clamped, set from the main total by the ratio.
void FollowPartner(const FitFrame& f, int i) {
  const double ratio = gEvalMeas[i][0];
  const double mainTotal = gEvalMeas[i][2];
  if (ratio > 0) {
    FollowMain(f, i, mainTotal * ratio, gEvalLineGroupB[i][0][0]);
  } else if (ratio < 0) {
    for (int m = 1; m <= kMaxPairs; ++m) {
      if (gEvalLineGroupB[i][m][1] == 0) break;
      const auto row = LinkedRow(gEvalLineGroupB[i][m][0]);
      if (!row) continue;
      const int n = *row - CountWithin(gEvalNumGroupMax, kMaxRows);
      FollowMain(f, *row, mainTotal * gEvalMeas[*row][0], gEvalLineGroupC[n][0][0]);
    }
  }
}

// One pass over the main entries, each partner following its main entry when `linked`.
void FitMainEntries(bool linked) {
  PDZ_Header& header = gPDZHeader[0];
  if (!(header.eVCh > 0) || !std::isfinite(header.eVCh)) return;
  header.ChannelStart = header.StarteV / header.eVCh + 0.5;
  const auto frame = MakeFrame();
  if (!frame) return;

  const int numA = CountWithin(gEvalNumGroupA, kMaxEntries);
  for (int i = 1; i <= numA; ++i) {
    const bool fitted =
        FitEntry(*frame, gEvalLineGroupA[i][0][0], gEvalShapeKernel1[i], gEvalMeas[i][2], gEvalMeas[i][1]);
    if (linked && fitted) FollowPartner(*frame, i);
  }
}

}  // namespace

void QUM_FitMainLinked() { FitMainEntries(true); }

void QUM_FitMain() { FitMainEntries(false); }

void QUM_FitSecond() {
  const auto frame = MakeFrame();
  if (!frame) return;

  const int numB = CountWithin(gEvalNumGroupB, kMaxEntries);
  for (int i = 1; i <= numB; ++i) {
    const double v = gEvalLineGroupB[i][0][0];
    if (v > 0) {
      FitEntry(*frame, v, gEvalShapeKernel2[i], gEvalMeas[i][4], gEvalMeas[i][3]);
    } else if (v < 0) {
      for (int m = 1; m <= kMaxPairs; ++m) {
        if (gEvalLineGroupB[i][m][1] == 0) break;
        const auto row = LinkedRow(gEvalLineGroupB[i][m][0]);
        if (!row) continue;
        const int n = *row - CountWithin(gEvalNumGroupMax, kMaxRows);
        FitEntry(*frame, gEvalLineGroupC[n][0][0], gEvalShapeKernel2[*row], gEvalMeas[*row][4], gEvalMeas[*row][3]);
      }
    }
  }
}

}  // namespace q5::eval
