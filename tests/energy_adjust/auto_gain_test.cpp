// The automatic gain search on synthetic spectra: gains found, gains refused, and the zero-shift
// correction.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/energy_adjust/drevik_fixture.h"

namespace {

using q5::test::CurrentFolder;
using q5::test::DrevikAutoGain;
using q5::test::kCuKa1;
using q5::test::kFeKa1;
using q5::test::kHeaderGain;
using q5::test::kMoKa1;
using q5::test::LoadGainTestTable;
using q5::test::LoadPeaks;
using q5::test::ReadSettings;
using q5::test::SlotAGain;

// The settings of the shipped example: trials 19.900 to 20.098 eV per channel.
constexpr char kExampleSettings[] =
    "NominalGain: 19.9\nAutoGainThreshold: 100\nUseWeightedAve: no\nGainControlLines: 26,29,42\n"
    "AutoGainIterations: 100\nAutoGainIncrement: 0.002\nZeroShift: 4\n";
const std::vector<double> kFeCuMo = {kFeKa1, kCuKa1, kMoKa1};
// One trial step: the search places the gain well inside it.
constexpr double kPrecision = 0.002 / 4;

class DrevikAutoGainTest : public ::testing::Test {
 protected:
  void SetUp() override { LoadGainTestTable(folder_); }
  void Settings(const std::string& text) { ASSERT_EQ(ReadSettings(folder_, text), 1); }
  CurrentFolder folder_;
};

TEST_F(DrevikAutoGainTest, FindsTheGainOfSpectraMadeAtKnownGains) {
  struct Case {
    int channels;
    double gain;
    const char* settings;
  };
  const Case cases[] = {
      {2048, 20.05, kExampleSettings},    // trial 75
      {2048, 19.95, kExampleSettings},    // trial 25
      {2048, 19.85, kExampleSettings},    // below the row: found by the widened search
      {2048, 19.9024, kExampleSettings},  // trial 1: widened, found at trial 51
      {4096, 20.05, kExampleSettings},
      // Mo Ka1 at channel 6992: beyond any 4096-channel array.
      {8192, 2.5, "NominalGain: 2.45\nGainControlLines: 26,29,42\nAutoGainIncrement: 0.001\nZeroShift: 0.49\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.channels) + " channels at " + std::to_string(c.gain));
    Settings(c.settings);
    LoadPeaks(c.channels, c.gain, kFeCuMo);
    DrevikAutoGain();
    EXPECT_NEAR(SlotAGain(), c.gain, kPrecision);
  }
}

TEST_F(DrevikAutoGainTest, ChangesOnlyTheGainOfTheHeader) {
  Settings(kExampleSettings);
  PDZ_Header before = LoadPeaks(2048, 20.05, kFeCuMo);
  DrevikAutoGain();
  PDZ_Header after{};
  PDZ_Header_Read(0, &after);
  EXPECT_NE(after.eVCh, before.eVCh);
  before.eVCh = after.eVCh;
  EXPECT_EQ(std::memcmp(&before, &after, sizeof before), 0);
  // The counts stay as they were.
  EXPECT_EQ(PDZSpec(0, 1), 0);
}

TEST_F(DrevikAutoGainTest, SmoothingAndApertureStillFindTheGain) {
  for (const char* extra :
       {"SmoothDataEnable: yes\n", "UseAperture: yes\n", "SmoothDataEnable: yes\nUseAperture: yes\n"}) {
    SCOPED_TRACE(extra);
    Settings(std::string(kExampleSettings) + extra);
    LoadPeaks(2048, 20.05, kFeCuMo);
    DrevikAutoGain();
    EXPECT_NEAR(SlotAGain(), 20.05, kPrecision);
  }
}

// Gains the search must not adopt leave the header's gain as it was.
TEST_F(DrevikAutoGainTest, AdoptsNoGainFromOutsideItsTrialsOrFromDegenerateSettings) {
  struct Case {
    const char* name;
    int channels;
    double gain;
    const char* settings;
  };
  const Case cases[] = {
      {"below the widened row (best trial 0 twice)", 2048, 19.75, ""},
      {"above the row (best trial is the last)", 2048, 20.2, ""},
      {"far above the row", 2048, 21.0, ""},
      {"no gain lines", 2048, 20.05, "GainControlLines:\n"},
      {"fewer than 19 channels", 18, 20.05, ""},
      {"weak peaks: score below the threshold", 2048, 20.05, "AutoGainThreshold: 1e9\n"},
      {"nominal gain 0", 2048, 20.05, "NominalGain: 0\n"},
      {"negative nominal gain", 2048, 20.05, "NominalGain: -19.9\n"},
      {"increment 0", 2048, 20.05, "AutoGainIncrement: 0\n"},
      {"negative increment", 2048, 20.05, "AutoGainIncrement: -0.002\n"},
      {"no trials", 2048, 20.05, "AutoGainIterations: 0\n"},
      {"negative trial count", 2048, 20.05, "AutoGainIterations: -100\n"},
      {"one trial", 2048, 19.9, "AutoGainIterations: 1\n"},
      {"a widening beyond 2^31 trials", 2048, 19.9, "AutoGainIncrement: 1e-12\nAutoGainIterations: 3\n"},
      {"more trials than a refresh can run", 2048, 20.05, "AutoGainIterations: 1e12\n"},
      {"a widening to more trials than a refresh can run", 2048, 19.9,
       "AutoGainIncrement: 1e-6\nAutoGainIterations: 3\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Settings(std::string(kExampleSettings) + c.settings);
    LoadPeaks(c.channels, c.gain, kFeCuMo);
    DrevikAutoGain();
    EXPECT_EQ(SlotAGain(), kHeaderGain);
  }
}

// A spike of height H at index 400 gives trial 2 (20 eV per channel), which predicts the line there,
// the score 2H exactly, and every other trial 0.
TEST_F(DrevikAutoGainTest, AdoptsAGainOnlyWhenTheScoreIsAboveTheThreshold) {
  const std::string spikeSettings =
      "GainControlLines: 50\nZeroShift: 0\nNominalGain: 19\nAutoGainIncrement: 0.5\nAutoGainIterations: 8\n";
  for (const auto& [threshold, adopted] : {std::pair{"120", false}, std::pair{"119.999", true}}) {
    SCOPED_TRACE(threshold);
    Settings(spikeSettings + "AutoGainThreshold: " + threshold + "\n");
    PDZ_Header header{};
    header.NumChannels = 1024;
    header.eVCh = 18.0;
    PDZ_Header_Set(&header);
    PDZSpec_Clear(0);
    PDZSpec_Set(0, 401, 60);
    DrevikAutoGain();
    EXPECT_EQ(SlotAGain(), adopted ? 20.0 : 18.0);
  }
}

TEST_F(DrevikAutoGainTest, WideningLastsForOneCall) {
  Settings(kExampleSettings);
  LoadPeaks(2048, 19.85, kFeCuMo);
  DrevikAutoGain();
  EXPECT_NEAR(SlotAGain(), 19.85, kPrecision);
  // Had the widened row stayed, this spectrum would now lie inside a second widening.
  LoadPeaks(2048, 19.75, kFeCuMo);
  DrevikAutoGain();
  EXPECT_EQ(SlotAGain(), kHeaderGain);
}

// The zero-shift pass pivots the scale about the strongest line at the gain the search found, so
// the header's old gain has no say in the result.
TEST_F(DrevikAutoGainTest, ZeroShiftPivotsAboutTheGainFound) {
  Settings(std::string(kExampleSettings) + "AutoShiftEnable: yes\nAutoShiftThreshold: 50\n");
  for (double headerGain : {19.9, 20.0, 20.05, 20.1}) {
    SCOPED_TRACE(headerGain);
    LoadPeaks(2048, 20.05, kFeCuMo, 1000.0, 0.0, headerGain);
    DrevikAutoGain();
    EXPECT_NEAR(SlotAGain(), 20.05, kPrecision);
  }
}

TEST_F(DrevikAutoGainTest, ZeroShiftCorrectsTheGainOfAShiftedSpectrum) {
  const double trueGain = 20.05;
  Settings(kExampleSettings);
  LoadPeaks(2048, trueGain, kFeCuMo, 1000.0, 0.6);
  DrevikAutoGain();
  const double withoutShift = SlotAGain();

  Settings("AutoShiftEnable: yes\nAutoShiftThreshold: 50\n");
  LoadPeaks(2048, trueGain, kFeCuMo, 1000.0, 0.6);
  DrevikAutoGain();
  const double withShift = SlotAGain();
  EXPECT_LT(std::abs(withShift - trueGain), std::abs(withoutShift - trueGain));
  EXPECT_NEAR(withShift, trueGain, 0.01);
}

TEST_F(DrevikAutoGainTest, ZeroShiftWithOneLineHasNothingToScore) {
  // The shift pass leaves out the reference line: its score 0 is below the threshold.
  Settings(std::string(kExampleSettings) + "GainControlLines: 42\nAutoShiftEnable: yes\n");
  LoadPeaks(2048, 20.05, kFeCuMo);
  DrevikAutoGain();
  EXPECT_EQ(SlotAGain(), kHeaderGain);
  // With a threshold of 0 the gain of the search itself is adopted.
  Settings("AutoGainThreshold: 0\n");
  DrevikAutoGain();
  EXPECT_NEAR(SlotAGain(), 20.05, kPrecision);
}

}  // namespace
