// Terms that read the loaded calibration (back-scatter lines, ROI) and what an evaluation leaves in
// the spectrum data library.
#include <cstdint>
#include <limits>
#include <string>
#include <utility>

#include <gtest/gtest.h>

#include "spectrum_library/calibration_file.h"
#include "spectrum_library/window_counts.h"
#include "tests/equation_parser/parser_fixture.h"
#include "tests/support/byte_builder.h"
#include "tests/support/temp_dir.h"

namespace q5::test {
namespace {

constexpr int kCoefficients = 49;

// A version-152 calibration of FeKa1 and CrKa1 with a back-scatter list for Fe and Cr whose matrix
// is the identity, so the correction leaves the caller's values as they are.
std::string WriteCalibration(const TempDir& dir) {
  ByteBuilder file;
  file.u16(0).u16(152).u16(2).u16(0).f64(1130.0).f64(1860.0).zeros(16);
  for (std::uint16_t z : {26, 24}) file.u32(0).u16(z).u16(0).u16(4).bytes("TIME");
  for (int k = 0; k < 2 * kCoefficients; ++k) file.f64(0.0);
  file.u16(1).i32(2);
  file.u16(26).u16(0).f64(1.0).f64(0.0);
  file.u16(24).u16(0).f64(0.0).f64(1.0);
  const std::string path = dir.file("calibration.cfz");
  file.writeTo(path);
  return path;
}

class CalibratedSpectrum : public ::testing::Test {
 protected:
  void SetUp() override {
    LoadSpectrumA();
    std::int16_t count = 0;
    std::uint16_t flag = 0;
    SAFEARRAY* codes = nullptr;
    ASSERT_EQ(ReadCoef(WriteCalibration(dir_).c_str(), &count, &flag, &codes, 0), 0);
    ASSERT_EQ(count, 2);
    SafeArrayDestroy(codes);
    // The correction matches the list to the lines; only then are back-scatter lines known.
    Update_RawWithBSMatrix(kLines, values_);
  }

  static constexpr ElementLine kLines[2] = {{26, 0}, {24, 0}};
  TempDir dir_;
  double values_[2] = {12.5, 7.25};
};

TEST_F(CalibratedSpectrum, BackScatterLinesAndRoiReadTheCallersValues) {
  struct Case {
    const char16_t* equation;
    double value;
  };
  const Case kCases[] = {
      {u"BSFeKa1", 12.5}, {u"BSCrKa1*2", 14.5}, {u"BSFe+BSCr", 19.75}, {u"ROI", 19.75}, {u"FeKa1/ROI", 50.632911},
  };
  for (const Case& c : kCases) {
    const Answer answer = Evaluate(&CalcParser, c.equation, values_);
    EXPECT_EQ(answer.code, 0u);
    ASSERT_EQ(answer.type, VT_R8);
    EXPECT_EQ(answer.value, c.value);
  }
}

TEST_F(CalibratedSpectrum, MissingBackScatterLineLeavesTheResultEmpty) {
  // Nickel is not in the list; without the caller's values no line can be read.
  const std::pair<const char16_t*, const double*> kCases[] = {{u"BSNiKa1+1", values_}, {u"BSFeKa1", nullptr}};
  for (const auto& [equation, values] : kCases) {
    const Answer answer = Evaluate(&CalcParser, equation, values);
    EXPECT_EQ(answer.code, 5u);
    EXPECT_EQ(answer.type, VT_EMPTY);
  }
  // A later unbalanced bracket is reported over it.
  EXPECT_EQ(Evaluate(&CalcParser, u"BSNiKa1)", values_).code, 1u);
  EXPECT_EQ(Evaluate(&CalcParser, u"ROI", nullptr).value, 0.0);
}

// A value read from the spectrum or the caller that is not finite would be written "inf" or "nan" and
// read back as 0: the result is "ERROR" instead.
TEST_F(CalibratedSpectrum, NonFiniteValuesFromOutsideGiveError) {
  values_[0] = std::numeric_limits<double>::infinity();
  values_[1] = std::numeric_limits<double>::quiet_NaN();
  for (const char* equation : {"BSFeKa1*0", "BSCrKa1", "ROI", "1+BSFeKa1+2"}) {
    SCOPED_TRACE(equation);
    const Answer answer = Evaluate(&CalcParser, Widen(equation), values_);
    EXPECT_EQ(answer.code, 0u);
    EXPECT_EQ(answer.text, u"ERROR");
  }
  PDZAccumTime_Update(0, std::numeric_limits<float>::quiet_NaN());
  EXPECT_EQ(Evaluate(&CalcParser, u"FeKa1/TIME").text, u"ERROR");
  EXPECT_EQ(Evaluate(&CalcParser, u"TIME*0").text, u"ERROR");
}

// The intensities and the chemistry read the window work table of the program's last window-count
// call; counting a line for an equation must not replace it.
TEST_F(CalibratedSpectrum, ElementLinesLeaveTheWindowWorkTable) {
  PDZ_Header header{};
  PDZ_Header_Read(0, &header);
  header.IntensityRatioMode = 0;  // divided by the live time
  PDZ_Header_Update(0, &header);
  const ElementLine chromium[1] = {{24, 0}};
  double counts[1] = {};
  CalcWindowCounts(1, chromium, counts);
  ASSERT_EQ(counts[0], kCrKa1Counts);

  const Answer answer = Evaluate(&CalcParser, u"FeKa1+NiKa1", values_);
  ASSERT_EQ(answer.type, VT_R8);
  EXPECT_EQ(answer.value, kFeKa1Counts);

  double intensity[1] = {};
  ASSERT_EQ(CalcIntensity(1, intensity), 0xFFFF);
  EXPECT_DOUBLE_EQ(intensity[0], kCrKa1Counts / kLiveTime);
}

}  // namespace
}  // namespace q5::test
