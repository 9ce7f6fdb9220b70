// The temperature calibration on the screen, over the real main window: opened from its menu item
// modeless, its name, caption and twips, every control of its design, the energy lists, "OK"
// disabled at start and the default button, Esc pressing "Cancel", and the chains from typing and
// choosing to the boxes shown.
#include "evaluation/forms/temp_cor_form.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "app_setup/startup_steps.h"
#include "main_window/qv_pilot.h"
#include "main_window/startup.h"
#include "platform/ui/control_table.h"
#include "platform/ui/twips.h"
#include "platform/vbrt/numbers.h"
#include "program/globals.h"
#include "program/library_binder.h"
#include "program/program_name.h"
#include "spectrum_library/element_lines.h"
#include "spectrum_library/header_records.h"
#include "tests/support/form_design.h"
#include "tests/support/modal_script.h"
#include "tests/support/program_folder.h"
#include "tests/support/program_test.h"
#include "tests/support/qt_app_test.h"
#include "tests/support/scripted_ui.h"
#include "tests/support/text_fit.h"

namespace q5::evalforms {
namespace {

using namespace q5::app;
using namespace q5::core;

struct Design {
  const char* name;
  const char* caption;  // null: a box or list
  int left, top, width, height;
  bool enabled;
};

const std::vector<Design> kDesign = {
    {"lblLabel(4)",
     "Temperature \xC2\xB0"
     "F",
     1305, 0, 1125, 195, true},
    {"lblLabel(5)", "ev per channel", 2895, 0, 1095, 195, true},
    {"lblLabel(2)", "Energy", 5280, 0, 615, 255, true},
    {"lblLabel(3)", "Energy", 9000, 0, 615, 255, true},
    {"lblLabel(0)", "Ch Loc.", 6360, 0, 855, 255, true},
    {"lblLabel(1)", "Ch Loc.", 9840, 0, 855, 255, true},
    {"cmdReadPDZ(0)", "Read Low Temperature", 120, 240, 1095, 615, true},
    {"cmdReadPDZ(1)", "Read High Temperature", 120, 1080, 1095, 615, true},
    {"txtTemp(0)", nullptr, 1320, 360, 1095, 375, true},
    {"txtTemp(1)", nullptr, 1320, 1200, 1095, 375, true},
    {"txtevch(0)", nullptr, 2640, 360, 1575, 375, true},
    {"txtevch(1)", nullptr, 2640, 1200, 1575, 375, true},
    {"cmdReadPeak(0)", "Peak 1", 4320, 360, 735, 375, false},
    {"cmdReadPeak(2)", "Peak 1", 4320, 1200, 735, 375, false},
    {"cmbEnergy(0)", nullptr, 5160, 360, 975, 315, true},
    {"cmbEnergy(2)", nullptr, 5160, 1200, 975, 315, true},
    {"txtChan(0)", nullptr, 6240, 360, 1740, 375, true},
    {"txtChan(2)", nullptr, 6240, 1200, 1740, 375, true},
    {"cmdReadPeak(1)", "Peak 2", 8040, 360, 735, 375, false},
    {"cmdReadPeak(3)", "Peak 2", 8040, 1200, 735, 375, false},
    {"cmbEnergy(1)", nullptr, 8880, 360, 975, 315, true},
    {"cmbEnergy(3)", nullptr, 8880, 1200, 975, 315, true},
    {"txtChan(1)", nullptr, 9960, 360, 1740, 375, true},
    {"txtChan(3)", nullptr, 9960, 1200, 1740, 375, true},
    {"lblLabel(6)", "ev per temperature", 60, 2040, 1560, 195, true},
    {"txtevpertemp", nullptr, 1680, 1920, 1695, 375, true},
    {"lblLabel(7)", "Zero intercept", 3480, 2040, 1200, 195, true},
    {"txtZeroIntercept", nullptr, 4740, 1920, 1755, 375, true},
    {"cmdCancel", "Cancel", 7080, 1800, 1215, 570, true},
    {"cmdOK", "OK", 9120, 1800, 1215, 570, false},
};

std::string CaptionOf(QWidget& control) {
  if (auto* button = qobject_cast<QAbstractButton*>(&control)) return button->text().toStdString();
  if (auto* label = qobject_cast<QLabel*>(&control)) return label->text().toStdString();
  return {};
}

class TempCorDialog : public test::ProgramTest {
 protected:
  void SetUp() override {
    window = Program_Start("");

    gSpecIndex = 0;
    PDZ_Header& record = gPDZHeader[0];
    record.NumChannels = 2048;
    record.eVCh = 20.0;
    record.GainMode = 1;
    record.GainFactor = 0.0005;
    record.ZeroIntercept = 19.0;
    Q5_QUARNEX(PDZ_Header_Update)(0, &record);
  }
  void TearDown() override { Program_Stop(window); }
  // Opened as the user opens it: Setup > Calibration > "Temperature...".
  TempCorForm& Open() {
    window->Menus().Action("MnTempCal")->trigger();
    TempCorForm* form = TempCorFormSlot().Peek();
    if (form == nullptr) throw std::runtime_error("the menu opened no FrmTempCor");
    return *form;
  }

  test::ProgramFolderCopy folder;
  test::ScriptedUi ui;
  std::unique_ptr<QvPilot> window;
};

TEST_F(TempCorDialog, TheMenuShowsItModelessOverTheMainWindowAsDesigned) {
  window->SetOverlayListIndex(1);
  TempCorForm& form = Open();
  EXPECT_TRUE(form.isVisible());
  EXPECT_FALSE(form.isModal());
  EXPECT_EQ(form.parentWidget(), window.get());
  EXPECT_EQ(window->OverlayListIndex(), 0) << "slot A is current";
  EXPECT_EQ(form.objectName().toStdString(), "FrmTempCor");
  EXPECT_EQ(form.windowTitle().toStdString(), "Temperature Calibration");
  EXPECT_EQ(form.size(), test::DesignSize(11820, 2445));
  for (const Design& d : kDesign) {
    QWidget* control = test::ExpectAtDesign(form, d.name, d.left, d.top, d.width, d.height);
    if (control == nullptr) continue;
    if (d.caption != nullptr) { EXPECT_EQ(CaptionOf(*control), d.caption) << d.name; }
    EXPECT_EQ(control->isEnabled(), d.enabled) << d.name;
  }
  EXPECT_TRUE(test::FindControl<QPushButton>(form, "cmdOK")->isDefault());
  EXPECT_EQ(test::FindControl<QLineEdit>(form, "txtevpertemp")->text().toStdString(), "0.00050000");
  EXPECT_EQ(test::FindControl<QLineEdit>(form, "txtZeroIntercept")->text().toStdString(), "19.00000000");

  const char* symbols[21] = {"Ti", "V",  "Cr", "Mn", "Fe", "Co", "Ni", "Cu", "Zn", "Ga", "Ge",
                             "As", "Se", "Br", "Kr", "Rb", "Sr", "Y",  "Zr", "Nb", "Mo"};
  for (int i = 0; i < 4; ++i) {
    auto* list = test::FindControl<QComboBox>(form, "cmbEnergy(" + std::to_string(i) + ")");
    ASSERT_NE(list, nullptr);
    EXPECT_FALSE(list->isEditable()) << "a drop-down list";
    ASSERT_EQ(list->count(), 21);
    for (int entry = 0; entry < 21; ++entry) {
      EXPECT_EQ(list->itemText(entry).toStdString(), symbols[entry]);
      EXPECT_EQ(list->itemData(entry).toInt(), 22 + entry);
    }
    EXPECT_EQ(list->currentText().toStdString(), i % 2 == 0 ? "Fe" : "Mo");
  }
}

// A peak's centroid shows with every digit of its text: the longest of them, a channel of four
// digits and eleven decimals, fits each "Ch Loc." box, and every other text its control.
TEST_F(TempCorDialog, ChannelBoxesShowAWholeCentroidAndEveryTextFits) {
  TempCorForm& form = Open();
  const std::string centroid = vbrt::ShortestText(8191.0 / 3.0);
  ASSERT_EQ(centroid, "2730.33333333333");
  for (const char* name : {"txtChan(0)", "txtChan(1)", "txtChan(2)", "txtChan(3)"}) {
    if (auto* box = test::FindControl<QLineEdit>(form, name)) ui::ShowRulesText(*box, QString::fromStdString(centroid));
  }
  const std::vector<std::string> faults = test::TextFitFaults(form);
  EXPECT_TRUE(faults.empty()) << test::Joined(faults);
}

TEST_F(TempCorDialog, TypingAndChoosingReachTheRulesEnterPressesOkOnceEnabledAndEscCancels) {
  TempCorForm& form = Open();
  test::PressKey(form, "txtChan(0)", Qt::Key_Return);
  EXPECT_TRUE(TempCorFormSlot().IsLoaded()) << "Enter finds OK disabled";

  // Typed channels for 19.95 and 20.04 eV a channel at readings 500 and 950 with Fe and Mo.
  form.Rules().RowTemp = {500, 950};
  const double span = Q5_QUARNEX(CalcWeightedAverage)(42, 0) - Q5_QUARNEX(CalcWeightedAverage)(26, 0);
  const std::pair<const char*, double> typed[] = {{"txtChan(0)", 100.0},
                                                  {"txtChan(1)", 100.0 + span / 19.95},
                                                  {"txtChan(2)", 200.0},
                                                  {"txtChan(3)", 200.0 + span / 20.04}};
  for (const auto& [box, channel] : typed)
    test::FindControl<QLineEdit>(form, box)->setText(QString::fromStdString(vbrt::ShortestText(channel)));
  auto* list = test::FindControl<QComboBox>(form, "cmbEnergy(1)");
  list->setCurrentIndex(19);
  list->setCurrentIndex(20);
  EXPECT_EQ(test::FindControl<QLineEdit>(form, "txtevch(0)")->text().toStdString(), "19.95");
  EXPECT_EQ(test::FindControl<QLineEdit>(form, "txtevpertemp")->text().toStdString(), "0.00020000");
  EXPECT_EQ(test::FindControl<QLineEdit>(form, "txtZeroIntercept")->text().toStdString(), "19.85000000");
  ASSERT_TRUE(test::FindControl<QPushButton>(form, "cmdOK")->isEnabled());

  test::PressKey(form, "txtChan(0)", Qt::Key_Return);
  EXPECT_FALSE(TempCorFormSlot().IsLoaded()) << "OK unloads the dialog";
  EXPECT_NEAR(gPDZHeader[0].GainFactor, 0.0002, 1e-12);
  EXPECT_NEAR(gPDZHeader[0].ZeroIntercept, 19.85, 1e-9);
  EXPECT_EQ(gPDZHeader[0].GainMode, 1);

  TempCorForm& again = Open();
  EXPECT_FALSE(test::FindControl<QPushButton>(again, "cmdOK")->isEnabled()) << "a fresh dialog";
  test::PressKey(again, "txtChan(0)", Qt::Key_Escape);
  EXPECT_FALSE(TempCorFormSlot().IsLoaded()) << "Esc presses Cancel";
  EXPECT_NEAR(gPDZHeader[0].GainFactor, 0.0002, 1e-12) << "Cancel keeps the pair of the opening";
}

}  // namespace
}  // namespace q5::evalforms
