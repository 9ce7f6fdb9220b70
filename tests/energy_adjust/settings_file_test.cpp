// The settings file ZELQ5LE.INI as a caller sees it: ReadINI's result and boxes, and the search that
// each key's value steers.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/energy_adjust/drevik_fixture.h"

namespace {

using q5::test::BoxRecorder;
using q5::test::CurrentFolder;
using q5::test::DrevikAutoGain;
using q5::test::kCuKa1;
using q5::test::kCuKb1;
using q5::test::kFeKa1;
using q5::test::kHeaderGain;
using q5::test::kMoKa1;
using q5::test::kPbLa1;
using q5::test::kPbLb1;
using q5::test::kZnMerged;
using q5::test::LoadGainTestTable;
using q5::test::LoadPeaks;
using q5::test::ReadSettings;
using q5::test::SlotAGain;

const std::vector<double> kFeCuMo = {kFeKa1, kCuKa1, kMoKa1};
constexpr double kPrecision = 0.0005;

class SettingsFileTest : public ::testing::Test {
 protected:
  void SetUp() override { LoadGainTestTable(folder_); }

  // Reads the settings (which must name a key) and runs the search on peaks made at `gain`; answers
  // whether a gain near it was adopted (the header's gain is unchanged otherwise).
  bool Finds(const std::string& settings, double gain, const std::vector<double>& peaks = kFeCuMo) {
    EXPECT_EQ(ReadSettings(folder_, settings), 1) << settings;
    LoadPeaks(2048, gain, peaks);
    DrevikAutoGain();
    const double found = SlotAGain();
    EXPECT_TRUE(found == kHeaderGain || std::abs(found - gain) < kPrecision) << settings << " gave " << found;
    return found != kHeaderGain;
  }

  CurrentFolder folder_;
};

TEST_F(SettingsFileTest, TheExampleFileSteersTheSearch) {
  EXPECT_TRUE(
      Finds("; energy adjustment\nNominalGain: 19.9\nAutoGainThreshold: 100\nUseWeightedAve: no\n"
            "GainControlLines: 26,29,42\nAutoGainIterations: 100\nAutoGainIncrement: 0.002\nZeroShift: 4\n",
            20.05));
}

TEST_F(SettingsFileTest, TheShippedExampleNamesEveryKey) {
  // The sources' data folder, named by the build: the compiler may name this file by a path
  // relative to wherever it ran.
  const std::filesystem::path example = std::filesystem::path(PROJECT_DATA_DIR) / "ZELQ5LE.INI.example";
  std::ifstream in(example, std::ios::binary);
  ASSERT_TRUE(in) << example;
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  for (const char* key : {"NominalGain", "AutoGainThreshold", "AutoGainEnable", "GainControlLines",
                          "AutoShiftThreshold", "AutoShiftEnable", "ZeroShift", "UseAperture", "AutoGainIterations",
                          "AutoGainIncrement", "SmoothDataEnable", "UseWeightedAve"}) {
    EXPECT_NE(text.find(std::string("\n") + key + ": "), std::string::npos) << key;
  }
  EXPECT_TRUE(Finds(text, 20.05));
}

TEST_F(SettingsFileTest, KeysMatchOnlyWrittenExactly) {
  struct Case {
    const char* nominalLine;  // sets the trials from 20.0 on when it names the key
    bool found;               // for peaks made at 20.15 (beyond the default trials)
  };
  const Case cases[] = {
      {"NominalGain: 20.0", true},   {"NominalGain:20", true},      {"  NominalGain: 20.0 (eV per channel)  ", true},
      {"NominalGain: +2.0e1", true}, {"NominalGain : 20.0", false},  // the blank belongs to the key
      {"nominalgain: 20.0", false},  {"NominalGain 20.0", false},   {"; NominalGain: 20.0", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.nominalLine);
    EXPECT_EQ(Finds(std::string("GainControlLines: 26,29,42\nNominalGain: 19.9\n") + c.nominalLine + "\n", 20.15),
              c.found);
  }
}

TEST_F(SettingsFileTest, NumbersAreLeadingDecimalTextOnly) {
  // Each value makes the nominal gain 0 (no search) unless it reads as 20.
  struct Case {
    const char* value;
    bool found;
  };
  const Case cases[] = {
      {"20", true},   {"20.", true},  {"2e1xyz", true}, {"20,5", true},   {"", false},    {"abc", false},
      {"nan", false}, {"inf", false}, {"0x14", false},  {"1e999", false}, {"-20", false}, {".", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(Finds(std::string("GainControlLines: 26,29,42\nNominalGain: ") + c.value + "\n", 20.15), c.found);
  }
  // A key alone sets 0 and still counts as read.
  EXPECT_FALSE(Finds("NominalGain: 20\nNominalGain\n", 20.15));
}

TEST_F(SettingsFileTest, TrialCountIsCutTowardZero) {
  // 150.9 trials reach 20.198 eV per channel; 100 reach only 20.098.
  EXPECT_FALSE(Finds("GainControlLines: 26,29,42\n", 20.15));
  EXPECT_TRUE(Finds("AutoGainIterations: 150.9\n", 20.15));
}

// With one gain line and the zero shift on, nothing is adopted: the flag is read by its value.
TEST_F(SettingsFileTest, FlagsAreTrueOnlyForTrueOrYes) {
  struct Case {
    const char* value;
    bool flag;
  };
  const Case cases[] = {
      {"TRUE", true}, {"true", true}, {"Yes", true}, {"yES", true}, {"TRUE (default)", false},
      {"1", false},   {"ON", false},  {"no", false}, {"", false},   {"YESS", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(Finds(std::string("GainControlLines: 42\nAutoShiftEnable: ") + c.value + "\n", 20.05), !c.flag);
  }
}

TEST_F(SettingsFileTest, GainLineItemsNameLinesOfTheTable) {
  struct Case {
    const char* items;
    double peak;  // the one peak of the spectrum
    bool found;
  };
  const Case cases[] = {
      {"29", kCuKa1, true},   {"29B", kCuKb1, true},     {"29b", kCuKb1, true}, {"82L", kPbLa1, true},
      {"82LB", kPbLb1, true}, {" 82 bl ", kPbLb1, true}, {"+29", kCuKa1, true}, {"29B", kCuKa1, false},
      {"0", kCuKa1, false},   {"99", kCuKa1, false},     {"93", kCuKa1, false}, {"-29", kCuKa1, false},
      {"Cu", kCuKa1, false},  {"B29", kCuKb1, false},    {"", kCuKa1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.items);
    EXPECT_EQ(Finds(std::string("GainControlLines: ") + c.items + "\n", 20.05, {c.peak}), c.found);
  }
}

TEST_F(SettingsFileTest, GainLineListKeepsPlacesAndAtMostOneHundredItems) {
  // A trailing comma adds nothing; an empty item in between keeps its place with no energy.
  EXPECT_TRUE(Finds("GainControlLines: 26,29,42,\n", 20.05));
  EXPECT_TRUE(Finds("GainControlLines: 26,,29, ,42\n", 20.05));
  EXPECT_FALSE(Finds("GainControlLines: 26,29,42\nGainControlLines:\n", 20.05));

  auto placeholders = [](int n) {
    std::string items;
    for (int i = 0; i < n; ++i) items += "0,";
    return items;
  };
  EXPECT_TRUE(Finds("GainControlLines: " + placeholders(97) + "26,29,42\n", 20.05));
  EXPECT_FALSE(Finds("GainControlLines: " + placeholders(100) + "26,29,42\n", 20.05));
}

// Zn's Ka1 and Ka2 lie within half the detector's width of each other: merged, the line sits at
// their mean, where the spectrum's one peak is.
TEST_F(SettingsFileTest, WeightedAverageAppliesToListsReadAfterIt) {
  EXPECT_TRUE(Finds("GainControlLines: 30\n", 20.05, {kZnMerged}));
  EXPECT_FALSE(Finds("UseWeightedAve: no\nGainControlLines: 30\n", 20.05, {kZnMerged}));
  // The flag read after the list leaves the list as it was converted.
  EXPECT_FALSE(Finds("UseWeightedAve: no\nGainControlLines: 30\nUseWeightedAve: yes\n", 20.05, {kZnMerged}));
  EXPECT_TRUE(Finds("UseWeightedAve:\nUseWeightedAve: YES\nGainControlLines: 30\n", 20.05, {kZnMerged}));
}

TEST_F(SettingsFileTest, LineEndsAndSecondReads) {
  // CR LF, a last line without its line feed, empty lines, a CR inside a line ends the value.
  EXPECT_TRUE(Finds("\r\n\nGainControlLines: 26,29\r42\r\n\nNominalGain: 20\r\n\nAutoGainIterations: 100", 20.15,
                    {kFeKa1, kCuKa1}));
  // A second read starts from what the first left.
  EXPECT_TRUE(Finds("ZeroShift: 4\n", 20.15, {kFeKa1, kCuKa1}));
}

TEST_F(SettingsFileTest, FailuresAreShownAndAnswerZero) {
  BoxRecorder recorder;
  const std::string missing = folder_.file("absent/ZELQ5LE.INI");
  EXPECT_EQ(ReadINI(missing.c_str()), 0);
  ASSERT_EQ(recorder.boxes().size(), 2u) << "shown where the open fails and where the load reports it";
  for (const auto& box : recorder.boxes()) {
    EXPECT_EQ(box.text, "Ini FileError " + missing);
    EXPECT_EQ(box.flags, q5::win32::kMbOk);
  }

  const char* noKey[] = {"", "; comments only\n\n[Section]\nNominalGain : 19.85\n", ":NominalGain: 20\n",
                         "\xff\xfe\x00N\x00o\x00m"};
  for (const char* text : noKey) {
    BoxRecorder once;
    EXPECT_EQ(ReadSettings(folder_, text), 0);
    ASSERT_EQ(once.boxes().size(), 1u);
    EXPECT_EQ(once.boxes()[0].text, "Ini FileError " + folder_.file("ZELQ5LE.INI"));
  }
  BoxRecorder folderBox;
  EXPECT_EQ(ReadINI(folder_.file("").c_str()), 0) << "a folder is no settings file";
  EXPECT_EQ(folderBox.boxes().size(), 2u);
  EXPECT_EQ(ReadINI(nullptr), 0);

  // Nothing of the failed reads changed the defaults.
  EXPECT_FALSE(Finds("AutoGainEnable: yes\n", 20.05)) << "the list is still empty";
}

}  // namespace
