// The sequence dialog on the screen, opened from Timed > "Auto...": typed into, its "+" clicked, its
// sound boxes double-clicked and ticked, and closed by "Done" and by the close box.
#include "acquisition/forms/frm_seq_runs.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>

#include <memory>
#include <string>

#include "acquisition/acquisition_state.h"
#include "acquisition/stop.h"
#include "program/globals.h"
#include "tests/support/fake_main_form.h"
#include "tests/support/modal_script.h"
#include "tests/support/qt_app_test.h"
#include "tests/support/scripted_ui.h"

namespace q5::acqdialogs {
namespace {

using namespace q5::core;

constexpr char kBox[] = "txtboxStartSeq";

// The user's typing: the box's text selected and replaced, key by key.
void TypeInto(QLineEdit& box, const std::string& text) {
  // Selecting first makes the typed keys replace the whole old text instead of adding to it.
  box.selectAll();
  // An empty string sends one Backspace, which deletes the selection and leaves the box empty; the
  // loop below would send nothing at all.
  if (text.empty()) {
    QKeyEvent erase(QEvent::KeyPress, Qt::Key_Backspace, Qt::NoModifier);
    QApplication::sendEvent(&box, &erase);
    return;
  }
  for (char c : text) {
    // Each character goes as event text with an unknown key code, so the line edit inserts it as
    // typed text.
    QKeyEvent key(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(QChar(c)));
    QApplication::sendEvent(&box, &key);
  }
}

void DoubleClick(QWidget& widget) {
  // A point just inside the widget's top-left corner; the global position is mapped from the same
  // point so both coordinates agree.
  const QPointF at(5, 5);
  QMouseEvent press(QEvent::MouseButtonDblClick, at, widget.mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                    Qt::NoModifier);
  QApplication::sendEvent(&widget, &press);
}

std::string Text(QWidget& form, const std::string& name) {
  auto* box = test::FindControl<QLineEdit>(form, name);
  // A name with no line edit gives an empty string, so a missing control fails the text comparison
  // rather than crashing.
  return box != nullptr ? box->text().toStdString() : std::string();
}

class SeqRunsDialog : public test::QtAppTest {
 protected:
  void SetUp() override {
    // The defaults come first, then the form state and hooks are cleared, so each test starts from
    // the same globals whatever an earlier test left.
    Globals_InitDefaults();
    acq::Form_Reset();
    acq::CurrentHooks() = {};
    // No port: nothing to refresh or stop on the link.
    gCommPort = 0;
    gAutoSave = 0;
    gTestTimeSec = 30;
    // One file and one disabled flag per sound box: index 0 is the start sound and 1 the end
    // sound, as the checks below read them.
    gSoundFile = {"/sounds/start.wav", "/sounds/end.wav"};
    gSoundDisabled = {0, 0};
    owner_ = std::make_unique<QWidget>();
    // The hooks are installed with owner_, so the test can check that the dialog's parent is this
    // widget.
    SeqRuns_InstallHooks(owner_.get());
    // The test-length dialog, confirmed.
    acq::CurrentHooks().showTestLength = [] { gTestRunning = true; };
  }
  void TearDown() override {
    // Unloading here keeps a dialog left loaded by a failing test from reaching the next test.
    frmSeqRunsForm().Unload();
    acq::CurrentHooks() = {};
  }

  test::FakeMainForm form_;
  test::ScriptedUi ui_;
  std::unique_ptr<QWidget> owner_;
};

TEST_F(SeqRunsDialog, TheNumberBoxAndPlusAndTheSoundBoxesThenDone) {
  const std::string bell = "/other/bell.wav";
  // Queues the answer for the one file dialog expected; the later double-click on the disabled box
  // must not ask for a second.
  ui_.dialogs().ExpectFileDialog("Load sound file", bell);

  test::ModalScript script;
  // The steps run in order while MsSeq_Click below shows the dialog modally.
  script.Expect("frmSeqRuns")
      .Check([&](QWidget& dialog) {
        EXPECT_EQ(dialog.windowTitle(), "Auto Sequence");
        EXPECT_EQ(QApplication::activeModalWidget(), &dialog);
        EXPECT_EQ(dialog.parentWidget(), owner_.get());
        EXPECT_EQ(Text(dialog, kBox), "1");
        EXPECT_EQ(test::FindControl<QLabel>(dialog, "lblTestlen")->text(), "Test length  30 (secs)");
        EXPECT_EQ(test::FindControl<QCheckBox>(dialog, "chkSound(0)")->text(),
                  "Disable sound the for start of the sample");
        EXPECT_EQ(Text(dialog, "textSound(1)"), "/sounds/end.wav");
        EXPECT_TRUE(test::FindControl<QPushButton>(dialog, "cbStart")->isEnabled());
      })
      .Then([](ui::ModalForm& dialog) { TypeInto(*test::FindControl<QLineEdit>(dialog, kBox), ""); })
      .Check([](QWidget& dialog) {
        // An emptied box reads as sequence number 0.
        EXPECT_EQ(gSeqNumber, 0);
        EXPECT_EQ(Text(dialog, kBox), "");
      })
      .Then([](ui::ModalForm& dialog) { TypeInto(*test::FindControl<QLineEdit>(dialog, kBox), "5"); })
      .Click("cbIncr")
      .Check([](QWidget& dialog) {
        // Typing 5 sets the number to 5, and "+" steps it once to 6, which is written back into
        // the box.
        EXPECT_EQ(gSeqNumber, 6);
        EXPECT_EQ(Text(dialog, kBox), "6");
      })
      .Then([](ui::ModalForm& dialog) {
        // 9999 and then "+" gives 10000, which the dialog refuses; the focus is moved away first
        // so that its return to the box can be checked.
        TypeInto(*test::FindControl<QLineEdit>(dialog, kBox), "9999");
        test::FindControl<QWidget>(dialog, "textSound(1)")->setFocus();
      })
      .Click("cbIncr")
      .Check([](QWidget& dialog) {
        // The refused step sets the number to 0, empties the box and puts the focus back in it.
        EXPECT_EQ(gSeqNumber, 0);
        EXPECT_EQ(Text(dialog, kBox), "");
        EXPECT_EQ(dialog.focusWidget(), test::FindControl<QWidget>(dialog, kBox));
      })
      .Then([](ui::ModalForm& dialog) { DoubleClick(*test::FindControl<QWidget>(dialog, "textSound(1)")); })
      .Check([&](QWidget& dialog) {
        EXPECT_EQ(Text(dialog, "textSound(1)"), bell);
        // The chosen file goes both into the box and into the global list.
        EXPECT_EQ(gSoundFile[1], bell);
      })
      .Click("chkSound(0)")
      .Then([](ui::ModalForm& dialog) { DoubleClick(*test::FindControl<QWidget>(dialog, "textSound(0)")); })
      .Check([](QWidget& dialog) {
        EXPECT_FALSE(test::FindControl<QWidget>(dialog, "textSound(0)")->isEnabled());
        // Ticking the start box stores -1 and disables its text box, so the double-click that
        // follows leaves the start file unchanged.
        EXPECT_EQ(gSoundDisabled[0], -1);
        EXPECT_EQ(gSoundFile[0], "/sounds/start.wav");
      })
      .Click("cbStart")
      .Check([](QWidget&) { EXPECT_TRUE(gSeqTriggerHold); })
      .Click("cmdbtnDone");

  // The menus are enabled before the click that shows the dialog and runs the script.
  form_.Menus_EnableAcquisition(true);
  acq::MsSeq_Click();

  EXPECT_FALSE(frmSeqRunsForm().IsLoaded());
  // After Done, sequence mode, the hold flag and the running flag are all cleared.
  EXPECT_FALSE(gSeqMode);
  EXPECT_FALSE(gSeqTriggerHold);
  EXPECT_FALSE(gTestRunning);
  EXPECT_EQ(ui_.dialogs().calls().size(), 1u) << "the disabled sound box takes no double-click";
}

TEST_F(SeqRunsDialog, TheCloseBoxEndsSequenceModeAndKeepsTheDialogUnloaded) {
  test::ModalScript script;
  // Start, then the window's close box, without pressing Done.
  script.Expect("frmSeqRuns").Click("cbStart").CloseBox();

  acq::MsSeq_Click();

  EXPECT_FALSE(frmSeqRunsForm().IsLoaded());
  EXPECT_FALSE(gSeqMode);
  // Closing also leaves the trigger run state at 0.
  EXPECT_EQ(gTrigRunState, 0);
  // Without its dialog the number still steps.
  gSeqNumber = 4;
  // IncrSeq steps the global by one without loading the dialog again.
  acq::IncrSeq();
  EXPECT_EQ(gSeqNumber, 5);
  EXPECT_FALSE(frmSeqRunsForm().IsLoaded());
}

}  // namespace
}  // namespace q5::acqdialogs
