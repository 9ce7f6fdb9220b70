// The group conversion dialog on the screen, shown from Setup > "Group Conversion...": its controls,
// the folder pick, the check of a box when the focus leaves it (and on Enter, through the run),
// and Escape as "&Done".
#include "file_commands/forms/ppd_cnvt.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>

#include <string>

#include "file_commands/file_dialog.h"
#include "program/globals.h"
#include "program/library_binder.h"
#include "spectrum_library/library_info.h"
#include "tests/support/modal_script.h"
#include "tests/support/qt_app_test.h"
#include "tests/support/scripted_ui.h"
#include "tests/support/temp_dir.h"

namespace q5::filesforms {
namespace {

using namespace q5::core;

// Each test drives the dialog through a ModalScript step that runs while it is shown modally over
// owner_.
class PPDCnvtDialog : public test::QtAppTest {
 protected:
  void SetUp() override {
    // Mode 0, so the FWHM box starts at 220 rather than the 150 of instrument files.
    Globals_InitDefaults();
    Q5_QUARNEX(Q5Mode_Set)(0);
    gFileName = dir_.file("start.pdz");
    gDataFolder = dir_.path().string() + "/";
    gSampleName = "start";
    // Every folder pick answers with a file in the temporary folder, so the picked folder is that
    // folder; the file need not exist.
    previous_ = files::SetFileDialogHandler([this](const files::FileDialogAsk&) { return dir_.file("any.pdz"); });
    // Shown so it can be the dialog's parent; the check at 513 expects it.
    owner_.show();
  }
  void TearDown() override {
    // Puts back the handler of the program, then unloads the dialog if a failing check left it
    // open.
    files::SetFileDialogHandler(std::move(previous_));
    PPDCnvtForm().Unload();
  }

  static QWidget* Focused() { return QApplication::focusWidget(); }
  // Sent to the focused widget, where a key typed by the user would go, so focus moves and default
  // buttons work as on the screen.
  static void Press(int key) {
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(Focused(), &press);
  }

  test::TempDir dir_;
  QWidget owner_;
  test::ScriptedUi ui_;
  test::ModalScript script_;
  files::FileDialogHandler previous_;
};

TEST_F(PPDCnvtDialog, ShowsItsControlsAndKeepsTheFocusInARefusedBox) {
  // The check runs while MnGCvnt_Click holds the dialog open; everything after the click is
  // checked once it returns.
  script_.Expect("PPDCnvt").Check([&](QWidget& form) {
    EXPECT_EQ(form.windowTitle(), "Group Conversion");
    EXPECT_EQ(form.parentWidget(), &owner_);
    EXPECT_TRUE(gConvertBusy);
    struct Caption {
      const char* control;
      const char* text;
    };
    for (const Caption& c : {Caption{"Cmd1(0)", "PDZ Name"},
                             {"Cmd1(2)", "&Done"},
                             {"Cmd1(3)", "E&xecute PDZ"},
                             {"OptCompressSpec(0)", "Compress 2048 channel spectrum to 1024 channels"},
                             {"OptCompressSpec(1)", "Expand 1024 channel spectrum to 2048 channels"},
                             {"ChkRplcDurLive", "Replace duration with livetime (adjust spectrum accordingly)"},
                             {"chkOutputs(1)", "Output TXT (Orvix)"},
                             {"chkOutputs(2)", "Output CSV"},
                             {"chkOutputs(3)", "Output PDZ"},
                             {"checkCmpt_Start", "Compton Start"},
                             {"checkCmpt_End", "Compton End"},
                             {"checkInten_Ratio_Mode", "Intensity Ratio"},
                             {"checkLBeta_Line", "LBeta Line"},
                             {"checkGain", "Gain Shift"},
                             {"checkCalibration", "Calibration"},
                             {"checkSystemFlags", "Adjust Flags"},
                             {"checkInstName", "Instrument Name"}}) {
      EXPECT_EQ(test::FindControl<QAbstractButton>(form, c.control)->text().toStdString(), c.text);
    }
    EXPECT_EQ(test::FindControl<QGroupBox>(form, "frameIgnore")->title(), "Keep Modify PDZ settings");
    // The frame stays disabled until a folder is picked.
    EXPECT_FALSE(test::FindControl(form, "frameIgnore")->isEnabled());
    for (const char* hidden : {"Cmd1(3)", "frameCompressExpand", "ChkRplcDurLive", "chkOutputs(1)", "frameTXTInfo",
                               "FrameTXTELin", "fileListPDZ"}) {
      EXPECT_FALSE(test::FindControl(form, hidden)->isVisible()) << hidden;
    }
    EXPECT_TRUE(test::FindControl<QPushButton>(form, "Cmd1(3)")->isDefault());

    // The pick fills Txt(0) with the picked file's folder, with its trailing slash, and enables
    // the frame.
    test::FindControl<QPushButton>(form, "Cmd1(0)")->click();
    EXPECT_EQ(test::FindControl<QLineEdit>(form, "Txt(0)")->text().toStdString(), gDataFolder);
    EXPECT_TRUE(test::FindControl(form, "frameIgnore")->isEnabled());
    // The execute button appears only once an output box is ticked.
    test::FindControl<QAbstractButton>(form, "chkOutputs(1)")->click();
    EXPECT_TRUE(test::FindControl(form, "Cmd1(3)")->isVisible());

    auto* fwhm = test::FindControl<QLineEdit>(form, "txtFWHM");
    EXPECT_EQ(fwhm->text(), "220");
    // The form is made active so the focus change and the Tab press take effect in it.
    QApplication::setActiveWindow(&form);
    fwhm->setFocus(Qt::MouseFocusReason);
    fwhm->setText("700");
    // The refusal box is expected before the Tab that leaves the box, since leaving is what checks
    // it; 700 is above 650.
    ui_.dialogs().ExpectMsgBox("FWHM valid ranges is from 50 to 650", ui::kVbOk).WithTitle("Invlid range");
    Press(Qt::Key_Tab);
    EXPECT_TRUE(ui_.dialogs().pending().empty());
    EXPECT_EQ(Focused(), fwhm) << "the focus stays in the refused box";

    // Enter runs nothing with the box still refused.
    ui_.dialogs().ExpectMsgBox("FWHM valid ranges is from 50 to 650", ui::kVbOk).WithTitle("Invlid range");
    // Return presses the default button Cmd1(3), so the run checks the box again without the focus
    // leaving it.
    Press(Qt::Key_Return);
    EXPECT_TRUE(ui_.dialogs().pending().empty());
    EXPECT_TRUE(form.isVisible());
    // Escape acts as "&Done" and closes the dialog, which ends the modal show and lets
    // MnGCvnt_Click return.
    Press(Qt::Key_Escape);
  });
  MnGCvnt_Click(&owner_);
  EXPECT_FALSE(PPDCnvtForm().IsLoaded()) << "Escape is \"&Done\", which unloads the dialog";
  EXPECT_FALSE(gConvertBusy);
  // Closing puts back the file path that was current when the dialog opened.
  EXPECT_EQ(gFileName, dir_.file("start.pdz"));
}

}  // namespace
}  // namespace q5::filesforms
