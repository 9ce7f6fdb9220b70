// The two-peak calibration on the screen, opened from the main window's menu command: its controls
// by name, caption and twips place, Enter and Escape pressing "OK", the boxes and labels showing the
// rules' texts, and the main window's view on channels while it is open.
#include "evaluation/forms/pd_calb_form.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>

#include <memory>
#include <string>

#include "evaluation/eval_services.h"
#include "evaluation/forms/eval_dialogs.h"
#include "file_commands/menu_commands.h"
#include "main_window/qv_pilot.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/twips.h"
#include "program/globals.h"
#include "program/library_binder.h"
#include "program/spectrum_utils.h"
#include "spectrum_library/counts.h"
#include "spectrum_library/energy_table.h"
#include "spectrum_library/header_records.h"
#include "spectrum_view/view_rules.h"
#include "spectrum_view/view_services.h"
#include "tests/support/form_design.h"
#include "tests/support/program_folder.h"
#include "tests/support/program_test.h"
#include "tests/support/scripted_ui.h"

namespace q5::evalforms {
namespace {

using namespace q5::app;
using namespace q5::core;

// Before any test opens the form, set-up builds one spectrum record in both the program's copy and
// the library: 2048 channels at 20 eV a channel, gain mode 2, centroid range 200 to 230.
class PdCalbFormTest : public test::ProgramTest {
 protected:
  void SetUp() override {
    Globals_InitDefaults();
    // A nonzero result stops set-up, so no test runs without the energy table loaded.
    ASSERT_EQ(Q5_QUARNEX(ReadEnergyTable)(nullptr, nullptr), 0u);
    window_ = std::make_unique<QvPilot>();
    window_->show();

    PDZ_Header h{};
    h.FormatVersion = 23;
    h.NumChannels = 2048;
    h.BytesPerChannel = 4;
    h.eVCh = 20.0;
    h.GainMode = 2;
    h.CentroidRange[0] = 200;
    h.CentroidRange[1] = 230;
    // The library is sized to one record before record 0 is written to it, and the spectrum
    // buffers are sized after the header is in place.
    Q5_QUARNEX(PDZSpec_Resize)(0, 1);
    gPDZHeader[0] = h;
    Q5_QUARNEX(PDZ_Header_Update)(0, &h);
    SpectrumBuffers_Resize();
    gPdzLoaded = true;
    view::DisplayScale_Recalc();
  }
  void TearDown() override {
    // The form is unloaded while the main window, its parent, still exists, so its slot is emptied
    // before the parent's destruction takes the widget with it.
    PdCalbFormSlot().Unload();
    window_.reset();
  }

  // The menu command, as Setup > Calibration > "Energy..." runs it.
  PdCalbForm& Open() {
    // The menu handler is called directly; `Peek` returns the form without loading one, so a null
    // means the handler opened nothing, and the throw fails the test.
    files::MnEnergyCal_Click();
    PdCalbForm* form = PdCalbFormSlot().Peek();
    if (form == nullptr) throw std::runtime_error("PdCalb did not open");
    return *form;
  }
  static void Key(QWidget* to, int key) {
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    // Only a key press is sent, with no release; `sendEvent` delivers it synchronously to that
    // widget.
    QApplication::sendEvent(to, &press);
  }
  static bool Loaded() { return PdCalbFormSlot().IsLoaded(); }

  test::ScriptedUi ui_;
  std::unique_ptr<QvPilot> window_;
};

TEST_F(PdCalbFormTest, ShowsEveryControlByNameCaptionAndPlaceBesideTheUsableMainWindow) {
  PdCalbForm& form = Open();
  EXPECT_EQ(form.objectName(), "PdCalb");
  EXPECT_EQ(form.windowTitle(), "PDZ Calibration");
  EXPECT_EQ(form.size(), test::DesignSize(3975, 6540));
  EXPECT_TRUE(form.isVisible());
  EXPECT_FALSE(form.isModal());
  EXPECT_EQ(form.windowModality(), Qt::NonModal);
  EXPECT_EQ(form.parentWidget(), window_.get());

  // The design table the form is built from drives the check: each control is found by its name
  // and index, and buttons also by their caption.
  for (const ui::ControlEntry& e : eval::PdCalbControls()) {
    const std::string name = ui::ControlName(e.name, e.index);
    SCOPED_TRACE(name);
    auto* widget = test::ExpectAtDesign(form, name, e.left, e.top, e.width, e.height);
    ASSERT_NE(widget, nullptr);
    if (auto* button = qobject_cast<QPushButton*>(widget)) { EXPECT_EQ(button->text().toStdString(), e.caption); }
  }
  const auto label = [&](const char* name) { return form.findChild<QLabel*>(name)->text().toStdString(); };
  EXPECT_EQ(label("zLabel1(3)"), "Start Kev & Ch");
  EXPECT_EQ(label("zLabel1(2)"), "PDZ-Ev/Ch & Res.");
  EXPECT_EQ(label("zLabel1(5)"), "Element range (Atomic #)");
  EXPECT_EQ(label("lblInfo(0)").substr(0, 5), "Fe - ");
  // The box shows 230, the record's `CentroidRange[1]` from set-up.
  EXPECT_EQ(form.findChild<QLineEdit*>("txtCentroid(1)")->text(), "230");
  EXPECT_TRUE(form.findChild<QPushButton*>("CCalb(2)")->isDefault());

  // The menu again reaches the same window.
  files::MnEnergyCal_Click();
  // A second menu command must return the same object rather than load another window.
  EXPECT_EQ(PdCalbFormSlot().Peek(), &form);
}

TEST_F(PdCalbFormTest, EnterAndEscapePressOkWhichPutsTheGainModeBackAndUnloads) {
  // Each key gets a freshly opened form, since OK unloaded the previous one.
  for (const int key : {Qt::Key_Escape, Qt::Key_Return}) {
    SCOPED_TRACE(key);
    PdCalbForm& form = Open();
    // The gain mode is changed after opening, so finding 2 afterwards shows that OK wrote back the
    // value the record held when the form opened.
    gPDZHeader[0].GainMode = 4;
    // Keys go to the box with the focus, which leaves these to the dialog.
    Key(form.findChild<QLineEdit*>("Text1(2)"), key);
    // Queued events are run so any deferred close or unload finishes before the checks.
    QApplication::processEvents();
    EXPECT_FALSE(Loaded());
    EXPECT_EQ(gPDZHeader[0].GainMode, 2);
    EXPECT_FALSE(gEnergyCalOpen);
  }
}

TEST_F(PdCalbFormTest, BoxesRunTheirRulesAndShowWhatTheRulesWrite) {
  PdCalbForm& form = Open();
  const auto box = [&](const char* name) { return form.findChild<QLineEdit*>(name); };
  // 40000 is beyond the 16-bit range; the record keeps 32767 while the box still shows the typed
  // text.
  box("txtCentroid(0)")->setText("40000");
  EXPECT_EQ(gPDZHeader[0].CentroidRange[0], 32767);
  EXPECT_EQ(box("txtCentroid(0)")->text(), "40000");

  box("Text1(2)")->setText("6.4");
  box("Text1(3)")->setText("22.16");
  box("Text1(4)")->setText("300");
  box("Text1(5)")->setText("1100");
  form.findChild<QPushButton*>("CCalb(0)")->click();
  EXPECT_EQ(box("Text1(8)")->text(), "19.700");

  // The double-click on the label opens this input box, answered with 29, and the label then
  // starts with "Cu - " for that atomic number.
  ui_.dialogs().ExpectInputBox("Atomic Number", "29").WithTitle("Energy lookup");
  QLabel* lookup = form.findChild<QLabel*>("lblInfo(0)");
  const QPointF at(2, 2);
  QMouseEvent twice(QEvent::MouseButtonDblClick, at, lookup->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                    Qt::NoModifier);
  QApplication::sendEvent(lookup, &twice);
  EXPECT_EQ(lookup->text().toStdString().substr(0, 5), "Cu - ");
}

TEST_F(PdCalbFormTest, TheViewRunsOnChannelsWhileOpenAndTheSetupMenuClosesTheDialog) {
  Open();
  EXPECT_TRUE(gEnergyCalOpen);
  EXPECT_EQ(gAxisScale, 1.0f);
  gFirstChan = 400.0f;
  gCursorX = 10.0f;
  gChanPerPixel = 2.0f;
  // The cursor channel is the first channel plus the cursor's pixel times channels per pixel: 400
  // + 10 × 2 = 420, giving "Chan:420." and an empty keV.
  const view::CursorReadout readout = view::SpecCursor_Readout();
  EXPECT_EQ(readout.kev, "Kev:");
  EXPECT_EQ(readout.chan, "Chan:420.") << "a position is a channel";

  // Opening the Setup menu closes the dialog through its unload.
  files::M1Setup_Click();
  QApplication::processEvents();
  EXPECT_FALSE(Loaded());
  EXPECT_FALSE(gEnergyCalOpen);
  // `EXPECT_FLOAT_EQ` allows for rounding, since the float scale is compared with a value computed
  // in double.
  EXPECT_FLOAT_EQ(gAxisScale, static_cast<float>(20.0 / 13.3333333333333));
}

}  // namespace
}  // namespace q5::evalforms
