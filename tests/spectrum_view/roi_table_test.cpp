// The intensity table's texts against the spectrum library as the program binds it: the window rows,
// the ratio column normalised by the library, the selection rule and the printed heading.
#include "spectrum_view/roi_table.h"

#include <gtest/gtest.h>

#include <chrono>
#include <regex>
#include <string>
#include <vector>

#include "platform/vbrt/format.h"
#include "platform/vbrt/numbers.h"
#include "program/globals.h"
#include "program/library_binder.h"
#include "spectrum_library/energy_table.h"
#include "spectrum_library/header_records.h"
#include "spectrum_view/window_counts.h"
#include "tests/support/view_test.h"

namespace q5::view {
namespace {

using namespace q5::core;
using namespace std::chrono;

class RoiTableTest : public test::ViewTest {
 protected:
  void SetUp() override {
    ViewTest::SetUp();
    ASSERT_EQ(Q5_QUARNEX(ReadEnergyTable)(nullptr, nullptr), 0u);
    gSlotName = {"Brass 12", "Other"};
    gElementLines = {{0, 0}, {26, 0}, {29, 0}};
    gNumElementLines = 2;
    gWindowCounts = {0.0, 1.0, 2.0, 12345.678};
    gIntensities = gWindowCounts;
  }

  // A flat spectrum of 100 counts a channel; eVCh eV a channel, its zero channel at `zero`.
  static void Spectrum(std::uint32_t slot, double eVCh, double zero, std::int16_t ratioMode, float live = 10.0f) {
    PDZ_Header h{};
    h.FormatVersion = 23;
    h.NumChannels = 2048;
    h.eVCh = eVCh;
    h.ChannelStart = zero;
    h.Compton_Start = 1130.0;
    h.Compton_End = 1860.0;
    h.IntensityRatioMode = ratioMode;
    SetHeader(slot, h);
    SetCounts(slot, std::vector<std::uint32_t>(2048, 100));
    PDZ_ExtendedHeader ext{};
    ext.DurationTime = live;
    ext.AccumLiveTime = live;
    Q5_QUARNEX(PDZ_ExtendedHeader_Update)(slot, &ext);
  }
};

TEST_F(RoiTableTest, CellsAreFlushRightOrCutToTheirField) {
  const struct {
    const char* text;
    int chars;
    const char* shown;
  } cases[] = {
      {"1.5000", 9, "   1.5000"},
      {"0.12345678900000", 9, "0.1234567"},
      {"12,345.67800000000000", 9, "12,345.67"},
      {"123456789", 9, "123456789"},
      {"", 4, "    "},
      {"abc", 0, ""},
      {"abc", -3, ""},
      // A separator outside ASCII is one character.
      {"1\u202F234,5", 4, "1\u202F23"},
      {"\u00E9", 3, "  \u00E9"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(RoiTable_CellText(c.text, c.chars), c.shown);
  }
}

TEST_F(RoiTableTest, HeadingsAreTheSlotNameAndTheColumnNamesAsTheyStand) {
  for (const char* name : {"Brass 12", "a|b", "<x", ">x", "^x", ""}) {
    SCOPED_TRACE(name);
    gSlotName[1] = name;
    gSpecIndex = 1;
    EXPECT_EQ(RoiTable_Headings(), (std::array<std::string, kRoiColumns>{name, "Energy1", "Energy2", "Chan-Start",
                                                                         "Chan-End", "Chan-Counts", ""}));
  }
}

TEST_F(RoiTableTest, ComptonRowOfSlotBCountsFromSpectrumAsStartChannel) {
  // Spectrum A: 20 eV a channel, zero channel 3; slot B's own calibration is not used.
  Spectrum(0, 20.0, 3.0, 2);
  Spectrum(1, 10.0, 7.0, 2);
  gPDZHeader[1].Compton_Start = 1130.0;
  gPDZHeader[1].Compton_End = 1860.0;
  gPDZHeader[0].Compton_Start = 2000.0;
  gSpecIndex = 1;
  // 1130 eV is channel 59.5 of spectrum A, 56.5 from its zero channel.
  EXPECT_EQ(RoiTable_RowTexts(3),
            (std::array<std::string, kRoiColumns - 1>{"CMPT", "   1.1300", "   1.8600", "     56.5000", "     93.0000",
                                                      "      12345.68"}));

  // An element line: its library window around the line's energy, channels from the zero channel.
  const std::array<std::string, kRoiColumns - 1> iron = RoiTable_RowTexts(1);
  EXPECT_EQ(iron[0], "FeKa1");
  for (int c = 1; c <= 5; ++c) {
    EXPECT_EQ(iron[static_cast<std::size_t>(c)].size(), kRoiCellChars[static_cast<std::size_t>(c)]) << c;
  }
  const double start = std::stod(iron[1]);
  const double end = std::stod(iron[2]);
  EXPECT_LT(start, 6.4038);
  EXPECT_GT(end, 6.4038);
  EXPECT_NEAR(std::stod(iron[3]), start * 1000.0 / 20.0, 0.003);
  EXPECT_NEAR(std::stod(iron[4]), end * 1000.0 / 20.0, 0.003);
  EXPECT_EQ(iron[5], "          1.00");

  // A row the value arrays do not hold shows no counts; a line the list does not hold no name.
  gWindowCounts.resize(2);
  gNumElementLines = 3;
  const std::array<std::string, kRoiColumns - 1> missing = RoiTable_RowTexts(3);
  EXPECT_EQ(missing[0], "");
  EXPECT_EQ(missing[1], "   0.0000");
  EXPECT_EQ(missing[5], "");
}

TEST_F(RoiTableTest, RatioColumnShowsTheLeftmostNineCharactersOfFourteenDecimals) {
  // Time normalisation: each window's counts over the live time. The live time is chosen so that
  // the iron window gives the wanted intensity.
  const struct {
    double intensity;
    char16_t decimal;
    char16_t group;
    const char* shown;
  } cases[] = {
      {0.123456789, u'.', u',', "0.1234567"},
      {12345.678, u'.', u',', "12,345.67"},
      {12345.678, u',', u'.', "12.345,67"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.shown);
    vbrt::NumberFormat format;
    format.decimalSeparator = c.decimal;
    format.groupSeparator = c.group;
    vbrt::SetRegionalNumberFormat(format);
    Spectrum(0, 20.0, 0.0, 0);
    gSpecIndex = 0;
    WindowCounts_Calc();
    const float live = static_cast<float>(gWindowCounts[1] / c.intensity);
    Spectrum(0, 20.0, 0.0, 0, live);
    WindowCounts_Calc();

    const RoiRatioColumn column = RoiTable_Ratio();
    EXPECT_EQ(column.heading, "Time");
    ASSERT_EQ(column.cells.size(), 3u);
    EXPECT_EQ(column.cells[1], c.shown);
    EXPECT_EQ(column.cells[2].size(), 9u);
    // The Compton entry is the copied count, not normalised.
    EXPECT_EQ(gIntensities[3], gWindowCounts[3]);
  }
}

TEST_F(RoiTableTest, RatioModesNameTheColumnAndAnUnknownModeNone) {
  const struct {
    std::int16_t mode;
    const char* heading;
  } cases[] = {{0, "Time"}, {1, "Compton"}, {2, "ROI"}, {3, ""}, {-1, ""}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    Spectrum(0, 20.0, 0.0, c.mode);
    WindowCounts_Calc();
    const RoiRatioColumn column = RoiTable_Ratio();
    EXPECT_EQ(column.heading, c.heading);
    // The sum-of-windows mode makes the intensities add up to 1.
    if (c.mode == 2) { EXPECT_NEAR(gIntensities[1] + gIntensities[2], 1.0, 1e-12); }
    // A mode the library does not know normalises to zeros.
    if (c.heading[0] == '\0') { EXPECT_EQ(column.cells[1], "0.0000000"); }
  }
}

TEST_F(RoiTableTest, OnlyASelectionInTheNameColumnHighlights) {
  gNumElementLines = 3;  // rows 1..3 lines, 4 the Compton window
  const struct {
    int row, col, rowSel, colSel;
    bool whole;
    std::int16_t line;
  } cases[] = {
      {0, 0, 0, 0, true, 0},                            // the corner cell
      {0, 0, 4, 0, true, 0},                            // from the corner down the name column
      {2, 0, 2, 0, false, 2},                           // one line
      {4, 0, 4, 0, false, 4},                           // the Compton window
      {1, 0, 3, 0, false, -1},                          // every line, top-down
      {1, 0, 4, 0, false, -1},                          // every line and the Compton row
      {3, 0, 1, 0, false, 0},                           // bottom-up
      {4, 0, 1, 0, false, 0},  {2, 0, 4, 0, false, 0},  // starts below row 1
      {1, 0, 2, 0, false, 0},                           // does not reach the last line
      {0, 1, 0, 1, false, 0},                           // a heading
      {2, 1, 2, 1, false, 0},                           // a number
      {2, 0, 2, 3, false, 0},                           // reaches into the numbers
      {2, 3, 2, 0, false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.row << "," << c.col << " to " << c.rowSel << "," << c.colSel);
    const RoiSelection selection = RoiTable_Selection(c.row, c.col, c.rowSel, c.colSel);
    EXPECT_EQ(selection.wholeTable, c.whole);
    EXPECT_EQ(selection.line, c.line);
  }
  // The Compton row of the longest list lies beyond 16 bits: it highlights nothing.
  gNumElementLines = 32767;
  EXPECT_EQ(RoiTable_Selection(32767, 0, 32767, 0).line, 32767);
  EXPECT_EQ(RoiTable_Selection(32768, 0, 32768, 0).line, 0);
  EXPECT_EQ(RoiTable_Selection(1, 0, 32768, 0).line, -1);
}

TEST_F(RoiTableTest, PrintHeadingCarriesTheClocksDateAndTime) {
  ::setenv("TZ", "UTC0", 1);
  ::tzset();
  clock_.Advance(duration_cast<milliseconds>(sys_days{2026y / 3 / 7} + 19h + 5min + 4s - system_clock::time_point{}));
  EXPECT_EQ(RoiTable_PrintHeading(), "\r\r\t03-07-2026\t19:05:04\r\r");
  vbrt::DateFormat dots;
  dots.timeSeparator = u'.';
  vbrt::SetRegionalDateFormat(dots);
  EXPECT_EQ(RoiTable_PrintHeading(), "\r\r\t03-07-2026\t19.05.04\r\r");
  vbrt::SetRegionalDateFormat(vbrt::DateFormat{});
}

}  // namespace
}  // namespace q5::view
