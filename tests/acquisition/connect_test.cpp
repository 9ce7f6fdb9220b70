// Connecting and disconnecting the instrument, against the simulated instrument on COM1 in virtual
// time: what the window shows, which boxes come, and which frames reached the instrument at which
// line settings.
#include "acquisition/connect.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "acquisition/acquisition_state.h"
#include "instrument_setup/tube_preset_table.h"
#include "spectrum_view/view_services.h"
#include "tests/support/acquisition_fixture.h"
#include "tests/support/tube_link.h"

namespace q5::acq {
namespace {

using Strings = std::vector<std::string>;

constexpr char kNotFoundTitle[] = "The instrument could not be found";
constexpr char kNoResponse[] = "No valid response was received from the instrument.";
// The pointer the program restores after the hourglass; not the default, so a restore shows.
constexpr std::int16_t kSavedPointer = 1;

class ConnectTest : public test::AcquisitionTest {
 protected:
  void SetUp() override {
    AcquisitionTest::SetUp();
    link::gSavedMousePointer = kSavedPointer;
    core::gCommPort = test::kInstrumentPort;
    form_.Menus_EnableAcquisition(false);
    form_.Connection_ShowState(false);
  }
  void TearDown() override {
    instr::XRayPresets().Erase();
    for (int port : extraPorts_) ::unsetenv(("Q5KORU_COM" + std::to_string(port)).c_str());
    AcquisitionTest::TearDown();
  }

  // COM n names a device that does not exist.
  void AbsentPort(int port) {
    ::setenv(("Q5KORU_COM" + std::to_string(port)).c_str(), "/nonexistent/q5koru-tty", 1);
    if (port != test::kInstrumentPort) extraPorts_.push_back(port);
  }

  // The frames the instrument received: tube commands by their code, DPP and board frames by bytes.
  std::vector<test::SentFrame> Received() {
    std::vector<test::SentFrame> out;
    for (const sim::TraceEntry& e : instrument().trace()) {
      if (e.direction == sim::Direction::kToInstrument)
        out.push_back({test::FrameText(e.bytes), e.settings.baud, e.ignored});
    }
    return out;
  }
  Strings ReceivedTexts() {
    Strings out;
    for (const test::SentFrame& f : Received()) out.push_back(f.text);
    return out;
  }
  int TubeFrames() {
    int n = 0;
    for (const sim::TraceEntry& e : instrument().trace()) {
      n += e.direction == sim::Direction::kToInstrument && e.addressee == sim::Addressee::kTube ? 1 : 0;
    }
    return n;
  }

  // What the window shows of the connection.
  void ExpectWindowConnected(bool connected) {
    EXPECT_EQ(form_.ControlVisible("imgConnected"), connected);
    EXPECT_EQ(form_.ControlVisible("imgNotConnected"), !connected);
    EXPECT_EQ(form_.ControlVisible("cmdStart"), connected);
    EXPECT_EQ(form_.MenuEnabled("MsTimed"), connected);
    // Enabled again and the pointer given back, whatever happened.
    EXPECT_TRUE(form_.FormEnabled());
    ASSERT_FALSE(form_.pointerHistory.empty());
    EXPECT_EQ(form_.pointerHistory.front(), 11);
    EXPECT_EQ(form_.pointerHistory.back(), kSavedPointer);
  }

  void ExpectNoResponseBox(int answer) {
    ui_.dialogs().ExpectMsgBox(kNoResponse, answer).WithTitle(kNotFoundTitle).WithFlags(ui::kVbAbortRetryIgnore);
  }

  void ResetWindowRecord() {
    form_.pointerHistory.clear();
    form_.formEnabledHistory.clear();
  }

 private:
  std::vector<int> extraPorts_;
};

TEST_F(ConnectTest, WithoutAPortNumberTheMenusAndThePortStayAsTheyAre) {
  UseInstrument();
  core::gCommPort = 0;
  form_.SetMenuCaption("MnComm(0)", "COMM");
  form_.SetMenuEnabled("MTube", false);
  link::gCommErrorText = "earlier";
  const auto snapshot = [this] {
    Strings out;
    for (const auto& [name, m] : form_.menus) {
      out.push_back(name + "|" + m.caption + "|" + std::to_string(m.checked) + std::to_string(m.enabled));
    }
    return out;
  };
  const Strings before = snapshot();

  UpdateCommNumber();

  EXPECT_EQ(snapshot(), before);
  EXPECT_FALSE(link::gDPP);
  EXPECT_FALSE(core::gPortOpen);
  EXPECT_EQ(link::gCommErrorText, "earlier");
  EXPECT_TRUE(Received().empty());
}

TEST_F(ConnectTest, AnOpenPortIsKeptAndTheConnectionMenusAreLeftAlone) {
  UseInstrument();
  UpdateCommNumber();
  ASSERT_TRUE(core::gPortOpen);
  EXPECT_EQ(form_.menus["MnComm(0)"].caption, "COMM 1");
  EXPECT_TRUE(form_.menus["MnComm(0)"].checked);
  EXPECT_TRUE(form_.MenuEnabled("MTube"));
  EXPECT_TRUE(form_.MenuEnabled("MsBaudRate"));
  const std::shared_ptr<link::DPPData> dpp = link::gDPP;
  const std::shared_ptr<link::XRayZEL> xray = link::gXRay;
  ASSERT_TRUE(dpp && xray);

  form_.SetMenuEnabled("MTube", false);
  form_.SetMenuEnabled("MsBaudRate", false);
  link::gCommError = true;
  instrument().clearTrace();
  const std::int64_t start = now();

  UpdateCommNumber();

  EXPECT_FALSE(link::gCommError);
  EXPECT_EQ(link::gDPP, dpp);
  EXPECT_EQ(link::gXRay, xray);
  EXPECT_FALSE(form_.MenuEnabled("MTube"));
  EXPECT_FALSE(form_.MenuEnabled("MsBaudRate"));
  EXPECT_EQ(now(), start);
  EXPECT_TRUE(Received().empty());
}

struct RateCase {
  std::int16_t baudIndex;
  std::uint8_t activePreset;  // as the controller reports it, 1-based
  std::uint32_t tubeRate;
  float kv;            // of the preset taken, as the tube label shows it
  std::uint8_t taken;  // the preset taken, 1-based
};

TEST_F(ConnectTest, TheConnectReadsTheTubeAtTheCheckedRateAndTakesItsActivePreset) {
  const RateCase cases[] = {
      {3, 1, 115200, 10.0f, 1},
      {0, 3, 9600, 25.0f, 3},
      {2, 7, 9600, 40.0f, 7},
      // A number the controller has no preset for names the seventh.
      {3, 0, 115200, 40.0f, 7},
      {0, 8, 9600, 40.0f, 7},
  };
  for (const RateCase& c : cases) {
    SCOPED_TRACE("baud item " + std::to_string(c.baudIndex) + ", preset " + std::to_string(c.activePreset));
    UseInstrument();
    instrument().tube().state().activeCur = instrument().tube().state().activeVolt = c.activePreset;
    form_.MnBaudRate_Click(c.baudIndex);
    form_.SetToolTip("imgConnected", "an old error");
    Form().mConnectionChangeDone = false;
    core::gXRaySettingIndex = -5;
    ResetWindowRecord();

    imgNotConnected_Click();

    EXPECT_TRUE(core::gConnected);
    ASSERT_TRUE(core::gPortOpen);
    ExpectWindowConnected(true);
    EXPECT_EQ(form_.formEnabledHistory.front(), false);
    EXPECT_TRUE(Form().mConnectionChangeDone);
    EXPECT_EQ(form_.ToolTip("imgConnected"), "");
    EXPECT_EQ(core::gXRaySettingIndex, c.taken - 1);
    EXPECT_FLOAT_EQ(link::gXRayTube.HVADC, c.kv);
    EXPECT_EQ(form_.tubeLabel, "ZEL " + view::TubeSettings_Format(link::gXRayTube));

    // The DPP's version is read after the port was put at the tube's rate.
    const std::vector<test::SentFrame> frames = Received();
    ASSERT_GE(frames.size(), 3u);
    EXPECT_EQ(frames[0].text, ":14 F4");
    EXPECT_GT(TubeFrames(), 0);
    for (const test::SentFrame& f : frames) EXPECT_EQ(f.baud, c.tubeRate) << f.text;
    imgConnected_Click();
    EXPECT_FALSE(link::gComm->PortOpen());
  }
}

TEST_F(ConnectTest, TheConnectTimerGoesOffOnceAndConnects) {
  UseInstrument();
  form_.SetTimerInterval("timerOpenPort", 100);
  form_.SetTimerEnabled("timerOpenPort", true);

  EXPECT_EQ(RunTimers(2000), 1);

  EXPECT_FALSE(form_.TimerEnabled("timerOpenPort"));
  EXPECT_TRUE(core::gConnected);
  ExpectWindowConnected(true);
}

struct PortFaultCase {
  const char* name;
  bool simulatorBehind;  // the instrument is there, but another program holds its port
  const char* detail;    // the box's second line: the device and the system's reason
};

TEST_F(ConnectTest, APortThatCannotBeOpenedEndsTheConnectWithoutATubeExchange) {
  const PortFaultCase cases[] = {
      {"absent", false, "/nonexistent/q5koru-tty: No such file or directory"},
      {"busy", true, "the simulated instrument (sim): in use by another program"},
  };
  for (const PortFaultCase& c : cases) {
    SCOPED_TRACE(c.name);
    link::CorvanComm holder;
    if (c.simulatorBehind) {
      UseInstrument();
      holder.CommPort(test::kInstrumentPort);
      holder.Settings("115200,N,8,1");
      holder.PortOpen(true);
      ASSERT_TRUE(holder.PortOpen());
    } else {
      AbsentPort(test::kInstrumentPort);
    }
    ui_.dialogs()
        .ExpectMsgBox(std::string("Comm port 1 error\n") + c.detail, ui::kVbOk)
        .WithTitle("INVALID PORT NUMBER")
        .WithFlags(ui::kVbCritical | ui::kVbOkOnly);
    ResetWindowRecord();
    const std::int64_t start = now();

    imgNotConnected_Click();

    EXPECT_LT(now() - start, 100) << "no waiting for an answer";
    EXPECT_FALSE(core::gPortOpen);
    EXPECT_FALSE(link::gDPP);
    EXPECT_FALSE(link::gXRay);
    ExpectWindowConnected(false);
    if (c.simulatorBehind) { EXPECT_TRUE(Received().empty()); }
  }
}

TEST_F(ConnectTest, AMotorolaFormatConnectAsksNothingOfTheTube) {
  for (const bool connectedBefore : {false, true}) {
    SCOPED_TRACE(connectedBefore ? "tube answered before" : "after a disconnect");
    UseInstrument();
    link::gMotorolaFormat = 1;
    core::gConnected = connectedBefore;
    // The connected flag is never set by this connect, so the box follows whenever it is clear.
    if (!connectedBefore) ExpectNoResponseBox(ui::kVbIgnore);
    ResetWindowRecord();

    imgNotConnected_Click();

    EXPECT_TRUE(Received().empty());
    EXPECT_TRUE(core::gPortOpen);
    EXPECT_EQ(core::gConnected, connectedBefore);
    ExpectWindowConnected(true);
    imgConnected_Click();
    link::gMotorolaFormat = 0;
  }
}

struct SilentCase {
  const char* name;
  std::vector<int> answers;
  bool tubeBackForRetry;
  bool connected;  // the window shows the connection afterwards
  int attempts;    // whole connects made (each reads the DPP's version first)
};

TEST_F(ConnectTest, ASilentTubeOffersAbortRetryIgnore) {
  const SilentCase cases[] = {
      {"ignore keeps the connection", {ui::kVbIgnore}, false, true, 1},
      {"abort disconnects", {ui::kVbAbort}, false, false, 1},
      {"retry connects again", {ui::kVbRetry, ui::kVbIgnore}, false, true, 2},
      {"retry with the tube back", {ui::kVbRetry}, true, true, 2},
  };
  for (const SilentCase& c : cases) {
    SCOPED_TRACE(c.name);
    UseInstrument("fault=silent");
    for (int answer : c.answers) ExpectNoResponseBox(answer);
    if (c.tubeBackForRetry) {
      const std::size_t boxesBefore = ui_.dialogs().calls().size();
      pumpWhen = [this, boxesBefore] { return ui_.dialogs().calls().size() > boxesBefore; };
      pumpHand = [this] { instrument().setReplyFault(sim::ReplyFault::kNone, 0); };
    }
    link::gCommErrorText.clear();
    ResetWindowRecord();
    const std::int64_t start = now();

    imgNotConnected_Click();

    if (c.answers.size() == 1 && c.answers[0] == ui::kVbIgnore) {
      // The DPP's version and five sends of the first tube command, then the box.
      EXPECT_LT(now() - start, 1200);
    }
    const Strings texts = ReceivedTexts();
    EXPECT_EQ(std::count(texts.begin(), texts.end(), ":14 F4"), c.attempts + (c.connected ? 0 : 1))
        << "a disconnect asks for the version once more";
    EXPECT_EQ(core::gConnected, c.tubeBackForRetry);
    EXPECT_EQ(core::gPortOpen, c.connected);
    EXPECT_EQ(link::gDPP != nullptr, c.connected);
    EXPECT_EQ(link::gComm->PortOpen(), c.connected);
    EXPECT_EQ(link::gCommErrorText, kNotFoundTitle);
    ExpectWindowConnected(c.connected);
    imgConnected_Click();
  }
}

struct DisconnectCase {
  std::int16_t motorola;
  Strings frames;  // what the disconnect sends
};

TEST_F(ConnectTest, TheDisconnectStopsARunClosesThePortAndReleasesTheLink) {
  const DisconnectCase cases[] = {{0, {":14 F4", ":14 F5"}}, {1, {}}};
  for (const DisconnectCase& c : cases) {
    SCOPED_TRACE("Motorola format " + std::to_string(c.motorola));
    UseInstrument();
    imgNotConnected_Click();
    ASSERT_TRUE(core::gConnected);
    const std::weak_ptr<link::DPPData> dpp = link::gDPP;
    instrument().clearTrace();
    link::gMotorolaFormat = c.motorola;
    core::gPCTrigger = true;
    form_.stopAction = nullptr;
    form_.stopClicks = 0;
    form_.cmdStopVisible = form_.cmdStopEnabled = true;
    bool stoppedWhileConnected = false;
    form_.stopHook = [&] { stoppedWhileConnected = link::gComm->PortOpen() && !form_.FormEnabled(); };
    ResetWindowRecord();

    imgConnected_Click();

    EXPECT_EQ(form_.stopClicks, 1);
    EXPECT_TRUE(stoppedWhileConnected);
    EXPECT_EQ(ReceivedTexts(), c.frames);
    EXPECT_FALSE(link::gComm->PortOpen());
    EXPECT_FALSE(core::gPortOpen);
    EXPECT_FALSE(core::gConnected);
    EXPECT_FALSE(core::gPCTrigger);
    EXPECT_TRUE(dpp.expired());
    EXPECT_FALSE(link::gXRay);
    EXPECT_FALSE(form_.MenuEnabled("mnuZELTube"));
    ExpectWindowConnected(false);
    link::gMotorolaFormat = 0;
  }
}

// A disconnect that runs while the connect waits on the tube takes the link away under it: the
// connect ends quietly, with no box and nothing sent on a released object.
TEST_F(ConnectTest, ADisconnectInsideTheTubeLoadEndsTheConnectQuietly) {
  UseInstrument();
  bool inOperation = false;
  pumpWhen = [this] { return TubeFrames() >= 2; };
  pumpHand = [&] {
    inOperation = LinkOperationInProgress();
    imgConnected_Click();
  };

  imgNotConnected_Click();

  EXPECT_TRUE(inOperation);
  EXPECT_FALSE(LinkOperationInProgress());
  EXPECT_FALSE(link::gDPP);
  EXPECT_FALSE(core::gPortOpen);
  EXPECT_FALSE(core::gConnected);
  EXPECT_FALSE(link::gComm->PortOpen());
  EXPECT_TRUE(form_.FormEnabled());
  EXPECT_EQ(form_.pointerHistory.back(), kSavedPointer);
  EXPECT_FALSE(form_.ControlVisible("imgConnected"));
}

// The port closed while a packet is on its way (the end of a disconnect that asked nothing more of
// the DPP) and a connect at once: the rest of the packet still arrives after the new open, and the
// instrument is addressed only once the line has been quiet, so the connect finds it without a box.
TEST_F(ConnectTest, AConnectRightAfterADisconnectInTheMiddleOfAPacketFindsTheTube) {
  UseInstrument("period=2000,channels=4096");
  imgNotConnected_Click();
  ASSERT_TRUE(core::gConnected);
  // A run's stream: its first packet (about 720 ms on the line, longer than two drains of the input
  // wait) begins a period after RTS rose.
  link::gComm->RTSEnable(true);
  advance(2000 + 20);
  link::gComm->RTSEnable(false);
  ASSERT_GT(link::gComm->InBufferCount(), 0);
  link::gDPP->OpenPort(false);
  core::gPortOpen = false;
  const std::int64_t closedAt = now();

  imgNotConnected_Click();

  EXPECT_TRUE(core::gConnected);
  EXPECT_TRUE(ui_.dialogs().calls().empty());
  ExpectWindowConnected(true);
  // The packet's last byte came before the new connect's first frame (the DPP's version) left.
  std::optional<double> packetEndMs;
  std::optional<std::int64_t> firstFrameMs;
  for (const sim::TraceEntry& e : instrument().trace()) {
    if (e.direction == sim::Direction::kFromInstrument && e.bytes.size() > 1000) {
      packetEndMs = static_cast<double>(e.timeMs) + static_cast<double>(e.bytes.size()) * 10 * 1000 / 115200;
    }
    if (e.direction == sim::Direction::kToInstrument && e.timeMs > closedAt && !firstFrameMs) firstFrameMs = e.timeMs;
  }
  ASSERT_TRUE(packetEndMs && firstFrameMs);
  EXPECT_GE(static_cast<double>(*firstFrameMs), *packetEndMs);
}

struct PromptCase {
  const char* name;
  std::int16_t prevType;
  std::int16_t prevPort;
  std::vector<std::optional<std::string>> answers;  // nullopt: Cancel
  std::int16_t type;
  std::int16_t port;
};

TEST_F(ConnectTest, ThePortPromptTakesOneTo255AndRestoresOnCancel) {
  // A comma as the regional decimal sign: the prompt still reads a point.
  vbrt::NumberFormat comma;
  comma.decimalSeparator = u',';
  comma.groupSeparator = u'.';
  vbrt::SetRegionalNumberFormat(comma);
  const PromptCase cases[] = {
      {"cancel", 1, 0, {std::nullopt}, 1, 1},
      {"zero", 2, 5, {"0"}, 2, 5},
      {"empty", 0, 7, {""}, 0, 7},
      {"not a number", 0, 7, {"abc"}, 0, 7},
      {"a half rounds to 0", 2, 6, {" 0.5"}, 2, 6},
      {"out of range, asked again", 1, 3, {"-1", "256", "40000", "1e9", "3.5"}, 0, 4},
      {"point as the decimal sign", 2, 5, {"2.5"}, 0, 2},
      {"number at the start", 0, 1, {"254.7 is mine"}, 0, 255},
  };
  for (const PromptCase& c : cases) {
    SCOPED_TRACE(c.name);
    AbsentPort(c.port);
    link::gCommType = c.prevType;
    core::gCommPort = c.prevPort;
    Form().mConnectionChangeDone = true;
    for (const auto& answer : c.answers) {
      ui_.dialogs().ExpectInputBox("Enter a comm port number", answer).WithTitle("User defined Comm Port");
    }
    const std::size_t before = ui_.dialogs().calls().size();

    MnComm_Click(0);

    const std::string proposed = std::to_string(c.prevPort < 1 ? 1 : c.prevPort);
    ASSERT_EQ(ui_.dialogs().calls().size() - before, c.answers.size());
    for (std::size_t i = before; i < ui_.dialogs().calls().size(); ++i) {
      EXPECT_EQ(ui_.dialogs().calls()[i].defaultText, proposed);
    }
    EXPECT_EQ(link::gCommType, c.type);
    EXPECT_EQ(core::gCommPort, c.port);
    EXPECT_EQ(Form().mPrevCommType, c.prevType);
    EXPECT_FALSE(Form().mConnectionChangeDone);
    EXPECT_EQ(form_.menus["MnComm(0)"].caption, "COMM " + std::to_string(c.port));
    EXPECT_EQ(form_.menus["MnComm(0)"].checked, c.type == 0);
    EXPECT_EQ(form_.menus["MnComm(1)"].checked, c.type == 2);
    EXPECT_EQ(form_.menus["MnComm(2)"].checked, c.type == 1);
    EXPECT_FALSE(core::gPortOpen);
  }
}

TEST_F(ConnectTest, AConnectionMenuChoiceDisconnectsFirst) {
  struct MenuCase {
    std::int16_t index;
    std::int16_t type;
    bool tubeMenu;
    bool baudMenu;
  };
  const MenuCase cases[] = {{1, 2, false, false}, {2, 1, true, true}};
  for (const MenuCase& c : cases) {
    SCOPED_TRACE("item " + std::to_string(c.index));
    UseInstrument();
    imgNotConnected_Click();
    ASSERT_TRUE(link::gComm->PortOpen());
    link::gCommType = 0;

    MnComm_Click(c.index);

    EXPECT_FALSE(link::gComm->PortOpen());
    EXPECT_FALSE(link::gDPP);
    EXPECT_EQ(link::gCommType, c.type);
    EXPECT_EQ(Form().mPrevCommType, 0);
    EXPECT_FALSE(Form().mConnectionChangeDone);
    EXPECT_EQ(form_.MenuEnabled("MTube"), c.tubeMenu);
    EXPECT_EQ(form_.MenuEnabled("MsBaudRate"), c.baudMenu);
    ExpectWindowConnected(false);
    form_.SetMenuEnabled("MTube", true);
    form_.SetMenuEnabled("MsBaudRate", true);
    link::gCommType = 0;
  }
}

}  // namespace
}  // namespace q5::acq
