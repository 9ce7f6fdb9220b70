// Grading a measurement against the loaded sort file: the perfect match, the nearest grade, and the
// inputs from which no grade can be named.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "platform/oleaut/oleaut.h"
#include "spectrum_library/calibration_file.h"
#include "spectrum_library/sort_file.h"
#include "tests/support/srz_fixture.h"
#include "tests/support/temp_dir.h"

namespace q5::test::srz {
namespace {

void Load(const SortFile& file) {
  TempDir dir;
  const std::string path = dir.file("grades.srz");
  Build(file).writeTo(path);
  std::int16_t count = 0;
  std::uint16_t flag = 0;
  SAFEARRAY* codes = nullptr;
  ASSERT_EQ(ReadCoef(path.c_str(), &count, &flag, &codes, 1), 0);
  SafeArrayDestroy(codes);
}

struct Graded {
  double score = -1;
  std::u16string grade;
};

Graded Sort(const std::vector<double>& concentrations) {
  VARIANT score;
  VARIANT grade;
  VariantInit(&score);
  VariantInit(&grade);
  // Both VARIANTs hold values before the call; they are replaced (a leak shows under the sanitizer).
  q5::oleaut::AssignText(&score, u"old score");
  q5::oleaut::AssignText(&grade, u"old grade");
  CalcSort(concentrations.empty() ? nullptr : concentrations.data(), &score, &grade);
  Graded g;
  EXPECT_EQ(score.vt, VT_R8);
  EXPECT_EQ(grade.vt, VT_BSTR);
  g.score = score.dblVal;
  g.grade = std::u16string(q5::oleaut::View(grade.bstrVal));
  VariantClear(&score);
  VariantClear(&grade);
  return g;
}

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Stainless51: Fe is the base (its own range 0..0 would miss every ratio of 1000); Cr and Ni ranges
// SS304 240-280 / 110-150, SS316 200-240 / 130-190, SS310 350-420 / 280-330.
TEST(SrzSort, RatiosToTheBaseChooseTheGrade) {
  Load(Stainless51());
  struct Case {
    std::vector<double> fe_cr_ni;
    double score;
    const char16_t* grade;
  };
  const Case cases[] = {
      // Cr 260, Ni 130: inside SS304 (and outside the rest).
      {{700, 182, 91}, 0.0, u"SS304"},
      // Cr 200 and Ni 150 lie on SS316's lower Cr bound and SS304's upper Ni bound: bounds are inside.
      {{800, 160, 120}, 0.0, u"SS316"},
      // Cr 300, Ni 200: SS304 20^2 + 50^2 = 2900, SS316 60^2 + 10^2 = 3700, SS310 50^2 + 80^2 = 8900.
      {{1000, 300, 200}, 2900.0, u"SS304"},
      // Cr 500, Ni 400: SS310 80^2 + 70^2 = 11300 is the nearest.
      {{2, 1, 0.8}, 11300.0, u"SS310"},
  };
  for (const Case& c : cases) {
    const Graded g = Sort(c.fe_cr_ni);
    EXPECT_NEAR(g.score, c.score, 1e-9) << c.fe_cr_ni[0] << " " << c.fe_cr_ni[1];
    EXPECT_EQ(g.grade, c.grade);
  }
}

TEST(SrzSort, FirstFittingGradeWinsAndTiesKeepFileOrder) {
  SortFile file;
  file.version = 51;
  file.base = 2;  // the base need not be the first element
  file.elements = {{24, 0}, {26, 0}};
  // Cr ratio 100 (Cr 50 / Fe 500 x 1000).
  file.grades = {Named("miss four", {{102, 110}, {0, 0}}), Named("miss one", {{101, 110}, {0, 0}}),
                 Named("also one", {{90, 99}, {0, 0}})};
  Load(file);
  Graded g = Sort({50, 500});
  EXPECT_EQ(g.score, 1.0);
  EXPECT_EQ(g.grade, u"MISS ONE");

  file.grades = {Named("wide", {{50, 150}, {0, 0}}), Named("exact", {{100, 100}, {0, 0}})};
  Load(file);
  g = Sort({50, 500});
  EXPECT_EQ(g.score, 0.0);
  EXPECT_EQ(g.grade, u"WIDE") << "a later grade that fits too does not replace the first";

  // A ratio on both bounds of a grade lies inside it: that grade comes first and wins.
  file.grades = {Named("exact", {{100, 100}, {0, 0}}), Named("wide", {{50, 150}, {0, 0}})};
  Load(file);
  g = Sort({50, 500});
  EXPECT_EQ(g.score, 0.0);
  EXPECT_EQ(g.grade, u"EXACT") << "a ratio equal to a bound fits the grade";
}

// A base that is zero would make every ratio undefined, and undefined ratios fall inside every
// range: that must never read as a perfect match.
TEST(SrzSort, NoGradeWhenTheRatiosCannotBeFormed) {
  Load(Stainless51());
  const std::vector<std::vector<double>> inputs = {
      {0, 0, 0},          // an empty spectrum
      {0, 182, 91},       // zero base
      {-700, 182, 91},    // negative base
      {kNaN, 182, 91},    // undefined base
      {kInf, 182, 91},    // infinite base
      {700, kNaN, 91},    // an undefined ratio
      {700, 182, kInf},   // an infinite ratio
      {1e-320, 182, 91},  // a ratio that overflows
      {},                 // no values at all
  };
  for (const auto& input : inputs) {
    const Graded g = Sort(input);
    EXPECT_EQ(g.score, kInf) << (input.empty() ? -1.0 : input[0]);
    EXPECT_EQ(g.grade, u"");
  }
}

TEST(SrzSort, NoGradeWithoutATableOrWithABaseOutsideTheList) {
  Graded g = Sort({700, 182, 91});
  EXPECT_EQ(g.score, kInf) << "nothing loaded";
  EXPECT_EQ(g.grade, u"");

  for (std::int16_t base : {0, 4, -1}) {
    SortFile file = Stainless51();
    file.base = base;
    Load(file);
    g = Sort({700, 182, 91});
    EXPECT_EQ(g.score, kInf) << base;
    EXPECT_EQ(g.grade, u"");
  }

  CalcSort(nullptr, nullptr, nullptr);  // null VARIANTs are skipped
}

}  // namespace
}  // namespace q5::test::srz
