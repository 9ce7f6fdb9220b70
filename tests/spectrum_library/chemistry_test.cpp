// Concentrations and sigma values from the calibration's equations over the window work table, and
// the calibration built in memory (records, normaliser kind, equation texts).
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "spectrum_library/calibration_file.h"
#include "spectrum_library/chemistry.h"
#include "spectrum_library/window_counts.h"
#include "tests/spectrum_library/window_counts_fixture.h"
#include "tests/support/cfz_fixture.h"
#include "tests/support/synthetic_spectrum.h"

namespace {

using q5::test::kCr;
using q5::test::kFe;
using q5::test::kKa1;
using q5::test::cfz::Code;
using q5::test::cfz::Coefficients;
using q5::test::cfz::Equation;

std::vector<double> SigmaValues() {
  VARIANT out;
  VariantInit(&out);
  ChemistrySigmaValues(&out);
  std::vector<double> values;
  EXPECT_EQ(out.vt, VT_ARRAY | VT_R8);
  if (out.vt == (VT_ARRAY | VT_R8)) {
    std::int32_t lower = -1;
    SafeArrayGetLBound(out.parray, 1, &lower);
    EXPECT_EQ(lower, 0);
    const auto* data = static_cast<const double*>(out.parray->pvData);
    values.assign(data, data + out.parray->rgsabound[0].cElements);
  }
  VariantClear(&out);
  return values;
}

void StoreEquation(std::uint32_t k, std::int16_t z, std::initializer_list<double> leading, const char* text = "TIME") {
  const std::uint32_t code = Code(static_cast<std::uint16_t>(z), kKa1);
  const auto coefficients = Coefficients(leading);
  Update_LocalElemCoef(k, &code, text, coefficients.data());
}

// Iron and chromium windows each holding one spike: window counts 200 and 300; live time 100 s,
// so the intensities are 2 and 3.
class Chemistry : public q5::test::WindowCountsTest {
 protected:
  void SetUp() override {
    WindowCountsTest::SetUp();
    q5::test::SetLiveTime(0, 100.0f);
    q5::test::StoreCounts(0, q5::test::SpikeSpectrum(1024, {{105, 200}, {205, 300}}));
    q5::test::SetWindow(kFe, kKa1, 100.0, 110.0);
    q5::test::SetWindow(kCr, kKa1, 200.0, 210.0);
  }

  // Window counts and intensities of the first `lines` of iron, chromium.
  void Measure(std::int16_t lines) {
    const ElementLine pair[] = {{kFe, kKa1}, {kCr, kKa1}};
    double counts[2] = {};
    double intensities[2] = {};
    CalcWindowCounts(lines, pair, counts);
    ASSERT_EQ(CalcIntensity(lines, intensities), 0xFFFF);
    ASSERT_EQ(intensities[0], 2.0);
    if (lines > 1) { ASSERT_EQ(intensities[1], 3.0); }
  }
};

TEST_F(Chemistry, ConcentrationsAndSigmasFollowTheEquations) {
  ASSERT_NE(Update_LocalBS(2, -1), nullptr);
  // C0 = 10 + (1 x 2 + 0.5) x 2 + (0 x 2 + 0.5) x 3 = 16.5
  StoreEquation(0, kFe, {1, 0, 0.5, 0.5, 10});
  // C1 = -4 + (0 x 3 + 1) x 2 + (2 x 3 + 0) x 3 = 16
  StoreEquation(1, kCr, {0, 2, 1, 0, -4});
  Measure(2);

  double out[2] = {};
  EXPECT_EQ(CalcChemistry(0, out), 2u);
  EXPECT_DOUBLE_EQ(out[0], 16.5);
  EXPECT_DOUBLE_EQ(out[1], 16.0);

  // Raised intensities: line j raised by its own deviation is (N + sqrt N) / 100, i.e. 2.1414214 and
  // 3.1732051; otherwise 2 and 3. Element 0: C'0 = 10 + 2.6414214 x 2.1414214 + 0.5 x 3 = 17.1563961,
  // C'1 = 10 + 2.5 x 2 + 0.5 x 3.1732051 = 16.5866025. Element 1: C'0 = -4 + 2.1414214 + 6 x 3 =
  // 16.1414214, C'1 = -4 + 2 + 6.3464102 x 3.1732051 = 18.1384610.
  const double sigma0 = std::sqrt(std::pow(16.5 - 17.1563961031, 2) + std::pow(16.5 - 16.5866025404, 2));
  const double sigma1 = std::sqrt(std::pow(16.0 - 16.1414213562, 2) + std::pow(16.0 - 18.1384609691, 2));
  const std::vector<double> sigmas = SigmaValues();
  ASSERT_EQ(sigmas.size(), 2u);
  EXPECT_NEAR(sigmas[0], sigma0, 1e-9);
  EXPECT_NEAR(sigmas[1], sigma1, 1e-9);
  EXPECT_NEAR(sigmas[0], 0.662084, 1e-6);
}

TEST_F(Chemistry, EquationsBeyondTheCoefficientsOrTheTableAnswerZero) {
  struct Case {
    std::uint32_t elements;
    std::int16_t measured;
  };
  // 25 elements need coefficient 50 of 49; 2 elements over a table of 1 line lack a line.
  for (const Case c : {Case{25, 2}, Case{2, 1}}) {
    SCOPED_TRACE(c.elements);
    ASSERT_NE(Update_LocalBS(c.elements, -1), nullptr);
    for (std::uint32_t k = 0; k < c.elements; ++k) StoreEquation(k, kFe, {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1});
    Measure(c.measured);
    std::vector<double> out(c.elements, 99.0);
    EXPECT_EQ(CalcChemistry(0, out.data()), 0u);
    EXPECT_EQ(out, std::vector<double>(c.elements, 0.0));
    EXPECT_EQ(SigmaValues(), std::vector<double>(c.elements, 0.0));
  }
}

TEST(ChemistryWithoutCalibration, AnswersNothingAndAnEmptySigmaArray) {
  EXPECT_EQ(CalcChemistry(0, nullptr), 0u);
  EXPECT_TRUE(SigmaValues().empty());
  ChemistrySigmaValues(nullptr);
  // A calibration of 24 elements is still computed (49 coefficients: 2 x 24 + 1).
  ASSERT_NE(Update_LocalBS(24, -1), nullptr);
  EXPECT_EQ(CalcChemistry(0, nullptr), 0u) << "no window counts yet";
}

TEST(CalibrationInMemory, EquationTextsSetTheNormaliserKind) {
  struct Case {
    const char* text;
    std::uint16_t kind;
    const char16_t* stored;
  };
  // clang-format off
  const Case cases[] = {
      {"TIME", 0, u"TIME"},     {"COMPTON", 1, u"COMPTON"}, {"compton", 2, u"compton"},
      {"ROI", 2, u"ROI"},       {"FeKa1/2", 2, u"FeKa1/2"}, {"", 2, u""},
      {nullptr, 2, u""},        {"Caf\xE9", 2, u"Caf\u00E9"},
  };
  // clang-format on
  ASSERT_NE(Update_LocalBS(1, -1), nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text == nullptr ? "(null)" : c.text);
    StoreEquation(0, kFe, {1}, "TIME");
    StoreEquation(0, kFe, {1}, c.text);
    EXPECT_EQ(CFZChemDivisiorIndex(), c.kind);
    EXPECT_EQ(Equation(1), std::make_pair(std::u16string(c.stored), static_cast<std::int16_t>(c.kind)));
  }
  // Records that do not exist read as empty texts; nothing is stored past the records.
  for (std::int16_t k : {0, -1, 3, 32767}) {
    EXPECT_EQ(Equation(k), std::make_pair(std::u16string(), std::int16_t{2})) << k;
  }
  StoreEquation(0, kFe, {1}, "COMPTON");
  const std::uint32_t code = Code(26, 0);
  const auto values = Coefficients({1});
  Update_LocalElemCoef(2, &code, "TIME", values.data());
  Update_LocalElemCoef(0, nullptr, "TIME", values.data());
  Update_LocalElemCoef(0, &code, "TIME", nullptr);
  EXPECT_EQ(CFZChemDivisiorIndex(), 1) << "ignored calls change nothing";
}

TEST(CalibrationInMemory, StartingOneClearsTheRecordsButKeepsVersionAndWindow) {
  LoadComptonLines(17000.0, 18000.0);
  EXPECT_EQ(CFZVersion(), 152);
  EXPECT_EQ(IsCFZQ5Mode(), 1u);
  ASSERT_NE(Update_LocalBS(3, 5), nullptr);
  StoreEquation(3, kFe, {1}, "COMPTON");  // record n exists beside the n elements
  EXPECT_EQ(Equation(4).first, u"COMPTON");
  ASSERT_NE(Update_LocalBS(1, -1), nullptr);
  EXPECT_EQ(Equation(1), std::make_pair(std::u16string(), std::int16_t{2}));
  EXPECT_EQ(CFZVersion(), 152);
  EXPECT_EQ(CFZCompton_Start(), 17000.0);
  EXPECT_EQ(CFZCompton_End(), 18000.0);
  std::int32_t index = 0;
  EXPECT_EQ(BSCounts(&index, "FeKa1"), -1) << "no back-scatter list in force";
  EXPECT_EQ(Update_LocalBS(40000, -1), nullptr);
  EXPECT_EQ(CalcChemistry(0, nullptr), 0u);
}

}  // namespace
