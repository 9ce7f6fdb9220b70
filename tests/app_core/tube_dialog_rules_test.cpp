// The tube dialog's rules without a widget: its controls kept in memory, its timer, status panel and
// caption recorded, against the simulated instrument in virtual time.
#include "instrument_setup/tube_dialog_rules.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "instrument_setup/tube_data_load.h"
#include "program/globals.h"
#include "tests/support/fake_main_form.h"
#include "tests/support/memory_controls.h"
#include "tests/support/tube_link.h"

namespace q5::linkdialogs {
namespace {

using Strings = std::vector<std::string>;

constexpr const char* kRequest = "Request an update to the current tube voltage and current";
constexpr const char* kComplete = "Voltage and current update Complete";

// The dialog's own part: hiding it stops its timer, as the form's hide does.
class RecordingWindow final : public TubeDialogWindow {
 public:
  bool PollEnabled() const override { return poll; }
  void SetPollEnabled(bool enabled) override { poll = enabled; }
  bool Shown() const override { return shown; }
  void SetStatus(const std::string& text) override { statuses.push_back(text); }
  void SetCaption(const std::string& text) override { caption = text; }
  void Hide() override { shown = poll = false; }

  bool poll = false;
  bool shown = true;
  Strings statuses;
  std::string caption;
};

class TubeDialogRulesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    app::gPCTrigger = false;
    app::gAutoTrigger = true;
    link::gXRayTube = {};
  }
  void TearDown() override { XRayPresets().Erase(); }

  // Connected to the simulator with the presets loaded, the dialog loaded and shown.
  void ShowConnected() {
    link_ = std::make_unique<test::SimulatedTubeLink>("tubefw=7");
    ASSERT_TRUE(Check_Load_Tube_Data());
    link_->instrument().clearTrace();
    Show();
  }
  void Show() {
    rules_.Form_Load();
    window_.shown = true;
    rules_.Form_Activate();
  }
  Strings sent() { return link_->texts(); }

  test::FakeMainForm form_;
  std::unique_ptr<test::SimulatedTubeLink> link_;
  test::MemoryControls controls_{FrmXRayControlTable()};
  RecordingWindow window_;
  TubeDialogRules rules_{controls_, window_};
};

TEST_F(TubeDialogRulesTest, ThePollShowsTheActualValuesAndStopsWhenTheLinkIsReleased) {
  ShowConnected();
  EXPECT_EQ(window_.caption, "TAVREK version  7, DPP PIC Version 9.05");
  EXPECT_EQ(controls_.Value("optionXRaySave(2)"), 1);
  EXPECT_EQ(controls_.Text("txtHV(2)"), "25.00");
  EXPECT_TRUE(window_.poll);
  rules_.timerHandShakeUpdate_Timer();
  EXPECT_EQ(sent(), Strings{"AF"});
  EXPECT_EQ(controls_.Text("txtHVActual"), "25.00");
  EXPECT_EQ(controls_.Text("txtCurrentActual"), "0.53");
  // The activation's selection ran its click, which uploads nothing before the first activation ends.
  EXPECT_EQ(window_.statuses, (Strings{"Loaded", "Send newly selected tube settings",
                                       "The tube settings have been updated", kRequest, kComplete}));
  EXPECT_TRUE(window_.poll);

  link_->disconnect();
  rules_.timerHandShakeUpdate_Timer();
  EXPECT_FALSE(window_.poll) << "no tube: the poll stops quietly";
}

// OK with the trigger on switches it off and keeps the wish; a held trigger keeps the dialog open.
TEST_F(TubeDialogRulesTest, ThePcTriggerIsSentAndOkSwitchesItOffKeepingTheWish) {
  ShowConnected();
  controls_.Click("chkPCTrigger");
  EXPECT_EQ(sent(), Strings{":15 80 00"});
  EXPECT_TRUE(app::gPCTrigger);
  EXPECT_FALSE(app::gAutoTrigger);
  EXPECT_TRUE(controls_.Enabled("chkPCTrigger"));
  EXPECT_TRUE(window_.poll);

  link_->instrument().clearTrace();
  rules_.commandOK_Click();
  EXPECT_EQ(sent(), Strings{":15 00 00"});
  EXPECT_FALSE(window_.shown);
  EXPECT_TRUE(app::gPCTrigger);

  Show();
  EXPECT_EQ(controls_.Value("chkPCTrigger"), 1) << "the next show switches it on again";
  link_->instrument().setTriggerHeld(true, link_->clock.TickMs());
  rules_.commandOK_Click();
  EXPECT_TRUE(window_.shown);
  EXPECT_FALSE(app::gPCTrigger);
}

TEST_F(TubeDialogRulesTest, AClickInsideThePollsExchangeRunsWhenItsTickReturns) {
  ShowConnected();
  test::PumpHand pump;
  pump.when = [&] { return sent() == Strings{"AF"}; };
  pump.hand = [&] {
    controls_.Click("chkPCTrigger");
    EXPECT_FALSE(window_.poll) << "the click stops the poll at once";
    EXPECT_EQ(sent(), Strings{"AF"}) << "and waits for the poll's exchange";
  };
  rules_.timerHandShakeUpdate_Timer();
  EXPECT_EQ(sent(), (Strings{"AF", ":15 80 00"}));
  EXPECT_TRUE(app::gPCTrigger);
  EXPECT_TRUE(window_.poll);
}

}  // namespace
}  // namespace q5::linkdialogs
