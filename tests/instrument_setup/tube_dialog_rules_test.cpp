// The tube dialog's rules without a widget: its controls kept in memory, its timer, status panel and
// caption recorded, against the simulated instrument in virtual time.
#include "instrument_setup/tube_dialog_rules.h"

#include <fcntl.h>
#include <pty.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>

#include <string>
#include <utility>
#include <vector>

#include "instrument_link/dpp_data.h"
#include "instrument_link/port_module.h"
#include "instrument_link/xray_zel.h"
#include "instrument_setup/tube_data_load.h"
#include "platform/win32/clock.h"
#include "program/globals.h"
#include "tests/support/fake_main_form.h"
#include "tests/support/memory_controls.h"
#include "tests/support/tube_link.h"

namespace q5::instr {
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
    core::gPCTrigger = false;
    core::gAutoTrigger = true;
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

// An upload that held the poll off gives it back only to a dialog still shown: one hidden meanwhile
// (OK, the close box, while the upload's exchange let events run) keeps it off, so no tube exchange
// runs behind a closed dialog.
TEST_F(TubeDialogRulesTest, AnUploadGivesThePollBackOnlyToADialogStillShown) {
  ShowConnected();
  ASSERT_TRUE(window_.poll);
  struct HideAtFirstPump final : win32::EventPump {
    RecordingWindow* window = nullptr;
    void Pump() override {
      if (window != nullptr) std::exchange(window, nullptr)->Hide();
    }
  } pump;
  pump.window = &window_;
  win32::SetEventPump(&pump);
  XRayPresets().ChangeTubeSettings();
  win32::SetEventPump(nullptr);
  ASSERT_FALSE(window_.shown) << "the upload let events run";
  EXPECT_FALSE(window_.poll);
}

// OK with the trigger on switches it off and keeps the wish; a held trigger keeps the dialog open.
TEST_F(TubeDialogRulesTest, ThePcTriggerIsSentAndOkSwitchesItOffKeepingTheWish) {
  ShowConnected();
  controls_.Click("chkPCTrigger");
  EXPECT_EQ(sent(), Strings{":15 80 00"});
  EXPECT_TRUE(core::gPCTrigger);
  EXPECT_FALSE(core::gAutoTrigger);
  EXPECT_TRUE(controls_.Enabled("chkPCTrigger"));
  EXPECT_TRUE(window_.poll);

  link_->instrument().clearTrace();
  rules_.commandOK_Click();
  EXPECT_EQ(sent(), Strings{":15 00 00"});
  EXPECT_FALSE(window_.shown);
  EXPECT_TRUE(core::gPCTrigger);

  Show();
  EXPECT_EQ(controls_.Value("chkPCTrigger"), 1) << "the next show switches it on again";
  link_->instrument().setTriggerHeld(true, link_->clock.TickMs());
  rules_.commandOK_Click();
  EXPECT_TRUE(window_.shown);
  EXPECT_FALSE(core::gPCTrigger);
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
  EXPECT_TRUE(core::gPCTrigger);
  EXPECT_TRUE(window_.poll);
}

// The link of the connect on a pseudo-terminal, which has no modem lines to read (as some USB
// adapters have none); its other end shows what was sent. Nothing answers there.
class PtyLink {
 public:
  static constexpr int kPort = 9;
  PtyLink() {
    char name[256] = {};
    if (::openpty(&master_, &slave_, name, nullptr, nullptr) != 0) return;
    ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
    ::setenv(("Q5KORU_COM" + std::to_string(kPort)).c_str(), name, 1);
    win32::SetClock(&clock_);
    link::gComm = std::make_shared<link::CorvanComm>();
    link::gComm->CommPort(kPort);
    link::gComm->Settings("9600,N,8,1");
    link::gDPP = std::make_shared<link::DPPData>();
    link::gDPP->Port(link::gComm);
    link::gDPP->OpenPort(true);
    link::gXRay = std::make_shared<link::XRayZEL>();
    link::gXRay->Port(link::gComm);
    Sent();
  }
  ~PtyLink() {
    if (link::gDPP) link::gDPP->OpenPort(false);
    link::gXRay.reset();
    link::gDPP.reset();
    link::gComm.reset();
    win32::SetClock(nullptr);
    if (slave_ >= 0) ::close(slave_);
    if (master_ >= 0) ::close(master_);
  }
  PtyLink(const PtyLink&) = delete;
  PtyLink& operator=(const PtyLink&) = delete;

  bool Open() const { return link::gComm && link::gComm->PortOpen(); }
  // Everything that came out of the port since the last call.
  std::string Sent() {
    std::string bytes;
    char chunk[256];
    for (ssize_t got = 0; (got = ::read(master_, chunk, sizeof chunk)) > 0;)
      bytes.append(chunk, static_cast<std::size_t>(got));
    return bytes;
  }

 private:
  int master_ = -1;
  int slave_ = -1;
  win32::VirtualClock clock_;
};

TEST_F(TubeDialogRulesTest, ADeviceWithoutModemLinesKeepsItsPollAndSendsThePcTrigger) {
  PtyLink pty;
  ASSERT_TRUE(pty.Open());
  bool cts = true;
  ASSERT_NE(link::gComm->CommGetLine(PtyLink::kPort, 0x10, cts), 0) << "a pty's modem lines cannot be read";
  Show();
  ASSERT_TRUE(window_.poll);
  pty.Sent();

  rules_.timerHandShakeUpdate_Timer();
  EXPECT_EQ(pty.Sent().substr(0, 3), ":2\xAA") << "the actual values are asked for";
  EXPECT_TRUE(window_.poll) << "no answer is no failed port: the poll goes on";
  EXPECT_EQ(controls_.Text("txtHVActual"), "");

  controls_.Click("chkPCTrigger");
  EXPECT_EQ(pty.Sent().substr(0, 5), std::string(":15\x80\0", 5));
  EXPECT_TRUE(core::gPCTrigger);
  EXPECT_TRUE(window_.poll);
}

}  // namespace
}  // namespace q5::instr
