// The DPP setup dialog on the screen: what a newcomer sees from Setup > "Instrument Setup...", the
// rules between its boxes driven through the controls' names, and its close box.
#include "instrument_setup/forms/ppd_info_setup_form.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QListWidget>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app_setup/startup_steps.h"
#include "instrument_link/port_module.h"
#include "instrument_link/xray_zel.h"
#include "main_window/instrument_commands.h"
#include "main_window/qv_pilot.h"
#include "main_window/startup.h"
#include "platform/win32/clock.h"
#include "program/globals.h"
#include "program/library_binder.h"
#include "spectrum_library/header_records.h"
#include "spectrum_library/library_info.h"
#include "tests/instrument_link/link_fixture.h"
#include "tests/support/fake_main_form.h"
#include "tests/support/modal_script.h"
#include "tests/support/program_folder.h"
#include "tests/support/program_test.h"
#include "tests/support/scripted_ui.h"

namespace q5::instrforms {
namespace {

using namespace q5::app;
using namespace q5::core;

// Name of the channel-count list. Both the modal check and the ControlTable find it by this name.
constexpr char kList[] = "lstnoPPDChannels";

// Builds a header in which only the channel count varies between cases. The other fields stay
// fixed (2 bytes per channel, accumulation mode 1, 4 advanced-header bytes, 20 eV per channel), so
// a case's result depends only on its channel count and the globals it sets.
PDZ_Header Header(std::int16_t channels) {
  PDZ_Header h{};
  h.FormatVersion = 23;
  h.NumChannels = channels;
  h.BytesPerChannel = 2;
  h.AccumulationMode = 1;
  h.AdvancedHeaderBytes = 4;
  h.eVCh = 20.0;
  return h;
}

// Writes the global slot and hands the same header to PDZ_Header_Update, so both copies agree
// before the dialog is loaded.
void SetHeader(std::uint32_t slot, const PDZ_Header& header) {
  gPDZHeader[slot] = header;
  Q5_QUARNEX(PDZ_Header_Update)(slot, &header);
}

// A missing control counts as unticked. A renamed box therefore fails the expectation instead of
// dereferencing null.
bool Ticked(QWidget& form, const char* name) {
  auto* box = test::FindControl<QCheckBox>(form, name);
  return box != nullptr && box->checkState() == Qt::Checked;
}

// --- what a newcomer sees --------------------------------------------------------------------------

class FromTheMainWindow : public test::ProgramTest {
 protected:
  // Unloads the dialog after every test, so a failure that leaves it loaded does not carry into
  // the next test.
  void TearDown() override { formPPDInfoSetupForm().Unload(); }

  test::ProgramFolderCopy folder;
  test::ScriptedUi ui;
};

// The menu item opens the dialog modally with its defaults. Done then marks baud item 3 and
// unloads the dialog.
TEST_F(FromTheMainWindow, ANewcomerSeesTheDefaultsModallyAndDoneSetsTheBaudItem) {
  auto form = Program_Start("");
  // The mark stands elsewhere, so that Done's setting shows.
  form->MnBaudRate_Click(0);

  // The script's steps run once the named dialog shows inside its modal loop, in the order they
  // are given: Check first, then Click.
  test::ModalScript script;
  script.Expect("formPPDInfoSetup")
      .Check([&](QWidget& dialog) {
        EXPECT_EQ(dialog.windowTitle(), "DPP setup information");
        EXPECT_EQ(QApplication::activeModalWidget(), &dialog);
        EXPECT_EQ(dialog.parentWidget(), form.get());
        auto* list = test::FindControl<QListWidget>(dialog, kList);
        ASSERT_NE(list, nullptr);
        std::vector<std::string> entries;
        for (int i = 0; i < list->count(); ++i) entries.push_back(list->item(i)->text().toStdString());
        EXPECT_EQ(entries, (std::vector<std::string>{"256", "512", "1024", "2048", "4096", "8192"}));
        ASSERT_NE(list->currentItem(), nullptr);
        EXPECT_EQ(list->currentItem()->text(), "2048");
        for (const char* ticked : {"ckByteSize", "chkAccMode", "chkAdvHeader", "chkQ5Mode"}) {
          EXPECT_TRUE(Ticked(dialog, ticked)) << ticked;
        }
        // Both boxes are cleared and disabled because the entry is not 256. The rule cases below
        // enable them only when 256 is selected.
        for (const char* off : {"checkPPDMotorola", "chkParity"}) {
          auto* box = test::FindControl<QCheckBox>(dialog, off);
          EXPECT_EQ(box->checkState(), Qt::Unchecked) << off;
          EXPECT_FALSE(box->isEnabled()) << off;
        }
        // These boxes are hidden here. In DialogCloseBox, where gConnected is true, the same boxes
        // are visible.
        for (const char* hidden : {"chkPCTrigger", "chkBackScatter"}) {
          EXPECT_FALSE(test::FindControl<QCheckBox>(dialog, hidden)->isVisible()) << hidden;
        }
        EXPECT_TRUE(test::FindControl<QCheckBox>(dialog, "chkQ5Mode")->isVisible());
        EXPECT_EQ(test::FindControl<QCheckBox>(dialog, "ckByteSize")->text(), "2 Bytes per Channel");
      })
      .Click("cmdPPDSetupDone");
  form->Menus().Action("MuPPDInfo")->trigger();

  EXPECT_EQ(script.shows(), 1);
  EXPECT_FALSE(formPPDInfoSetupForm().IsLoaded()) << "Done unloads the dialog";
  // MnBaudRate_Click(0) moved the mark to item 0 beforehand, so a checked item 3 can only have
  // been set by Done.
  EXPECT_TRUE(form->Menus().Checked("MnBaudRate(3)"));
  EXPECT_EQ(form->Menus().Caption("MnBaudRate(3)"), "115200");
  EXPECT_FALSE(form->Menus().Checked("MnBaudRate(0)"));

  // Each opening loads the dialog afresh.
  gPDZHeader[0].NumChannels = 4096;
  // Between the two openings NumChannels became 4096. The second show selects 4096, so each load
  // reads the header afresh rather than keeping the first dialog's state.
  script.Expect("formPPDInfoSetup").Check([](QWidget& dialog) {
    EXPECT_EQ(test::FindControl<QListWidget>(dialog, kList)->currentItem()->text(), "4096");
  });
  script.CloseBox();
  form->Menus().Action("MuPPDInfo")->trigger();
  // The close box unloads the dialog just as Done does.
  EXPECT_FALSE(formPPDInfoSetupForm().IsLoaded()) << "the close box unloads it too";
  Program_Stop(form);
}

TEST_F(FromTheMainWindow, OpenedDuringARunTheMainWindowsStopRunsFirstAndOnce) {
  Globals_InitDefaults();
  SetHeader(0, Header(2048));
  auto form = std::make_unique<QvPilot>();
  InstrumentCommands_Connect(*form);
  form->show();
  // A run: the Stop button shows and takes clicks. The stop until the measurement has its own.
  form->Buttons_SetIdle(false);
  gAcquiring = true;
  int stops = 0;
  bool dialogLoadedAtStop = true;
  // Counts stops and records whether the dialog was already showing. It also clears gAcquiring and
  // hides Stop, so a second stop has nothing left to act on.
  form->cmdStopHook = [&] {
    ++stops;
    // Peek is tested for null before isVisible, so a stop before the dialog exists counts as not
    // shown.
    dialogLoadedAtStop = formPPDInfoSetupForm().Peek() != nullptr && formPPDInfoSetupForm().Peek()->isVisible();
    gAcquiring = false;
    form->cmdStop->setVisible(false);
    form->cmdStop->setEnabled(false);
  };
  test::ModalScript script;
  // The Check runs at the show. By then exactly one stop has happened, and the trigger adds no
  // further stop afterwards.
  script.Expect("formPPDInfoSetup").Check([&](QWidget&) { EXPECT_EQ(stops, 1); }).CloseBox();
  form->Menus().Action("MuPPDInfo")->trigger();
  EXPECT_EQ(stops, 1);
  EXPECT_FALSE(dialogLoadedAtStop) << "the run stops while the dialog loads, before it shows";
  EXPECT_FALSE(gAcquiring);
  EXPECT_FALSE(form->CmdStopVisible());
  form.reset();
}

// --- the rules between the boxes -------------------------------------------------------------------

class DialogRules : public test::QtAppTest {
 protected:
  void SetUp() override {
    Globals_InitDefaults();
    SetProgramBaseName("Q5KORU");
    gConnected = false;
    Q5_QUARNEX(Q5Mode_Set)(-1);
  }
  void TearDown() override { formPPDInfoSetupForm().Unload(); }

  test::FakeMainForm mainForm;
};

// Expected values of the boxes as 0 or 1. orderEnabled is the expected enabled state of both the
// Motorola box and the parity box.
struct Boxes {
  const char* entry;
  int byteSize, motorola, parity, accMode, advHeader, q5Mode;
  bool orderEnabled;
};

// The inputs are the header's channels, the two globals as they stand before the load, and an
// optional change. The outputs are the boxes and the globals afterwards.
struct RuleCase {
  const char* what;
  std::int16_t channels;  // the current slot's header
  std::int16_t motorolaFormat, evenParity;
  std::function<void(ui::ControlTable&)> change;  // by the user (Click, a list choice) or by code
  Boxes boxes;
  std::int16_t evenParityAfter;
  bool pcTrigger, autoTrigger;
};

// clang-format off
const RuleCase kRules[] = {
    {"opened on 2048 channels: parity cleared at once", 2048, 0, 1, {}, {"2048", 1, 0, 0, 1, 0, 1, false}, 0, false,
     true},
    {"the user selects 256", 2048, 0, 0,
     [](ui::ControlTable& c) { c.As<QListWidget>(kList)->setCurrentRow(0); }, {"256", 0, 0, 0, 0, 0, 0, true}, 0, false,
     true},
    {"256 selected takes the Motorola format", 2048, 0, 0,
     [](ui::ControlTable& c) {
       // gMotorolaFormat is set before the list choice. Selecting 256 then reads it, so both
       // Motorola and parity come out ticked.
       gMotorolaFormat = 1;
       c.SetListIndex(kList, 0);
     },
     {"256", 0, 1, 1, 0, 0, 0, true}, 0, false, true},
    {"the user ticks Even Parity", 256, 0, 0,
     [](ui::ControlTable& c) {
       // Advance Header is clicked first, then Parity. The case ends with Motorola and parity
       // ticked and Advance Header clear, while gEvenParity stays 0.
       c.Click("chkAdvHeader");
       c.Click("chkParity");
     },
     {"256", 0, 1, 1, 0, 0, 0, true}, 0, false, true},
    {"Advance Header does not stay ticked with Motorola", 256, 1, 1, [](ui::ControlTable& c) { c.Click("chkAdvHeader"); },
     {"256", 0, 1, 1, 0, 0, 0, true}, 1, false, true},
    {"code ticks Motorola format", 256, 0, 0, [](ui::ControlTable& c) { c.SetValue("checkPPDMotorola", 1); },
     {"256", 0, 1, 1, 0, 0, 0, true}, 0, false, true},
    {"the user clears Motorola format", 256, 1, 1, [](ui::ControlTable& c) { c.Click("checkPPDMotorola"); },
     {"256", 0, 0, 0, 0, 0, 0, true}, 1, false, true},
    {"another entry clears and disables both", 256, 1, 1, [](ui::ControlTable& c) { c.SetListIndex(kList, 4); },
     {"4096", 0, 0, 0, 0, 0, 0, false}, 0, false, true},
    {"a disabled Motorola box takes no click", 2048, 0, 0, [](ui::ControlTable& c) { c.Click("checkPPDMotorola"); },
     {"2048", 1, 0, 0, 1, 1, 1, false}, 0, false, true},
    {"code ticks PC Trigger", 2048, 0, 0, [](ui::ControlTable& c) { c.SetValue("chkPCTrigger", 1); },
     {"2048", 1, 0, 0, 1, 1, 1, false}, 0, true, false},
    {"code clears PC Trigger", 2048, 0, 0,
     [](ui::ControlTable& c) {
       // Ticking sets gPCTrigger and clears gAutoTrigger, as the case before shows. Clearing the
       // box after gAutoTrigger was set again leaves gAutoTrigger true and gPCTrigger false.
       c.SetValue("chkPCTrigger", 1);
       gAutoTrigger = true;
       c.SetValue("chkPCTrigger", 0);
     },
     {"2048", 1, 0, 0, 1, 1, 1, false}, 0, false, true},
};
// clang-format on

TEST_F(DialogRules, EveryChangeRunsItsRuleByCodeAsByTheUser) {
  // Each case unloads first, so Get() loads afresh from that case's header and globals. The load
  // itself runs rules: the first case starts with gEvenParity 1 on 2048 channels and ends with it
  // at 0.
  for (const RuleCase& c : kRules) {
    formPPDInfoSetupForm().Unload();
    SetHeader(0, Header(c.channels));
    gSpecIndex = 0;
    gMotorolaFormat = c.motorolaFormat;
    gEvenParity = c.evenParity;
    gPCTrigger = false;
    gAutoTrigger = true;
    ui::ControlTable& controls = formPPDInfoSetupForm().Get().Controls();
    // The first case has no change, so only the rules run by the load are checked there.
    if (c.change) c.change(controls);

    // Reads the text of the selected entry, to compare with the expected entry.
    EXPECT_EQ(controls.List(kList, controls.ListIndex(kList)), c.boxes.entry) << c.what;
    EXPECT_EQ(controls.Value("ckByteSize"), c.boxes.byteSize) << c.what;
    EXPECT_EQ(controls.Value("checkPPDMotorola"), c.boxes.motorola) << c.what;
    EXPECT_EQ(controls.Value("chkParity"), c.boxes.parity) << c.what;
    EXPECT_EQ(controls.Value("chkAccMode"), c.boxes.accMode) << c.what;
    EXPECT_EQ(controls.Value("chkAdvHeader"), c.boxes.advHeader) << c.what;
    EXPECT_EQ(controls.Value("chkQ5Mode"), c.boxes.q5Mode) << c.what;
    EXPECT_EQ(controls.Enabled("checkPPDMotorola"), c.boxes.orderEnabled) << c.what;
    EXPECT_EQ(controls.Enabled("chkParity"), c.boxes.orderEnabled) << c.what;
    EXPECT_EQ(gEvenParity, c.evenParityAfter) << c.what;
    EXPECT_EQ(gPCTrigger, c.pcTrigger) << c.what;
    EXPECT_EQ(gAutoTrigger, c.autoTrigger) << c.what;
  }
}

// --- the close box -------------------------------------------------------------------------------

class DialogCloseBox : public DialogRules {
 protected:
  // Opens the simulator port at 115200 and sets gXRay to use gComm. With gConnected true and
  // gBaudIndex 3, the connected-only boxes show, and their clicks reach the simulated instrument.
  void SetUp() override {
    DialogRules::SetUp();
    win32::SetClock(&clock);
    test::UseSimulator("tubefw=7");
    link::gComm = std::make_shared<link::CorvanComm>();
    link::gComm->CommPort(test::kSimPort);
    link::gComm->Settings("115200,N,8,1");
    link::gComm->PortOpen(true);
    link::gXRay = std::make_shared<link::XRayZEL>();
    link::gXRay->Port(link::gComm);
    gConnected = true;
    gBaudIndex = 3;
  }
  // The parent's TearDown unloads the dialog while the link objects still exist. Only then are the
  // links released and the clock removed.
  void TearDown() override {
    DialogRules::TearDown();
    link::gXRay.reset();
    link::gComm.reset();
    gConnected = false;
    win32::SetClock(nullptr);
  }

  win32::VirtualClock clock;
  QWidget owner;
};

TEST_F(DialogCloseBox, KeepsOnlyWhatTheRulesSetAtOnce) {
  SetHeader(0, Header(256));
  gMotorolaFormat = 1;
  gEvenParity = 1;
  gPCTrigger = false;
  gAutoTrigger = true;
  // A byte copy of the header. After the close box, a byte-wise compare shows the list choice and
  // the byte-size click were not written into it.
  const PDZ_Header before = gPDZHeader[0];
  sim::Instrument& instrument = *sim::InstrumentOnPort(test::kSimPort);

  test::ModalScript script;
  script.Expect("formPPDInfoSetup")
      .Check([](QWidget& dialog) {
        EXPECT_TRUE(test::FindControl<QCheckBox>(dialog, "chkPCTrigger")->isVisible());
        EXPECT_TRUE(test::FindControl<QCheckBox>(dialog, "chkBackScatter")->isVisible());
      })
      .Click("chkPCTrigger")
      .Click("chkBackScatter")
      .SelectRow(kList, 3)
      .Click("ckByteSize")
      .Click("chkQ5Mode")
      .CloseBox();
  // ShowModal runs the script's steps inside the modal loop, with owner as the parent.
  ui::ShowModal(formPPDInfoSetupForm(), &owner);

  EXPECT_FALSE(formPPDInfoSetupForm().IsLoaded());
  EXPECT_TRUE(gPCTrigger);
  EXPECT_FALSE(gAutoTrigger);
  // Bit 0x08 of board 3's register 0x04 is set, so the back-scatter click went to the instrument
  // at once and was not undone by the close box.
  EXPECT_EQ(instrument.boards().board3(0x04) & 0x08, 0x08);
  // Selecting row 3 (2048) cleared even parity as soon as it was chosen. That cleared value
  // survives the close box.
  EXPECT_EQ(gEvenParity, 0) << "the 2048 entry cleared it at once";
  EXPECT_EQ(gMotorolaFormat, 1);
  EXPECT_EQ(std::memcmp(&gPDZHeader[0], &before, sizeof before), 0);
  EXPECT_NE(Q5_QUARNEX(Q5Mode_Get)(), 0);
  // No baud item was clicked, unlike Done, which marks MnBaudRate(3).
  EXPECT_TRUE(mainForm.baudClicks.empty());
}

}  // namespace
}  // namespace q5::instrforms
