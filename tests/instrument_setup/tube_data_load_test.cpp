// The tube data load of the connect and the preset tables it fills, against the simulated
// instrument in virtual time, with a recording main window for the menu check marks.
#include "instrument_setup/tube_data_load.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <string>
#include <vector>

#include "instrument_setup/tube_preset_table.h"
#include "program/globals.h"
#include "tests/support/fake_main_form.h"
#include "tests/support/tube_link.h"

namespace q5::instr {
namespace {

using core::gXRaySettingIndex;
using Strings = std::vector<std::string>;

class TubeDataLoad : public ::testing::Test {
 protected:
  void TearDown() override { XRayPresets().Erase(); }
  test::FakeMainForm form_;
};

struct LoadCase {
  const char* options;
  std::int16_t baudIndex;
  std::uint32_t rate;
  Strings frames;
  std::array<float, 7> kv;
  std::array<float, 7> ua;
  bool extended;
  bool times2;
};

TEST_F(TubeDataLoad, ReadsEveryTableAtTheTubeRateAndTakesTheActivePreset) {
  const std::array<float, 7> kv2 = {10, 15, 25, 40, 50, 4.1f, 40};
  const std::array<float, 7> kv1 = {20, 30, 50, 80, 100, 8.2f, 80};
  const LoadCase cases[] = {
      {"tubefw=7",
       0,
       9600,
       {":14 F4", ":14 F5", "B1", "B3", "B4", "B5", "B6", "BA", "BB", "AF", "BC"},
       kv2,
       {5, 10, 0.53f, 15, 20, 2.5f, 10},
       true,
       true},
      {"tubefw=7",
       3,
       115200,
       {":14 F4", ":14 F5", "B1", "B3", "B4", "B5", "B6", "BA", "BB", "AF", "BC"},
       kv2,
       {5, 10, 0.53f, 15, 20, 2.5f, 10},
       true,
       true},
      // Firmware 6 keeps 10 bits of a current word.
      {"tubefw=6",
       2,
       9600,
       {":14 F4", ":14 F5", "B1", "B3", "B4", "B5", "B6", "AA"},
       kv2,
       {5, 4.88f, 0.53f, 15, 4.64f, 2.5f, 4.88f},
       false,
       true},
      // Firmware 4 has no Times2: the values are the controller's own.
      {"tubefw=4",
       0,
       9600,
       {":14 F4", ":14 F5", "B1", "B3", "B4", "B5", "B6", "AA"},
       kv1,
       {10, 9.76f, 1.06f, 30, 9.28f, 5, 9.76f},
       false,
       false},
  };
  for (const char* lines : {"", ",lines=strict"})
    for (const LoadCase& c : cases) {
      SCOPED_TRACE(std::string(c.options) + lines + " baud item " + std::to_string(c.baudIndex));
      test::SimulatedTubeLink link(std::string(c.options) + lines);
      link.tube().curSetting[1] = 0;  // preset 1 cannot be chosen
      form_.MnBaudRate_Click(c.baudIndex);
      form_.SetMenuChecked("mnuZELExtActuals", !c.extended);
      form_.SetMenuChecked("mnuZELTimes2", !c.times2);
      gXRaySettingIndex = -5;

      ASSERT_TRUE(Check_Load_Tube_Data());

      Strings sent;
      for (const test::SentFrame& f : link.frames()) {
        sent.push_back(f.text);
        EXPECT_EQ(f.baud, c.rate) << f.text;
      }
      EXPECT_EQ(sent, c.frames);
      EXPECT_EQ(link.ignoredFrames(), 0);
      const TubePresetTable& presets = XRayPresets();
      for (int i = 0; i < kTubePresets; ++i) {
        EXPECT_FLOAT_EQ(presets.XRayHVADC(i), c.kv[i]) << i;
        EXPECT_FLOAT_EQ(presets.XRayCurADC(i), c.ua[i]) << i;
        EXPECT_EQ(presets.XRayHV(i), link.tube().hvSetting[i]);
        EXPECT_EQ(presets.XRayCurrent(i), link.tube().curSetting[i]);
        EXPECT_EQ(presets.PresetSelectable(i), i != 1) << i;
      }
      EXPECT_EQ(presets.XRayToggle(3), 0);
      EXPECT_EQ(presets.XRayToggle(4), 1);
      EXPECT_EQ(presets.FilterColumnsShown(), c.extended);
      EXPECT_EQ(presets.XRayPulseLen(3), c.extended ? 24 : 0);
      EXPECT_EQ(presets.XRayFilter(4), c.extended ? 5 : 0);
      EXPECT_EQ(form_.menus["mnuZELExtActuals"].checked, c.extended);
      EXPECT_EQ(form_.menus["mnuZELTimes2"].checked, c.times2);

      // The controller reports setting 3 active.
      EXPECT_EQ(gXRaySettingIndex, 2);
      const XRayTubeSettings& tube = link::gXRayTube;
      EXPECT_FLOAT_EQ(tube.HVADC, c.kv[2]);
      EXPECT_FLOAT_EQ(tube.CurADC, c.ua[2]);
      EXPECT_EQ(tube.HV, 25);
      EXPECT_EQ(tube.Current, 5);
      EXPECT_EQ(tube.Toggle, 1);
      EXPECT_EQ(tube.PulsePeriod, 100);
      EXPECT_EQ(tube.Filter, c.extended ? 3 : 0);
      EXPECT_EQ(tube.ExtActuals, c.extended ? 255 : 0);
      EXPECT_EQ(tube.Times2, c.times2 ? 255 : 0);
      EXPECT_TRUE(link::gXRayADCValid);
      EXPECT_EQ(link::gFilterSpecs[2][1].Z, c.extended ? 13 : 0);
      EXPECT_EQ(link::gPICVersion, "9.05");
      link::gFilterSpecs = {};
      link::gXRayTube = {};
      XRayPresets().Erase();
    }
}

// A controller that listens at 9600 only is not reached at the port's 115200: the load fails, and
// the instrument's trace shows why.
TEST_F(TubeDataLoad, ATubeThatDoesNotListenAtThePortsRateFailsTheLoad) {
  test::SimulatedTubeLink link("lines=strict,tuberates=9600");
  form_.MnBaudRate_Click(3);
  EXPECT_FALSE(Check_Load_Tube_Data());
  const std::vector<test::SentFrame> frames = link.frames();
  ASSERT_EQ(frames.size(), 7u);
  EXPECT_EQ(frames[0].text, ":14 F4");
  EXPECT_FALSE(frames[0].ignored) << "the DPP listens at 115200";
  for (std::size_t i = 2; i < frames.size(); ++i) {
    EXPECT_EQ(frames[i].text, "B1");
    EXPECT_TRUE(frames[i].ignored);
  }
}

struct FaultCase {
  const char* name;
  std::function<void(test::SimulatedTubeLink&)> arm;
};

// Every failed load answers False, leaves the presets of the good load before it and never takes a
// preset index from readings that did not come.
TEST_F(TubeDataLoad, AFailedLoadLeavesThePresetsAndTheIndexAsTheyWere) {
  test::PumpHand pump;
  const FaultCase cases[] = {
      {"no answer", [](auto& l) { l.instrument().setReplyFault(sim::ReplyFault::kSilent, 0); }},
      {"NAK", [](auto& l) { l.instrument().setReplyFault(sim::ReplyFault::kNak, 0); }},
      {"short replies", [](auto& l) { l.instrument().setReplyFault(sim::ReplyFault::kShort, 0); }},
      {"corrupt replies", [](auto& l) { l.instrument().setReplyFault(sim::ReplyFault::kCorrupt, 0); }},
      // Tube frames 1 to 5 are B1, B3, B4, B5, B6: the current calibration is not answered.
      {"fault from the current calibration",
       [](auto& l) { l.instrument().setReplyFault(sim::ReplyFault::kSilent, 0, 5); }},
      {"the actual readings on", [](auto& l) { l.instrument().setReplyFault(sim::ReplyFault::kNak, 0, 8); }},
      // Answered, naming preset 5, but with an input current the readings cannot hold.
      {"an input current beyond its word", [](auto& l) { l.tube().inputCurrent = 0x8000; }},
      {"the filter table", [](auto& l) { l.instrument().setReplyFault(sim::ReplyFault::kSilent, 0, 9); }},
      {"unplugged during the tables",
       [&](auto& l) {
         pump.when = [&l] { return l.texts().size() >= 5; };
         pump.hand = [&l] { l.instrument().setUnplugged(true); };
       }},
      {"disconnected during the tables",
       [&](auto& l) {
         pump.when = [&l] { return l.texts().size() >= 4; };
         pump.hand = [&l] { l.disconnect(); };
       }},
  };
  for (const FaultCase& c : cases) {
    SCOPED_TRACE(c.name);
    test::SimulatedTubeLink link("tubefw=7");
    ASSERT_TRUE(Check_Load_Tube_Data());
    link.tube().hvPairs[1] = 0x64;  // preset 0 now reads 5 kV
    link.tube().curSetting[2] = 77;
    link.tube().activeCur = link.tube().activeVolt = 5;
    c.arm(link);
    const std::int64_t start = link.clock.TickMs();

    EXPECT_FALSE(Check_Load_Tube_Data());

    EXPECT_LT(link.clock.TickMs() - start, 5000) << "a failed load gives up in bounded time";
    const TubePresetTable& presets = XRayPresets();
    // Tables read before the failure are the controller's own: they replace the old ones.
    const std::string name = c.name;
    const bool tablesRead =
        name == "the actual readings on" || name == "an input current beyond its word" || name == "the filter table";
    EXPECT_FLOAT_EQ(presets.XRayHVADC(0), tablesRead ? 5.0f : 10.0f);
    EXPECT_EQ(presets.XRayCurrent(2), tablesRead ? 77 : 5);
    EXPECT_TRUE(presets.Known());
    // The active preset is taken only from actual readings that came.
    EXPECT_EQ(gXRaySettingIndex, name == "the filter table" ? 4 : 2);
    EXPECT_EQ(link::gXRayADCValid, name == "the filter table");
    pump.hand = nullptr;
    link.instrument().setUnplugged(false);
    XRayPresets().Erase();
  }
}

TEST_F(TubeDataLoad, WithoutTheLinkObjectsNothingIsAskedAndTheAnswerIsFalse) {
  test::SimulatedTubeLink link("tubefw=7");
  link.disconnect();
  EXPECT_FALSE(Check_Load_Tube_Data());
  link.connect();
  link::gXRay.reset();
  EXPECT_FALSE(Check_Load_Tube_Data());
  EXPECT_TRUE(link.frames().empty());
}

// The preset lookup: exact values, five of them below firmware 7, the seventh option when none.
TEST_F(TubeDataLoad, FindXRaySettingMatchesTheTubeSettingInForce) {
  for (const char* options : {"tubefw=7", "tubefw=6"}) {
    SCOPED_TRACE(options);
    test::SimulatedTubeLink link(options);
    // Preset 6 takes preset 1's five tube values; only its filter differs.
    sim::TubeState& tube = link.tube();
    tube.hvSetting[6] = tube.hvSetting[1];
    tube.curSetting[6] = tube.curSetting[1];
    std::copy_n(tube.hvPairs.begin() + 2, 2, tube.hvPairs.begin() + 12);
    std::copy_n(tube.curPairs.begin() + 2, 2, tube.curPairs.begin() + 12);
    ASSERT_NE(tube.filters[6], tube.filters[1]);
    ASSERT_TRUE(Check_Load_Tube_Data());
    TubePresetTable& presets = XRayPresets();
    const bool fw7 = std::string(options) == "tubefw=7";
    for (int i : {4, 0, 3}) {
      gXRaySettingIndex = i;
      presets.UpdateActive();
      EXPECT_EQ(presets.FindXRaySetting(), i);
    }
    // The first of 0 to 5 that matches wins.
    gXRaySettingIndex = 6;
    presets.UpdateActive();
    EXPECT_EQ(presets.FindXRaySetting(), fw7 ? 6 : 1) << "pulse length and filter count from firmware 7";
    link::gXRayTube.CurADC += 0.01f;
    EXPECT_EQ(presets.FindXRaySetting(), 6);

    // An index outside the presets changes nothing and leaves the setting unusable.
    const XRayTubeSettings before = link::gXRayTube;
    for (int bad : {-1, 7}) {
      gXRaySettingIndex = bad;
      presets.UpdateActive();
      EXPECT_EQ(link::gXRayTube.HV, before.HV);
      EXPECT_FALSE(link::gXRayADCValid);
    }
    presets.Erase();
    EXPECT_EQ(presets.FindXRaySetting(), 6);
    EXPECT_FALSE(presets.PresetSelectable(0));
    EXPECT_EQ(presets.XRayHV(0), 0);
    EXPECT_EQ(presets.XRayHV(99), 0);
  }
}

// An upload while the dialog's poll stays busy sends nothing and says so.
TEST_F(TubeDataLoad, AnUploadGivesUpWhenThePollStaysBusy) {
  class BusyPoll final : public PollGate {
   public:
    bool PollTimerEnabled() const override { return enabled; }
    void SetPollTimerEnabled(bool e) override { enabled = e; }
    bool PollBusy() const override { return true; }
    bool enabled = true;
  } poll;
  test::SimulatedTubeLink link("tubefw=7");
  ASSERT_TRUE(Check_Load_Tube_Data());
  link.instrument().clearTrace();
  XRayPresets().SetPollGate(&poll);
  const std::int64_t start = link.clock.TickMs();
  EXPECT_FALSE(XRayPresets().ChangeTubeSettings());
  XRayPresets().SetPollGate(nullptr);
  EXPECT_TRUE(link.frames().empty());
  EXPECT_TRUE(poll.enabled) << "the poll runs again";
  EXPECT_NEAR(static_cast<double>(link.clock.TickMs() - start), 100 + 101 * 10, 1);
}

}  // namespace
}  // namespace q5::instr
