// The main window's own commands reached through its controls: characters typed into the lab box,
// a click on the instrument-name label, the Tube switches and the Setup menu's opening.
#include "main_window/menu_commands_wiring.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>

#include <filesystem>
#include <fstream>
#include <memory>

#include "evaluation/eval_windows.h"
#include "file_commands/menu_commands.h"
#include "main_window/qv_pilot.h"
#include "program/globals.h"
#include "spectrum_view/forms/ed_visl.h"
#include "tests/support/program_folder.h"
#include "tests/support/qt_app_test.h"
#include "tests/support/scripted_ui.h"

namespace q5::app {
using namespace q5::core;
namespace {

class MenuCommandsWiring : public test::QtAppTest {
 protected:
  void SetUp() override {
    Globals_InitDefaults();
    gSpecIndex = 0;
    gPDZHeader = {};
    gEnergyAdjIniOK = false;
    for (const char* name : {"ZELQrt7.INI", "SAMPLES.INI"}) {
      std::filesystem::copy_file(std::string(PROJECT_DATA_DIR) + "/" + name + ".example", home_.file(name),
                                 std::filesystem::copy_options::overwrite_existing);
    }
    files::MenuForm_Reset();
    window_ = std::make_unique<QvPilot>();
    MenuCommands_Connect(*window_);
  }

  void TypeIntoLab(const QString& text) {
    for (const QChar c : text) {
      QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
      QApplication::sendEvent(window_->TxtLab, &press);
    }
  }
  void ClickLabel() {
    const QPointF at(2, 2);
    QMouseEvent press(QEvent::MouseButtonPress, at, window_->LabWait->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, at, window_->LabWait->mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(window_->LabWait, &press);
    QApplication::sendEvent(window_->LabWait, &release);
  }

  test::ProgramFolderCopy home_;
  test::ScriptedUi ui_;
  std::unique_ptr<QvPilot> window_;
};

TEST_F(MenuCommandsWiring, TheWordTypedIntoTheLabBoxUnlocksAndStaysInTheBox) {
  ui::MenuTable& menus = window_->Menus();
  TypeIntoLab("xQRT");
  EXPECT_FALSE(menus.Visible("M1Qrt7"));
  TypeIntoLab("7");
  EXPECT_EQ(window_->TxtLab->text(), "xQRT7") << "every key goes on into the box";
  EXPECT_TRUE(menus.Visible("M1Qrt7"));
  EXPECT_TRUE(menus.Visible("M1Samples"));
  EXPECT_FALSE(menus.Visible("M1Intensities"));
  EXPECT_TRUE(window_->StatusBar2Visible());
}

TEST_F(MenuCommandsWiring, TheWordsLastKeyIsInTheBoxBeforeTheWindowItOpensWritesThere) {
  // The options window is modal: while it is open the box shows what was typed, and the sample's
  // name the window's OK writes into the box is what stays there, with no key of the word after it.
  QString seenAtOpen;
  std::function<void()> previous = eval::SetEvalWindowOpener(eval::EvalWindow::frmQUM, [&] {
    seenAtOpen = window_->TxtLab->text();
    window_->SetLabText("e1");
  });
  TypeIntoLab("QRT7");
  eval::SetEvalWindowOpener(eval::EvalWindow::frmQUM, std::move(previous));
  EXPECT_EQ(seenAtOpen, "QRT7");
  EXPECT_EQ(window_->TxtLab->text(), "e1");
  EXPECT_TRUE(window_->Menus().Visible("M1Qrt7"));
}

TEST_F(MenuCommandsWiring, LabelClickAsksForTheInstrumentName) {
  ui_.dialogs().ExpectInputBox("Enter a name (8 char max):", "ABCDEFGHIJ").WithTitle("Instrument File");
  ClickLabel();
  EXPECT_EQ(window_->LabWait->text(), "ABCDEFGH");
}

TEST_F(MenuCommandsWiring, TubeSwitchesAndSetupMenu) {
  ui::MenuTable& menus = window_->Menus();
  menus.Action("mnuZELTimes2")->trigger();
  EXPECT_TRUE(menus.Checked("mnuZELTimes2"));
  EXPECT_TRUE(menus.Action("mnuZELTimes2")->isChecked());
  EXPECT_EQ(gPDZHeader[0].Tube.Times2, 255);
  menus.Action("mnuZELExtActuals")->trigger();
  menus.Action("mnuZELExtActuals")->trigger();
  EXPECT_FALSE(menus.Checked("mnuZELExtActuals"));
  EXPECT_EQ(gPDZHeader[0].Tube.ExtActuals, 0);

  // The Setup menu as it opens: the overlay panel closes, "Calibration..." follows the firmware.
  viewforms::EdVislForm().Get();
  menus.SetEnabled("MsCal", false);
  emit menus.Menu("M1Setup")->aboutToShow();
  EXPECT_TRUE(menus.Enabled("MsCal"));
  EXPECT_FALSE(viewforms::EdVislForm().IsLoaded());

  ui_.dialogs()
      .ExpectMsgBox(ui::TextMatch::Containing("High Voltage = 0\r\n"), ui::kVbOk)
      .WithTitle("X-Ray Tube settings");
  menus.Action("mnuPDZSettings")->trigger();
}

}  // namespace
}  // namespace q5::app
