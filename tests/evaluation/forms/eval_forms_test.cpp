// The evaluation's option window and the processing set-up form on the screen, over the real main
// window: their names, captions and twips, Enter and Esc storing the switches while the close box
// stores nothing, the refresh after OK, and the processing flags stored however the set-up form
// closes.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QPushButton>

#include <memory>
#include <string>
#include <vector>

#include "app_setup/startup_steps.h"
#include "evaluation/eval_windows.h"
#include "evaluation/forms/frm_qum.h"
#include "evaluation/forms/process_setup.h"
#include "main_window/qv_pilot.h"
#include "main_window/startup.h"
#include "platform/ui/twips.h"
#include "program/globals.h"
#include "program/library_binder.h"
#include "program/program_name.h"
#include "spectrum_library/header_records.h"
#include "spectrum_view/view_services.h"
#include "tests/support/form_design.h"
#include "tests/support/modal_script.h"
#include "tests/support/program_folder.h"
#include "tests/support/program_test.h"
#include "tests/support/qt_app_test.h"
#include "tests/support/scripted_ui.h"

namespace q5::evalforms {
namespace {

using namespace q5::app;
using namespace q5::core;

// One control's expected name, caption and place in twips; `ExpectAtDesign` compares the place
// with the control's pixel geometry.
struct Design {
  const char* name;
  const char* caption;
  int left, top, width, height;
};

// The window's size and every control's caption and place, in twips.
void ExpectDesign(QWidget& form, const char* caption, int width, int height, const std::vector<Design>& controls) {
  EXPECT_EQ(form.windowTitle().toStdString(), caption);
  EXPECT_EQ(form.size(), test::DesignSize(width, height));
  for (const Design& d : controls) {
    // A null result skips the caption check, so a missing control gives one failure from
    // `ExpectAtDesign` rather than a null dereference.
    auto* control = test::ExpectAtDesign<QAbstractButton>(form, d.name, d.left, d.top, d.width, d.height);
    if (control == nullptr) continue;
    EXPECT_EQ(control->text().toStdString(), d.caption) << d.name;
  }
}

// A control that is missing or not a check box counts as unticked, so a false here alone cannot
// tell absence from an empty box.
bool Ticked(QWidget& form, const std::string& name) {
  auto* box = test::FindControl<QCheckBox>(form, name);
  return box != nullptr && box->checkState() == Qt::Checked;
}

// Reads record 0 back from the library rather than `gPDZHeader`, so a test can tell whether the
// form passed its word on or changed only the program's copy.
std::int32_t LibraryWord() {
  PDZ_Header h{};
  Q5_QUARNEX(PDZ_Header_Read)(0, &h);
  return h.SystemFlags;
}

class EvalForms : public test::ProgramTest {
 protected:
  // Each test starts the program with its real main window and stops it again, so every form is
  // shown over a live `QvPilot`.
  void SetUp() override { window = Program_Start(""); }
  void TearDown() override { Program_Stop(window); }

  // Record 0 holding this option word, in the program's copy and in the library.
  static void SetWord(std::int32_t word) {
    // Record 0 is made the current index before both copies are written, so the form and the
    // library see the same word.
    gSpecIndex = 0;
    gPDZHeader[0].SystemFlags = word;
    Q5_QUARNEX(PDZ_Header_Update)(0, &gPDZHeader[0]);
  }

  test::ProgramFolderCopy folder{{"ZELQrt7.INI", "SAMPLES.INI"}};
  test::ScriptedUi ui;
  std::unique_ptr<QvPilot> window;
};

TEST_F(EvalForms, QumProceduresFromTheMenuEnterStoresTheSwitchesAndRefreshes) {
  // From -6 the form shows boxes 0 to 2 ticked; the script then turns box 2 off and box 6 on and
  // presses Enter, after which -66 must be in both copies.
  SetWord(-6);
  // The menus and list are shown and the status text cleared first, so the hiding and the text
  // checked after OK can only come from the refresh OK runs.
  window->SetMenuVisible("M1Qrt7", true);
  window->SetMenuVisible("M1Intensities", true);
  window->SetListBoxVisible("IntList", true);
  gStatusLineText.clear();

  test::ModalScript script;
  script.Expect("frmQUM")
      .Check([&](QWidget& form) {
        EXPECT_EQ(form.parentWidget(), window.get());
        EXPECT_EQ(QApplication::activeModalWidget(), &form);
        ExpectDesign(form, "QUM procedures", 3150, 2955,
                     {{"chkQUM(0)", "Auto Gain", 75, 0, 1095, 255},
                      {"chkQUM(1)", "Auto Shift", 75, 360, 1095, 255},
                      {"chkQUM(2)", "ReShape", 75, 720, 1095, 255},
                      {"chkQUM(3)", "No Bckgnd", 75, 1080, 1215, 255},
                      {"chkQUM(4)", "No Lines", 75, 1440, 1215, 255},
                      {"chkQUM(5)", "Add Bckgnd", 75, 1800, 1215, 255},
                      {"chkQUM(6)", "Neg Lines", 75, 2160, 1215, 255},
                      {"chkQUM(7)", "Auto RR", 120, 2520, 1215, 255},
                      {"ReBuildData", "Rebuild", 1320, 120, 855, 285},
                      {"LoadELUT", "Reload", 1440, 960, 735, 285},
                      {"cmdOK", "OK", 1440, 2520, 735, 285}});
        for (int i = 0; i < 8; ++i) EXPECT_EQ(Ticked(form, ui::ControlName("chkQUM", i)), i <= 2) << i;
        // Because `cmdOK` is the default button, Enter pressed in any control of the window
        // reaches it.
        EXPECT_TRUE(test::FindControl<QPushButton>(form, "cmdOK")->isDefault());
      })
      .Click("chkQUM(2)")
      .Click("chkQUM(6)")
      .Then([](ui::ModalForm& form) { test::PressKey(form, "chkQUM(6)", Qt::Key_Return); });
  // The script runs inside the modal loop this trigger starts, so every check below sees the state
  // after the window has closed.
  window->Menus().Action("M1Qrt7")->trigger();

  // Exactly one show means the menu command did not open the window a second time after OK.
  EXPECT_EQ(script.shows(), 1);
  EXPECT_FALSE(frmQUMForm().IsLoaded()) << "OK unloads the window";
  EXPECT_EQ(gPDZHeader[0].SystemFlags, -(2 + 64));
  EXPECT_EQ(LibraryWord(), -(2 + 64)) << "passed to the library";
  EXPECT_FALSE(window->MenuVisible("M1Intensities")) << "ReShape is off";
  EXPECT_FALSE(window->ListBoxVisible("IntList"));
  EXPECT_EQ(gStatusLineText, "Line:?") << "the refresh's status update ran for the non-zero word";
}

TEST_F(EvalForms, QumProceduresEscStoresAndTheCloseBoxStoresNothing) {
  // Word 1 sets only bit 0, which no box shows; Esc runs OK, which rebuilds the word from the
  // boxes alone and so stores 0.
  SetWord(1);
  test::ModalScript script;
  script.Expect("frmQUM")
      .Check([](QWidget& form) {
        for (int i = 0; i < 8; ++i) EXPECT_FALSE(Ticked(form, ui::ControlName("chkQUM", i))) << "bit 0 shows no box";
      })
      .Then([](ui::ModalForm& form) { test::PressKey(form, "chkQUM(0)", Qt::Key_Escape); });
  eval::frmQUM_Show();
  EXPECT_FALSE(frmQUMForm().IsLoaded());
  EXPECT_EQ(gPDZHeader[0].SystemFlags, 0) << "Esc runs OK: bit 0 goes";
  EXPECT_EQ(LibraryWord(), 0);

  // After ticking two boxes and leaving by the close box, an unchanged 6 and a still-visible menu
  // item show that the ticks were thrown away.
  SetWord(6);
  window->SetMenuVisible("M1Intensities", true);
  script.Expect("frmQUM").Click("chkQUM(0)").Click("chkQUM(2)").CloseBox();
  eval::frmQUM_Show();
  EXPECT_FALSE(frmQUMForm().IsLoaded()) << "the close box unloads the window";
  EXPECT_EQ(gPDZHeader[0].SystemFlags, 6) << "and stores nothing";
  EXPECT_EQ(LibraryWord(), 6);
  EXPECT_TRUE(window->MenuVisible("M1Intensities"));

  // "Reload" and "Rebuild" leave the window open; OK then closes it.
  script.Expect("frmQUM")
      .Click("ReBuildData")
      .Check([](QWidget& form) { EXPECT_TRUE(form.isVisible()); })
      .Click("cmdOK");
  eval::frmQUM_Show();
  EXPECT_FALSE(frmQUMForm().IsLoaded());
}

TEST_F(EvalForms, ProcessSetupStoresItsBoxesHoweverItCloses) {
  // 63 sets bits 0 to 5, one for each of the six boxes, so all of them show ticked.
  gNumProcOptions = 5;
  gProcFlags = 63;
  // The main window's process menu is brought in line with `gProcFlags` before the form opens, so
  // the unticked items after closing come from the form's store.
  window->UpdateFPProcessSpectrum_MenuItems();
  test::ModalScript script;
  script.Expect("formProcessFPSetup")
      .Check([&](QWidget& form) {
        EXPECT_EQ(form.parentWidget(), window.get());
        ExpectDesign(form, "Process Setup", 2145, 3390,
                     {{"checkProcessFPSetup(0)", "Smooth", 120, 120, 1935, 255},
                      {"checkProcessFPSetup(1)", "Escape Peak", 120, 480, 1935, 255},
                      {"checkProcessFPSetup(2)", "PileUp Removal", 120, 840, 1935, 255},
                      {"checkProcessFPSetup(3)", "Background Removal", 120, 1200, 1935, 255},
                      {"checkProcessFPSetup(4)", "Compton Peak", 120, 1560, 1935, 255},
                      {"checkProcessFPSetup(5)", "Deconvolute", 120, 1920, 1935, 255},
                      {"cmdSelectAll", "Select All", 120, 2400, 1815, 375},
                      {"cmdUnSelectAll", "UnSelect All", 120, 2880, 1815, 375}});
        for (int i = 0; i < 6; ++i) EXPECT_TRUE(Ticked(form, ui::ControlName("checkProcessFPSetup", i))) << i;
      })
      .Click("cmdUnSelectAll")
      .Check([](QWidget& form) {
        for (int i = 0; i < 6; ++i) EXPECT_FALSE(Ticked(form, ui::ControlName("checkProcessFPSetup", i))) << i;
      })
      .CloseBox();
  eval::formProcessFPSetup_Show();
  EXPECT_FALSE(formProcessFPSetupForm().IsLoaded());
  EXPECT_EQ(gProcFlags, 0);
  for (int i = 0; i < 6; ++i) EXPECT_FALSE(window->MenuChecked("MnFPProcess(" + std::to_string(i) + ")")) << i;

  // Hidden some other way, the unload stores all the same; bits above 5 go.
  gProcFlags = 0x40 | 0b10;
  // From 66 (bits 6 and 1), ticking box 4 adds 16; the unload rebuilds the flags from boxes 0 to 5
  // only, giving 2 + 16 = 18 with bit 6 gone.
  script.Expect("formProcessFPSetup").Click("checkProcessFPSetup(4)").Then([](ui::ModalForm& form) { form.hide(); });
  eval::formProcessFPSetup_Show();
  EXPECT_FALSE(formProcessFPSetupForm().IsLoaded());
  EXPECT_EQ(gProcFlags, 0b10010);
  EXPECT_TRUE(window->MenuChecked("MnFPProcess(1)"));
  EXPECT_TRUE(window->MenuChecked("MnFPProcess(4)"));
  EXPECT_FALSE(window->MenuChecked("MnFPProcess(0)"));
}

}  // namespace
}  // namespace q5::evalforms
