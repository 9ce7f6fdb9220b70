// Intensities of the last window counts by time, Compton or sum-of-windows normalisation, and the
// raised intensities behind the chemistry's sigma values.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "spectrum_library/chemistry.h"
#include "spectrum_library/window_counts.h"
#include "tests/spectrum_library/window_counts_fixture.h"
#include "tests/support/synthetic_spectrum.h"

namespace {

using q5::test::kCr;
using q5::test::kFe;
using q5::test::kKa1;
using q5::test::SetSlot;
using q5::test::SetWindow;

constexpr std::uint16_t kDone = 0xFFFF;

// Fe Ka1 counts exactly channel 10 and Cr Ka1 channel 20 (one-channel windows), with 100 and 300
// counts there; the header's Compton window 1000 to 1000 eV is channel 50, which holds 20000 counts,
// so its Compton counts are 200.
class IntensitiesTest : public q5::test::WindowCountsTest {
 protected:
  void Prepare(std::int16_t ratioMode, float liveTime, std::uint32_t fe = 100, std::uint32_t cr = 300) {
    SetSlot(0, {1024, 0, ratioMode, 1000.0, 1000.0});
    q5::test::SetLiveTime(0, liveTime);
    q5::test::StoreCounts(0, q5::test::SpikeSpectrum(1024, {{10, fe}, {20, cr}, {50, 20000}}));
    SetWindow(kFe, kKa1, 10.0, 10.0);
    SetWindow(kCr, kKa1, 20.0, 20.0);
  }

  // Window counts of Fe Ka1 and Cr Ka1 (or the first n of them).
  void CountWindows(std::int16_t n = 2) {
    double counts[2] = {};
    CalculateWindowCounts(0, n, kLines, counts);
  }

  // A calibration whose element k is the linear intensity of line k: C[k] = I[k], so its sigma
  // shows the raised intensities R[k][i] directly: sigma[k]^2 = sum over i of (I[k] - R[k][i])^2.
  // Its Compton window is the header's (channel 50).
  void LoadIdentityCalibration(std::uint16_t n) {
    std::vector<q5::test::CalibrationLine> lines;
    for (std::uint16_t k = 0; k < n; ++k) {
      std::vector<double> coefficients(2 * n + 1, 0.0);
      coefficients[n + k] = 1.0;
      lines.push_back({static_cast<std::uint16_t>(kLines[k].Z), 0, coefficients});
    }
    ASSERT_EQ(q5::test::LoadCalibration(folder_, q5::test::CalibrationFile152(lines, 0, {}, 1000.0, 1000.0)), 0);
  }

  std::vector<double> Sigmas() {
    VARIANT out;
    VariantInit(&out);
    ChemistrySigmaValues(&out);
    std::vector<double> values;
    if (out.vt == (VT_ARRAY | VT_R8)) {
      const auto* data = static_cast<const double*>(out.parray->pvData);
      values.assign(data, data + out.parray->rgsabound[0].cElements);
    }
    VariantClear(&out);
    return values;
  }

  static constexpr ElementLine kLines[2] = {{kFe, kKa1}, {kCr, kKa1}};
};

TEST_F(IntensitiesTest, RatioModesNormaliseTheWindowCounts) {
  struct Case {
    std::int16_t mode;
    float liveTime;
    double expected[2];
  };
  const Case cases[] = {
      {0, 10.0f, {100.0 / 10, 300.0 / 10}},
      {1, 0.0f, {100.0 / 200, 300.0 / 200}},
      {2, 0.0f, {0.25, 0.75}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    Prepare(c.mode, c.liveTime);
    CountWindows();
    double out[2] = {-1.0, -1.0};
    EXPECT_EQ(CalculateIntensity(0, 2, out), kDone);
    EXPECT_DOUBLE_EQ(out[0], c.expected[0]);
    EXPECT_DOUBLE_EQ(out[1], c.expected[1]);
    double slotZero[2] = {-1.0, -1.0};
    EXPECT_EQ(CalcIntensity(2, slotZero), kDone);
    EXPECT_DOUBLE_EQ(slotZero[1], c.expected[1]);
  }
}

TEST_F(IntensitiesTest, TimeModeRaisedIntensityShowsInTheSigma) {
  // 400 counts in 10 s: intensity 40; raised by sqrt(400) = 20 counts it is 42.
  Prepare(0, 10.0f, 400);
  LoadIdentityCalibration(1);
  CountWindows(1);
  double out = 0.0;
  ASSERT_EQ(CalculateIntensity(0, 1, &out), kDone);
  EXPECT_DOUBLE_EQ(out, 40.0);
  double concentration = 0.0;
  ASSERT_EQ(CalcChemistry(0, &concentration), 1u);
  EXPECT_DOUBLE_EQ(concentration, 40.0);
  const std::vector<double> sigma = Sigmas();
  ASSERT_EQ(sigma.size(), 1u);
  EXPECT_NEAR(sigma[0], 42.0 - 40.0, 1e-12);
}

TEST_F(IntensitiesTest, SumOfWindowsRaisedIntensitiesUseTheRaisedSum) {
  // Counts 100 and 300: T = 400. D[0] = 110 + 300 = 410, D[1] = (300 + sqrt 300) + 100.
  Prepare(2, 0.0f);
  LoadIdentityCalibration(2);
  CountWindows();
  double out[2] = {};
  ASSERT_EQ(CalculateIntensity(0, 2, out), kDone);
  double concentrations[2] = {};
  ASSERT_EQ(CalcChemistry(0, concentrations), 2u);
  EXPECT_DOUBLE_EQ(concentrations[0], 0.25);
  EXPECT_DOUBLE_EQ(concentrations[1], 0.75);

  const double d0 = 410.0;
  const double d1 = 300.0 + std::sqrt(300.0) + 100.0;
  const double r00 = 110.0 / d0;
  const double r01 = 100.0 / d1;
  const double r10 = 300.0 / d0;
  const double r11 = (300.0 + std::sqrt(300.0)) / d1;
  const std::vector<double> sigma = Sigmas();
  ASSERT_EQ(sigma.size(), 2u);
  EXPECT_NEAR(sigma[0], std::hypot(0.25 - r00, 0.25 - r01), 1e-12);
  EXPECT_NEAR(sigma[1], std::hypot(0.75 - r10, 0.75 - r11), 1e-12);
}

TEST_F(IntensitiesTest, RaisedIntensitiesReachTheLargestCalibration) {
  // 24 elements, the most a calibration can evaluate, over a table of 30 lines of 400 counts in
  // 10 s: each element's own raised intensity is 42 and the others stay 40, so every sigma is 2.
  Prepare(0, 10.0f, 400);
  constexpr std::uint16_t kElements = 24;
  std::vector<q5::test::CalibrationLine> calibration;
  for (std::uint16_t k = 0; k < kElements; ++k) {
    std::vector<double> coefficients(2 * kElements + 1, 0.0);
    coefficients[kElements + k] = 1.0;
    calibration.push_back({static_cast<std::uint16_t>(kFe), 0, coefficients});
  }
  ASSERT_EQ(q5::test::LoadCalibration(folder_, q5::test::CalibrationFile152(calibration, 0)), 0);
  const std::vector<ElementLine> lines(30, ElementLine{kFe, kKa1});
  std::vector<double> values(30);
  CalculateWindowCounts(0, 30, lines.data(), values.data());
  ASSERT_EQ(CalculateIntensity(0, 30, values.data()), kDone);
  std::vector<double> concentrations(kElements);
  ASSERT_EQ(CalcChemistry(0, concentrations.data()), kElements);
  const std::vector<double> sigma = Sigmas();
  ASSERT_EQ(sigma.size(), kElements);
  for (std::uint16_t k = 0; k < kElements; ++k) EXPECT_NEAR(sigma[k], 2.0, 1e-12) << k;
}

TEST_F(IntensitiesTest, ComptonRaisedIntensityUsesTheRaisedNormaliser) {
  // T = 200 Compton counts, D = 0.01 x sqrt(200) + 200; the raised Fe counts are 100 + 10.
  Prepare(1, 0.0f);
  LoadIdentityCalibration(1);
  CountWindows(1);
  double out = 0.0;
  ASSERT_EQ(CalculateIntensity(0, 1, &out), kDone);
  EXPECT_DOUBLE_EQ(out, 0.5);
  double concentration = 0.0;
  ASSERT_EQ(CalcChemistry(0, &concentration), 1u);
  const std::vector<double> sigma = Sigmas();
  ASSERT_EQ(sigma.size(), 1u);
  EXPECT_NEAR(sigma[0], 110.0 / (0.01 * std::sqrt(200.0) + 200.0) - 0.5, 1e-12);
}

TEST_F(IntensitiesTest, NoUsableNormaliserZeroesTheOutput) {
  constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
  constexpr float kInf = std::numeric_limits<float>::infinity();
  struct Case {
    const char* what;
    std::int16_t mode;
    float liveTime;
    std::uint32_t fe;
    std::uint32_t cr;
    std::uint32_t slot;
  };
  const Case cases[] = {
      {"unknown ratio mode 3", 3, 10.0f, 100, 300, 0},
      {"unknown ratio mode -1", -1, 10.0f, 100, 300, 0},
      {"no live time", 0, 0.0f, 100, 300, 0},
      {"negative live time", 0, -5.0f, 100, 300, 0},
      {"live time not a number", 0, kNaN, 100, 300, 0},
      {"infinite live time", 0, kInf, 100, 300, 0},
      {"empty windows", 2, 0.0f, 0, 0, 0},
      {"slot that does not exist", 0, 10.0f, 100, 300, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Prepare(c.mode, c.liveTime, c.fe, c.cr);
    CountWindows();
    double out[2] = {7.0, 7.0};
    EXPECT_EQ(CalculateIntensity(c.slot, 2, out), 0);
    EXPECT_EQ(out[0], 0.0);
    EXPECT_EQ(out[1], 0.0);
  }

  // Compton mode with nothing in the Compton window.
  SetSlot(0, {1024, 0, 1, 3000.0, 3000.0});
  CountWindows();
  double out[2] = {7.0, 7.0};
  EXPECT_EQ(CalculateIntensity(0, 2, out), 0);
  EXPECT_EQ(out[0], 0.0);
}

TEST_F(IntensitiesTest, FailedNormalisationLeavesNoOldIntensityForTheChemistry) {
  Prepare(0, 10.0f);
  LoadIdentityCalibration(2);
  CountWindows();
  double out[2] = {};
  ASSERT_EQ(CalculateIntensity(0, 2, out), kDone);
  q5::test::SetLiveTime(0, 0.0f);
  ASSERT_EQ(CalculateIntensity(0, 2, out), 0);
  double concentrations[2] = {7.0, 7.0};
  CalcChemistry(0, concentrations);
  EXPECT_EQ(concentrations[0], 0.0);
  EXPECT_EQ(concentrations[1], 0.0);
  for (double sigma : Sigmas()) EXPECT_EQ(sigma, 0.0);
}

TEST_F(IntensitiesTest, TheCallersCountSelectsLinesOfTheTable) {
  Prepare(2, 0.0f);
  CountWindows();
  // One line: the sum of windows is that line alone.
  double one = 0.0;
  EXPECT_EQ(CalculateIntensity(0, 1, &one), kDone);
  EXPECT_DOUBLE_EQ(one, 1.0);
  // More lines than the table holds: those beyond it are 0 and take no part in the sum.
  double three[3] = {-1.0, -1.0, -1.0};
  EXPECT_EQ(CalculateIntensity(0, 3, three), kDone);
  EXPECT_DOUBLE_EQ(three[0], 0.25);
  EXPECT_DOUBLE_EQ(three[1], 0.75);
  EXPECT_EQ(three[2], 0.0);
  EXPECT_EQ(CalculateIntensity(0, 2, nullptr), 0) << "no lines: no sum of windows";
}

TEST_F(IntensitiesTest, EachSlotUsesItsOwnHeader) {
  Prepare(0, 10.0f);
  SetSlot(1, {1024, 0, 0});
  q5::test::SetLiveTime(1, 4.0f);
  q5::test::StoreCounts(1, q5::test::SpikeSpectrum(1024, {{10, 80}, {20, 40}}));
  SetWindow(kFe, kKa1, 10.0, 10.0);
  SetWindow(kCr, kKa1, 20.0, 20.0);
  double counts[2] = {};
  CalculateWindowCounts(1, 2, kLines, counts);
  EXPECT_DOUBLE_EQ(counts[0], 80.0);
  double out[2] = {};
  EXPECT_EQ(CalculateIntensity(1, 2, out), kDone);
  EXPECT_DOUBLE_EQ(out[0], 20.0);
  EXPECT_DOUBLE_EQ(out[1], 10.0);
}

}  // namespace
