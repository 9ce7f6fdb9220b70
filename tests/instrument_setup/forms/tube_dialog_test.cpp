// The X-ray tube dialog as Tube > ZEL Tube > "Read" shows it over the main window, connected to the
// simulated instrument through the connect's tube data load, in virtual time. The dialog's poll timer
// is ticked by hand; clicks go to the controls by name from inside the modal loop.
#include "instrument_setup/forms/frm_xray.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "instrument_setup/tube_data_load.h"
#include "main_window/qv_pilot.h"
#include "main_window/tube_commands.h"
#include "platform/ui/status_bar.h"
#include "platform/ui/timer.h"
#include "program/globals.h"
#include "tests/support/modal_script.h"
#include "tests/support/qt_app_test.h"
#include "tests/support/scripted_ui.h"
#include "tests/support/temp_dir.h"
#include "tests/support/tube_link.h"

namespace q5::instrforms {
namespace {

using core::gPCTrigger;
using core::gXRaySettingIndex;
using instr::Check_Load_Tube_Data;
using instr::kTubePresets;
using instr::TubePresetTable;
using instr::XRayPresets;
using Strings = std::vector<std::string>;

constexpr const char* kRequest = "Request an update to the current tube voltage and current";
constexpr const char* kComplete = "Voltage and current update Complete";
constexpr const char* kUpdated = "The tube settings have been updated";
constexpr const char* kNotUpdated = "The tube settings could not be updated";
const Strings kUploadFw7 = {"D2", "D6", "D7", "D3", "D4", "DA", "DB", "D8 77"};

class TubeDialog : public test::QtAppTest {
 protected:
  void SetUp() override {
    core::Globals_InitDefaults();
    core::gConnected = false;
    core::gPCTrigger = false;
    core::gAutoTrigger = true;
    core::gTestRunning = false;
    link::gCommError = false;
    link::gXRayTube = {};
    window_ = std::make_unique<app::QvPilot>();
    app::TubeCommands_Load(*window_);
    designInterval_ = dialog().timerHandShakeUpdate->Interval();
    // Ticked by hand: an interval of 0 never fires by itself, whatever Enabled says.
    dialog().timerHandShakeUpdate->SetInterval(0);
  }
  void TearDown() override {
    if (link_ && strict_) { EXPECT_EQ(link_->ignoredFrames(), 0); }
    frmXRayForm().Unload();
    window_.reset();
    link_.reset();
  }

  // The connect's tube data load on COM1; `prepare` changes the instrument before it.
  void Connect(const std::string& options, std::int16_t baudIndex = 0,
               const std::function<void(sim::TubeState&)>& prepare = {}) {
    strict_ = options.find("lines=strict") != std::string::npos;
    link_.reset();  // one link at a time: the old one's end releases the link objects
    link_ = std::make_unique<test::SimulatedTubeLink>(options);
    if (prepare) prepare(link_->tube());
    window_->MnBaudRate_Click(baudIndex);
    ASSERT_TRUE(Check_Load_Tube_Data());
    core::gConnected = true;
    EXPECT_EQ(link_->ignoredFrames(), 0);
    link_->instrument().clearTrace();
  }
  // A fresh dialog, as at start-up: not activated, no presets.
  void ReloadDialog() {
    frmXRayForm().Unload();
    dialog().timerHandShakeUpdate->SetInterval(0);
  }
  // The menu command; the script's steps run inside the dialog's modal loop.
  void Command() { app::mnuZELTube_Click(*window_); }

  frmXRay& dialog() { return frmXRayForm().Get(); }
  ui::ControlTable& controls() { return dialog().Controls(); }
  std::string text(const std::string& control) { return controls().Text(control); }
  std::string status() { return dialog().statusbarXRay->PanelText("XRayStatus"); }
  void Tick() { dialog().timerHandShakeUpdate->Tick(); }
  bool polling() { return dialog().timerHandShakeUpdate->Enabled(); }
  Strings sent() { return link_->texts(); }
  int selectedOption() {
    for (int i = 0; i < kTubePresets; ++i) {
      if (controls().Value(ui::ControlName("optionXRaySave", i)) == 1) return i;
    }
    return -1;
  }
  // What the dialog shows of the presets, row by row ("" when not known).
  Strings shownPresets() {
    Strings rows;
    for (int i = 0; i < kTubePresets; ++i) {
      rows.push_back(text(ui::ControlName("txtHV", i)) + " " + text(ui::ControlName("txtCurrent", i)));
    }
    return rows;
  }

  test::ScriptedUi ui_;
  std::unique_ptr<app::QvPilot> window_;
  std::unique_ptr<test::SimulatedTubeLink> link_;
  int designInterval_ = 0;
  bool strict_ = false;
};

class TubeDialogLines : public TubeDialog, public ::testing::WithParamInterface<const char*> {
 protected:
  std::string options(const std::string& own) { return own + GetParam(); }
};

// --- the presets as the load leaves them ---------------------------------------------------------

struct ShownCase {
  const char* options;
  Strings presets;
  Strings pulseLengths;
  bool filterColumns;
};

TEST_P(TubeDialogLines, TheBoxesShowTheLoadedPresets) {
  for (const ShownCase& c :
       {ShownCase{"tubefw=7",
                  {"10.00 5.00", "15.00 10.00", "25.00 0.53", "40.00 15.00", "50.00 20.00", "4.10 2.50", "40.00 10.00"},
                  {"20", "20", "20", "24", "24", "16", "20"},
                  true},
        ShownCase{"tubefw=6",
                  {"10.00 5.00", "15.00 4.88", "25.00 0.53", "40.00 15.00", "50.00 4.64", "4.10 2.50", "40.00 4.88"},
                  {"", "", "", "", "", "", ""},
                  false}}) {
    SCOPED_TRACE(c.options);
    EXPECT_EQ(status(), "Loaded");
    // Preset 5's anode current setting is 0: it cannot be chosen.
    Connect(options(c.options), 0, [](sim::TubeState& tube) { tube.curSetting[5] = 0; });
    EXPECT_EQ(shownPresets(), c.presets);
    Strings pulse;
    for (int i = 0; i < kTubePresets; ++i) pulse.push_back(text(ui::ControlName("txtPulseLen", i)));
    EXPECT_EQ(pulse, c.pulseLengths);
    EXPECT_EQ(controls().Visible("frameFilter"), c.filterColumns);
    EXPECT_EQ(window_->MenuChecked("mnuZELExtActuals"), c.filterColumns);
    EXPECT_TRUE(window_->MenuChecked("mnuZELTimes2"));
    for (int i = 0; i < kTubePresets; ++i) {
      EXPECT_EQ(controls().Enabled(ui::ControlName("optionXRaySave", i)), i != 5) << i;
    }
    link_.reset();
  }
}

// --- showing and polling -------------------------------------------------------------------------

TEST_P(TubeDialogLines, ShowsTheCaptionAndThePresetInForceAndPollsAtTheTubeRate) {
  EXPECT_EQ(designInterval_, 1000);
  Connect(options("tubefw=7"));
  // A run leaves the port at the stream's rate.
  link::gComm->Settings("57600,N,8,1");
  test::PumpHand pump;
  std::string statusDuringExchange;
  test::ModalScript script;
  script.Expect("frmXRay")
      .Check([&](QWidget& form) {
        EXPECT_EQ(form.windowTitle().toStdString(), "TAVREK version  7, DPP PIC Version 9.05");
        EXPECT_EQ(link::gComm->Settings(), "9600,N,8,1");
        EXPECT_EQ(selectedOption(), 2);
        EXPECT_EQ(gXRaySettingIndex, 2);
        EXPECT_TRUE(sent().empty()) << "the first activation uploads nothing";
        EXPECT_TRUE(polling());
        pump.when = [&] { return sent().size() == 1; };
        pump.hand = [&] { statusDuringExchange = status(); };
        Tick();
        EXPECT_EQ(statusDuringExchange, kRequest);
        EXPECT_EQ(sent(), Strings{"AF"});
        EXPECT_EQ(link_->frames().front().baud, 9600u);
        EXPECT_EQ(text("txtHVActual"), "25.00");
        EXPECT_EQ(text("txtCurrentActual"), "0.53");
        EXPECT_EQ(status(), kComplete);
        // Without the Extended Actuals mark the short reading is asked for.
        window_->SetMenuChecked("mnuZELExtActuals", false);
        Tick();
        EXPECT_EQ(sent(), (Strings{"AF", "AA"}));
      })
      .Click("commandOK");
  Command();
  EXPECT_TRUE(dialog().isHidden());
  EXPECT_FALSE(polling());
  const std::size_t frames = sent().size();
  Tick();
  EXPECT_EQ(sent().size(), frames) << "no poll after the dialog closed";
  EXPECT_FALSE(window_->DLab1->text().isEmpty()) << "the tube label shows the setting in force";
}

TEST_P(TubeDialogLines, AnotherPresetIsUploadedIntoSlot6AndSurvivesAReconnectAndARestart) {
  test::TempDir dir;
  const std::string own = "tubefw=7,memory=" + dir.file("tube.mem");
  Connect(options(own));
  const sim::TubeState before = link_->tube();
  test::ModalScript script;
  script.Expect("frmXRay")
      .Click("optionXRaySave(4)")
      .Check([&](QWidget&) {
        EXPECT_EQ(sent(), kUploadFw7);
        for (const test::SentFrame& f : link_->frames()) EXPECT_EQ(f.baud, 9600u) << f.text;
        EXPECT_EQ(status(), kUpdated);
        EXPECT_EQ(shownPresets()[6], "50.00 20.00");
        EXPECT_EQ(gXRaySettingIndex, 4);
        const sim::TubeState& tube = link_->tube();
        for (int word = 0; word < 2 * kTubePresets; ++word) {
          const int from = word >= 12 ? word - 4 : word;  // slot 6 takes preset 4's words
          EXPECT_EQ(tube.hvPairs[word], before.hvPairs[from]) << word;
          EXPECT_EQ(tube.curPairs[word], before.curPairs[from]) << word;
        }
        EXPECT_EQ(tube.hvSetting[6], before.hvSetting[4]);
        EXPECT_EQ(tube.curSetting[6], before.curSetting[4]);
        EXPECT_EQ(tube.filters[6], before.filters[4]);
        EXPECT_EQ(tube.activeVolt, 7);
        Tick();
        EXPECT_EQ(text("txtHVActual"), "50.00");
        EXPECT_EQ(text("txtCurrentActual"), "20.00");
      })
      .Click("commandOK");
  Command();

  // A disconnect and a connect read the same words back, and so does a restart of the program.
  link_->disconnect();
  link_->connect();
  ASSERT_TRUE(Check_Load_Tube_Data());
  EXPECT_EQ(shownPresets()[6], "50.00 20.00");
  EXPECT_EQ(gXRaySettingIndex, 6);
  link_.reset();
  XRayPresets().Erase();
  Connect(options(own));
  EXPECT_EQ(shownPresets()[6], "50.00 20.00");
  EXPECT_EQ(gXRaySettingIndex, 6);
}

TEST_P(TubeDialogLines, ThePcTriggerIsOffWhileTheDialogIsClosedAndTheWishIsKept) {
  Connect(options("tubefw=7"));
  test::ModalScript script;
  script.Expect("frmXRay")
      .Click("chkPCTrigger")
      .Check([&](QWidget&) {
        ASSERT_FALSE(sent().empty());
        EXPECT_EQ(sent().front(), ":15 80 00");
        EXPECT_EQ(link_->frames().front().baud, 9600u);
        EXPECT_TRUE(link::gComm->CTSHolding());
        EXPECT_TRUE(gPCTrigger);
        EXPECT_FALSE(core::gAutoTrigger);
        link_->instrument().clearTrace();
      })
      .CloseBox()  // does what OK does
      .Expect("frmXRay")
      .Check([&](QWidget&) {
        EXPECT_EQ(controls().Value("chkPCTrigger"), 1);
        ASSERT_FALSE(sent().empty());
        EXPECT_EQ(sent().front(), ":15 80 00") << "the next show switches the trigger on again";
        EXPECT_EQ(shownPresets()[2], "25.00 0.53") << "the presets are still there";
        link_->instrument().setTriggerHeld(true, link_->clock.TickMs());
      })
      .Click("commandOK")
      .Check([&](QWidget& form) {
        EXPECT_FALSE(form.isHidden()) << "the trigger is held";
        EXPECT_FALSE(gPCTrigger);
        EXPECT_EQ(controls().Value("chkPCTrigger"), 0);
        link_->instrument().setTriggerHeld(false, link_->clock.TickMs());
      })
      .Click("commandOK");
  Command();
  EXPECT_FALSE(link::gComm->CTSHolding());
  ASSERT_FALSE(sent().empty());
  EXPECT_EQ(sent().front(), ":15 00 00") << "the close box switched the trigger off";
  EXPECT_TRUE(gPCTrigger) << "the wish survives the close";
  EXPECT_TRUE(frmXRayForm().IsLoaded());
  link_->instrument().clearTrace();
  Command();
  EXPECT_FALSE(gPCTrigger);
}

INSTANTIATE_TEST_SUITE_P(LineModes, TubeDialogLines, ::testing::Values("", ",lines=strict"));

// --- Part edge cases -----------------------------------------------------------------------------

TEST_F(TubeDialog, WithNoMatchingPresetTheSeventhIsSelectedAndAZeroPresetCannotBeChosen) {
  // The controller runs its slot 6, whose values no other preset has; preset 1 has a zero setting.
  Connect("tubefw=7", 0, [](sim::TubeState& tube) {
    tube.activeVolt = tube.activeCur = 7;
    tube.hvSetting[1] = 0;
  });
  test::ModalScript script;
  script.Expect("frmXRay")
      .Check([&](QWidget&) {
        EXPECT_EQ(selectedOption(), 6);
        EXPECT_FALSE(controls().Enabled("optionXRaySave(1)"));
      })
      .Click("optionXRaySave(1)")
      .Check([&](QWidget&) {
        EXPECT_EQ(selectedOption(), 6);
        EXPECT_TRUE(sent().empty());
      })
      .Click("commandOK");
  Command();
}

TEST_F(TubeDialog, AShownStopButtonStopsTheRunBeforeTheDialogsFirstFrame) {
  for (bool timed : {false, true}) {
    SCOPED_TRACE(timed ? "timed test" : "no timed test");
    Connect("tubefw=7");
    core::gTestRunning = timed;
    window_->cmdStop->setVisible(true);
    window_->cmdStop->setEnabled(true);
    int stops = 0;
    window_->cmdStopHook = [&] {
      ++stops;
      EXPECT_TRUE(sent().empty());
      EXPECT_FALSE(window_->isEnabled());
      EXPECT_EQ(window_->MousePointer(), 11);
      window_->cmdStop->setVisible(false);
      window_->cmdStop->setEnabled(false);
    };
    test::ModalScript script;
    script.Expect("frmXRay")
        .Check([&](QWidget&) {
          EXPECT_EQ(stops, 1);
          EXPECT_TRUE(window_->isEnabled());
          EXPECT_EQ(window_->MousePointer(), 0);
        })
        .Click("commandOK");
    Command();
    EXPECT_EQ(stops, 1);
    window_->cmdStopHook = {};
    ReloadDialog();
  }
}

// Other windows set the box by code while the dialog is hidden; its rule runs all the same. Only
// shut-down unloads the dialog, which erases the presets.
TEST_F(TubeDialog, TheHiddenDialogsPcTriggerBoxRunsItsRuleAndAnUnloadErasesThePresets) {
  Connect("tubefw=7");
  controls().SetValue("chkPCTrigger", 1);
  ASSERT_FALSE(sent().empty());
  EXPECT_EQ(sent().front(), ":15 80 00");
  EXPECT_TRUE(gPCTrigger);
  EXPECT_FALSE(core::gAutoTrigger);
  EXPECT_TRUE(link::gComm->CTSHolding());
  EXPECT_FALSE(polling()) << "a hidden dialog does not poll";
  controls().SetValue("chkPCTrigger", 0);
  EXPECT_FALSE(gPCTrigger);
  EXPECT_FALSE(link::gComm->CTSHolding());

  EXPECT_TRUE(XRayPresets().Known());
  frmXRayForm().Unload();
  EXPECT_FALSE(XRayPresets().Known());
  EXPECT_EQ(XRayPresets().XRayHV(2), 0);
}

TEST_F(TubeDialog, WithoutAConnectionTheCommandSaysSoUnlessAPortErrorWasShown) {
  ui_.dialogs()
      .ExpectMsgBox("There is no tube connected to this computer", ui::kVbOk)
      .WithTitle("NO TUBE")
      .WithFlags(ui::kVbInformation);
  Command();
  link::gCommError = true;
  Command();  // no box
  EXPECT_TRUE(dialog().isHidden());
}

// --- faults --------------------------------------------------------------------------------------

struct DialogFault {
  const char* name;
  enum Flow { kUpload, kPoll, kTrigger, kOk } flow;
  // Breaks the link once the dialog shows; `pump` may deliver a hand inside an exchange.
  std::function<void(test::SimulatedTubeLink&, test::PumpHand&)> arm;
  // After the flow: the presets are the controller's (true) or shown as not known (false).
  bool presetsKnown;
};

// Whatever goes wrong, the handlers return in bounded time with the dialog's own texts, and what the
// dialog shows is what the controller holds or is shown as not known.
TEST_F(TubeDialog, FaultsLeaveTheDialogAndThePresetsConsistent) {
  using sim::ReplyFault;
  auto fault = [](ReplyFault f, int frames = 0, int from = 1) {
    return [=](test::SimulatedTubeLink& l, test::PumpHand&) { l.instrument().setReplyFault(f, frames, from); };
  };
  auto unplugAfter = [](std::size_t frames) {
    return [=](test::SimulatedTubeLink& l, test::PumpHand& p) {
      p.when = [&l, frames] { return l.frames().size() >= frames; };
      p.hand = [&l] { l.instrument().setUnplugged(true); };
    };
  };
  auto releaseAfter = [](std::size_t frames) {
    return [=](test::SimulatedTubeLink& l, test::PumpHand& p) {
      p.when = [&l, frames] { return l.frames().size() >= frames; };
      p.hand = [&l] { l.disconnect(); };
    };
  };
  const DialogFault cases[] = {
      {"upload: no answer", DialogFault::kUpload, fault(ReplyFault::kSilent), false},
      {"upload: NAK", DialogFault::kUpload, fault(ReplyFault::kNak), false},
      {"upload: short replies", DialogFault::kUpload, fault(ReplyFault::kShort), false},
      {"upload: corrupt replies", DialogFault::kUpload, fault(ReplyFault::kCorrupt), false},
      // D2 and D6 answered, D7 refused through all its sends; the read-back is answered.
      {"upload: the current calibration refused", DialogFault::kUpload, fault(ReplyFault::kNak, 5, 3), true},
      // Every table but the last answered; the filter table (DB) refused through all its sends.
      {"upload: the filter table refused", DialogFault::kUpload, fault(ReplyFault::kNak, 5, 7), true},
      {"upload: unplugged", DialogFault::kUpload, unplugAfter(2), false},
      {"upload: disconnected", DialogFault::kUpload, releaseAfter(2), false},
      {"poll: no answer", DialogFault::kPoll, fault(ReplyFault::kSilent), true},
      {"poll: corrupt replies", DialogFault::kPoll, fault(ReplyFault::kCorrupt), true},
      {"poll: unplugged", DialogFault::kPoll, unplugAfter(1), true},
      {"poll: disconnected", DialogFault::kPoll, releaseAfter(1), true},
      {"PC trigger: unplugged", DialogFault::kTrigger,
       [](test::SimulatedTubeLink& l, test::PumpHand&) { l.instrument().setUnplugged(true); }, true},
      {"PC trigger: disconnected", DialogFault::kTrigger,
       [](test::SimulatedTubeLink& l, test::PumpHand&) { l.disconnect(); }, true},
      {"OK: disconnected", DialogFault::kOk, [](test::SimulatedTubeLink& l, test::PumpHand&) { l.disconnect(); }, true},
  };
  for (const DialogFault& c : cases) {
    SCOPED_TRACE(c.name);
    core::gPCTrigger = false;
    Connect("tubefw=7");
    const int activeBefore = link_->tube().activeCur;
    test::PumpHand pump;
    std::int64_t spentMs = 0;
    test::ModalScript script;
    script.Expect("frmXRay")
        .Check([&](QWidget&) {
          c.arm(*link_, pump);
          const std::int64_t start = link_->clock.TickMs();
          switch (c.flow) {
            case DialogFault::kUpload:
              controls().Click("optionXRaySave(4)");
              EXPECT_EQ(status(), kNotUpdated);
              break;
            case DialogFault::kPoll:
              Tick();
              EXPECT_EQ(text("txtHVActual"), "");
              EXPECT_EQ(text("txtCurrentActual"), "");
              EXPECT_EQ(status(), kRequest);
              break;
            case DialogFault::kTrigger:
              controls().Click("chkPCTrigger");
              EXPECT_TRUE(gPCTrigger);
              EXPECT_TRUE(controls().Enabled("chkPCTrigger"));
              break;
            case DialogFault::kOk: break;
          }
          spentMs = link_->clock.TickMs() - start;
          // A broken link stops the poll; one that still answers keeps it.
          const bool linkBroken = link_->instrument().unplugged() || !link::gXRay;
          if (linkBroken) {
            Tick();
            EXPECT_FALSE(polling());
          }
        })
        .Click("commandOK");
    Command();
    EXPECT_TRUE(dialog().isHidden()) << "OK closes whatever the link does";
    EXPECT_LT(spentMs, 8000);

    // What shows is the controller's, or nothing.
    link_->instrument().setReplyFault(sim::ReplyFault::kNone, 0);
    link_->instrument().setUnplugged(false);
    const sim::TubeState& tube = link_->tube();
    const TubePresetTable& presets = XRayPresets();
    EXPECT_EQ(presets.Known(), c.presetsKnown);
    if (c.presetsKnown) {
      // A refused table leaves slot 6 half written: the controller is never moved onto it.
      if (c.flow == DialogFault::kUpload) { EXPECT_EQ(tube.activeCur, activeBefore); }
      for (int i = 0; i < kTubePresets; ++i) EXPECT_EQ(presets.XRayHV(i), tube.hvSetting[i]) << i;
      EXPECT_EQ(gXRaySettingIndex, tube.activeCur - 1);
      EXPECT_EQ(link::gXRayTube.HV, tube.hvSetting[tube.activeCur - 1]);
      EXPECT_EQ(selectedOption(), c.flow == DialogFault::kUpload ? gXRaySettingIndex : 2);
    } else {
      EXPECT_EQ(shownPresets(), Strings(kTubePresets, " "));
      EXPECT_FALSE(link::gXRayADCValid);
      for (int i = 0; i < kTubePresets; ++i) EXPECT_FALSE(controls().Enabled(ui::ControlName("optionXRaySave", i)));
    }
    pump.hand = nullptr;
    link_.reset();
    ReloadDialog();
  }
}

// --- clicks inside the poll's exchange -----------------------------------------------------------

TEST_F(TubeDialog, ClicksDeliveredInsideThePollRunAsSoonAsItsTickReturns) {
  Connect("tubefw=7");
  test::PumpHand pump;
  test::ModalScript script;
  script.Expect("frmXRay").Check([&](QWidget&) {
    // A preset click and a second tick arrive while the poll waits for its reply.
    pump.when = [&] { return sent() == Strings{"AF"}; };
    pump.hand = [&] {
      Tick();
      controls().Click("optionXRaySave(4)");
    };
    const std::int64_t start = link_->clock.TickMs();
    Tick();
    Strings expected = {"AF"};
    expected.insert(expected.end(), kUploadFw7.begin(), kUploadFw7.end());
    EXPECT_EQ(sent(), expected) << "the upload follows the poll's one frame";
    EXPECT_EQ(status(), kUpdated);
    EXPECT_LT(link_->clock.TickMs() - start, 1000) << "no wait for a poll that cannot end";
    EXPECT_TRUE(polling());
    link_->instrument().clearTrace();

    // OK the same way: the dialog closes and no poll follows.
    pump.when = [&] { return sent() == Strings{"AF"}; };
    pump.hand = [&] { controls().Click("commandOK"); };
    Tick();
  });
  Command();
  EXPECT_TRUE(dialog().isHidden());
  EXPECT_EQ(sent(), Strings{"AF"});
  Tick();
  EXPECT_EQ(sent(), Strings{"AF"});
}

}  // namespace
}  // namespace q5::instrforms
