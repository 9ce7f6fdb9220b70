// The display options on the real main window, opened through Setup > "D&isplay && Color..." and
// worked as a user works them while the dialog is modal; the colour and font choosers are answered
// by the script.
#include "spectrum_view/forms/ed_disp.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

#include <functional>
#include <string>

#include "app_setup/settings_file.h"
#include "app_setup/startup_steps.h"
#include "main_window/display_commands.h"
#include "main_window/startup.h"
#include "platform/ui/picture_box.h"
#include "platform/ui/twips.h"
#include "platform/win32/event_level.h"
#include "program/library_binder.h"
#include "spectrum_library/calibration.h"
#include "tests/spectrum_view/forms/view_fixture.h"
#include "tests/support/form_design.h"
#include "tests/support/program_folder.h"
#include "tests/support/program_test.h"
#include "tests/support/scripted_ui.h"
#include "tests/support/text_fit.h"

namespace q5::test {
namespace {

using namespace q5::app;
using namespace q5::core;
using setup::DefaultDisplayFont;
using setup::ProgramEnded;
using setup::Settings_Load;
using setup::Settings_Save;
using viewforms::EdDisp;
using viewforms::EdDispForm;

constexpr std::int32_t kGreen = 0x00008000;    // RGB 0, 128, 0
constexpr std::int32_t kMagenta = 0x00FF00FF;  // RGB 255, 0, 255
constexpr std::int32_t kOlive = 0x00108080;    // RGB 128, 128, 16

QRgb ToQRgb(std::int32_t c) { return qRgb(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }

// Opens the dialog from the main window's menu and runs the user's steps while it is modal; the
// steps end it with one of its buttons. Answers whether the steps ran.
bool WhileOpen(QvPilot& window, const std::function<void(EdDisp&)>& steps) {
  // Stays false when the timer finds no visible dialog, so the caller's ASSERT fails rather than
  // the steps running against nothing.
  bool ran = false;
  // The zero-delay timer cannot fire before an event loop runs. The menu's trigger() below blocks
  // inside the dialog's own modal loop, so the steps run there, with the dialog already shown.
  QTimer::singleShot(0, &window, [&] {
    // Peek may answer null when no instance is loaded, hence the check.
    EdDisp* dialog = EdDispForm().Peek();
    if (dialog == nullptr || !dialog->isVisible()) return;
    ran = true;
    steps(*dialog);
  });
  // Whatever goes wrong, the test does not hang.
  QTimer guard;
  // The guard ends the dialog with done(0) after five seconds if the steps never pressed a button.
  // That lets trigger() return. Being local, the guard is stopped when this function returns, so
  // it cannot reach a later test's dialog.
  guard.setSingleShot(true);
  QObject::connect(&guard, &QTimer::timeout, [] {
    if (EdDisp* dialog = EdDispForm().Peek()) dialog->done(0);
  });
  guard.start(5000);
  // Returns only once the dialog has closed, by a step's button, Esc or the guard.
  window.Menus().Action("MuDisp")->trigger();
  // Checked after the modal loop has ended, so it sees the state left by whichever close happened.
  EXPECT_FALSE(EdDispForm().IsLoaded()) << "the dialog unloads when it closes";
  return ran;
}

template <typename T>
T* Control(EdDisp& dialog, const char* name) {
  // Looks the control up by object name, the design's name with its index, e.g. "Optcolr(3)".
  T* control = dialog.findChild<T*>(name);
  // Records the failure but still returns null, so the helpers skip the action and the test goes
  // on to report further mismatches.
  if (control == nullptr) ADD_FAILURE() << "no control " << name;
  return control;
}

void Click(EdDisp& dialog, const char* name) {
  // QAbstractButton covers both the push buttons and the radio options, so one helper clicks
  // either.
  if (auto* button = Control<QAbstractButton>(dialog, name)) button->click();
}

void Type(EdDisp& dialog, const char* name, const char* text) {
  if (auto* box = Control<QLineEdit>(dialog, name)) box->setText(text);
}

std::string Text(EdDisp& dialog, const char* name) {
  auto* box = Control<QLineEdit>(dialog, name);
  // A missing box reads as an empty string, after Control has already logged it.
  return box != nullptr ? box->text().toStdString() : std::string();
}

class DisplayOptionsDialogTest : public SpectrumViewTest {
 protected:
  void SetUp() override {
    SpectrumViewTest::SetUp();
    // Under this base name the window-width box is shown; the KORU32 test below covers the hidden
    // case.
    SetProgramBaseName("Q5KORU");
    // Bold -1 stands for bold on. The font dialog is later opened with bold true for this slot,
    // and a bold choice is stored back as -1.
    gDisplayFonts.fill(DisplayFont{"Terminal", 9, -1});
    // Slot 0 makes the dialog open with the Spectrum option checked and the Font button hidden.
    gColorSlot = 0;
    // Connects the window's display commands so the "MuDisp" action that WhileOpen triggers is
    // wired.
    DisplayCommands_Connect(*window);
  }
  void TearDown() override {
    // Unloads a dialog that a failed test may have left loaded, so the next test starts without
    // one.
    EdDispForm().Unload();
    SpectrumViewTest::TearDown();
  }

  bool WhileOpen(const std::function<void(EdDisp&)>& steps) { return test::WhileOpen(*window, steps); }

  // Font and colour dialog answers queued with Expect... are consumed in call order, and each call
  // is recorded with the value the dialog started from.
  ScriptedUi ui;
};

TEST_F(DisplayOptionsDialogTest, OpensModalWithEveryControlUnderItsNameAndTheSettingsInThem) {
  // Each setting should show in a control: grid 2 checks Gridopt(2), plot style true checks Flood
  // Fill, and slot 3's font fills the row-3 boxes, with bold 0 shown as "False".
  gGridMode = 2;
  gPlotStyle = true;
  gDisplayFonts[3] = DisplayFont{"Fixedsys", 11, 0};
  ASSERT_TRUE(WhileOpen([this](EdDisp& d) {
    EXPECT_EQ(d.windowTitle(), "Display & Color");
    EXPECT_TRUE(d.isModal());
    EXPECT_EQ(win32::EventLevel(), 1) << "its loop runs its events a level deeper than the window's";
    EXPECT_EQ(d.parentWidget(), window.get());
    // 8700 x 3300 twips: the design's 7935 widened for a whole font name.
    EXPECT_EQ(d.size(), test::DesignSize(8700, 3300));
    // Equal minimum and maximum sizes mean the user cannot resize the dialog.
    EXPECT_EQ(d.minimumSize(), d.maximumSize());

    struct Row {
      const char* name;
      const char* parent;
      const char* caption;
      QRect twips;  // the design's rectangle, scaled as every form's
    };
    const Row rows[] = {
        {"ZLabel1", "EdDisp", "Max Peak Ht %: ", {60, 120, 1632, 252}},
        {"TxtPkHt", "EdDisp", " 90", {1800, 120, 732, 288}},
        {"lblWindowWidthPercent", "EdDisp", "Window Width %: ", {60, 480, 1632, 252}},
        {"txtWindowWidthPercent", "EdDisp", "100", {1800, 480, 732, 288}},
        {"opbtnFloodFill", "EdDisp", "Flood Fill", {240, 960, 1095, 195}},
        {"cmdbtnFloodFilleClear", "EdDisp", "Clear", {1560, 960, 615, 255}},
        {"ZFrame1", "EdDisp", "Select grid", {180, 1350, 2310, 960}},
        {"Gridopt(0)", "ZFrame1", "None", {180, 315, 735, 195}},
        {"Gridopt(1)", "ZFrame1", "Hori", {1305, 360, 735, 195}},
        {"Gridopt(2)", "ZFrame1", "Vert", {165, 630, 735, 195}},
        {"Gridopt(3)", "ZFrame1", "Both", {1305, 615, 735, 195}},
        {"CmdDisp(0)", "EdDisp", "&Font", {1800, 2400, 735, 375}},
        {"CmdDisp(1)", "EdDisp", "&Cancel", {120, 2880, 855, 375}},
        {"CmdDisp(2)", "EdDisp", "&OK", {1080, 2880, 615, 375}},
        {"CmdDisp(3)", "EdDisp", "C&olor", {1800, 2880, 735, 375}},
        {"ZFrame2", "EdDisp", "Select Mca color", {2640, 45, 5937, 3210}},
        {"Optcolr(0)", "ZFrame2", "Spectrum", {180, 315, 1590, 240}},
        {"Optcolr(1)", "ZFrame2", "BackGround", {180, 615, 1590, 240}},
        {"Optcolr(2)", "ZFrame2", "Cursor && Line", {180, 930, 1590, 240}},
        {"Optcolr(3)", "ZFrame2", "Element Name", {180, 1260, 1590, 240}},
        {"Optcolr(4)", "ZFrame2", "2nd Spectrum", {180, 1575, 1590, 240}},
        {"Optcolr(5)", "ZFrame2", "Peak Fitting", {180, 1875, 1590, 240}},
        {"Optcolr(6)", "ZFrame2", "Peak ID Line", {180, 2205, 1590, 240}},
        {"Optcolr(7)", "ZFrame2", "Loca Cursor", {180, 2520, 1590, 240}},
        {"Optcolr(8)", "ZFrame2", "Marker && Num", {180, 2850, 1590, 240}},
        {"Scolor(0)", "ZFrame2", "", {1845, 315, 735, 240}},
        {"Scolor(8)", "ZFrame2", "", {1845, 2850, 735, 240}},
        {"lblFont(0)", "ZFrame2", "Name", {2880, 120, 1440, 240}},
        {"lblFont(1)", "ZFrame2", "Size", {4500, 120, 372, 240}},
        {"lblFontBold(2)", "ZFrame2", "Bold", {5220, 120, 492, 240}},
        {"txtFontName(3)", "ZFrame2", "Fixedsys", {2760, 1320, 1560, 288}},
        {"txtFontSize(3)", "ZFrame2", "11", {4380, 1320, 492, 288}},
        {"txtFontBold(3)", "ZFrame2", "False", {4980, 1320, 732, 288}},
    };
    for (const Row& row : rows) {
      SCOPED_TRACE(row.name);
      QWidget* w = Control<QWidget>(d, row.name);
      // Control has already reported the missing name; the remaining checks would dereference
      // null.
      if (w == nullptr) continue;
      EXPECT_EQ(w->parentWidget()->objectName().toStdString(), row.parent);
      const QRect& t = row.twips;
      EXPECT_EQ(w->geometry(), test::DesignRect(t.x(), t.y(), t.width(), t.height()));
      std::string caption;
      // The caption comes from whichever widget kind matches. The Scolor swatches match none,
      // which is why their rows expect an empty caption.
      if (auto* b = qobject_cast<QAbstractButton*>(w)) caption = b->text().toStdString();
      if (auto* l = qobject_cast<QLabel*>(w)) caption = l->text().toStdString();
      if (auto* e = qobject_cast<QLineEdit*>(w)) caption = e->text().toStdString();
      if (auto* g = qobject_cast<QGroupBox*>(w)) caption = g->title().toStdString();
      EXPECT_EQ(caption, row.caption);
    }
    for (const char* name : {"txtFontName(3)", "txtFontSize(3)", "txtFontBold(3)"}) {
      EXPECT_TRUE(Control<QLineEdit>(d, name)->isReadOnly()) << name;
    }
    // Each swatch's back colour is loaded from the matching gDisplayColors entry.
    for (int i = 0; i < kDisplayItems; ++i) EXPECT_EQ(d.Scolor[i]->BackColor(), gDisplayColors[i]) << i;
    EXPECT_TRUE(d.Optcolr[0]->isChecked());
    EXPECT_TRUE(d.Gridopt[2]->isChecked());
    EXPECT_TRUE(d.opbtnFloodFill->isChecked());
    EXPECT_FALSE(d.CmdDisp[0]->isVisible());  // "&Font" only for the element names
    EXPECT_TRUE(d.txtWindowWidthPercent->isVisible());
    // With no default or auto-default button, Enter in a text box presses nothing; the Esc/Enter
    // test relies on this.
    for (QPushButton* b : d.findChildren<QPushButton*>()) EXPECT_FALSE(b->isDefault() || b->autoDefault());
    Click(d, "CmdDisp(1)");
  }));
}

TEST_F(DisplayOptionsDialogTest, TypedPeakHeightAndWindowWidthAreStoredWithinTheirLimits) {
  struct Case {
    const char* height;
    const char* width;
    float fraction;
    double percent;
  };
  // Peak height is stored as a fraction held between 0.5 and 1.5: "45" rises to 0.5, "200" falls
  // to 1.5, "120" becomes 1.2, and non-numeric text also ends at 0.5. Width is capped at 100
  // percent, so "150" gives 100, while "abc" gives 100 as well.
  for (const Case& c : {Case{"45", "85", 0.5f, 85.0}, Case{"200", "150", 1.5f, 100.0}, Case{"abc", "abc", 0.5f, 100.0},
                        Case{"120", "60", 1.2f, 60.0}}) {
    SCOPED_TRACE(std::string(c.height) + " / " + c.width);
    // Reset on every pass because the previous case's OK stored a new height, and the dialog must
    // show " 90" again.
    gMaxPeakHeight = 0.9f;
    EXPECT_TRUE(WhileOpen([&c](EdDisp& d) {
      EXPECT_EQ(Text(d, "TxtPkHt"), " 90");
      Type(d, "TxtPkHt", c.height);
      Type(d, "txtWindowWidthPercent", c.width);
      Click(d, "CmdDisp(2)");
    }));
    EXPECT_FLOAT_EQ(gMaxPeakHeight, c.fraction);
    EXPECT_DOUBLE_EQ(Q5_QUARNEX(WindowWidthPercent_Get)(), c.percent);
  }
}

// A chosen family's name shows whole, from its start, in the name box; so do the stored font's
// texts and every other text of the window.
TEST_F(DisplayOptionsDialogTest, ChosenFontShowsItsWholeNameAndEveryTextFits) {
  gColorSlot = 3;
  gDisplayFonts[3] = DisplayFont{"MS Sans Serif", 12, 1};
  // The scripted answer's name is longer than the design's 7935-twip width could show.
  ui.dialogs().ExpectFontDialog(ui::FontChoice{"DejaVu Sans Mono", 9, true});
  ASSERT_TRUE(WhileOpen([this](EdDisp& d) {
    // Checked before the choice as well, so the stored font's texts must fit too.
    EXPECT_TRUE(test::TextFitFaults(d).empty()) << test::Joined(test::TextFitFaults(d));
    Click(d, "CmdDisp(0)");
    auto* name = Control<QLineEdit>(d, "txtFontName(3)");
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(name->text(), "DejaVu Sans Mono");
    // Cursor at 0 keeps the start of a long name visible rather than its end.
    EXPECT_EQ(name->cursorPosition(), 0);
    EXPECT_TRUE(test::TextFitFaults(d).empty()) << test::Joined(test::TextFitFaults(d));
    Click(d, "CmdDisp(1)");
  }));
}

TEST_F(DisplayOptionsDialogTest, FontButtonServesTheElementNameSlotOnly) {
  gColorSlot = 3;
  // The first font dialog returns a choice; the second, answered with nullopt, is cancelled.
  ui.dialogs().ExpectFontDialog(ui::FontChoice{"Courier", 10.5, false});
  ui.dialogs().ExpectFontDialog(std::nullopt);
  ASSERT_TRUE(WhileOpen([this](EdDisp& d) {
    EXPECT_TRUE(d.Optcolr[3]->isChecked());
    EXPECT_TRUE(d.CmdDisp[0]->isVisible());
    Click(d, "Optcolr(1)");
    EXPECT_FALSE(d.CmdDisp[0]->isVisible());
    Click(d, "Optcolr(3)");
    ASSERT_TRUE(d.CmdDisp[0]->isVisible());

    Click(d, "CmdDisp(0)");
    ASSERT_EQ(ui.dialogs().calls().size(), 1u);
    // The first dialog starts from the stored font, Terminal 9 with Bold -1 read as bold.
    EXPECT_EQ(ui.dialogs().calls()[0].font, (ui::FontChoice{"Terminal", 9, true}));
    EXPECT_EQ(Text(d, "txtFontName(3)"), "Courier");
    // The boxes keep the half point, while the stored size below does not.
    EXPECT_EQ(Text(d, "txtFontSize(3)"), "10.5");
    EXPECT_EQ(Text(d, "txtFontBold(3)"), "False");
    // A cancelled font dialog keeps what the boxes show.
    Click(d, "CmdDisp(0)");
    // The second dialog starts from what the boxes show, not from the stored font.
    EXPECT_EQ(ui.dialogs().calls()[1].font, (ui::FontChoice{"Courier", 10.5, false}));
    EXPECT_EQ(Text(d, "txtFontName(3)"), "Courier");
    EXPECT_EQ(Text(d, "txtFontSize(3)"), "10.5");
    Click(d, "CmdDisp(2)");
  }));
  EXPECT_EQ(gDisplayFonts[3].Name, "Courier");
  EXPECT_EQ(gDisplayFonts[3].Size, 10);  // halves to the even size
  EXPECT_EQ(gDisplayFonts[3].Bold, 0);
  EXPECT_EQ(gDisplayFonts[0].Name, "Terminal");
  // OK stores the checked option as the slot, here still 3.
  EXPECT_EQ(gColorSlot, 3);
}

TEST_F(DisplayOptionsDialogTest, CancelAfterAColourChangesNothing) {
  const auto colours = gDisplayColors;
  gMaxPeakHeight = 0.9f;
  gColorSlot = 4;
  // The first colour dialog picks green; the second is cancelled.
  ui.dialogs().ExpectColorDialog(kGreen);
  ui.dialogs().ExpectColorDialog(std::nullopt);
  ASSERT_TRUE(WhileOpen([this, &colours](EdDisp& d) {
    Click(d, "Optcolr(1)");
    Click(d, "CmdDisp(3)");
    EXPECT_EQ(ui.dialogs().calls()[0].color, colours[1]);  // the swatch's colour to start from
    EXPECT_EQ(d.Scolor[1]->BackColor(), kGreen);
    Click(d, "CmdDisp(3)");  // cancelled: the swatch keeps the colour picked
    EXPECT_EQ(d.Scolor[1]->BackColor(), kGreen);
    Click(d, "Gridopt(3)");
    Type(d, "TxtPkHt", "120");
    Type(d, "txtWindowWidthPercent", "50");
    Click(d, "CmdDisp(1)");
  }));
  // Cancel discards the swatch change along with the grid, height and width edits made before it.
  EXPECT_EQ(gDisplayColors, colours);
  EXPECT_EQ(gColorSlot, 4);
  // Gridopt(3) was clicked but never stored.
  EXPECT_EQ(gGridMode, 0);
  EXPECT_FLOAT_EQ(gMaxPeakHeight, 0.9f);
  EXPECT_DOUBLE_EQ(Q5_QUARNEX(WindowWidthPercent_Get)(), 100.0);
  // The cursor line still shows slot 2's stored colour.
  EXPECT_EQ(window->CurLine->BorderColor(), colours[2]);
}

TEST_F(DisplayOptionsDialogTest, EscIsCancelAndEnterPressesNothing) {
  const auto colours = gDisplayColors;
  ui.dialogs().ExpectColorDialog(kGreen);
  ASSERT_TRUE(WhileOpen([](EdDisp& d) {
    Click(d, "CmdDisp(3)");
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    // Enter goes to the peak-height box; with no default button the dialog stays open.
    QApplication::sendEvent(d.TxtPkHt, &enter);
    EXPECT_TRUE(d.isVisible());
    QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    // Esc closes the dialog as Cancel, so the green picked above is not stored.
    QApplication::sendEvent(d.TxtPkHt, &esc);
  }));
  EXPECT_EQ(gDisplayColors, colours);
}

TEST_F(DisplayOptionsDialogTest, NewColoursShowAtOnceAndSlotTwoColoursTheCursorLine) {
  // A two-line spectrum drawn before the dialog opens, so the new colour must replace pixels
  // already on screen.
  LoadLines(1024, 20.0, {{kIronKa, 2000.0}, {kCopperKa, 1000.0}});
  // Without pixels in the old colour, the "gone" check below would prove nothing.
  ASSERT_GT(CountOf(Spectrum(), Colour(0)), 0);
  ui.dialogs().ExpectColorDialog(kGreen);
  ui.dialogs().ExpectColorDialog(kMagenta);
  ASSERT_TRUE(WhileOpen([](EdDisp& d) {
    Click(d, "Optcolr(0)");
    Click(d, "CmdDisp(3)");
    Click(d, "Optcolr(2)");
    Click(d, "CmdDisp(3)");
    Click(d, "CmdDisp(2)");
  }));
  EXPECT_EQ(gDisplayColors[0], kGreen);
  EXPECT_EQ(gDisplayColors[2], kMagenta);
  // The slot saved is the option checked last, Cursor && Line, not the first one changed.
  EXPECT_EQ(gColorSlot, 2);
  const QImage image = Spectrum();
  EXPECT_GT(CountOf(image, ToQRgb(kGreen)), 0);
  EXPECT_EQ(CountOf(image, qRgb(255, 0, 0)), 0);  // the old spectrum colour is gone
  EXPECT_EQ(window->CurLine->BorderColor(), kMagenta);
}

TEST_F(DisplayOptionsDialogTest, ClearTurnsFloodFillOff) {
  gPlotStyle = true;
  ASSERT_TRUE(WhileOpen([](EdDisp& d) {
    ASSERT_TRUE(d.opbtnFloodFill->isChecked());
    // A radio button stays checked when clicked again; only Clear unchecks it.
    Click(d, "opbtnFloodFill");  // clicking it cannot turn it off
    EXPECT_TRUE(d.opbtnFloodFill->isChecked());
    Click(d, "cmdbtnFloodFilleClear");
    EXPECT_FALSE(d.opbtnFloodFill->isChecked());
    Click(d, "opbtnFloodFill");
    EXPECT_TRUE(d.opbtnFloodFill->isChecked());
    // Ends with flood fill cleared, so OK must store gPlotStyle false.
    Click(d, "cmdbtnFloodFilleClear");
    Click(d, "CmdDisp(2)");
  }));
  EXPECT_FALSE(gPlotStyle);
}

TEST_F(DisplayOptionsDialogTest, UnderKoru32TheWidthBoxIsHiddenAndOkStillSetsTheLoadedPercent) {
  SetProgramBaseName("KORU32");
  // The dialog reads 70 when it opens, although the box showing it is hidden.
  Q5_QUARNEX(WindowWidthPercent_Set)(70);
  ASSERT_TRUE(WhileOpen([](EdDisp& d) {
    EXPECT_FALSE(d.txtWindowWidthPercent->isVisible());
    EXPECT_FALSE(d.lblWindowWidthPercent->isVisible());
    EXPECT_TRUE(d.TxtPkHt->isVisible());
    // A spectrum load while the dialog is open sets the library's own percent.
    Q5_QUARNEX(WindowWidthPercent_Set)(60);
    Click(d, "CmdDisp(2)");
  }));
  EXPECT_DOUBLE_EQ(Q5_QUARNEX(WindowWidthPercent_Get)(), 70.0);
}

TEST_F(DisplayOptionsDialogTest, GridAndSlotTheDialogHasNoOptionForOpenAsTheFirstAndAreStoredSo) {
  // Neither value has an option, so the dialog checks the first grid and colour options, and OK
  // stores 0 for both.
  gGridMode = 9;
  gColorSlot = -4;
  ASSERT_TRUE(WhileOpen([](EdDisp& d) {
    EXPECT_TRUE(d.Gridopt[0]->isChecked());
    EXPECT_TRUE(d.Optcolr[0]->isChecked());
    EXPECT_FALSE(d.CmdDisp[0]->isVisible());
    Click(d, "CmdDisp(2)");
  }));
  EXPECT_EQ(gGridMode, 0);
  EXPECT_EQ(gColorSlot, 0);
}

TEST_F(DisplayOptionsDialogTest, TheSettingsFileKeepsTheColourFontGridAndStyleAcrossARestart) {
  ui.dialogs().ExpectColorDialog(kOlive);
  ui.dialogs().ExpectFontDialog(ui::FontChoice{"Courier", 12, true});
  ASSERT_TRUE(WhileOpen([](EdDisp& d) {
    Click(d, "Optcolr(3)");
    Click(d, "CmdDisp(3)");
    Click(d, "CmdDisp(0)");
    Click(d, "Gridopt(1)");
    // Clicking Flood Fill sets plot style on, which the restart must keep.
    Click(d, "opbtnFloodFill");
    // "75" is stored as 0.75 and shown again as " 75".
    Type(d, "TxtPkHt", "75");
    Click(d, "CmdDisp(2)");
  }));
  // The settings file is written to the test's own folder, under the program's base name.
  gFileName = dir.file("Q5KORU.Mca");
  Settings_Save();

  // A new start: the defaults, then the file.
  DisplayColors_SetDefaults();
  gDisplayFonts.fill(DefaultDisplayFont());
  gGridMode = 0;
  gPlotStyle = false;
  gMaxPeakHeight = 0.9f;
  Settings_Load();
  EXPECT_EQ(gDisplayColors[3], kOlive);
  EXPECT_EQ(gDisplayFonts[3].Name, "Courier");
  EXPECT_EQ(gDisplayFonts[3].Size, 12);
  // A bold choice is kept as -1 and shown as "True".
  EXPECT_EQ(gDisplayFonts[3].Bold, -1);
  EXPECT_EQ(gGridMode, 1);
  EXPECT_TRUE(gPlotStyle);
  EXPECT_FLOAT_EQ(gMaxPeakHeight, 0.75f);

  ASSERT_TRUE(WhileOpen([](EdDisp& d) {
    EXPECT_EQ(d.Scolor[3]->BackColor(), kOlive);
    EXPECT_EQ(Text(d, "txtFontName(3)"), "Courier");
    EXPECT_EQ(Text(d, "txtFontSize(3)"), "12");
    EXPECT_EQ(Text(d, "txtFontBold(3)"), "True");
    EXPECT_EQ(Text(d, "TxtPkHt"), " 75");
    Click(d, "CmdDisp(1)");
  }));
}

// The program as a user runs it: started, the options changed through its menu, ended, started
// again.
class DisplayOptionsRestartTest : public ProgramTest {
 protected:
  // Stops the program even when a check failed part-way, so no window outlives the test.
  void TearDown() override { Program_Stop(form); }

  void Start() { form = Program_Start(""); }
  void ShutDown() {
    bool openError = false;
    // A normal close ends by throwing ProgramEnded, which the test expects rather than letting it
    // escape.
    EXPECT_THROW(CloseShutDown(*form, openError), ProgramEnded);
    Program_Stop(form);
  }

  // Each test runs the program on its own copy of the program folder, so a saved settings file
  // does not reach other tests.
  ProgramFolderCopy folder;
  ScriptedUi ui;
  std::unique_ptr<QvPilot> form;
};

TEST_F(DisplayOptionsRestartTest, ColoursAndTheElementNameFontChosenInTheMenuAreThereAfterARestart) {
  Start();
  ui.dialogs().ExpectColorDialog(kMagenta);
  ui.dialogs().ExpectFontDialog(ui::FontChoice{"Courier", 14, false});
  ASSERT_TRUE(WhileOpen(*form, [](EdDisp& d) {
    Click(d, "Optcolr(2)");
    Click(d, "CmdDisp(3)");
    Click(d, "Optcolr(3)");
    Click(d, "CmdDisp(0)");
    Click(d, "CmdDisp(2)");
  }));
  EXPECT_EQ(form->CurLine->BorderColor(), kMagenta);
  ShutDown();

  // Cleared so the values checked after the second start can only come from the saved settings.
  gDisplayColors = {};
  gDisplayFonts = {};
  Start();
  EXPECT_EQ(gDisplayColors[2], kMagenta);
  // The loaded colour reaches the cursor line as soon as the program starts, without the dialog
  // being opened.
  EXPECT_EQ(form->CurLine->BorderColor(), kMagenta);
  EXPECT_EQ(gDisplayFonts[3].Name, "Courier");
  EXPECT_EQ(gDisplayFonts[3].Size, 14);
  EXPECT_EQ(gDisplayFonts[3].Bold, 0);
  // The remembered slot is not kept: the dialog opens at the first again.
  ASSERT_TRUE(WhileOpen(*form, [](EdDisp& d) {
    EXPECT_TRUE(d.Optcolr[0]->isChecked());
    EXPECT_EQ(Text(d, "txtFontName(3)"), "Courier");
    Click(d, "CmdDisp(1)");
  }));
}

}  // namespace
}  // namespace q5::test
