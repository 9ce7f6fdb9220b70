// Window counts, intensities and the averaged chemistry of the element-line list, against the
// spectrum library as the program binds it, flat spectra and calibrations written as CFZ files.
#include "spectrum_view/window_counts.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/oleaut/oleaut.h"
#include "program/globals.h"
#include "program/library_binder.h"
#include "spectrum_library/calibration.h"
#include "spectrum_library/calibration_file.h"
#include "spectrum_library/counts.h"
#include "spectrum_library/energy_table.h"
#include "spectrum_library/header_records.h"
#include "tests/support/cfz_fixture.h"
#include "tests/support/fake_main_form.h"
#include "tests/support/temp_dir.h"

namespace q5::view {
namespace {

using namespace q5::core;

constexpr std::int16_t kChannels = 2048;
constexpr ElementLine kIron{26, 0};
constexpr ElementLine kCopper{29, 0};
// 0.01 x 1000 counts x the 36.5 channels of 1130 to 1860 eV at 20 eV a channel.
constexpr double kComptonA = 365.0;

class WindowCountsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Globals_InitDefaults();
    ASSERT_EQ(Q5_QUARNEX(ReadEnergyTable)(nullptr, nullptr), 0u);
    form_.menus["M1Conc"].enabled = true;
    Slot(0, 1000);
    Slot(1, 10);
  }

  // A flat spectrum of `level` counts a channel, 20 eV a channel from 0 eV, the Compton window
  // 1130 to 1860 eV, sum-of-windows normalisation, measured for `seconds` (live `live`).
  static void Slot(std::uint32_t slot, std::uint32_t level, float seconds = 30.0f, float live = 25.0f) {
    PDZ_Header h{};
    h.FormatVersion = 23;
    h.NumChannels = kChannels;
    h.eVCh = 20.0;
    h.Compton_Start = 1130.0;
    h.Compton_End = 1860.0;
    h.IntensityRatioMode = 2;
    gPDZHeader[slot] = h;
    Q5_QUARNEX(PDZ_Header_Update)(slot, &h);
    for (std::uint32_t c = 1; c <= kChannels; ++c) Q5_QUARNEX(PDZSpec_Set)(slot, c, level);
    PDZ_ExtendedHeader ext{};
    ext.DurationTime = seconds;
    ext.AccumLiveTime = live;
    Q5_QUARNEX(PDZ_ExtendedHeader_Update)(slot, &ext);
  }
  static void Lines(const std::vector<ElementLine>& lines) {
    gElementLines = {ElementLine{}};
    gElementLines.insert(gElementLines.end(), lines.begin(), lines.end());
    gNumElementLines = static_cast<std::int16_t>(lines.size());
    gWindowCounts.assign(lines.size() + 2, 0.0);
    gIntensities.assign(lines.size() + 2, 9.0);
  }
  // A calibration of the given lines: equation texts (the first names the normalisation) and
  // concentrations that are constants.
  void Calibration(const std::vector<ElementLine>& lines, const std::vector<std::string>& texts,
                   const std::vector<double>& constants) {
    test::cfz::CalibrationFile file;
    file.comptonStart = 1130.0;
    file.comptonEnd = 1860.0;
    for (std::size_t k = 0; k < lines.size(); ++k) {
      test::cfz::Record record{static_cast<std::uint16_t>(lines[k].Z),
                               static_cast<std::uint16_t>(lines[k].Line),
                               k < texts.size() ? texts[k] : "",
                               {}};
      record.coefficients[2 * lines.size()] = k < constants.size() ? constants[k] : 0.0;
      file.records.push_back(record);
    }
    const std::string path = dir_.file("cal.cfz");
    test::cfz::Write(file, path);
    std::int16_t count = 0;
    std::uint16_t flag = 0;
    SAFEARRAY* codes = nullptr;
    ASSERT_EQ(Q5_QUARNEX(ReadCoef)(path.c_str(), &count, &flag, &codes, 0), 0);
    SafeArrayDestroy(codes);
  }
  static double Width(const ElementLine& line) {
    return Q5_QUARNEX(EnergyTable_dblEnd)(line.Z, line.Line) - Q5_QUARNEX(EnergyTable_dblStart)(line.Z, line.Line);
  }
  static std::int16_t LibraryRatioMode(std::uint32_t slot) {
    PDZ_Header h{};
    Q5_QUARNEX(PDZ_Header_Read)(slot, &h);
    return h.IntensityRatioMode;
  }

  test::FakeMainForm form_;
  test::TempDir dir_;
};

TEST_F(WindowCountsTest, TheCurrentSlotsWindowsAndSpectrumAsComptonWindow) {
  Lines({kIron, kCopper});
  ASSERT_GT(Width(kIron), 1.0);
  for (std::int16_t current : {1, 0}) {
    SCOPED_TRACE(testing::Message() << "slot " << current << " current");
    const double level = current == 0 ? 1000.0 : 10.0;
    gSpecIndex = current;
    gPDZHeader[current].IntensityRatioMode = 1;  // the closed table pushes no mode
    Intensities_Calc();
    EXPECT_NEAR(gWindowCounts[1], level * Width(kIron), 1e-6);
    EXPECT_NEAR(gWindowCounts[2], level * Width(kCopper), 1e-6);
    EXPECT_NEAR(gWindowCounts[3], kComptonA, 1e-6);
    EXPECT_EQ(gIntensities, std::vector<double>(4, 9.0)) << "the intensities wait for the result table";
    EXPECT_EQ(gPDZHeader[current].IntensityRatioMode, 1);
    EXPECT_EQ(LibraryRatioMode(static_cast<std::uint32_t>(current)), 2);
  }
}

TEST_F(WindowCountsTest, TheFirstEquationChoosesTheNormalisationOfTheIntensities) {
  Lines({kIron, kCopper});
  const double iron = 1000.0 * Width(kIron), copper = 1000.0 * Width(kCopper);
  const struct {
    const char* firstText;  // null: no calibration loaded
    float live;
    std::int16_t mode;
    double divisor;  // 0: the library writes zeros
  } cases[] = {
      {nullptr, 25.0f, 2, iron + copper}, {"TIME", 25.0f, 0, 25.0},
      {"COMPTON", 25.0f, 1, kComptonA},   {"Compton", 25.0f, 2, iron + copper},
      {"Time ", 25.0f, 2, iron + copper}, {"TIME", 0.0f, 0, 0.0},  // no live time to divide by
  };
  gResultTableOpen = true;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.firstText == nullptr ? "no calibration" : c.firstText);
    if (c.firstText != nullptr) Calibration({kIron, kCopper}, {c.firstText}, {});
    Slot(0, 1000, 30.0f, c.live);
    gIntensities.assign(4, 9.0);
    Intensities_Calc();
    EXPECT_EQ(gPDZHeader[0].IntensityRatioMode, c.mode);
    EXPECT_EQ(LibraryRatioMode(0), c.mode);
    EXPECT_NEAR(gIntensities[1], c.divisor > 0 ? iron / c.divisor : 0.0, 1e-9);
    EXPECT_NEAR(gIntensities[2], c.divisor > 0 ? copper / c.divisor : 0.0, 1e-9);
    EXPECT_NEAR(gIntensities[3], kComptonA, 1e-6) << "the Compton entry is copied";
    EXPECT_NEAR(gWindowCounts[1], iron, 1e-6);
  }
}

TEST_F(WindowCountsTest, ASpectrumWithoutDurationHasNoWindowCounts) {
  Lines({kIron, kCopper});
  Calibration({kIron, kCopper}, {"TIME"}, {});
  gResultTableOpen = true;
  for (float seconds : {0.0f, -4.0f}) {
    SCOPED_TRACE(seconds);
    Slot(0, 1000, seconds);
    gPDZHeader[0].IntensityRatioMode = 1;
    Intensities_Calc();
    EXPECT_EQ(gWindowCounts[1], 0.0);
    EXPECT_EQ(gWindowCounts[2], 0.0);
    EXPECT_NEAR(gWindowCounts[3], kComptonA, 1e-6);
    EXPECT_EQ(gIntensities, std::vector<double>(4, 9.0));
    EXPECT_EQ(gPDZHeader[0].IntensityRatioMode, 1);
  }
}

TEST_F(WindowCountsTest, AnEmptyOrDamagedListStaysWithinItsArrays) {
  Calibration({kIron, kCopper}, {"TIME"}, {});
  gResultTableOpen = true;
  gPDZHeader[0].IntensityRatioMode = 1;
  Q5_QUARNEX(PDZ_Header_Update)(0, &gPDZHeader[0]);

  // No lines and no arrays (after "Clear All"): nothing is counted and no mode is pushed.
  gNumElementLines = 0;
  gElementLines.clear();
  gWindowCounts.clear();
  gIntensities.clear();
  WindowCounts_Calc();
  Intensities_Calc();
  EXPECT_TRUE(gWindowCounts.empty());
  EXPECT_TRUE(gIntensities.empty());
  EXPECT_EQ(LibraryRatioMode(0), 1);

  // A count that says more than the arrays hold: the arrays' lines are counted.
  Lines({kIron, kCopper});
  gNumElementLines = 5;
  Intensities_Calc();
  ASSERT_EQ(gWindowCounts.size(), 4u);
  EXPECT_NEAR(gWindowCounts[2], 1000.0 * Width(kCopper), 1e-6);
  EXPECT_NEAR(gWindowCounts[3], kComptonA, 1e-6);
  EXPECT_EQ(gIntensities.size(), 4u);
  EXPECT_EQ(LibraryRatioMode(0), 0);

  // Value arrays without room for a line: nothing.
  gWindowCounts.assign(2, 3.0);
  gNumElementLines = 2;
  Intensities_Calc();
  EXPECT_EQ(gWindowCounts, std::vector<double>(2, 3.0));
}

TEST_F(WindowCountsTest, WhileTheTableIsOpenTheConcentrationsAreTheMeanOfTheLastFiveResults) {
  Lines({kIron});
  gResultTableOpen = true;
  const struct {
    double result, shown;
    std::int16_t slot, count;
  } calls[] = {{10, 10, 1, 1}, {20, 15, 2, 2}, {60, 30, 3, 3}, {30, 30, 4, 4}, {40, 32, 5, 5}, {70, 44, 1, 5}};
  for (const auto& call : calls) {
    SCOPED_TRACE(call.result);
    Calibration({kIron}, {"TIME"}, {call.result});
    Chemistry_CalcAveraged();
    ASSERT_EQ(gConcentrations.size(), 2u);
    EXPECT_DOUBLE_EQ(gConcentrations[1], call.shown);
    EXPECT_EQ(gChemRingSlot, call.slot);
    EXPECT_EQ(gChemRingCount, call.count);
    EXPECT_DOUBLE_EQ(gChemRing[static_cast<std::size_t>(call.slot)][1], call.result);
  }

  // Outside the table each result stands alone and the series stays.
  gResultTableOpen = false;
  Calibration({kIron}, {"TIME"}, {100});
  Chemistry_CalcAveraged();
  EXPECT_DOUBLE_EQ(gConcentrations[1], 100.0);
  EXPECT_EQ(gChemRingSlot, 1);
  EXPECT_DOUBLE_EQ(gChemRing[1][1], 70.0);

  // Without a calibration in force ("&Conc" disabled) there are no concentrations to compute.
  form_.menus["M1Conc"].enabled = false;
  gConcentrations = {0.0, 7.0};
  Chemistry_CalcAveraged();
  EXPECT_EQ(gConcentrations, (std::vector<double>{0.0, 7.0}));
}

TEST_F(WindowCountsTest, ConcentrationsStayWithinTheListWhateverItsLength) {
  gResultTableOpen = true;
  // Thirty lines, more than the series keeps, of which the calibration knows the first two.
  std::vector<ElementLine> lines = {kIron, kCopper};
  for (std::int16_t z = 30; z < 58; ++z) lines.push_back({z, 0});
  Lines(lines);
  Calibration({kIron, kCopper}, {"TIME"}, {11.0, 22.0});
  for (int call = 0; call < 2; ++call) Chemistry_CalcAveraged();
  ASSERT_EQ(gConcentrations.size(), 31u);
  EXPECT_DOUBLE_EQ(gConcentrations[1], 11.0);
  EXPECT_DOUBLE_EQ(gConcentrations[2], 22.0);
  for (std::size_t i = 3; i <= 30; ++i) EXPECT_EQ(gConcentrations[i], 0.0) << i;
  EXPECT_EQ(gChemRingCount, 2);
  EXPECT_DOUBLE_EQ(gChemRing[2][2], 22.0);

  // One line left of a calibration of two: the chemistry still writes only into the list.
  Lines({kIron});
  Chemistry_CalcAveraged();
  ASSERT_EQ(gConcentrations.size(), 2u);
}

}  // namespace
}  // namespace q5::view
