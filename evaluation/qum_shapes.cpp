// The line-shape model: smoothing kernel, partner ratios and the three layers of every entry.
//
// Every entry is drawn on the channel grid of slot A around its centre channel c0 (the nearest
// channel of its reference energy): layer 0 the line shape at offsets -30..35, layer 1 the fit kernel
// (first difference of layer 0 over its sum of squares) at -30..34, layer 2 the sharpened shape at
// -29..34. Layers 0 and 2 have unit sum, so a fitted amplitude is an area in counts.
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

constexpr int kShapeFirst = -30;  // layer 0 and layer 1 start here
constexpr int kShapeLast = 35;    // layer 0 ends here
constexpr int kKernelLast = 34;   // layer 1 ends here
constexpr int kSharpFirst = -29;  // layer 2 spans -29..34
constexpr int kSharpLast = 34;
constexpr double kFanoEnergy = 3.62;     // eV per electron-hole pair
constexpr double kFanoReference = 5894;  // eV, the energy the resolution is given at
constexpr double kSmoothVariance = 9;    // channels^2 the smoothing adds

// The sum of an entry's relative intensities, up to the first 0.
double IntensitySum(const GroupTable& table, int entry) {
  double sum = 0;
  for (int j = 1; j <= kMaxPairs; ++j) {
    const double a = table[entry][j][1];
    if (a == 0) break;
    sum += a;
  }
  return sum;
}

void ClearShape(ShapeRow& row, int first, int last) {
  for (int layer = 0; layer <= 2; ++layer) {
    for (int k = first; k <= last; ++k) ShapeAt(row, layer, k) = 0;
  }
}

// The resolution model and the calibration of one build.
struct ShapeModel {
  double eVCh;
  double channelStart;
  double q;    // variance per channel of energy
  double c0v;  // variance at channel 0 of energy
  double p;    // Gaussian denominator of the sharpened shape, channels^2
};

// Builds entry `entry` of `table` into `row`. Layers 0 and 2 are added to what the row holds (a
// linked entry referenced twice adds up); layer 1 is assigned. An entry without a usable width or
// intensity sum leaves all three layers at 0, so it fits nothing and draws nothing.
void BuildShape(const GroupTable& table, int entry, ShapeRow& row, const ShapeModel& m) {
  const double e0 = table[entry][0][0];
  const double w = 2 * (m.q * e0 / m.eVCh + m.c0v);
  const double c0 = vbrt::RoundHalfEven(e0 / m.eVCh + m.channelStart);
  if (!(w > 0) || !std::isfinite(w) || !std::isfinite(c0)) {
    ClearShape(row, kShapeFirst, kShapeLast);
    return;
  }

  // Work on a copy: a shape that fails a check must not leave half-built layers behind.
  ShapeRow built = row;
  double sum = 0;
  for (int j = 1; j <= kMaxPairs; ++j) {
    const double a = table[entry][j][1];
    if (a == 0) break;
    const double d = table[entry][j][0] / m.eVCh + m.channelStart - c0;
    for (int k = kShapeFirst; k <= kShapeLast; ++k) {
      const double x = k - d;
      const double v = a * std::exp(-(x * x) / w);
      ShapeAt(built, 0, k) += v;
      sum += v;
    }
  }
  if (!(sum > 0) || !std::isfinite(sum)) {
    ClearShape(row, kShapeFirst, kShapeLast);
    return;
  }
  for (int k = kShapeFirst; k <= kShapeLast; ++k) ShapeAt(built, 0, k) /= sum;

  double s2 = 0;
  for (int k = kShapeFirst; k <= kKernelLast; ++k) {
    const double diff = ShapeAt(built, 0, k + 1) - ShapeAt(built, 0, k);
    ShapeAt(built, 1, k) = diff;
    s2 += diff * diff;
  }
  if (!(s2 > 0) || !std::isfinite(s2)) {
    ClearShape(row, kShapeFirst, kShapeLast);
    return;
  }
  // By the sum of squares, not its root: the kernel then yields the least-squares amplitude directly.
  for (int k = kShapeFirst; k <= kKernelLast; ++k) ShapeAt(built, 1, k) /= s2;

  // The sharpened shape: a narrower Gaussian without the energy and smoothing terms; too narrow
  // to sample, it becomes a one-channel spike at the offset nearest to the line (a line halfway
  // between two offsets lights both, as halves round to the even number).
  double sharpSum = 0;
  for (int j = 1; j <= kMaxPairs; ++j) {
    const double a = table[entry][j][1];
    if (a == 0) break;
    const double d = table[entry][j][0] / m.eVCh + m.channelStart - c0;
    for (int k = kSharpFirst; k <= kSharpLast; ++k) {
      const double x = k - d;
      double v = 0;
      if (m.p > 1.0) {
        v = a * std::exp(-(x * x) / m.p);
      } else if (vbrt::RoundHalfEven(x) == 0) {
        v = a;
      }
      ShapeAt(built, 2, k) += v;
      sharpSum += v;
    }
  }
  if (sharpSum != 0 && std::isfinite(sharpSum)) {
    for (int k = kSharpFirst; k <= kSharpLast; ++k) ShapeAt(built, 2, k) /= sharpSum;
  } else {
    for (int k = kSharpFirst; k <= kSharpLast; ++k) ShapeAt(built, 2, k) = 0;
  }
  row = built;
}

}  // namespace

void QUM_BuildKernels() {
  double kernelSum = 0;
  for (int i = -kSmoothHalfWidth; i <= kSmoothHalfWidth; ++i) {
    const double k = std::exp(static_cast<double>(i * i) / -18);
    gEvalSmoothKernel[static_cast<std::size_t>(i + kSmoothHalfWidth)] = k;
    kernelSum += k;
  }
  for (double& k : gEvalSmoothKernel) k /= kernelSum;

  for (int r = 1; r <= kMaxEntries; ++r) gEvalShapeKernel1[r] = ShapeRow{};
  for (int r = 1; r <= kMaxRows; ++r) {
    gEvalShapeKernel2[r] = ShapeRow{};
    gEvalMeas[r] = {};
  }

  // Partner ratios. A main entry without lines ends the list: it and every later entry keep ratio 0.
  const int numA = CountWithin(gEvalNumGroupA, kMaxEntries);
  for (int i = 1; i <= numA; ++i) {
    const double sumA = IntensitySum(gEvalLineGroupA, i);
    if (sumA == 0) return;
    if (!std::isfinite(sumA)) continue;
    const double v = gEvalLineGroupB[i][0][0];
    if (v > 0) {
      gEvalMeas[i][0] = IntensitySum(gEvalLineGroupB, i) / sumA;
    } else if (v < 0) {
      gEvalMeas[i][0] = -1;
      for (int m = 1; m <= kMaxPairs; ++m) {
        const double weight = gEvalLineGroupB[i][m][1];
        if (weight == 0) break;
        if (const auto row = LinkedRow(gEvalLineGroupB[i][m][0])) gEvalMeas[*row][0] = weight / sumA;
      }
    }
  }
}

void QUM_BuildLineShapes() {
  PDZ_Header& header = gPDZHeader[0];
  const double eVCh = header.eVCh;
  if (!(eVCh > 0) || !std::isfinite(eVCh)) return;

  ShapeModel m{};
  m.eVCh = eVCh;
  m.q = kFanoEnergy * gEvalFano / eVCh;
  const double sigmaCh = gEvalSigma5894 / eVCh;
  m.c0v = sigmaCh * sigmaCh - m.q * kFanoReference / eVCh + kSmoothVariance;
  const double sharpCh = gEvalP8Sigma / eVCh;
  m.p = 2 * (sharpCh * sharpCh);
  header.ChannelStart = header.StarteV / eVCh + 0.5;
  m.channelStart = header.ChannelStart;

  const int numA = CountWithin(gEvalNumGroupA, kMaxEntries);
  const int numB = CountWithin(gEvalNumGroupB, kMaxEntries);
  const int lastRow2 =
      std::min(CountWithin(gEvalNumGroupMax, kMaxRows) + CountWithin(gEvalNumGroupC, kMaxEntries), kMaxRows);
  for (int r = 1; r <= numA; ++r) ClearShape(gEvalShapeKernel1[r], kShapeFirst, kShapeLast);
  for (int r = 1; r <= lastRow2; ++r) ClearShape(gEvalShapeKernel2[r], kShapeFirst, kShapeLast);

  for (int i = 1; i <= numA; ++i) BuildShape(gEvalLineGroupA, i, gEvalShapeKernel1[i], m);

  for (int i = 1; i <= numB; ++i) {
    const double v = gEvalLineGroupB[i][0][0];
    if (v > 0) {
      BuildShape(gEvalLineGroupB, i, gEvalShapeKernel2[i], m);
    } else if (v < 0) {
      for (int link = 1; link <= kMaxPairs; ++link) {
        if (gEvalLineGroupB[i][link][1] == 0) break;
        const double value = gEvalLineGroupB[i][link][0];
        if (const auto row = LinkedRow(value)) {
          const int n = *row - CountWithin(gEvalNumGroupMax, kMaxRows);
          BuildShape(gEvalLineGroupC, n, gEvalShapeKernel2[*row], m);
        }
      }
    }
  }
}

}  // namespace q5::eval
