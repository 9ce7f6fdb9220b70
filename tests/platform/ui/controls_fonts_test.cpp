// Font names from the program's forms and the installed families that draw them.
#include "platform/ui/fonts.h"

#include <gtest/gtest.h>

#include <fontconfig/fontconfig.h>

#include <QApplication>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QMenu>
#include <QTableWidget>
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

// What fontconfig answers for "sans-serif": its family and whether its letters take one width.
struct SansAnswer {
  std::string family;
  bool fixedPitch = false;
};
SansAnswer FontconfigSans() {
  FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>("sans-serif"));
  FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result = FcResultNoMatch;
  FcPattern* font = FcFontMatch(nullptr, pattern, &result);
  SansAnswer answer;
  FcChar8* family = nullptr;
  int spacing = FC_PROPORTIONAL;
  if (font != nullptr && FcPatternGetString(font, FC_FAMILY, 0, &family) == FcResultMatch) {
    answer.family = reinterpret_cast<const char*>(family);
  }
  if (font != nullptr && FcPatternGetInteger(font, FC_SPACING, 0, &spacing) == FcResultMatch) {
    answer.fixedPitch = spacing != FC_PROPORTIONAL;
  }
  if (font != nullptr) FcPatternDestroy(font);
  FcPatternDestroy(pattern);
  return answer;
}

// A fontconfig family as the toolkit lists it: the name alone, or "Name [foundry]" where the family is
// installed under more than one foundry (the URW fonts' OpenType and Type 1 files).
QString AsToolkitSpellsIt(const std::string& family) {
  const QString name = QString::fromStdString(family);
  for (const QString& listed : QFontDatabase::families()) {
    if (listed == name || (listed.startsWith(name + " [") && listed.endsWith("]"))) return listed;
  }
  return name;
}

// The forms draw in the desktop's sans (fontconfig's answer, when that is proportional), never in a
// fixed-pitch face, and the menus, grids and the main window's controls in the same family. Runs
// under every font set-up of the tests, the one without DejaVu among them, where fontconfig answers
// "sans-serif" with a fixed-pitch face.
TEST_F(ControlsFonts, FormsMenusAndGridsDrawInTheDesktopsProportionalSans) {
  const QString family = InstalledFamily("MS Sans Serif");
  const SansAnswer desktop = FontconfigSans();
  RecordProperty("family", family.toStdString());
  RecordProperty("fontconfig", desktop.family + (desktop.fixedPitch ? " (fixed pitch)" : ""));
  const QFontInfo form(DesignFont());
  EXPECT_EQ(form.family(), family) << "the stand-in is an installed family, spelled as installed";
  EXPECT_FALSE(form.fixedPitch()) << family.toStdString() << " is fixed-pitch";
  if (!desktop.fixedPitch) EXPECT_EQ(family, AsToolkitSpellsIt(desktop.family));
  EXPECT_NE(family, QFontDatabase::systemFont(QFontDatabase::FixedFont).family());
  QMenu menu;
  QTableWidget grid(1, 1);
  for (const QFont& font : {QApplication::font(), menu.font(), grid.font()}) {
    EXPECT_EQ(QFontInfo(font).family(), family);
  }
}

// A form's twips grow with the stand-in's average letter: a text of the design font's average width
// in letters (6 px a letter at 96 dpi) fits the same twips in the stand-in.
// The test font, DejaVu Sans at 8.25 points and 96 dots per inch, averages 6.786 pixels a letter
// (352.9 pixels for the 52).
TEST_F(ControlsFonts, FormTwipsGrowByTheStandInsAverageLetter) {
  const QString letters = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
  ASSERT_EQ(DesignFont().family(), "DejaVu Sans") << "the numbers below are the test font's";
  EXPECT_NEAR(QFontMetricsF(DesignFont()).horizontalAdvance(letters), 352.89, 0.01);
  EXPECT_NEAR(FormScale(), 1.13106, 1e-5);
  // 52 letters of the design font take 52 * 6 px = 4680 twips; the stand-in's fit the scaled twips.
  EXPECT_EQ(FormTwipsToPixels(52 * 6 * 15), 353);
  // Plain twips stay at 15 a pixel, and the form path goes back to its twips.
  EXPECT_EQ(TwipsToPixels(1500), 100);
  EXPECT_EQ(FormTwipsToPixels(3000), 226);
  EXPECT_NEAR(FormPixelsToTwips(226), 2997.2, 0.1);
  EXPECT_EQ(FormTwipsToPixels(0), 0);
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

// The dialog opens on the family's upright style of the weight, wherever the family lists it.
TEST_F(ControlsFonts, FontDialogOpensOnAnUprightStyleNeverAnItalic) {
  const FontStyle styles[] = {
      {"Oblique", true, 400},
      {"Bold Oblique", true, 700},
      {"Book", false, 400},
      {"Bold", false, 700},
  };
  EXPECT_EQ(UprightStyle(styles, 400), "Book");
  EXPECT_EQ(UprightStyle(styles, 700), "Bold");
  EXPECT_EQ(UprightStyle(styles, 300), "") << "no style of that weight";
  const FontStyle slanted[] = {{"Italic", true, 400}};
  EXPECT_EQ(UprightStyle(slanted, 400), "") << "an italic is never the upright one";
  EXPECT_FALSE(MakeFontDialog({"MS Sans Serif", 10, true})->currentFont().italic());
}

}  // namespace
}  // namespace q5::ui
