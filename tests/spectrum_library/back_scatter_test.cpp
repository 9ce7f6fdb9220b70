// The back-scatter matrix correction, the position lookup behind it and the sum over the
// calibration's elements.
#include <gtest/gtest.h>

#include <cstdint>

#include "spectrum_library/window_counts.h"
#include "tests/spectrum_library/window_counts_fixture.h"

namespace {

using q5::test::BackScatterRow;
using q5::test::CalibrationFile152;
using q5::test::CalibrationLine;
using q5::test::kCr;
using q5::test::kFe;
using q5::test::kKa1;
using q5::test::kNi;
using q5::test::LoadCalibration;

// Entries for Fe and Ni: row of Fe (2.0, 0.1), row of Ni (0.2, 1.0). Entry i's coefficient m weighs
// entry i's old value in entry m's corrected value.
const std::vector<BackScatterRow> kMatrix = {{26, {2.0, 0.1}}, {28, {0.2, 1.0}}};

class BackScatterTest : public q5::test::WindowCountsTest {
 protected:
  void Load(const std::vector<std::int16_t>& order, const std::vector<BackScatterRow>& matrix = kMatrix) {
    std::vector<CalibrationLine> lines;
    for (std::int16_t z : order) lines.push_back({static_cast<std::uint16_t>(z), kKa1, {}});
    ASSERT_EQ(LoadCalibration(folder_, CalibrationFile152(lines, 0, matrix)), 0);
  }

  static std::int16_t Position(const char* text, std::int32_t& index) { return BSCounts(&index, text); }
};

TEST_F(BackScatterTest, MatchedLinesAreMixedByTheMatrix) {
  Load({kFe, kCr, kNi});
  const ElementLine lines[] = {{kFe, kKa1}, {kCr, kKa1}, {kNi, kKa1}};
  double values[] = {10.0, 20.0, 30.0, 99.0};
  Update_RawWithBSMatrix(lines, values);
  EXPECT_DOUBLE_EQ(values[0], 2.0 * 10.0 + 0.2 * 30.0);
  EXPECT_DOUBLE_EQ(values[1], 20.0) << "Cr is not in the list";
  EXPECT_DOUBLE_EQ(values[2], 0.1 * 10.0 + 1.0 * 30.0);
  EXPECT_DOUBLE_EQ(values[3], 99.0) << "beyond the calibration's three elements";

  std::int32_t index = -7;
  EXPECT_EQ(Position("FeKa1", index), 0);
  EXPECT_EQ(index, 0);
  EXPECT_EQ(Position("Ni", index), 0);
  EXPECT_EQ(index, 2);
  index = -7;
  EXPECT_EQ(Position("Cr", index), -1) << "not in the list";
  EXPECT_EQ(Position("Xx", index), -1) << "no such element";
  EXPECT_EQ(Position("", index), -1);
  EXPECT_EQ(BSCounts(&index, nullptr), -1);
  EXPECT_EQ(index, -7);
  EXPECT_EQ(BSCounts(nullptr, "Fe"), 0) << "a null index is skipped";
}

TEST_F(BackScatterTest, ListOutOfLineOrderMatchesOnlyAsFarAsTheCursorGets) {
  // Lines Ni, Fe, Cr: the cursor waits at Fe, passes Ni by, matches Fe, then waits for Ni in vain.
  Load({kNi, kFe, kCr});
  const ElementLine lines[] = {{kNi, kKa1}, {kFe, kKa1}, {kCr, kKa1}};
  double values[] = {30.0, 10.0, 20.0};
  Update_RawWithBSMatrix(lines, values);
  EXPECT_DOUBLE_EQ(values[0], 30.0);
  EXPECT_DOUBLE_EQ(values[1], 2.0 * 10.0);
  EXPECT_DOUBLE_EQ(values[2], 20.0);
  std::int32_t index = -7;
  EXPECT_EQ(Position("Fe", index), 0);
  EXPECT_EQ(index, 1);
  index = -7;
  EXPECT_EQ(Position("Ni", index), -1) << "its entry matched no line";
  EXPECT_EQ(index, -7);
}

TEST_F(BackScatterTest, NoPositionBeforeTheCorrectionOrWithoutAList) {
  Load({kFe, kCr, kNi});
  std::int32_t index = -7;
  EXPECT_EQ(Position("Fe", index), -1) << "the correction has not matched the list yet";

  const ElementLine lines[] = {{kFe, kKa1}, {kCr, kKa1}, {kNi, kKa1}};
  double values[] = {10.0, 20.0, 30.0};
  Update_RawWithBSMatrix(lines, values);
  ASSERT_EQ(Position("Fe", index), 0);

  // A new calibration without a matrix: nothing is corrected and nothing is found.
  Load({kFe, kCr, kNi}, {});
  EXPECT_EQ(Position("Fe", index), -1);
  double unchanged[] = {10.0, 20.0, 30.0};
  Update_RawWithBSMatrix(lines, unchanged);
  EXPECT_DOUBLE_EQ(unchanged[0], 10.0);
  EXPECT_DOUBLE_EQ(unchanged[2], 30.0);
  EXPECT_EQ(Position("Fe", index), -1);
  Update_RawWithBSMatrix(nullptr, nullptr);
}

TEST_F(BackScatterTest, SumOverTheCalibrationsElements) {
  const double values[] = {1.0, 2.0, 3.0, 100.0};
  EXPECT_EQ(SumElemRange(values), 0.0) << "no calibration loaded";
  Load({kFe, kCr, kNi});
  EXPECT_DOUBLE_EQ(SumElemRange(values), 6.0);
  EXPECT_EQ(SumElemRange(nullptr), 0.0);
}

// A caller whose arrays were sized for a shorter list (a sort file read after the calibration) names
// its count: nothing past it is read or written (the arrays are exactly that long, the sanitizer
// watches).
TEST_F(BackScatterTest, CountedFormsStayInsideTheCallersArrays) {
  Load({kFe, kCr, kNi});
  const std::vector<ElementLine> lines = {{kFe, kKa1}, {kNi, kKa1}};
  std::vector<double> values = {10.0, 30.0};
  Update_RawWithBSMatrix_Counted(2, lines.data(), values.data());
  EXPECT_DOUBLE_EQ(values[0], 2.0 * 10.0 + 0.2 * 30.0);
  EXPECT_DOUBLE_EQ(values[1], 0.1 * 10.0 + 1.0 * 30.0);
  EXPECT_DOUBLE_EQ(SumElemRange_Counted(2, values.data()), 26.0 + 31.0);
  const std::vector<double> four = {1.0, 2.0, 3.0, 100.0};
  EXPECT_DOUBLE_EQ(SumElemRange_Counted(9, four.data()), 6.0) << "never more than the calibration's three";
  EXPECT_EQ(SumElemRange_Counted(0, values.data()), 0.0);
  EXPECT_EQ(SumElemRange_Counted(-3, values.data()), 0.0);
}

}  // namespace
