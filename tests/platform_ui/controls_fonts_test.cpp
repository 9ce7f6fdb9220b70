// Font names from the program's forms and the installed families that draw them.
#include "platform/ui/fonts.h"

#include <gtest/gtest.h>

#include <QFontDatabase>
#include <QFontMetricsF>
#include <string>

#include "platform/ui/qt_dialogs.h"
#include "platform/ui/twips.h"
#include "tests/support/qt_app_test.h"

namespace q5::ui {
namespace {

class ControlsFonts : public test::QtAppTest {};

TEST_F(ControlsFonts, DesignFontsMapToTheirStandInsAndOthersToWhatIsInstalled) {
  const std::string fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont).family().toStdString();
  const std::pair<std::string, std::string> cases[] = {
      {"MS Sans Serif", "DejaVu Sans"},
      {"ms sans serif", "DejaVu Sans"},
      {"Terminal", "DejaVu Sans Mono"},
      {"TERMINAL", "DejaVu Sans Mono"},
      {"DejaVu Serif", "DejaVu Serif"},  // installed: kept
      {"dejavu serif", "DejaVu Serif"},  // in the installed spelling
      {"MS Sans", fixed},                // only the whole name is a design font
      {"No Such Family 7", fixed},
      {"", fixed},
  };
  for (const auto& [name, family] : cases) EXPECT_EQ(InstalledFamily(name).toStdString(), family) << name;
}

// A form's twips grow with the stand-in's average letter: a text of the design font's average width
// in letters (6 px a letter at 96 dpi) fits the same twips in the stand-in.
TEST_F(ControlsFonts, FormTwipsGrowByTheStandInsAverageLetter) {
  const QString letters = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
  const double average = QFontMetricsF(DesignFont()).horizontalAdvance(letters) / letters.size();
  ASSERT_GT(average, kDesignAverageCharWidth) << "the stand-in is wider than the design font";
  EXPECT_NEAR(FormScale(), average / kDesignAverageCharWidth, 1e-9);
  // 52 letters of the design font take 52 * 6 px = 4680 twips; the stand-in's fit the scaled twips.
  EXPECT_GE(FormTwipsToPixels(52 * 6 * 15), QFontMetricsF(DesignFont()).horizontalAdvance(letters) - 0.5);
  // Plain twips stay at 15 a pixel, and the form path goes back to its twips.
  EXPECT_EQ(TwipsToPixels(1500), 100);
  EXPECT_NEAR(FormPixelsToTwips(FormTwipsToPixels(3000)), 3000, 15 / FormScale());
  EXPECT_EQ(FormTwipsToPixels(0), 0);
}

// The measure started ahead on another thread gives the measure made here, once; the next one is
// measured again.
TEST_F(ControlsFonts, TheDesignFontScaleMeasuredAheadIsTheOneMeasuredHere) {
  DesignFontScale_MeasureAhead();
  const double ahead = DesignFontScale();
  const double here = DesignFontScale();
  EXPECT_GT(here, 1.0);
  EXPECT_DOUBLE_EQ(ahead, here);
}

// The font dialog opens on the font a stored name draws in, keeps its weight, and answers the stored
// name while the user keeps that family.
TEST_F(ControlsFonts, FontDialogOpensOnTheStoredFontAndKeepsItsName) {
  struct Case {
    FontChoice stored;
    const char* family;
  };
  const Case cases[] = {
      {{"Terminal", 9, true}, "DejaVu Sans Mono"},
      {{"MS Sans Serif", 12, false}, "DejaVu Sans"},
      {{"DejaVu Serif", 10, true}, "DejaVu Serif"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored.name);
    const auto dialog = MakeFontDialog(c.stored);
    const QFont shown = dialog->currentFont();
    EXPECT_EQ(shown.family().toStdString(), c.family);
    EXPECT_DOUBLE_EQ(shown.pointSizeF(), c.stored.size);
    EXPECT_EQ(shown.bold(), c.stored.bold);
    EXPECT_EQ(FontDialogAnswer(c.stored, shown), c.stored) << "OK on the dialog as it opened changes nothing";
  }
  QFont other("DejaVu Serif");
  other.setPointSizeF(11);
  EXPECT_EQ(FontDialogAnswer({"Terminal", 9, true}, other), (FontChoice{"DejaVu Serif", 11, false}));
}

}  // namespace
}  // namespace q5::ui
