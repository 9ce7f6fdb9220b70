// The line-shape model: smoothing kernel, partner ratios and the three layers of every entry.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <initializer_list>
#include <limits>
#include <string>
#include <utility>

#include "evaluation/qum.h"
#include "evaluation/qum_tables.h"
#include "program/globals.h"

namespace q5::eval {
namespace {

using namespace q5::core;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Entry i of a group table: its reference value and its (energy or link, intensity or weight) pairs.
void SetEntry(GroupTable& table, int i, double reference, std::initializer_list<std::pair<double, double>> pairs) {
  // Clearing the whole entry first stops pairs left by an earlier call on the same index from
  // outliving a shorter list. Slot 0 holds only the reference in its first field, so pair j of the
  // list lands in slot j, counting from 1.
  table[i] = {};
  table[i][0][0] = reference;
  int j = 1;
  for (const auto& [value, weight] : pairs) {
    table[i][j][0] = value;
    table[i][j][1] = weight;
    ++j;
  }
}

// Slot A of 1024 channels of 20 eV and the resolution of a 150 eV detector (FWHM at 5894 eV).
void SetCalibration(double eVCh = 20.0, double startEv = 3.0) {
  // The header is rebuilt from a default so that fields an earlier test set, such as ChannelStart,
  // do not carry over. Dividing the FWHM by 2.31 gives a sigma: 150 / 2.31 is about 64.9 eV, and
  // the sharpened width 100 / 2.31 is about 43.3 eV.
  gPDZHeader[0] = PDZ_Header{};
  gPDZHeader[0].NumChannels = 1024;
  gPDZHeader[0].eVCh = eVCh;
  gPDZHeader[0].StarteV = startEv;
  gEvalSigma5894 = 150.0 / 2.31;
  gEvalFano = 0.12;
  gEvalP8Sigma = 100.0 / 2.31;
}

// Adds one layer of a row over the inclusive offset range first..last.
double Sum(const ShapeRow& row, int layer, int first, int last) {
  double sum = 0;
  for (int k = first; k <= last; ++k) sum += ShapeAt(row, layer, k);
  return sum;
}

// The sum over -30..34 of the fit kernel times the first difference of the line shape.
double KernelTimesDifference(const ShapeRow& row) {
  double sum = 0;
  // k stops at 34 so that k + 1 reaches 35, the last offset of layer 0 that may hold a value.
  for (int k = -30; k <= 34; ++k) sum += ShapeAt(row, 1, k) * (ShapeAt(row, 0, k + 1) - ShapeAt(row, 0, k));
  return sum;
}

// The offsets every layer leaves at 0: outside -30..35, offset 35 of layers 1 and 2, -30 of layer 2.
void ExpectUntouchedOffsetsZero(const ShapeRow& row, const std::string& what) {
  for (int layer = 0; layer <= 2; ++layer) {
    // Offsets -40..-31 and 36..40 lie outside every layer's span and must read exactly 0.
    for (int k = -40; k <= -31; ++k)
      EXPECT_EQ(ShapeAt(row, layer, k), 0.0) << what << " layer " << layer << " at " << k;
    for (int k = 36; k <= 40; ++k) EXPECT_EQ(ShapeAt(row, layer, k), 0.0) << what << " layer " << layer << " at " << k;
  }
  EXPECT_EQ(ShapeAt(row, 1, 35), 0.0) << what;
  EXPECT_EQ(ShapeAt(row, 2, 35), 0.0) << what;
  EXPECT_EQ(ShapeAt(row, 2, -30), 0.0) << what;
}

bool RowIsZero(const ShapeRow& row) {
  // True only when every value of every layer is exactly 0, which is how a shape that was never
  // built shows.
  for (const auto& layer : row) {
    for (double v : layer) {
      if (v != 0.0) return false;
    }
  }
  return true;
}

bool RowIsFinite(const ShapeRow& row) {
  for (const auto& layer : row) {
    for (double v : layer) {
      // std::isfinite rejects NaN as well as both infinities.
      if (!std::isfinite(v)) return false;
    }
  }
  return true;
}

// Two main entries (a line, the Fe K-alpha doublet), a plain partner, a composite partner linking
// linked entry 1, and a linked entry 2 that nothing references.
void SetLibrary() {
  // Group A holds the main entries, B the partners and C the linked entries. Linked entry i is
  // read back from partner-table row gEvalNumGroupB + i, so with two partners linked entry 1 sits
  // in row 3 and linked entry 2 in row 4.
  SetEntry(gEvalLineGroupA, 1, 6400.0, {{6400.0, 0.7}});
  SetEntry(gEvalLineGroupA, 2, 6403.84, {{6403.84, 2.0}, {6390.84, 1.0}});
  SetEntry(gEvalLineGroupB, 1, 7058.0, {{7058.0, 0.3}});
  // A reference of -1 marks a composite partner. Its pair's first value, 1, is the link to linked
  // entry 1, and 0.5 is that link's weight.
  SetEntry(gEvalLineGroupB, 2, -1.0, {{1.0, 0.5}});
  SetEntry(gEvalLineGroupC, 1, 8048.0, {{8048.0, 1.0}, {8028.0, 0.5}});
  SetEntry(gEvalLineGroupC, 2, 8905.0, {{8905.0, 1.0}});
  gEvalNumGroupA = 2;
  gEvalNumGroupB = 2;
  gEvalNumGroupC = 2;
  // These counts bound how many entries of each table the builders read. BadInputsLeaveZeroLayers
  // pushes them out of range.
  gEvalNumGroupMax = 2;
}

TEST(LineShapes, LayersHaveUnitSumsAndLeaveTheirEdgesAlone) {
  SetCalibration();
  SetLibrary();
  // Every test here that builds shapes calls QUM_BuildKernels before QUM_BuildLineShapes.
  QUM_BuildKernels();
  QUM_BuildLineShapes();

  // ChannelStart is StarteV / eVCh + 0.5, which here is 3 / 20 + 0.5 = 0.65.
  EXPECT_DOUBLE_EQ(gPDZHeader[0].ChannelStart, 3.0 / 20.0 + 0.5);
  // Only rows that get a shape are listed. The composite partner's row 2 and the unreferenced
  // linked row 4 are checked for zero below.
  const std::pair<const ShapeRow*, std::string> built[] = {
      {&gEvalShapeKernel1[1], "main 1"},
      {&gEvalShapeKernel1[2], "main 2 (doublet)"},
      {&gEvalShapeKernel2[1], "plain partner 1"},
      {&gEvalShapeKernel2[3], "linked entry 1"},
  };
  for (const auto& [row, what] : built) {
    // Three normalisations: layer 0 sums to 1 over -30..35, the kernel against the shape's first
    // difference gives 1, and layer 2 sums to 1 over -29..34.
    EXPECT_NEAR(Sum(*row, 0, -30, 35), 1.0, 1e-12) << what;
    EXPECT_NEAR(KernelTimesDifference(*row), 1.0, 1e-12) << what;
    EXPECT_NEAR(Sum(*row, 2, -29, 34), 1.0, 1e-12) << what;
    ExpectUntouchedOffsetsZero(*row, what);
  }
  EXPECT_TRUE(RowIsZero(gEvalShapeKernel2[2])) << "a composite partner has no shape of its own";
  EXPECT_TRUE(RowIsZero(gEvalShapeKernel2[4])) << "a linked entry nothing references gets no shape";
}

TEST(LineShapes, LineShapeFollowsTheResolutionModel) {
  SetCalibration();
  SetLibrary();
  QUM_BuildKernels();
  QUM_BuildLineShapes();

  // Main 1 lies at 6400 / 20 + 0.65 = 320.65: centre channel 321, the line 0.35 below it.
  const double g = 20.0;
  const double e = 6400.0;
  const double sigma = 150.0 / 2.31 / g;
  // The variance in channels squared is (sigma / g)^2 plus the Fano term plus 9, and 9 is the
  // variance of the smoothing kernel, whose ratio exp(-j^2 / 18) is a Gaussian with a sigma of 3
  // channels. Worked through: 3.247^2 = 10.54, plus 0.4344 * 506 / 400 = 0.55, plus 9, gives about
  // 20.09.
  const double variance = sigma * sigma + 3.62 * 0.12 * (e - 5894.0) / (g * g) + 9.0;
  const double w = 2 * variance;
  const double d = -0.35;
  // The sharpened layer uses only the P8 width: 2 * (43.29 / 20)^2 is about 9.37 channels squared.
  const double sharp = 2 * std::pow(100.0 / 2.31 / g, 2);
  const ShapeRow& row = gEvalShapeKernel1[1];
  for (int k : {-30, -7, -1, 1, 4, 35}) {
    // Taking the ratio to offset 0 cancels the unknown normalisation. Subtracting d^2 allows for
    // offset 0 lying 0.35 off the line: at k = 1 the exponent is -(1.35^2 - 0.35^2) / 40.18 = -1.7
    // / 40.18.
    EXPECT_NEAR(ShapeAt(row, 0, k) / ShapeAt(row, 0, 0), std::exp(-((k - d) * (k - d) - d * d) / w), 1e-12) << k;
  }
  for (int k : {-29, -3, 2, 34}) {
    EXPECT_NEAR(ShapeAt(row, 2, k) / ShapeAt(row, 2, 0), std::exp(-((k - d) * (k - d) - d * d) / sharp), 1e-12) << k;
  }
  // The kernel is the difference over its sum of squares, not over its root.
  double squares = 0;
  // The sum of squared first differences over -30..34 is the same range KernelTimesDifference
  // uses.
  for (int k = -30; k <= 34; ++k) squares += std::pow(ShapeAt(row, 0, k + 1) - ShapeAt(row, 0, k), 2);
  EXPECT_NEAR(ShapeAt(row, 1, 5), (ShapeAt(row, 0, 6) - ShapeAt(row, 0, 5)) / squares, 1e-9);
}

TEST(LineShapes, ANarrowSharpenedShapeIsASpikeAtTheNearestOffset) {
  struct Case {
    const char* what;
    double startEv;
    double lineEv;
    std::initializer_list<std::pair<int, double>> lit;
  };
  const Case cases[] = {
      {"line 0.35 below the centre", 3.0, 6400.0, {{0, 1.0}}},
      {"line halfway between two offsets", 0.0, 6400.0, {{0, 0.5}, {1, 0.5}}},
      {"line 2.65 above the centre", 3.0, 6460.0, {{3, 1.0}}},
  };
  for (const Case& c : cases) {
    SetCalibration(20.0, c.startEv);
    gEvalP8Sigma = 10.0;  // P = 2 (10 / 20)^2 = 0.5
    SetEntry(gEvalLineGroupA, 1, 6400.0, {{c.lineEv, 0.8}});
    gEvalNumGroupA = 1;
    QUM_BuildKernels();
    QUM_BuildLineShapes();
    const ShapeRow& row = gEvalShapeKernel1[1];
    // Each offset from -40 to 40 is compared exactly, so only the offsets in lit may hold a value.
    for (int k = -40; k <= 40; ++k) {
      double expected = 0;
      for (const auto& [offset, value] : c.lit) {
        if (offset == k) expected = value;
      }
      EXPECT_EQ(ShapeAt(row, 2, k), expected) << c.what << " at " << k;
    }
    // Layer 0 stays normalised even when the sharpened layer collapses to a spike.
    EXPECT_NEAR(Sum(row, 0, -30, 35), 1.0, 1e-12) << c.what;
  }
}

TEST(BuildKernels, SmoothingKernelIsAUnitGaussianOfThreeChannels) {
  QUM_BuildKernels();
  double sum = 0;
  // The kernel has 19 taps, -9..9, and must sum to 1, be symmetric and fall off as exp(-j^2 / 18)
  // relative to its centre.
  for (int j = -9; j <= 9; ++j) sum += SmoothKernel(j);
  EXPECT_NEAR(sum, 1.0, 1e-15);
  for (int j = 1; j <= 9; ++j) {
    EXPECT_EQ(SmoothKernel(j), SmoothKernel(-j)) << j;
    EXPECT_NEAR(SmoothKernel(j) / SmoothKernel(0), std::exp(-j * j / 18.0), 1e-15) << j;
  }
}

TEST(BuildKernels, PartnerRatiosClearTheTablesAndStopAtAMainEntryWithoutLines) {
  // Whatever an earlier load left is cleared; row 0 is never touched.
  for (int r = 0; r <= kMaxRows; ++r) {
    // Filling with 7 lets the checks below tell cleared cells from cells that were never written.
    gEvalMeas[r] = {7, 7, 7, 7, 7};
    ShapeAt(gEvalShapeKernel2[r], 1, 40) = 7;
  }
  for (int r = 0; r <= kMaxEntries; ++r) ShapeAt(gEvalShapeKernel1[r], 2, -40) = 7;

  SetEntry(gEvalLineGroupA, 1, 6400.0, {{6400.0, 1.0}, {6390.0, 0.5}});                  // sum 1.5
  SetEntry(gEvalLineGroupB, 1, 7058.0, {{7058.0, 0.3}});                                 // plain: 0.3 / 1.5
  SetEntry(gEvalLineGroupA, 2, 8048.0, {{8048.0, 2.0}});                                 // sum 2
  SetEntry(gEvalLineGroupB, 2, -1.0, {{1.0, 0.4}, {2.0, 1.0}, {3.0, 0.0}, {4.0, 9.0}});  // composite
  SetEntry(gEvalLineGroupA, 3, 8638.0, {{8638.0, 1.0}});
  SetEntry(gEvalLineGroupB, 3, 0.0, {{9000.0, 1.0}});                    // no partner
  SetEntry(gEvalLineGroupA, 4, 9000.0, {{9000.0, 0.0}, {9100.0, 1.0}});  // first intensity 0: stop
  SetEntry(gEvalLineGroupB, 4, 9500.0, {{9500.0, 1.0}});
  SetEntry(gEvalLineGroupA, 5, 9800.0, {{9800.0, 1.0}});
  SetEntry(gEvalLineGroupB, 5, 9900.0, {{9900.0, 1.0}});
  gEvalNumGroupA = 5;
  gEvalNumGroupB = 5;
  gEvalNumGroupC = 4;
  gEvalNumGroupMax = 5;
  QUM_BuildKernels();

  // Each partner's ratio is its weight over its main entry's intensity sum. For the plain partner
  // that is 0.3 / 1.5 = 0.2. The composite row keeps its -1 marker, and its links 1 and 2 give 0.4
  // / 2 = 0.2 and 1.0 / 2 = 0.5. Row 3 has no partner and rows 4 onward come after the main entry
  // whose first intensity is 0, so all stay 0, and index 0 keeps its 7.
  const double expected[] = {7, 0.2, -1, 0, 0, 0, /*linked 1*/ 0.2, /*linked 2*/ 0.5, 0, 0};
  for (int r = 0; r <= 9; ++r) EXPECT_DOUBLE_EQ(gEvalMeas[r][0], expected[r]) << "row " << r;
  for (int r = 1; r <= kMaxRows; ++r) {
    for (int c = 1; c <= 4; ++c) EXPECT_EQ(gEvalMeas[r][c], 0.0) << r << "," << c;
    EXPECT_EQ(ShapeAt(gEvalShapeKernel2[r], 1, 40), 0.0) << r;
  }
  for (int r = 1; r <= kMaxEntries; ++r) EXPECT_EQ(ShapeAt(gEvalShapeKernel1[r], 2, -40), 0.0) << r;
  // Row 0 of both tables keeps the planted 7 in the columns checked here.
  EXPECT_EQ(gEvalMeas[0][3], 7.0);
  EXPECT_EQ(ShapeAt(gEvalShapeKernel1[0], 2, -40), 7.0);
}

// Inputs a library or a calibration should never hold: the affected shapes stay 0, nothing becomes
// a NaN and nothing is written outside the tables.
TEST(LineShapes, BadInputsLeaveZeroLayers) {
  struct Case {
    const char* what;
    std::function<void()> spoil;
    bool mainZero;    // main entry 1's row stays 0
    bool linkedZero;  // linked entry 1's row (partner table row 3) stays 0
    bool calibrationUsable;
  };
  const Case cases[] = {
      {"valid input", [] {}, false, false, true},
      {"no intensity", [] { gEvalLineGroupA[1][1][1] = 0; }, true, false, true},
      {"negative intensity", [] { gEvalLineGroupA[1][1][1] = -0.7; }, true, false, true},
      {"infinite intensity", [] { gEvalLineGroupA[1][1][1] = kInf; }, true, false, true},
      {"reference energy not a number", [] { gEvalLineGroupA[1][0][0] = kNaN; }, true, false, true},
      {"eVCh 0", [] { gPDZHeader[0].eVCh = 0; }, true, true, false},
      {"eVCh negative", [] { gPDZHeader[0].eVCh = -20; }, true, true, false},
      {"eVCh not a number", [] { gPDZHeader[0].eVCh = kNaN; }, true, true, false},
      {"eVCh infinite", [] { gPDZHeader[0].eVCh = kInf; }, true, true, false},
      {"StarteV not a number", [] { gPDZHeader[0].StarteV = kNaN; }, true, true, true},
      {"W <= 0 from a negative Fano factor", [] { gEvalFano = -50; }, true, true, true},
      {"link 0", [] { gEvalLineGroupB[2][1][0] = 0; }, false, true, true},
      {"link 999", [] { gEvalLineGroupB[2][1][0] = 999; }, false, true, true},
      {"link huge", [] { gEvalLineGroupB[2][1][0] = 1e300; }, false, true, true},
      {"link negative", [] { gEvalLineGroupB[2][1][0] = -1; }, false, true, true},
      {"link not a number", [] { gEvalLineGroupB[2][1][0] = kNaN; }, false, true, true},
      {"linked rows past 200", [] { gEvalNumGroupMax = 200; }, false, true, true},
      {"counts above the limits",
       [] {
         // Counts past the table limits still let main entry 1 build, but linked entry 1 gets no
         // shape.
         gEvalNumGroupA = 150;
         gEvalNumGroupB = 300;
         gEvalNumGroupC = 500;
         gEvalNumGroupMax = 32000;
       },
       false, true, true},
      {"negative counts",
       [] {
         // Negative counts leave both the main row and the linked row empty.
         gEvalNumGroupA = -5;
         gEvalNumGroupB = -5;
         gEvalNumGroupC = -5;
         gEvalNumGroupMax = -5;
       },
       true, true, true},
  };
  for (const Case& c : cases) {
    // Every row is reset so that a zero row reflects this case alone.
    for (auto& row : gEvalShapeKernel1) row = ShapeRow{};
    for (auto& row : gEvalShapeKernel2) row = ShapeRow{};
    SetCalibration();
    SetLibrary();
    // ChannelStart is planted at 42 so that a case which must leave the header alone can be
    // detected.
    gPDZHeader[0].ChannelStart = 42.0;
    // Each case spoils one input after the valid library and calibration are in place.
    c.spoil();
    QUM_BuildKernels();
    QUM_BuildLineShapes();

    EXPECT_EQ(RowIsZero(gEvalShapeKernel1[1]), c.mainZero) << c.what;
    EXPECT_EQ(RowIsZero(gEvalShapeKernel2[3]), c.linkedZero) << c.what;
    if (!c.calibrationUsable) { EXPECT_EQ(gPDZHeader[0].ChannelStart, 42.0) << c.what << ": the header is left alone"; }
    // Whatever the case, no table may hold a NaN or an infinity afterwards.
    for (const auto& row : gEvalShapeKernel1) EXPECT_TRUE(RowIsFinite(row)) << c.what;
    for (const auto& row : gEvalShapeKernel2) EXPECT_TRUE(RowIsFinite(row)) << c.what;
    for (const auto& r : gEvalMeas) {
      for (double v : r) EXPECT_TRUE(std::isfinite(v)) << c.what;
    }
  }
}

}  // namespace
}  // namespace q5::eval
