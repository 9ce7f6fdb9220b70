// The test-length dialog on the screen, shown by TestLength_Ask: its controls, the typed numbers, the
// checks when the focus leaves a field (and never on Enter), Enter and Escape, the run-count scroll
// bar, and the save dialog after OK. Keys go to the widget with the focus, as the user's would.
#include "acquisition/forms/frm_test_len.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>

#include <algorithm>
#include <optional>
#include <string>

#include "acquisition/acquisition_state.h"
#include "acquisition/test_length.h"
#include "file_commands/file_dialog.h"
#include "platform/ui/dialogs.h"
#include "program/globals.h"
#include "program/library_binder.h"
#include "program/program_name.h"
#include "spectrum_library/library_info.h"
#include "tests/support/modal_script.h"
#include "tests/support/qt_app_test.h"
#include "tests/support/scripted_ui.h"

namespace q5::acqdialogs {
namespace {

using namespace q5::core;

// The exact text that the range box must carry when a time such as 10000 is out of range.
constexpr char kTimeRange[] = "Test Time valid ranges is from 1 to 9999";

class TestLengthForm : public test::QtAppTest {
 protected:
  void SetUp() override {
    // The program name and mode are fixed in every test, along with the globals that the dialog
    // reads when it loads.
    SetProgramBaseName("Q5KORU");
    Globals_InitDefaults();
    Q5_QUARNEX(Q5Mode_Set)(0);
    // 180 seconds is what the field must show at load and what must survive a Cancel.
    gTestTimeSec = 180;
    gAutoSave = gAutoSavePDZ = gAutoSaveCSV = gAutoSaveTXT = 0;
    gNumElementLines = 1;
    gTestRunning = false;
    acq::CurrentHooks() = {};
    // Records what the dialog writes into the tube dialog's PC trigger box; an empty optional
    // means the hook was never called.
    acq::CurrentHooks().setTubePCTriggerBox = [this](int value) { pcTriggerBox = value; };
    TestLen_InstallHooks(&owner_);
    // The owner is shown so that the tests can switch the active window to it and back.
    owner_.show();
  }
  void TearDown() override {
    frmTestLenForm().Unload();
    acq::CurrentHooks() = {};
  }

  static QLineEdit* Field(QWidget& form, const char* name) { return test::FindControl<QLineEdit>(form, name); }
  // Keys go to whatever has the focus, so a refused focus change shows up in where the later
  // typing lands.
  static QWidget* Focused() { return QApplication::focusWidget(); }

  // The dialog as the active window, the focus in a field with its text selected.
  static void FocusField(QWidget& form, const char* name) {
    QApplication::setActiveWindow(&form);
    QLineEdit* field = Field(form, name);
    // A mouse focus reason does not make the line edit select its text the way Tab does, hence the
    // explicit selectAll.
    field->setFocus(Qt::MouseFocusReason);
    field->selectAll();
  }
  // Keys to the widget with the focus; characters typed one by one.
  static void Press(int key) {
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(Focused(), &press);
  }
  static void Type(const QString& text) {
    for (const QChar c : text) {
      // The key code is the character's upper-case code, which matches Qt's letter key constants,
      // and the character itself is the event text.
      QKeyEvent press(QEvent::KeyPress, c.toUpper().unicode(), Qt::NoModifier, QString(c));
      QApplication::sendEvent(Focused(), &press);
    }
  }
  // A mouse click at height y of a control, which does not take the focus.
  static void ClickAt(QWidget* control, int y) {
    // Near the left edge: a check box answers a click on its box and caption only.
    const QPointF at(std::min(control->width() / 2.0, 8.0), y);
    // Press and release are sent straight to the control without moving the focus, so a check box
    // toggles on the release as it would for a real click.
    QMouseEvent press(QEvent::MouseButtonPress, at, control->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(control, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, at, control->mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(control, &release);
  }
  // The focus goes to the control on the mouse's press, then the press and release reach it.
  static void MouseClick(QWidget* control) {
    // Setting the focus first triggers the field's leave check, which can refuse the move before
    // the press reaches the control.
    control->setFocus(Qt::MouseFocusReason);
    ClickAt(control, control->height() / 2);
  }

  ui::Expectation& ExpectRangeBox() {
    // The range box must carry this caption, a single OK button and the critical icon.
    return ui_.dialogs().ExpectMsgBox(kTimeRange, ui::kVbOk).WithTitle("Invlid range").WithFlags(ui::kVbCritical);
  }

  QWidget owner_;
  test::ScriptedUi ui_;
  // Each TestLength_Ask consumes one queued Expect, so tests that open the dialog again queue a
  // new one before each call.
  test::ModalScript script_;
  std::optional<int> pcTriggerBox;
};

TEST_F(TestLengthForm, ShowsItsControlsAndKeepsWholeNumbersInItsFields) {
  // With the PC trigger on, the tube dialog's box is expected at 1 after Cancel.
  gPCTrigger = true;
  script_.Expect("frmTestLen")
      .Check([&](QWidget& form) {
        EXPECT_EQ(form.windowTitle(), "Select Test Length");
        EXPECT_EQ(form.parentWidget(), &owner_);
        struct Caption {
          const char* control;
          const char* text;
        };
        for (const Caption& c : {Caption{"Label1", "Test Time:"},
                                 {"Label2", "secs"},
                                 {"Label3", "FWHM"},
                                 {"lbADT", "** Please select elements before trying to save ADT's"}}) {
          EXPECT_EQ(test::FindControl<QLabel>(form, c.control)->text().toStdString(), c.text);
        }
        for (const Caption& c : {Caption{"ckMult", "Multiple Runs"},
                                 {"chkTrigToSave", "Trigger To Save"},
                                 {"chkAutoTrigger", "Auto Trigger"},
                                 {"ckPdz", "PDZ"},
                                 {"ckCsv", "CSV"},
                                 {"ckTxt", "TXT"},
                                 {"ckAuto", "Autosave"},
                                 {"OKButton", "OK"},
                                 {"CancelButton", "Cancel"}}) {
          EXPECT_EQ(test::FindControl<QAbstractButton>(form, c.control)->text().toStdString(), c.text);
        }
        EXPECT_EQ(test::FindControl<QGroupBox>(form, "Frame1")->title(), "File Types");
        // These controls start hidden under the settings made in SetUp.
        for (const char* hidden : {"lbADT", "frameFWHM", "frameMultNum", "chkTrigToSave", "chkAutoTrigger"}) {
          EXPECT_FALSE(test::FindControl(form, hidden)->isVisible()) << hidden;
        }
        EXPECT_TRUE(test::FindControl<QPushButton>(form, "OKButton")->isDefault());
        EXPECT_EQ(Field(form, "txtboxTime")->text(), "180");

        auto* bar = test::FindControl<QScrollBar>(form, "vsNum");
        EXPECT_EQ(bar->orientation(), Qt::Vertical);
        // The bar spans 32767 positions, one per run count.
        EXPECT_EQ(bar->maximum() - bar->minimum(), 32766) << "counts 1 to 32767";
        // The count rises from the bar's bottom end, so one run sits at the maximum value.
        EXPECT_EQ(bar->value(), bar->maximum()) << "one run, at the bottom end";

        FocusField(form, "txtboxTime");
        ASSERT_EQ(Focused(), Field(form, "txtboxTime"));
        // Non-digits are dropped: "12x" keeps "12", with the caret after it.
        Type("12x");
        EXPECT_EQ(Field(form, "txtboxTime")->text(), "12");
        EXPECT_EQ(Field(form, "txtboxTime")->cursorPosition(), 2);
        Field(form, "txtboxTime")->selectAll();
        // A lone 0 typed over the selection leaves the field empty, so a zero time cannot be
        // entered.
        Type("0");
        EXPECT_EQ(Field(form, "txtboxTime")->text(), "");
      })
      .Then([](QWidget&) { Press(Qt::Key_Escape); });
  acq::TestLength_Ask();

  EXPECT_EQ(script_.shows(), 1);
  EXPECT_FALSE(frmTestLenForm().IsLoaded()) << "Escape is Cancel, which unloads the dialog";
  EXPECT_FALSE(gTestRunning);
  EXPECT_EQ(gTestTimeSec, 180.0);
  EXPECT_EQ(pcTriggerBox, 1) << "the tube dialog's PC trigger box as at load";
}

// The keys that bring the focus to a field select its text, so that typing replaces it: the dialog's
// opening (each time it opens) and Tab; coming back from another window keeps the caret.
TEST_F(TestLengthForm, TheOpeningAndTabSelectAFieldSoThatTypingReplacesIt) {
  gAutoSavePDZ = 1;
  // Two openings, to show that the selection is made afresh each time the dialog opens.
  for (const char* typed : {"10", "25"}) {
    SCOPED_TRACE(typed);
    script_.Expect("frmTestLen").Check([&](QWidget& form) {
      QApplication::setActiveWindow(&form);
      QApplication::processEvents();
      ASSERT_EQ(Focused(), Field(form, "txtboxTime"));
      Type(typed);
      EXPECT_EQ(Field(form, "txtboxTime")->text(), typed) << "the opening selects the first field";

      // Switching to the owner and back is a window activation, not Tab, so the field keeps its
      // caret at the end and 0 is appended.
      QApplication::setActiveWindow(&owner_);
      QApplication::setActiveWindow(&form);
      QApplication::processEvents();
      ASSERT_EQ(Focused(), Field(form, "txtboxTime"));
      EXPECT_FALSE(Field(form, "txtboxTime")->hasSelectedText()) << "coming back keeps the caret";
      Type("0");
      EXPECT_EQ(Field(form, "txtboxTime")->text(), QString(typed) + "0");

      test::FindControl<QCheckBox>(form, "ckPdz")->setFocus(Qt::MouseFocusReason);
      // Shift+Tab walks backwards until the time field has the focus; the limit of ten steps makes
      // a broken tab order fail instead of looping.
      for (int i = 0; i < 10 && Focused() != Field(form, "txtboxTime"); ++i) {
        QTest::keyClick(Focused(), Qt::Key_Tab, Qt::ShiftModifier);
      }
      ASSERT_EQ(Focused(), Field(form, "txtboxTime"));
      Type("7");
      // Tab selected the text, so 7 replaces "100" or "250" rather than adding to it.
      EXPECT_EQ(Field(form, "txtboxTime")->text(), "7") << "Tab selects the field";
      Press(Qt::Key_Escape);
    });
    acq::TestLength_Ask();
  }
}

TEST_F(TestLengthForm, ARefusedFieldKeepsTheFocusAndTheClickThatLeftItDoesNotHappen) {
  script_.Expect("frmTestLen").Check([&](QWidget& form) {
    FocusField(form, "txtboxTime");
    // 10000 is one over the 9999 limit named in kTimeRange.
    Type("10000");
    // Each range box is queued before the action expected to raise it; an empty pending list
    // afterwards shows that it was shown.
    ExpectRangeBox();
    Press(Qt::Key_Tab);
    EXPECT_TRUE(ui_.dialogs().pending().empty());
    EXPECT_EQ(Focused(), Field(form, "txtboxTime")) << "Tab did not take the focus away";

    auto* pdz = test::FindControl<QCheckBox>(form, "ckPdz");
    ExpectRangeBox();
    MouseClick(pdz);
    EXPECT_TRUE(ui_.dialogs().pending().empty());
    EXPECT_EQ(Focused(), Field(form, "txtboxTime"));
    EXPECT_FALSE(pdz->isChecked()) << "the click that took the focus was refused";

    // Cancel takes the focus without a check.
    MouseClick(test::FindControl<QPushButton>(form, "CancelButton"));
  });
  acq::TestLength_Ask();
  // Two range boxes in all, one for Tab and one for the click, and none for Cancel.
  EXPECT_EQ(ui_.dialogs().calls().size(), 2u);
  EXPECT_FALSE(frmTestLenForm().IsLoaded());
  EXPECT_FALSE(gTestRunning);

  // A valid time lets the focus go on, and the click happens.
  script_.Expect("frmTestLen").Check([&](QWidget& form) {
    FocusField(form, "txtboxTime");
    Type("9999");
    auto* pdz = test::FindControl<QCheckBox>(form, "ckPdz");
    MouseClick(pdz);
    EXPECT_EQ(Focused(), pdz);
    EXPECT_TRUE(pdz->isChecked());
    Press(Qt::Key_Escape);
  });
  acq::TestLength_Ask();
  EXPECT_EQ(ui_.dialogs().calls().size(), 2u) << "no box for 9999";
}

TEST_F(TestLengthForm, EnterPressesOkWhichChecksTheFieldsItself) {
  gAutoSavePDZ = gAutoSave = 1;
  gDataFolder = "/runs/";
  script_.Expect("frmTestLen")
      .Check([&](QWidget& form) {
        FocusField(form, "txtboxTime");
        // A single space, which the field turns into a blank time.
        Type(" ");
        // One box: the field's own check does not run on Enter.
        ui_.dialogs()
            .ExpectMsgBox("Please select a test length.", ui::kVbOk)
            .WithTitle(ui::kProgramTitle)
            .WithFlags(ui::kVbOkOnly);
        // Return presses the default OK button, whose own check refuses the blank time; the dialog
        // stays open with the focus in the field.
        Press(Qt::Key_Return);
        EXPECT_TRUE(ui_.dialogs().pending().empty());
        EXPECT_TRUE(form.isVisible());
        EXPECT_EQ(Focused(), Field(form, "txtboxTime"));

        Type("10000");
        ExpectRangeBox();
        // Keypad Enter works the same way: OK's range check gives one box, bringing the total to
        // two.
        Press(Qt::Key_Enter);
        EXPECT_TRUE(ui_.dialogs().pending().empty());
        EXPECT_TRUE(form.isVisible());
        EXPECT_EQ(ui_.dialogs().calls().size(), 2u);

        Field(form, "txtboxTime")->selectAll();
        // A valid time of 10 replaces the selected text before the final Return.
        Type("10");
      })
      .Then([](QWidget&) { Press(Qt::Key_Return); });
  // The path the save dialog answers with; the sample name checked below is this file name without
  // its folder and extension.
  std::string chosen = "/runs/Brass 4.pdz";
  // The previous handler is kept so that it can be put back after the second opening.
  const files::FileDialogHandler before =
      files::SetFileDialogHandler([&](const files::FileDialogAsk&) { return chosen; });
  acq::TestLength_Ask();
  EXPECT_FALSE(frmTestLenForm().IsLoaded());
  EXPECT_TRUE(gTestRunning);
  EXPECT_EQ(gTestTimeSec, 10.0);
  EXPECT_EQ(gFileName, "/runs/Brass 4.pdz");
  EXPECT_EQ(gPrevSampleName, "Brass 4");

  // The save dialog cancelled: no test.
  chosen.clear();
  script_.Expect("frmTestLen").Click("OKButton");
  acq::TestLength_Ask();
  files::SetFileDialogHandler(before);
  EXPECT_FALSE(gTestRunning);
}

TEST_F(TestLengthForm, TheScrollBarCountsTheRunsUpwards) {
  script_.Expect("frmTestLen")
      .Click("ckMult")
      .Check([&](QWidget& form) {
        auto* bar = test::FindControl<QScrollBar>(form, "vsNum");
        EXPECT_TRUE(test::FindControl(form, "frameMultNum")->isVisible());
        EXPECT_TRUE(bar->isEnabled());
        QApplication::setActiveWindow(&form);
        bar->setFocus(Qt::TabFocusReason);
        // Up raises the count: two presses from 1 give 3, and one Down gives 2.
        Press(Qt::Key_Up);
        Press(Qt::Key_Up);
        EXPECT_EQ(Field(form, "txtboxNum")->text(), "3");
        Press(Qt::Key_Down);
        EXPECT_EQ(Field(form, "txtboxNum")->text(), "2");
        // The arrows: the top one raises the count, the bottom one lowers it.
        ClickAt(bar, 1);
        EXPECT_EQ(Field(form, "txtboxNum")->text(), "3");
        ClickAt(bar, bar->height() - 2);
        ClickAt(bar, bar->height() - 2);
        EXPECT_EQ(Field(form, "txtboxNum")->text(), "1");

        FocusField(form, "txtboxNum");
        // 40000 is clamped to 32767 when the field is left, which puts the bar at its minimum, the
        // top end.
        Type("40000");
        Press(Qt::Key_Tab);
        EXPECT_EQ(Field(form, "txtboxNum")->text(), "32767");
        EXPECT_EQ(bar->value(), bar->minimum()) << "the highest count stands at the top end";

        FocusField(form, "txtboxNum");
        // Zero runs is refused: the field is cleared and keeps the focus, so the 5 typed next
        // lands there.
        Type("0");
        Press(Qt::Key_Tab);
        EXPECT_EQ(Focused(), Field(form, "txtboxNum")) << "no runs: the field is emptied and keeps the focus";
        EXPECT_EQ(Field(form, "txtboxNum")->text(), "");
        Type("5");
      })
      .Click("OKButton");
  acq::TestLength_Ask();
  EXPECT_TRUE(gTestRunning);
  EXPECT_TRUE(gMultipleRuns);
  // The 5 typed into the emptied field is stored as the run count.
  EXPECT_EQ(gNumRuns, 5);

  // The close box: unloaded with nothing stored, the tube dialog's box put back all the same.
  gTestRunning = false;
  // Cleared so the check below shows that the close box writes the tube dialog's box again.
  pcTriggerBox.reset();
  script_.Expect("frmTestLen").Click("ckMult").CloseBox();
  acq::TestLength_Ask();
  EXPECT_FALSE(frmTestLenForm().IsLoaded());
  EXPECT_FALSE(gTestRunning);
  // Here the box gets 0, where the first test, with gPCTrigger set, got 1.
  EXPECT_EQ(pcTriggerBox, 0);
}

}  // namespace
}  // namespace q5::acqdialogs
