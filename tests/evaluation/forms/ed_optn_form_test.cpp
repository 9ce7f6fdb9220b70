// The other-options dialog on the screen, over the real main window: its name, caption and twips,
// every control of its design (the hidden ones present), the one-row L-beta list, Enter running OK
// through the Compton question to the refresh and the Sort and Conc menus, Esc and the close box
// changing nothing.
#include "evaluation/forms/ed_optn.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app_setup/startup_steps.h"
#include "evaluation/eval_services.h"
#include "evaluation/eval_windows.h"
#include "main_window/qv_pilot.h"
#include "main_window/startup.h"
#include "platform/ui/dialogs.h"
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

// One control's position and size in twips from the form design, and whether it should not be
// hidden.
struct Design {
  const char* name;
  const char* caption;  // null: a text box or list, no caption
  int left, top, width, height;
  bool shown;
};

const std::vector<Design> kDesign = {
    {"ChkOpt(0)", "&Warning Beep", 120, 0, 1815, 240, true},
    {"ChkOpt(4)", "Update X-Ray Tube", 2040, 0, 1815, 240, true},
    {"ChkIgnorePDZGain", "Ignore PDZ Gain", 2040, 240, 1815, 240, false},
    {"frameGain", "Gain", 60, 480, 2235, 855, true},
    {"optGain(0)", "None", 60, 285, 765, 195, true},
    {"optGain(1)", "Shift", 870, 285, 690, 195, true},
    {"optGain(2)", "Auto", 60, 555, 675, 195, false},
    {"optGain(3)", "Temperature", 870, 555, 1305, 195, true},
    {"optGain(4)", "BasePeak", 1440, 120, 1095, 195, false},
    {"frameFlags", "System Flags", 2280, 600, 1575, 615, false},
    {"chkSysFlag(1)", "Auto &Zero Shift", 120, 240, 1400, 240, true},  // hidden with its frame
    {"ZLab1(3)", "Start Kev for Compton:", 120, 1395, 1680, 240, true},
    {"CpTxt(0)", nullptr, 1800, 1365, 1000, 285, true},
    {"ZLab1(4)", "End Kev for Compton:", 120, 1740, 1680, 240, true},
    {"CpTxt(1)", nullptr, 1800, 1740, 1000, 285, true},
    {"CmdOpt(1)", "&Cancel", 3000, 1320, 780, 375, true},
    {"CmdOpt(0)", "&OK", 3000, 1800, 780, 375, true},
    {"ZLab1(0)", "L Beta selections", 915, 2160, 1290, 195, true},
    {"listLBeta", nullptr, 60, 2400, 3795, 264, true},
    {"ChkOpt(3)", "&Auto Save Mca", 6120, 1920, 1815, 240, false},
};

// Buttons of every kind, labels and group boxes give their caption; any other control gives an
// empty text and is only checked where no caption is listed.
std::string CaptionOf(QWidget& control) {
  if (auto* button = qobject_cast<QAbstractButton*>(&control)) return button->text().toStdString();
  if (auto* label = qobject_cast<QLabel*>(&control)) return label->text().toStdString();
  if (auto* frame = qobject_cast<QGroupBox*>(&control)) return frame->title().toStdString();
  return {};
}

void ExpectDesign(QWidget& form) {
  EXPECT_EQ(form.objectName().toStdString(), "EdOptn");
  EXPECT_EQ(form.windowTitle().toStdString(), "Other Options");
  EXPECT_EQ(form.size(), test::DesignSize(3915, 2760));
  for (const Design& d : kDesign) {
    QWidget* control = test::ExpectAtDesign(form, d.name, d.left, d.top, d.width, d.height);
    // ExpectAtDesign reports a missing control itself; skipping avoids dereferencing null.
    if (control == nullptr) continue;
    if (d.caption != nullptr) { EXPECT_EQ(CaptionOf(*control), d.caption) << d.name; }
    // isHidden reflects only the control's own flag, not its parent's, so chkSysFlag(1) counts as
    // shown inside its hidden frame.
    EXPECT_EQ(!control->isHidden(), d.shown) << d.name;
  }
}

// Reads slot 0's header from the library, which is kept apart from gPDZHeader, so a test can see
// what OK actually wrote.
PDZ_Header LibraryHeader() {
  PDZ_Header h{};
  Q5_QUARNEX(PDZ_Header_Read)(0, &h);
  return h;
}

class EdOptnDialog : public test::ProgramTest {
 protected:
  void SetUp() override {
    window = Program_Start("");

    gSpecIndex = 0;
    gLBetaRule = true;
    gWarningBeep = 1;
    // 2048 × 20 eV gives a range of 40960 eV, with a Compton window of 1130–1860 eV inside it.
    // LBetaMask 0x3F sets the low six bits, the first six list rows.
    PDZ_Header& record = gPDZHeader[0];
    record.NumChannels = 2048;
    record.eVCh = 20.0;
    record.GainMode = 0;
    record.Compton_Start = 1130;
    record.Compton_End = 1860;
    record.LBetaMask = 0x3F;
    // Writing the record to the library too makes both copies agree before the dialog opens.
    Q5_QUARNEX(PDZ_Header_Update)(0, &record);
  }
  void TearDown() override { Program_Stop(window); }

  test::ProgramFolderCopy folder;
  test::ScriptedUi ui;
  std::unique_ptr<QvPilot> window;
};

TEST_F(EdOptnDialog, FromTheMenuEnterRunsOkThroughTheComptonQuestionToTheRefresh) {
  // Conc is enabled first so the test can see the list click clear it.
  window->UpdateMenuBar_SortConc(0);
  ASSERT_TRUE(window->MenuEnabled("M1Conc"));
  // Set so that finding it false afterwards shows the refresh ran.
  gShowRoiWindows = true;
  ui.dialogs()
      .ExpectInputBox("Compton (Kev) lower range is greater then the number of channels", std::nullopt)
      .WithTitle("Compton not within the instrument range");

  test::ModalScript script;
  script.Expect("EdOptn")
      .Check([&](QWidget& form) {
        EXPECT_EQ(form.parentWidget(), window.get());
        EXPECT_EQ(QApplication::activeModalWidget(), &form);
        ExpectDesign(form);
        // CmdOpt(0) is the default button, so Return pressed in a text box runs OK.
        EXPECT_TRUE(test::FindControl<QPushButton>(form, "CmdOpt(0)")->isDefault());
        auto* list = test::FindControl<QListWidget>(form, "listLBeta");
        ASSERT_NE(list, nullptr);
        EXPECT_EQ(list->selectionMode(), QAbstractItemView::MultiSelection);
        EXPECT_EQ(list->flow(), QListView::LeftToRight);
        EXPECT_FALSE(list->isWrapping());
        ASSERT_EQ(list->count(), 8);
        EXPECT_EQ(list->item(0)->text().toStdString(), "Pb");
        for (int i = 0; i < 8; ++i) EXPECT_EQ(list->item(i)->isSelected(), i < 6) << i;
        // 1130 eV is shown in keV.
        EXPECT_EQ(test::FindControl<QLineEdit>(form, "CpTxt(0)")->text().toStdString(), "1.13");
        EXPECT_TRUE(test::FindControl<QAbstractButton>(form, "optGain(0)")->isChecked());
      })
      .Click("optGain(3)")
      .Then([](ui::ModalForm& form) {
        // 50 keV = 50000 eV is above 40960 eV, so OK raises the Compton question. Its nullopt
        // answer acts as Cancel and gives the default 40960 / 2.25. Selecting row 7 makes the mask
        // 0x3F | 0x80 = 0xBF.
        test::FindControl<QLineEdit>(form, "CpTxt(0)")->setText("50");
        test::FindControl<QListWidget>(form, "listLBeta")->item(7)->setSelected(true);
        test::PressKey(form, "CpTxt(0)", Qt::Key_Return);
      });
  // The dialog runs modally inside trigger, and the script acts on it while it is shown.
  window->Menus().Action("M1Option")->trigger();

  EXPECT_EQ(script.shows(), 1);
  EXPECT_FALSE(EdOptnForm().IsLoaded()) << "OK unloads the dialog";
  EXPECT_DOUBLE_EQ(gPDZHeader[0].Compton_Start, 2048 * 20.0 / 2.25) << "Cancel in the box takes the default";
  EXPECT_EQ(gPDZHeader[0].GainMode, 3);
  const PDZ_Header library = LibraryHeader();
  EXPECT_EQ(library.LBetaMask, 0xBF);
  EXPECT_DOUBLE_EQ(library.Compton_Start, 2048 * 20.0 / 2.25);
  EXPECT_FALSE(gShowRoiWindows) << "the refresh after a change ran";
  EXPECT_FALSE(window->MenuEnabled("M1Conc")) << "a click in the list clears the Sort and Conc menus";
  EXPECT_FALSE(window->MenuEnabled("MSort"));
}

TEST_F(EdOptnDialog, EscAndTheCloseBoxChangeNothing) {
  const PDZ_Header before = gPDZHeader[0];
  const PDZ_Header libraryBefore = LibraryHeader();
  test::ModalScript script;
  script.Expect("EdOptn")
      .Click("ChkOpt(0)")
      .Click("optGain(1)")
      .Then([](ui::ModalForm& form) { test::FindControl<QListWidget>(form, "listLBeta")->item(0)->setSelected(false); })
      .Then([](ui::ModalForm& form) { test::PressKey(form, "CpTxt(1)", Qt::Key_Escape); });
  script.Expect("EdOptn").Click("ChkOpt(4)").Click("optGain(3)").CloseBox();
  for (int i = 0; i < 2; ++i) {
    eval::EdOptn_Show();
    EXPECT_FALSE(EdOptnForm().IsLoaded()) << i;
    EXPECT_EQ(gWarningBeep, 1) << i;
    EXPECT_EQ(gUpdateXRayTube, 0) << i;
    // memcmp compares the whole record byte for byte, so any changed field fails.
    EXPECT_EQ(std::memcmp(&gPDZHeader[0], &before, sizeof before), 0) << i;
    const PDZ_Header library = LibraryHeader();
    EXPECT_EQ(std::memcmp(&library, &libraryBefore, sizeof library), 0) << i;
  }
  EXPECT_EQ(script.shows(), 2);
}

}  // namespace
}  // namespace q5::evalforms
