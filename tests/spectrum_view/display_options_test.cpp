// The display options without their window: the texts of the boxes, how they read back, what the
// dialog opens with and what OK stores, against the spectrum library bound as the program binds it
// and a recording main window.
#include "spectrum_view/display_options.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "app_setup/settings_file.h"
#include "program/globals.h"
#include "program/library_binder.h"
#include "spectrum_library/calibration.h"
#include "tests/support/view_test.h"

namespace q5::view {
namespace {

using setup::BuildSettingsImage;
using setup::ParseSettings;
using setup::Settings_Capture;
using setup::SettingsReadRules;
using setup::SettingsValues;

using namespace q5::core;

// Each fraction is times 100, rounded half up, with a blank before a non-negative result and the
// minus sign in its place otherwise: 0.125 gives 12.5, so " 13". NaN and infinity give an empty
// box.
TEST(DisplayOptionsText, PeakHeightShowsAPercentRoundedHalfUpAfterABlank) {
  struct Case {
    float fraction;
    const char* text;
  };
  for (const Case& c : {Case{0.9f, " 90"}, Case{0.5f, " 50"}, Case{1.5f, " 150"}, Case{0.125f, " 13"}, Case{0.0f, " 0"},
                        Case{-0.2f, "-20"}, Case{std::numeric_limits<float>::quiet_NaN(), ""},
                        Case{std::numeric_limits<float>::infinity(), ""}}) {
    EXPECT_EQ(DisplayOptions_PeakHeightText(c.fraction), c.text) << c.fraction;
  }
}

TEST(DisplayOptionsText, PeakHeightReadsBackWithinHalfAndOneAndAHalf) {
  struct Case {
    const char* text;
    float fraction;
  };
  for (const Case& c :
       {Case{"45", 0.5f}, Case{"200", 1.5f}, Case{"abc", 0.5f}, Case{" 90", 0.9f}, Case{"120.5", 1.205f},
        Case{"", 0.5f}, Case{"1e400", 0.5f}, Case{"-90", 0.5f}, Case{"5 0", 0.5f}, Case{"150.0001", 1.5f}}) {
    EXPECT_FLOAT_EQ(DisplayOptions_PeakHeightFromText(c.text), c.fraction) << c.text;
  }
}

// Halves go to the even whole number: 84.5 gives 84 and 85.5 gives 86. Values beyond 32 bits
// saturate at either end, unreadable text gives 0, and blanks inside the text are skipped, so " 6
// 0" reads 60.
TEST(DisplayOptionsText, WindowWidthReadsBackRoundedHalfToEvenAndSaturated) {
  constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
  constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
  struct Case {
    const char* text;
    std::int32_t percent;
  };
  for (const Case& c : {Case{"85", 85}, Case{"150", 150}, Case{"84.5", 84}, Case{"85.5", 86}, Case{"abc", 0},
                        Case{"1e20", kMax}, Case{"-1e20", kMin}, Case{" 6 0", 60}}) {
    EXPECT_EQ(DisplayOptions_WindowWidthFromText(c.text), c.percent) << c.text;
  }
  EXPECT_EQ(DisplayOptions_WindowWidthText(100.0), "100");
  // A product that need not be exactly 85 in binary floating point still shows as the whole number
  // "85".
  EXPECT_EQ(DisplayOptions_WindowWidthText(85 * 0.01 * 100.0), "85");
}

// Points hold within 4 to 72, and text with no number gives 9. The stored size rounds the points
// half to even: 10.5 gives 10, 11.5 gives 12. "3.5" is held to 4 before rounding.
TEST(DisplayOptionsText, FontSizeKeepsWithinFourToSeventyTwoAndNoNumberGivesNine) {
  // The font dialog is given the points, OK stores the whole size.
  struct Case {
    const char* text;
    double points;
    std::int16_t size;
  };
  for (const Case& c :
       {Case{"12", 12, 12}, Case{"10.5", 10.5, 10}, Case{"11.5", 11.5, 12}, Case{"abc", 9, 9}, Case{"", 9, 9},
        Case{"-", 9, 9}, Case{".", 9, 9}, Case{"0", 4, 4}, Case{"-3", 4, 4}, Case{"100", 72, 72}, Case{"1e9", 72, 72},
        Case{" 1 2", 12, 12}, Case{".5e1", 5, 5}, Case{"3.5", 4, 4}}) {
    EXPECT_EQ(DisplayOptions_FontPointsFromText(c.text), c.points) << '"' << c.text << '"';
    EXPECT_EQ(DisplayOptions_FontSizeFromText(c.text), c.size) << '"' << c.text << '"';
  }
  EXPECT_EQ(DisplayOptions_FontSizeText(12.0), "12");
  EXPECT_EQ(DisplayOptions_FontSizeText(10.5), "10.5");
  // NaN points show as an empty box, as peak height does.
  EXPECT_EQ(DisplayOptions_FontSizeText(std::nan("")), "");
}

// Only the four letters of "true" count, in any case. There is no trimming, so " True" and "Truex"
// read as false.
TEST(DisplayOptionsText, BoldOnlyForTrueInAnyCase) {
  for (const char* text : {"True", "TRUE", "true", "tRuE"}) EXPECT_TRUE(DisplayOptions_BoldFromText(text)) << text;
  for (const char* text : {"False", "", "-1", "Yes", "Truex", " True", "Tru"}) {
    EXPECT_FALSE(DisplayOptions_BoldFromText(text)) << '"' << text << '"';
  }
  EXPECT_EQ(DisplayOptions_BoldText(true), "True");
  EXPECT_EQ(DisplayOptions_BoldText(false), "False");
}

// Grid modes 0 to 3 and colour slots 0 to 8 show unchanged. Anything else, including the 16-bit
// extremes, shows as 0, the dialog's first choice.
TEST(DisplayOptionsText, OptionsTheDialogLacksShowAsTheFirst) {
  for (const std::int16_t grid : {0, 1, 2, 3}) EXPECT_EQ(DisplayOptions_GridShown(grid), grid);
  for (const std::int16_t grid : {-1, 4, 32767, -32768}) EXPECT_EQ(DisplayOptions_GridShown(grid), 0) << grid;
  for (std::int16_t slot = 0; slot <= 8; ++slot) EXPECT_EQ(DisplayOptions_ColorSlotShown(slot), slot);
  for (const std::int16_t slot : {-1, 9, 32767}) EXPECT_EQ(DisplayOptions_ColorSlotShown(slot), 0) << slot;
}

// The program name is compared exactly and case-sensitively, so only "KORU32" hides the box.
TEST(DisplayOptionsText, OnlyExactlyKoru32HidesTheWindowWidth) {
  EXPECT_FALSE(DisplayOptions_WindowWidthShown("KORU32"));
  for (const char* name : {"Q5KORU", "koru32", "KORU32.exe", "KORU3", ""}) {
    EXPECT_TRUE(DisplayOptions_WindowWidthShown(name)) << name;
  }
}

class DisplayOptionsTest : public test::ViewTest {
 protected:
  // Known display globals let each test predict what the dialog opens with. Bold is held as -1 for
  // true, as the stored fonts show.
  void SetUp() override {
    ViewTest::SetUp();
    DisplayColors_SetDefaults();
    gMaxPeakHeight = 0.9f;
    gPlotStyle = true;
    gGridMode = 2;
    gColorSlot = 5;
    gDisplayFonts.fill(DisplayFont{"Terminal", 9, -1});
  }

  // What the dialog opens with, changed as a user changes it.
  static DisplayOptionsValues Edited() {
    // The values are built on a load, so any field not changed here keeps what the dialog would
    // open with.
    DisplayOptionsValues v = DisplayOptions_Load("Q5KORU");
    v.gridOption = 3;
    v.colorSlot = 2;
    v.floodFill = false;
    v.peakHeightText = "120";
    v.windowWidthText = "85";
    v.colors[0] = 0x00A05010;
    // Apply keeps the low 24 bits, so this colour is stored as 0x0000FF00.
    v.colors[2] = 0x7F00FF00;  // a stray high byte: the file keeps 24 bits
    v.fontName = "Courier";
    v.fontSizeText = "12";
    v.fontBoldText = "False";
    return v;
  }
};

// Font slot 3 is the one the dialog edits, so only its name, size and bold appear in the loaded
// texts.
TEST_F(DisplayOptionsTest, OpensWithTheDisplaySettingsAndTheLibrarysWindowWidth) {
  gDisplayFonts[3] = DisplayFont{"Fixedsys", 11, 0};
  const DisplayOptionsValues v = DisplayOptions_Load("Q5KORU");
  EXPECT_TRUE(v.windowWidthShown);
  EXPECT_EQ(v.gridOption, 2);
  EXPECT_EQ(v.colorSlot, 5);
  EXPECT_TRUE(v.floodFill);
  EXPECT_EQ(v.peakHeightText, " 90");
  EXPECT_EQ(v.windowWidthText, "100");  // nothing set the library's percent yet
  EXPECT_EQ(v.colors, gDisplayColors);
  EXPECT_EQ(v.fontName, "Fixedsys");
  EXPECT_EQ(v.fontSizeText, "11");
  EXPECT_EQ(v.fontBoldText, "False");
  // Loading for "KORU32" marks the window-width box hidden.
  EXPECT_FALSE(DisplayOptions_Load("KORU32").windowWidthShown);
}

TEST_F(DisplayOptionsTest, OkStoresEverythingSetsTheLibrarysPercentAndRedrawsOnce) {
  // Flood fill off clears gPlotStyle, and "120" percent becomes a peak height of 1.2.
  DisplayOptions_Apply(Edited());
  EXPECT_EQ(gGridMode, 3);
  EXPECT_EQ(gColorSlot, 2);
  EXPECT_FALSE(gPlotStyle);
  EXPECT_FLOAT_EQ(gMaxPeakHeight, 1.2f);
  EXPECT_EQ(gDisplayColors[0], 0x00A05010);
  EXPECT_EQ(gDisplayColors[2], 0x0000FF00);
  EXPECT_EQ(gDisplayFonts[3].Name, "Courier");
  EXPECT_EQ(gDisplayFonts[3].Size, 12);
  EXPECT_EQ(gDisplayFonts[3].Bold, 0);
  EXPECT_EQ(gDisplayFonts[0].Name, "Terminal");  // only the element names' font is edited
  EXPECT_DOUBLE_EQ(Q5_QUARNEX(WindowWidthPercent_Get)(), 85.0);
  // Apply redraws the spectra exactly once.
  EXPECT_EQ(form_.edsSpects, 1);
  // The cursor line follows slot 2 only when the dialog closes.
  EXPECT_EQ(form_.cursorLineColor, -1);
  CursorLine_ShowColorSlot();
  EXPECT_EQ(form_.cursorLineColor, 0x0000FF00);
}

TEST_F(DisplayOptionsTest, WindowWidthOutsideOneToHundredBecomesHundredAlsoWhenTheBoxIsHidden) {
  struct Case {
    const char* program;
    const char* text;
    double percent;
  };
  // "KORU32" keeps the loaded text, so the percent set before the load, 60, stays. With "Q5KORU",
  // 150, 0, unreadable text and 1e20 all become 100.
  for (const Case& c : {Case{"Q5KORU", "85", 85.0}, Case{"Q5KORU", "150", 100.0}, Case{"Q5KORU", "0", 100.0},
                        Case{"Q5KORU", "abc", 100.0}, Case{"Q5KORU", "1e20", 100.0}, Case{"KORU32", nullptr, 60.0}}) {
    SCOPED_TRACE(std::string(c.program) + " " + (c.text != nullptr ? c.text : "as loaded"));
    // The percent is reset before each case so the result depends only on that case's text.
    Q5_QUARNEX(WindowWidthPercent_Set)(60);
    DisplayOptionsValues v = DisplayOptions_Load(c.program);
    if (c.text != nullptr) v.windowWidthText = c.text;
    DisplayOptions_Apply(v);
    EXPECT_DOUBLE_EQ(Q5_QUARNEX(WindowWidthPercent_Get)(), c.percent);
  }
}

TEST_F(DisplayOptionsTest, ValuesTheDialogCannotShowAreStoredSoTheSettingsFileReadsThemBack) {
  // Out-of-range grid, slot and font values are loaded as the dialog shows them and then stored
  // back. The stored values are the ones the settings file must read back.
  gGridMode = 7;
  gColorSlot = 12;
  gDisplayFonts[3] = DisplayFont{"Terminal", 0, 5};  // bold as a stray non-zero value
  DisplayOptionsValues v = DisplayOptions_Load("Q5KORU");
  EXPECT_EQ(v.gridOption, 0);
  EXPECT_EQ(v.colorSlot, 0);
  EXPECT_EQ(v.fontSizeText, "0");
  // A bold value of 5 is non-zero, so it shows as "True" and is stored as -1.
  EXPECT_EQ(v.fontBoldText, "True");
  DisplayOptions_Apply(v);
  EXPECT_EQ(gGridMode, 0);
  EXPECT_EQ(gColorSlot, 0);
  // A size of 0 shows as "0" and is stored held at 4.
  EXPECT_EQ(gDisplayFonts[3].Size, 4);
  EXPECT_EQ(gDisplayFonts[3].Bold, -1);

  struct Case {
    const char* size;
    const char* bold;
    std::int16_t storedSize;
    std::int16_t storedBold;
  };
  // "abc" stores 9, "200" stores 72, "3.5" stores 4, and "72.5" stores 72 by half-to-even
  // rounding. Bold "yes" is not "true", so it stores 0.
  for (const Case& c : {Case{"abc", "yes", 9, 0}, Case{"200", "TRUE", 72, -1}, Case{"3.5", "false", 4, 0},
                        Case{"72.5", "True", 72, -1}}) {
    SCOPED_TRACE(std::string(c.size) + " / " + c.bold);
    v.fontSizeText = c.size;
    v.fontBoldText = c.bold;
    DisplayOptions_Apply(v);
    EXPECT_EQ(gDisplayFonts[3].Size, c.storedSize);
    EXPECT_EQ(gDisplayFonts[3].Bold, c.storedBold);
    // The values go through a settings image and are parsed back with default read rules, so each
    // stored value must survive the file.
    const std::vector<std::uint8_t> image = BuildSettingsImage(Settings_Capture(), {}, "/prog");
    const SettingsValues back = ParseSettings(image, SettingsReadRules{});
    EXPECT_EQ(back.DisplayFonts[3].Size, c.storedSize);
    EXPECT_EQ(back.DisplayFonts[3].Bold, c.storedBold);
    EXPECT_EQ(back.GridMode, gGridMode);
    EXPECT_EQ(back.DisplayColors, gDisplayColors);
  }
}

}  // namespace
}  // namespace q5::view
