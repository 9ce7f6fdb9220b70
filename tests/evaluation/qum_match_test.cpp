// The sample matching: the distance of the fitted amplitudes to every sample, the sample named, the
// "MD:" and "D:" texts and the ten nearest samples in SampleList, on tables set by hand.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "evaluation/qum.h"
#include "evaluation/qum_tables.h"
#include "platform/vbrt/numbers.h"
#include "program/globals.h"
#include "tests/support/fake_main_form.h"

using namespace q5;
using namespace q5::core;
using namespace q5::eval;

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

vbrt::NumberFormat German() {
  vbrt::NumberFormat german;
  german.decimalSeparator = u',';
  german.groupSeparator = u'.';
  return german;
}

// A sample: name (Windows-1252 bytes), separation, pairs as fractions (negative: no value).
struct Sample {
  std::string name;
  double separation;
  std::vector<std::pair<double, double>> pairs;
};

void Library(const std::vector<Sample>& samples) {
  gEvalNumSamples = static_cast<std::int16_t>(samples.size());
  for (std::size_t s = 0; s < samples.size(); ++s) {
    auto& row = gEvalSampleLib[s + 1];
    row = {};
    gEvalSampleName[s + 1] = samples[s].name;
    row[0] = {static_cast<double>(samples[s].pairs.size()), samples[s].separation};
    for (std::size_t k = 0; k < samples[s].pairs.size(); ++k) {
      row[k + 1] = {samples[s].pairs[k].first, samples[s].pairs[k].second};
    }
  }
}

// Main and partner amplitudes of result rows 1, 2, ...
void Measured(const std::vector<std::pair<double, double>> rows) {
  gEvalMeas = {};
  for (std::size_t r = 0; r < rows.size(); ++r) {
    gEvalMeas[r + 1][2] = rows[r].first;
    gEvalMeas[r + 1][4] = rows[r].second;
  }
}

class MatchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Reset();
    gEvalVarFloor = 0.0025F;  // library parameter 10
    form_.listBoxes["SampleList"].visible = true;
  }
  void TearDown() override { vbrt::SetRegionalNumberFormat(vbrt::NumberFormat{}); }
  // The texts as the status-bar update leaves them before a run.
  static void Reset() {
    gStatusSampleName.clear();
    gStatusSignatureText = "MD:?";
    gStatusMinScoreText = "D:?";
  }
  std::string List() const { return form_.ListBoxText("SampleList"); }

  test::FakeMainForm form_;
};

// Three samples; the measured areas stand in the first one's proportions.
const std::vector<Sample> kThreeSamples = {
    {"Steel", 0.0, {{0.70, 0.10}, {0.15, 0.05}}},
    {"Brass", 0.0, {{0.30, -0.01}, {0.40, 0.30}}},
    {"L\xF6tzinn", 0.0, {{0.60, 0.20}, {0.10, 0.10}}},
};

TEST_F(MatchTest, AreasInOneSamplesProportionsNameItAndListItFirst) {
  std::vector<Sample> samples = kThreeSamples;
  // Separations as the loader finds them: the smallest distance to another sample.
  samples[0].separation = 0.2243977010101175;
  samples[1].separation = 1.7765394269584898;
  samples[2].separation = 0.15682962905789521;
  Library(samples);
  Measured({{7000.0, 1000.0}, {1500.0, 500.0}});
  struct Case {
    vbrt::NumberFormat format;
    const char* md;
    const char* d;
    const char* list;
  };
  const Case cases[] = {
      {vbrt::NumberFormat{}, "MD:0.47371", "D:0.00000", "Steel 0.00000\r\nL\xC3\xB6tzinn 0.39602\r\nBrass 1.25695\r\n"},
      {German(), "MD:0,47371", "D:0,00000", "Steel 0,00000\r\nL\xC3\xB6tzinn 0,39602\r\nBrass 1,25695\r\n"},
  };
  for (const Case& c : cases) {
    Reset();
    vbrt::SetRegionalNumberFormat(c.format);
    QUM_MatchSamples();
    EXPECT_EQ(gStatusSampleName, "Steel");
    EXPECT_EQ(gStatusSignatureText, c.md);
    EXPECT_EQ(gStatusMinScoreText, c.d);
    EXPECT_EQ(List(), c.list);
  }
}

TEST_F(MatchTest, AreasFarFromEverySampleNameNoneButTellTheDistances) {
  std::vector<Sample> samples = kThreeSamples;
  for (Sample& s : samples) s.separation = 0.2;
  Library(samples);
  Measured({{0.0, 0.0}, {0.0, 10000.0}});
  QUM_MatchSamples();
  EXPECT_EQ(gStatusSampleName, "");
  EXPECT_EQ(gStatusSignatureText, "MD:0.44721");
  // "Brass" is nearest, yet far: every fraction it gives is off, its 0.30 of row 2's partner by 0.70.
  EXPECT_EQ(gStatusMinScoreText, "D:1.84098");
  EXPECT_EQ(List().substr(0, 15), "Brass 1.84098\r\n");
}

TEST_F(MatchTest, DistanceLeavesOutThePositionsTheSampleGivesNoValueFor) {
  // Row 1's partner 999 is not counted: the fractions are 60, 20 and 20 of 100, and the distance
  // 0.01 / (0.25 + f) + 0.01 / (0.21 + f) + 0 with the floor f = 0.0025.
  Library({{"S", 1.0, {{0.5, -0.01}, {0.3, 0.2}}}});
  Measured({{60.0, 999.0}, {20.0, 20.0}});
  QUM_MatchSamples();
  EXPECT_EQ(gStatusMinScoreText, "D:0.29439");
  EXPECT_EQ(gStatusSampleName, "S");
  EXPECT_EQ(List(), "S 0.29439\r\n");

  // Measured amplitudes below 1 in all count as fractions of 1.
  Reset();
  Library({{"S", 1.0, {{0.0, 0.0}}}});
  Measured({{0.5, 0.25}});
  QUM_MatchSamples();
  EXPECT_EQ(gStatusMinScoreText, "D:" + vbrt::FixedTextInvariant(std::sqrt(0.25 / 0.0025F + 0.0625 / 0.0025F), 5));
}

TEST_F(MatchTest, TiesGoToTheLowerIndexInTheNameAndTheList) {
  Library({{"First", 9.0, {{0.5, 0.5}}}, {"Second", 9.0, {{0.5, 0.5}}}, {"Far", 9.0, {{1.0, 0.0}}}});
  Measured({{30.0, 70.0}});
  QUM_MatchSamples();
  EXPECT_EQ(gStatusSampleName, "First");
  const std::string list = List();
  EXPECT_LT(list.find("First "), list.find("Second "));
  EXPECT_LT(list.find("Second "), list.find("Far "));
}

TEST_F(MatchTest, ListHoldsAtMostTenSamplesNearestFirst) {
  struct Case {
    int samples;
    std::size_t lines;
  };
  for (const Case c : {Case{4, 4}, Case{12, 10}}) {
    SCOPED_TRACE(c.samples);
    std::vector<Sample> samples;
    // Sample s has the main fraction 1 - s / 20: the nearer to the measured 1, the lower the index,
    // so the list comes in index order, put in reverse so that it is sorted and not copied.
    for (int s = c.samples; s >= 1; --s) {
      samples.push_back({"S" + std::to_string(s), 0.0, {{1.0 - s / 20.0, -1.0}}});
    }
    Library(samples);
    Measured({{100.0, 0.0}});
    QUM_MatchSamples();
    std::vector<std::string> names;
    const std::string list = List();
    for (std::size_t at = 0, end = list.find("\r\n"); end != std::string::npos;
         at = end + 2, end = list.find("\r\n", at)) {
      names.push_back(list.substr(at, list.find(' ', at) - at));
    }
    std::vector<std::string> expected;
    for (std::size_t s = 1; s <= c.lines; ++s) expected.push_back("S" + std::to_string(s));
    EXPECT_EQ(names, expected);
    EXPECT_TRUE(list.ends_with("\r\n"));
  }
}

TEST_F(MatchTest, BestDistanceEqualToTheSeparationSetsNoName) {
  // The distance is exactly 0.25 / (0.25 + 0.25) = 0.5.
  gEvalVarFloor = 0.25F;
  Library({{"Half", 0.5, {{0.5, -1.0}}}});
  Measured({{1.0, 0.0}});
  QUM_MatchSamples();
  EXPECT_EQ(gStatusSampleName, "");
  EXPECT_EQ(gStatusSignatureText, "MD:0.70711");
  EXPECT_EQ(gStatusMinScoreText, "D:0.70711");

  // Just above it names the sample.
  Reset();
  gEvalSampleLib[1][0][1] = 0.5000001;
  QUM_MatchSamples();
  EXPECT_EQ(gStatusSampleName, "Half");
}

TEST_F(MatchTest, NothingBelowAThousandSpeaksOfSampleOne) {
  // A tiny floor makes every distance 1 / 1e-4.
  gEvalVarFloor = 1e-4F;
  Library({{"One", 4.0, {{0.0, -1.0}}}, {"Two", 4.0, {{0.0, -1.0}}}});
  Measured({{100.0, 0.0}});
  struct Case {
    vbrt::NumberFormat format;
    const char* md;
    const char* d;
    const char* list;
  };
  const Case cases[] = {
      {vbrt::NumberFormat{}, "MD:2.00000", "D:31.62278", "One 31.62278\r\nOne 31.62278\r\n"},
      {German(), "MD:2,00000", "D:31,62278", "One 31,62278\r\nOne 31,62278\r\n"},
  };
  for (const Case& c : cases) {
    Reset();
    vbrt::SetRegionalNumberFormat(c.format);
    QUM_MatchSamples();
    EXPECT_EQ(gStatusSampleName, "");
    EXPECT_EQ(gStatusSignatureText, c.md);
    EXPECT_EQ(gStatusMinScoreText, c.d);
    EXPECT_EQ(List(), c.list);
  }
}

TEST_F(MatchTest, HiddenSampleListKeepsItsText) {
  Library(kThreeSamples);
  Measured({{7000.0, 1000.0}, {1500.0, 500.0}});
  form_.listBoxes["SampleList"] = {"the last list\r\n", false, 2300};
  QUM_MatchSamples();
  EXPECT_EQ(List(), "the last list\r\n");
  EXPECT_EQ(gStatusMinScoreText, "D:0.00000");
}

TEST_F(MatchTest, LargeSeparationsTakeTheRegionalGrouping) {
  Library({{"Wide", 1e8, {{0.0, -1.0}}}});
  Measured({{0.0, 0.0}});
  struct Case {
    vbrt::NumberFormat format;
    const char* md;
  };
  for (const Case& c : {Case{vbrt::NumberFormat{}, "MD:10,000.00000"}, Case{German(), "MD:10.000,00000"}}) {
    Reset();
    vbrt::SetRegionalNumberFormat(c.format);
    QUM_MatchSamples();
    EXPECT_EQ(gStatusSignatureText, c.md);
    EXPECT_EQ(gStatusSampleName, "Wide");
  }
}

// --- what a damaged library gives -------------------------------------------------------------------

TEST_F(MatchTest, BadLibraryValuesGiveAClearResult) {
  struct Case {
    const char* name;
    std::function<void()> setup;
    const char* md;
    const char* d;
    const char* sampleName;
    std::size_t listLines;
  };
  const Case cases[] = {
      {"sample count far above the table", [] { gEvalNumSamples = 32767; }, "MD:1.00000", "D:0.00000", "A", 10},
      {"sample count negative", [] { gEvalNumSamples = -4; }, "MD:1.00000", "D:31.62278", "", 0},
      {"pair count far above the table", [] { gEvalSampleLib[1][0][0] = 1e9; }, "MD:1.00000", "D:0.00000", "A", 2},
      {"pair count not a number", [] { gEvalSampleLib[1][0][0] = kNaN; }, "MD:1.00000", "D:0.00000", "A", 2},
      {"pair count negative", [] { gEvalSampleLib[1][0][0] = -3.0; }, "MD:1.00000", "D:0.00000", "A", 2},
      {"negative separation", [] { gEvalSampleLib[1][0][1] = -1.0; }, "MD:?", "D:0.00000", "", 2},
      {"separation not a number", [] { gEvalSampleLib[1][0][1] = kNaN; }, "MD:?", "D:0.00000", "", 2},
      {"separation of 1e300", [] { gEvalSampleLib[1][0][1] = 1e300; }, "MD:1,000,000,000,000,000,", "D:0.00000", "A",
       2},  // 1e150, grouped
      // Fractions above 1 (a load whose normalisation did not run): their terms have no variance.
      {"fraction of 2", [] { gEvalSampleLib[1][1][0] = 2.0; }, "MD:1.00000", "D:0.00000", "A", 2},
      {"fraction of 1 without a floor",
       [] {
         gEvalVarFloor = 0.0F;
         gEvalSampleLib[1][1][0] = 1.0;
       },
       "MD:1.00000", "D:0.00000", "A", 2},
      {"measured amplitude not a number",
       [] {
         gEvalMeas[1][2] = kNaN;
         gEvalSampleLib[1][1][0] = 0.5;
       },
       "MD:1.00000", "D:0.00000", "B", 2},
      {"fraction not a number", [] { gEvalSampleLib[1][1][0] = kNaN; }, "MD:1.00000", "D:0.00000", "A", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Reset();
    // Two samples without values: every distance 0 while nothing else is set.
    gEvalSampleLib = {};
    Library({{"A", 1.0, {{-1.0, -1.0}}}, {"B", 1.0, {{-1.0, -1.0}}}});
    gEvalVarFloor = 0.0025F;
    Measured({{100.0, 0.0}});
    form_.listBoxes["SampleList"] = {"", true, 0};
    c.setup();
    QUM_MatchSamples();
    EXPECT_EQ(gStatusSignatureText.substr(0, std::string(c.md).size()), c.md);
    EXPECT_EQ(gStatusMinScoreText, c.d);
    EXPECT_EQ(gStatusSampleName, c.sampleName);
    std::size_t lines = 0;
    const std::string list = List();
    for (std::size_t at = list.find("\r\n"); at != std::string::npos; at = list.find("\r\n", at + 2)) ++lines;
    EXPECT_EQ(lines, c.listLines);
    EXPECT_EQ(list.find("nan"), std::string::npos);
  }
}

}  // namespace
