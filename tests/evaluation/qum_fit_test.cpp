// The fit steps: peeling passes over the main, partner and linked entries of the working spectrum.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <limits>
#include <utility>
#include <vector>

#include "evaluation/qum.h"
#include "evaluation/qum_tables.h"
#include "platform/vbrt/rounding.h"
#include "program/globals.h"

namespace q5::eval {
namespace {

using namespace q5::core;

// N, the channel count of slot A; the working spectrum has 2N + 1 positions.
constexpr int kChannels = 1024;
constexpr double kBackground = 50.0;
constexpr double kGain = 20.0;
// The SystemFlags bit that NegLines tests switch on; the word -kNegLinesWord - 4 counts as on as
// well.
constexpr std::int32_t kNegLinesWord = 64;

// Clears row i, puts the reference energy at [0][0] and the (value, weight) pairs in rows 1, 2, …
// For a composite partner the reference is -1 and each value is the number of a linked entry.
void SetEntry(GroupTable& table, int i, double reference, std::initializer_list<std::pair<double, double>> pairs) {
  table[i] = {};
  table[i][0][0] = reference;
  int j = 1;
  for (const auto& [value, weight] : pairs) {
    table[i][j][0] = value;
    table[i][j][1] = weight;
    ++j;
  }
}

// The energy whose channel is c + 0.2 with StarteV 0 (ChannelStart 0.5): its centre channel is c.
double EnergyAtChannel(int c) { return (c - 0.3) * kGain; }

// Slot A of 1024 channels of 20 eV, a 150 eV detector, and a flat working spectrum of 2N + 1 positions.
void SetScene(std::int32_t word = 0) {
  gPDZHeader[0] = PDZ_Header{};
  gPDZHeader[0].NumChannels = kChannels;
  gPDZHeader[0].eVCh = kGain;
  gPDZHeader[0].StarteV = 0.0;
  gPDZHeader[0].SystemFlags = word;
  // Detector constants that the shape builders read; only the 150 eV in the numerator is named by
  // the comment above.
  gEvalSigma5894 = 150.0 / 2.31;
  gEvalFano = 0.12;
  gEvalP8Sigma = 100.0 / 2.31;
  // A flat 50 everywhere, so any peak a test adds stands on a constant whose first differences are
  // zero.
  gEvalSpec.assign(2 * kChannels + 1, kBackground);
}

// The shared maximum is the larger of the A and B counts. Linked C entries sit after it, so the
// first C entry's shape is gEvalShapeKernel2[max + 1]. Kernels are built before line shapes.
void BuildShapes(int numA, int numB, int numC) {
  gEvalNumGroupA = static_cast<std::int16_t>(numA);
  gEvalNumGroupB = static_cast<std::int16_t>(numB);
  gEvalNumGroupC = static_cast<std::int16_t>(numC);
  gEvalNumGroupMax = static_cast<std::int16_t>(std::max(numA, numB));
  QUM_BuildKernels();
  QUM_BuildLineShapes();
}

int CentreOf(double energy) {
  // Rounds half to even and saturates to int. With ChannelStart 0.5: 6403.84 / 20 + 0.5 = 320.69,
  // which gives centre 321.
  return vbrt::SaturatingCast<int>(vbrt::RoundHalfEven(energy / kGain + gPDZHeader[0].ChannelStart));
}

// Adds area x the line shape (offsets -30..35) of a shape row around channel c.
void AddShape(const ShapeRow& row, int c, double area) {
  // Offsets -30..35 span the 66-position window; the caller must keep c - 30 >= 0 and c + 35 <=
  // 2N.
  for (int k = -30; k <= 35; ++k) gEvalSpec[static_cast<std::size_t>(c + k)] += area * ShapeAt(row, 0, k);
}

TEST(FitMain, OnePassRecoversASingleEntryAndLeavesOnlyTheWindowEnds) {
  SetScene();
  SetEntry(gEvalLineGroupA, 1, 6403.84, {{6403.84, 2.0}, {6390.84, 1.0}});
  BuildShapes(1, 0, 0);
  const ShapeRow& shape = gEvalShapeKernel1[1];
  const int c0 = CentreOf(6403.84);
  const double area = 12345.0;
  AddShape(shape, c0, area);

  // One pass over the single main entry, with totals starting at 0.
  QUM_FitMain();

  // Column 1 holds this pass's increment and column 2 the running total, so after a single pass
  // from zero both equal the added area.
  EXPECT_NEAR(gEvalMeas[1][2], area, area * 1e-12);
  EXPECT_NEAR(gEvalMeas[1][1], area, area * 1e-12);
  // A pass peels only offsets -29..34, so the window's two end positions keep their share of the
  // added shape and every other position returns to the background.
  for (int x = 0; x <= 2 * kChannels; ++x) {
    double left = 0;
    if (x == c0 - 30) left = area * ShapeAt(shape, 0, -30);
    if (x == c0 + 35) left = area * ShapeAt(shape, 0, 35);
    EXPECT_NEAR(gEvalSpec[static_cast<std::size_t>(x)] - kBackground, left, 1e-9) << "position " << x;
  }
  // Makes sure the end value checked above is not trivially zero.
  EXPECT_GT(ShapeAt(shape, 0, -30), 0.0);
}

// A constant spectrum has zero first differences under every kernel, so no step finds an amplitude
// and nothing is subtracted.
TEST(FitSteps, AConstantSpectrumFitsNothing) {
  SetScene();
  SetEntry(gEvalLineGroupA, 1, 6403.84, {{6403.84, 1.0}});
  SetEntry(gEvalLineGroupB, 1, 7058.0, {{7058.0, 0.2}});
  SetEntry(gEvalLineGroupA, 2, 8048.0, {{8048.0, 1.0}});
  // Composite partner of main 2: its value 1.0 links C entry 1.
  SetEntry(gEvalLineGroupB, 2, -1.0, {{1.0, 0.3}});
  SetEntry(gEvalLineGroupC, 1, 8905.0, {{8905.0, 1.0}});
  BuildShapes(2, 2, 1);
  // Runs all three steps in this order over the same flat spectrum.
  for (const auto step : {QUM_FitMainLinked, QUM_FitMain, QUM_FitSecond}) step();
  for (int r = 1; r <= 3; ++r) {
    for (int c = 1; c <= 4; ++c) EXPECT_EQ(gEvalMeas[r][c], 0.0) << r << "," << c;
  }
  for (double s : gEvalSpec) ASSERT_EQ(s, kBackground);
}

TEST(FitMain, NegLinesDecidesWhetherATotalMayEndBelowZero) {
  struct Case {
    const char* what;
    std::int32_t word;
    double firstArea;   // the peak of the first pass
    double secondArea;  // added before the second pass (0: one pass only)
  };
  const Case cases[] = {
      {"off, negative first amplitude", 0, -4000.0, 0.0},
      {"on, negative first amplitude", kNegLinesWord, -4000.0, 0.0},
      {"off, later amplitude below minus the total", 0, 4000.0, -12000.0},
      {"on, later amplitude below minus the total", kNegLinesWord, 4000.0, -12000.0},
      {"on within a negative word (Auto Gain)", -kNegLinesWord - 4, -4000.0, 0.0},
  };
  for (const Case& c : cases) {
    SetScene(c.word);
    // Totals start at 0 in each case, so the one-pass cases have totalBefore 0.
    gEvalMeas = {};
    SetEntry(gEvalLineGroupA, 1, 6400.0, {{6400.0, 1.0}});
    BuildShapes(1, 0, 0);
    const ShapeRow& shape = gEvalShapeKernel1[1];
    const int c0 = CentreOf(6400.0);
    // NegLines is on only for the two words that carry bit 64.
    const bool negLines = c.word == kNegLinesWord || c.word == -kNegLinesWord - 4;
    AddShape(shape, c0, c.firstArea);
    // The first pass stores a total of 4000; adding -12000 then asks the second pass for an
    // increment that would take the total to about -8000.
    if (c.secondArea != 0) {
      QUM_FitMain();
      AddShape(shape, c0, c.secondArea);
    }
    const double totalBefore = gEvalMeas[1][2];
    const std::vector<double> before = gEvalSpec;

    QUM_FitMain();

    // The amplitude the pass measures, whatever it then does with it.
    const double measured = c.secondArea != 0 ? c.secondArea : c.firstArea;
    if (negLines) {
      EXPECT_NEAR(gEvalMeas[1][1], measured, 1.0) << c.what;
      EXPECT_DOUBLE_EQ(gEvalMeas[1][2], totalBefore + gEvalMeas[1][1]) << c.what;
      EXPECT_LT(gEvalMeas[1][2], 0.0) << c.what;
    } else {
      // With NegLines off, the increment is cut to minus the previous total, so the total ends at
      // exactly 0. In the one-pass cases this makes the increment 0.
      EXPECT_EQ(gEvalMeas[1][1], -totalBefore) << c.what;
      EXPECT_EQ(gEvalMeas[1][2], 0.0) << c.what;
    }
    // The subtraction follows the stored increment: a negative one raises the spectrum.
    for (int k = -40; k <= 40; ++k) {
      const auto x = static_cast<std::size_t>(c0 + k);
      const double peeled = (k >= -29 && k <= 34) ? gEvalMeas[1][1] * ShapeAt(shape, 0, k) : 0.0;
      EXPECT_NEAR(gEvalSpec[x], before[x] - peeled, 1e-9) << c.what << " at " << k;
    }
  }
}

TEST(FitMainLinked, EntriesAtTheTopLimitAreSkippedAndTheirPartnersLeftAlone) {
  struct Case {
    const char* what;
    int mainChannel;
    int partnerChannel;
    bool mainFitted;
    bool partnerPeeled;
  };
  // The limit is N - 35 = 989. A main entry centred there or above is skipped together with its
  // partner, while a partner alone at the limit is not peeled even though its main is fitted.
  const Case cases[] = {
      {"both below the limit", kChannels - 36, kChannels - 150, true, true},
      {"main at N - 35", kChannels - 35, kChannels - 150, false, false},
      {"main above the limit", kChannels - 10, kChannels - 150, false, false},
      {"partner at N - 35", kChannels - 150, kChannels - 35, true, false},
  };
  // Partner weight over the main's single weight of 1.0, so the partner total must be 0.25 times
  // the main total.
  const double ratio = 0.25;
  for (const Case& c : cases) {
    SetScene();
    const double mainEv = EnergyAtChannel(c.mainChannel);
    const double partnerEv = EnergyAtChannel(c.partnerChannel);
    SetEntry(gEvalLineGroupA, 1, mainEv, {{mainEv, 1.0}});
    SetEntry(gEvalLineGroupB, 1, partnerEv, {{partnerEv, ratio}});
    BuildShapes(1, 1, 0);
    // Guards that EnergyAtChannel put each line on the intended centre channel before the limits
    // are tested.
    ASSERT_EQ(CentreOf(mainEv), c.mainChannel);
    ASSERT_EQ(CentreOf(partnerEv), c.partnerChannel);
    AddShape(gEvalShapeKernel1[1], c.mainChannel, 8000.0);
    // 2000 is 0.25 × 8000, so the partner is already at its ratio.
    AddShape(gEvalShapeKernel2[1], c.partnerChannel, 2000.0);
    const std::vector<double> before = gEvalSpec;

    QUM_FitMainLinked();

    if (c.mainFitted) {
      EXPECT_NEAR(gEvalMeas[1][2], 8000.0, 8000.0 * 1e-6) << c.what;
      EXPECT_DOUBLE_EQ(gEvalMeas[1][4], ratio * gEvalMeas[1][2]) << c.what;
      EXPECT_DOUBLE_EQ(gEvalMeas[1][3], gEvalMeas[1][4]) << c.what;
    } else {
      for (int col = 1; col <= 4; ++col) EXPECT_EQ(gEvalMeas[1][col], 0.0) << c.what << " column " << col;
      // A skipped entry leaves every position of the working spectrum untouched.
      EXPECT_EQ(gEvalSpec, before) << c.what;
    }
    // What the partner's window holds afterwards: peeled by the partner's total or not touched.
    const double peak = gEvalSpec[static_cast<std::size_t>(c.partnerChannel)];
    const double untouched = before[static_cast<std::size_t>(c.partnerChannel)];
    if (c.partnerPeeled) {
      // At the partner's centre, the peel lowers the value by the partner total times the shape's
      // offset-0 value.
      EXPECT_NEAR(peak, untouched - gEvalMeas[1][4] * ShapeAt(gEvalShapeKernel2[1], 0, 0), 1e-9) << c.what;
    } else {
      EXPECT_EQ(peak, untouched) << c.what;
    }
  }
}

TEST(FitSteps, AStepListOneThreeOneEndsWithEveryPartnerAtItsRatio) {
  SetScene();
  // Main 1 with a plain partner; main 2 with a composite partner of two linked entries.
  SetEntry(gEvalLineGroupA, 1, 6403.84, {{6403.84, 2.0}, {6390.84, 1.0}});
  SetEntry(gEvalLineGroupB, 1, 7058.0, {{7058.0, 0.4}});
  SetEntry(gEvalLineGroupA, 2, 8048.0, {{8048.0, 2.0}});
  SetEntry(gEvalLineGroupB, 2, -1.0, {{1.0, 0.5}, {2.0, 0.3}});
  SetEntry(gEvalLineGroupC, 1, 8905.0, {{8905.0, 1.0}});
  SetEntry(gEvalLineGroupC, 2, 9572.0, {{9572.0, 1.0}});
  BuildShapes(2, 2, 2);
  // max is 2, so C entries 1 and 2 live in rows 3 and 4 of the shapes and totals.
  const int max = gEvalNumGroupMax;
  // Partners well off their ratios, so the partner pass has something to move.
  AddShape(gEvalShapeKernel1[1], CentreOf(6403.84), 30000.0);
  // The partner's ratio gives 0.4 / 3 × 30000 = 4000, so 9000 is well off. The linked entries are
  // off too: 2000 and 7000 against 0.25 × 20000 = 5000 and 0.15 × 20000 = 3000.
  AddShape(gEvalShapeKernel2[1], CentreOf(7058.0), 9000.0);
  AddShape(gEvalShapeKernel1[2], CentreOf(8048.0), 20000.0);
  AddShape(gEvalShapeKernel2[max + 1], CentreOf(8905.0), 2000.0);
  AddShape(gEvalShapeKernel2[max + 2], CentreOf(9572.0), 7000.0);

  QUM_FitMainLinked();
  QUM_FitSecond();
  EXPECT_GT(std::abs(gEvalMeas[1][4] - gEvalMeas[1][0] * gEvalMeas[1][2]), 1000.0) << "the partner pass fits";
  // The final linked pass sets every partner and linked total back to its ratio of the main total.
  QUM_FitMainLinked();

  // The ratio is the partner weight over the sum of the main weights: 0.4 / (2 + 1). For main 2 it
  // is 0.5 / 2 = 0.25 and 0.3 / 2 = 0.15.
  EXPECT_DOUBLE_EQ(gEvalMeas[1][0], 0.4 / 3.0);
  EXPECT_DOUBLE_EQ(gEvalMeas[1][4], gEvalMeas[1][0] * gEvalMeas[1][2]);
  EXPECT_DOUBLE_EQ(gEvalMeas[max + 1][4], gEvalMeas[max + 1][0] * gEvalMeas[2][2]);
  EXPECT_DOUBLE_EQ(gEvalMeas[max + 2][4], gEvalMeas[max + 2][0] * gEvalMeas[2][2]);
  EXPECT_DOUBLE_EQ(gEvalMeas[max + 1][0], 0.25);
  EXPECT_DOUBLE_EQ(gEvalMeas[max + 2][0], 0.15);
  EXPECT_EQ(gEvalMeas[2][4], 0.0) << "a composite partner keeps no total of its own";
}

TEST(FitSecond, FitsPartnersAndLinkedEntriesAtTheChannelStartItFinds) {
  SetScene();
  SetEntry(gEvalLineGroupB, 1, 7058.0, {{7058.0, 1.0}});
  SetEntry(gEvalLineGroupB, 2, -1.0, {{1.0, 0.5}});
  SetEntry(gEvalLineGroupC, 1, 8905.0, {{8905.0, 1.0}});
  // No main entries; with two B entries the maximum is still 2, so C entry 1 is row 3.
  BuildShapes(0, 2, 1);
  const int max = gEvalNumGroupMax;
  // The spectrum's lines sit 3 channels above where the header's StarteV would put them.
  gPDZHeader[0].ChannelStart = 3.5;
  AddShape(gEvalShapeKernel2[1], CentreOf(7058.0), 5000.0);
  AddShape(gEvalShapeKernel2[max + 1], CentreOf(8905.0), 3000.0);

  QUM_FitSecond();

  EXPECT_EQ(gPDZHeader[0].ChannelStart, 3.5);
  EXPECT_NEAR(gEvalMeas[1][4], 5000.0, 5000.0 * 1e-9);
  EXPECT_NEAR(gEvalMeas[1][3], 5000.0, 5000.0 * 1e-9);
  EXPECT_NEAR(gEvalMeas[max + 1][4], 3000.0, 3000.0 * 1e-9);
  // The partner pass leaves the main total alone.
  EXPECT_EQ(gEvalMeas[1][2], 0.0);
}

// Two single-line entries 40 eV apart: a pass is one Gauss-Seidel sweep, so one pass is far off and
// many passes approach the joint least-squares solution in the first-difference domain.
TEST(FitMain, OverlappingEntriesApproachTheJointSolutionPassByPass) {
  SetScene();
  const double energy[2] = {6400.0, 6440.0};
  const double area[2] = {1e5, 5e4};
  SetEntry(gEvalLineGroupA, 1, energy[0], {{energy[0], 1.0}});
  SetEntry(gEvalLineGroupA, 2, energy[1], {{energy[1], 1.0}});
  BuildShapes(2, 0, 0);
  const ShapeRow* shape[2] = {&gEvalShapeKernel1[1], &gEvalShapeKernel1[2]};
  const int c[2] = {CentreOf(energy[0]), CentreOf(energy[1])};
  for (int i = 0; i < 2; ++i) AddShape(*shape[i], c[i], area[i]);

  // The oracle: M a = b with M_ij = sum_k L1_i(k) x (first difference of L0_j, peeled range
  // -29..34)(c_i + k) and b_i = sum_k L1_i(k) x (first difference of the spectrum)(c_i + k).
  auto peeled = [&](int j, int x) {
    const int k = x - c[j];
    return (k >= -29 && k <= 34) ? ShapeAt(*shape[j], 0, k) : 0.0;
  };
  double m[2][2] = {};
  double b[2] = {};
  for (int i = 0; i < 2; ++i) {
    // Each row of M and b uses the fitting kernel (shape column 1) over offsets -30..34 against
    // first differences x + 1 minus x.
    for (int k = -30; k <= 34; ++k) {
      const int x = c[i] + k;
      const double kernel = ShapeAt(*shape[i], 1, k);
      for (int j = 0; j < 2; ++j) m[i][j] += kernel * (peeled(j, x + 1) - peeled(j, x));
      b[i] += kernel * (gEvalSpec[static_cast<std::size_t>(x + 1)] - gEvalSpec[static_cast<std::size_t>(x)]);
    }
  }
  // The 2 × 2 system is solved by Cramer's rule.
  const double det = m[0][0] * m[1][1] - m[0][1] * m[1][0];
  const double joint[2] = {(b[0] * m[1][1] - m[0][1] * b[1]) / det, (m[0][0] * b[1] - m[1][0] * b[0]) / det};

  QUM_FitMain();
  // After one sweep, the first entry takes in most of the overlap (+43 %) and is peeled before the
  // second is measured, which then comes out 74 % low.
  EXPECT_NEAR(gEvalMeas[1][2] / area[0] - 1, 0.43, 0.03);
  EXPECT_NEAR(gEvalMeas[2][2] / area[1] - 1, -0.74, 0.03);

  // 49 further passes, 50 in all, bring both totals to the joint solution within 1e-6.
  for (int pass = 2; pass <= 50; ++pass) QUM_FitMain();
  EXPECT_NEAR(gEvalMeas[1][2], joint[0], std::abs(joint[0]) * 1e-6);
  EXPECT_NEAR(gEvalMeas[2][2], joint[1], std::abs(joint[1]) * 1e-6);
  // The joint solution itself lies within 1 % of the areas that were added.
  EXPECT_NEAR(joint[0] / area[0], 1.0, 0.01);
  EXPECT_NEAR(joint[1] / area[1], 1.0, 0.01);
}

// Inputs the tables or the header should never hold: a clear result, no NaN and no access outside
// the tables or the working spectrum.
TEST(FitSteps, BadInputsChangeNothingOrStayFinite) {
  struct Case {
    const char* what;
    // Runs after the shapes are built and the lines are added, so only the steps see the bad
    // value.
    std::function<void()> spoil;  // after the shapes were built, before the steps
    bool unchanged;               // totals stay 0 and the spectrum as it was
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // The gain, StarteV, channel-count, empty-spectrum and negative-count cases must leave totals
  // and spectrum unchanged. The rest need only stay finite and in bounds.
  const Case cases[] = {
      {"eVCh 0", [] { gPDZHeader[0].eVCh = 0; }, true},
      {"eVCh negative", [] { gPDZHeader[0].eVCh = -20; }, true},
      {"eVCh not a number", [nan] { gPDZHeader[0].eVCh = nan; }, true},
      {"StarteV not a number", [nan] { gPDZHeader[0].StarteV = nan; }, true},
      {"no channels", [] { gPDZHeader[0].NumChannels = 0; }, true},
      {"negative channel count", [] { gPDZHeader[0].NumChannels = -100; }, true},
      {"empty working spectrum", [] { gEvalSpec.clear(); }, true},
      {"working spectrum shorter than 2N + 1", [] { gEvalSpec.resize(300); }, false},
      {"link 0", [] { gEvalLineGroupB[2][1][0] = 0; }, false},
      {"link 999", [] { gEvalLineGroupB[2][1][0] = 999; }, false},
      {"link huge", [] { gEvalLineGroupB[2][1][0] = -1e300; }, false},
      {"link not a number", [nan] { gEvalLineGroupB[2][1][0] = nan; }, false},
      {"reference energy huge", [] { gEvalLineGroupA[1][0][0] = -1e300; }, false},
      {"counts above the limits",
       [] {
         gEvalNumGroupA = 32000;
         gEvalNumGroupB = 150;
         gEvalNumGroupC = 500;
         gEvalNumGroupMax = 199;
       },
       false},
      {"negative counts",
       [] {
         gEvalNumGroupA = -1;
         gEvalNumGroupB = -32768;
         gEvalNumGroupC = -3;
         gEvalNumGroupMax = -7;
       },
       true},
  };
  for (const Case& c : cases) {
    SetScene();
    gEvalMeas = {};
    SetEntry(gEvalLineGroupA, 1, 6400.0, {{6400.0, 1.0}});
    SetEntry(gEvalLineGroupB, 1, 7058.0, {{7058.0, 0.3}});
    SetEntry(gEvalLineGroupA, 2, 8048.0, {{8048.0, 1.0}});
    SetEntry(gEvalLineGroupB, 2, -1.0, {{1.0, 0.3}});
    SetEntry(gEvalLineGroupC, 1, 8905.0, {{8905.0, 1.0}});
    BuildShapes(2, 2, 1);
    // Adds 1e4 of each main line, so the good-input path would have something to fit.
    for (int i = 1; i <= 2; ++i) AddShape(gEvalShapeKernel1[i], CentreOf(gEvalLineGroupA[i][0][0]), 1e4);
    // Set to a known value so the header check at the end has a reference.
    gPDZHeader[0].ChannelStart = 0.5;
    c.spoil();
    const std::vector<double> before = gEvalSpec;
    const double channelStart = gPDZHeader[0].ChannelStart;

    for (const auto step : {QUM_FitMainLinked, QUM_FitSecond, QUM_FitMain}) step();

    for (const auto& row : gEvalMeas) {
      for (double v : row) EXPECT_TRUE(std::isfinite(v)) << c.what;
    }
    for (double s : gEvalSpec) EXPECT_TRUE(std::isfinite(s)) << c.what;
    if (c.unchanged) {
      // Checks every row up to kMaxRows, not just the ones the tables fill.
      for (int r = 1; r <= kMaxRows; ++r) {
        for (int col = 1; col <= 4; ++col) EXPECT_EQ(gEvalMeas[r][col], 0.0) << c.what << " " << r << "," << col;
      }
      EXPECT_EQ(gEvalSpec.size(), before.size()) << c.what;
      if (gEvalSpec.size() == before.size()) {
        for (std::size_t x = 0; x < before.size(); ++x) EXPECT_EQ(gEvalSpec[x], before[x]) << c.what << " at " << x;
      }
    }
    // When the gain is 0, negative or not a number, the comparison is false and the header's
    // ChannelStart must stay as it was.
    if (!(gPDZHeader[0].eVCh > 0)) {
      EXPECT_EQ(gPDZHeader[0].ChannelStart, channelStart) << c.what << ": the header is left alone";
    }
  }
}

}  // namespace
}  // namespace q5::eval
