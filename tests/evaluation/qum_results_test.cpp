// The results of a fit: the width check and "Auto RR", the sharpened spectrum drawn back, the raw
// window and the intensity table, on tables set by hand and slot A's counts in the spectrum library.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "evaluation/qum.h"
#include "evaluation/qum_tables.h"
#include "platform/vbrt/numbers.h"
#include "program/globals.h"
#include "program/library_binder.h"
#include "spectrum_library/counts.h"
#include "spectrum_library/header_records.h"
#include "tests/support/fake_main_form.h"

using namespace q5;
using namespace q5::core;
using namespace q5::eval;

namespace {

constexpr std::int16_t kChannels = 512;
constexpr double kEvCh = 20.0;
// Switches of the option word.
constexpr std::int32_t kNoBckgnd = 1 << 3;
constexpr std::int32_t kNoLines = 1 << 4;
constexpr std::int32_t kAutoRR = 1 << 7;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

vbrt::NumberFormat German() {
  vbrt::NumberFormat german;
  german.decimalSeparator = u',';
  german.groupSeparator = u'.';
  return german;
}

// Sets the regional format for one scope and puts en-US back after it.
class RegionalFormat {
 public:
  explicit RegionalFormat(const vbrt::NumberFormat& format) { vbrt::SetRegionalNumberFormat(format); }
  ~RegionalFormat() { vbrt::SetRegionalNumberFormat(vbrt::NumberFormat{}); }
};

// The lines of a list text, each without its CR LF; a last line without one is kept as it is.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t end = text.find("\r\n", at);
    if (end == std::string::npos) {
      lines.push_back(text.substr(at));
      break;
    }
    lines.push_back(text.substr(at, end - at));
    at = end + 2;
  }
  return lines;
}

// A shape row whose layer 2 is the given values at offsets first, first + 1, ...
void Sharpened(ShapeRow& row, int first, const std::vector<double>& values) {
  for (std::size_t k = 0; k < values.size(); ++k) ShapeAt(row, 2, first + static_cast<int>(k)) = values[k];
}

class ResultsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    PDZ_Header h{};
    h.FormatVersion = 25;
    h.NumChannels = kChannels;
    h.eVCh = kEvCh;
    h.StarteV = 0.0;
    h.ChannelStart = 99.0;  // the results set their own from StarteV
    gPDZHeader[0] = h;
    Q5_QUARNEX(PDZ_Header_Update)(0, &h);
    gEvalSpec.assign(2 * kChannels + 1, 0.0);
    gEvalSigma5894 = 150.0 / 2.31;
    gEvalFano = 0.12;
    gStatusSigmaErrText = "Err:?";
    gStatusRRText = "RR:?";
    gStatusSignatureText = "MD:?";
    gStatusMinScoreText = "D:?";
    form_.menus["M1Intensities"].visible = false;
  }
  void TearDown() override { vbrt::SetRegionalNumberFormat(vbrt::NumberFormat{}); }

  // One main entry at 6000 eV, centre channel Round(300 + 0.5) = 300, of the given area.
  static void OneMainEntry(double area) {
    gEvalNumGroupA = 1;
    gEvalNumGroupMax = 1;
    gEvalLineGroupA[1][0][0] = 6000.0;
    gEvalMeas[1][2] = area;
  }
  // A residual of the given curvature per channel^2 around channel 300.
  static void Residual(double curvature) {
    for (std::size_t p = 0; p < gEvalSpec.size(); ++p) {
      const double d = static_cast<double>(p) - 300.0;
      gEvalSpec[p] = 0.5 * curvature * d * d;
    }
  }
  static void StoreCount(std::uint32_t channel, std::uint32_t count) { Q5_QUARNEX(PDZSpec_Set)(0, channel, count); }

  test::FakeMainForm form_;
};

// --- width check and "Auto RR" -------------------------------------------------------------------

TEST_F(ResultsTest, WidthCheckTellsTheWidthErrorAndAdoptsOnlyInsideTheAutoRRWindow) {
  struct Case {
    const char* name;
    double area;       // of the one main entry
    double curvature;  // of the residual at its centre
    double sigma;      // the model's width before the run (eV, standard deviation)
    bool autoRR;
    double p4Sq;
    const char* err;  // en-US texts
    const char* rr;
    double sigmaAfter;
  };
  const double library = 150.0 / 2.31;
  // Upward curvature 1 under an area of 1000 at 20 eV per channel: var = 19.65652 ch^2, dV =
  // 4.29395 ch^2, s = 77.03339 eV.
  const double widened = 77.033391432692;
  const Case cases[] = {
      {"no fitted area", 0.0, 0.0, library, false, 0.0, "Err:0.00000", "RR-Off:150.0eV", library},
      {"lines wider than the model", 1000.0, 1.0, library, false, 0.0, "Err:27.94713", "RR-Off:150.0eV", library},
      {"Auto RR adopts", 1000.0, 1.0, library, true, 0.0, "Err:27.94713", "RR:177.9eV", widened},
      {"squared areas not above P4 squared", 1000.0, 1.0, library, true, 1e6, "Err:27.94713", "RR-Off:150.0eV",
       library},
      {"no area: adopted as it was while P4 squared is below 1", 0.0, 0.0, 100.0, true, 0.5, "Err:0.00000",
       "RR:231.0eV", 100.0},
      {"no area: P4 squared of 1 refuses", 0.0, 0.0, 100.0, true, 1.0, "Err:0.00000", "RR-Off:231.0eV", 100.0},
      {"s of exactly 65 refused", 0.0, 0.0, 65.0, true, 0.0, "Err:0.00000", "RR-Off:150.2eV", 65.0},
      {"s of exactly 150 refused", 0.0, 0.0, 150.0, true, 0.0, "Err:0.00000", "RR-Off:346.5eV", 150.0},
      {"s just above 65 adopted", 0.0, 0.0, 65.0001, true, 0.0, "Err:0.00000", "RR:150.2eV", 65.0001},
      // r2 below 0: s = 0, the error is minus the full width and nothing is adopted.
      {"residual curving down far below the model", 1.0, -1.0, library, true, 0.0, "Err:-150.00000", "RR-Off:150.0eV",
       library},
  };
  for (const bool german : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (german ? " (de-DE)" : " (en-US)"));
      RegionalFormat format(german ? German() : vbrt::NumberFormat{});
      OneMainEntry(c.area);
      Residual(c.curvature);
      gEvalSigma5894 = c.sigma;
      gEvalP4Sq = c.p4Sq;
      gPDZHeader[0].SystemFlags = c.autoRR ? kAutoRR : 0;
      QUM_Results();
      std::string err = c.err;
      std::string rr = c.rr;
      if (german) {
        for (char& ch : err) ch = ch == '.' ? ',' : ch;
        for (char& ch : rr) ch = ch == '.' ? ',' : ch;
      }
      EXPECT_EQ(gStatusSigmaErrText, err);
      EXPECT_EQ(gStatusRRText, rr);
      EXPECT_NEAR(gEvalSigma5894, c.sigmaAfter, 1e-9);
    }
  }
}

TEST_F(ResultsTest, ChannelStartIsSetInTheProgramsCopyOnly) {
  gPDZHeader[0].StarteV = 30.0;
  QUM_Results();
  EXPECT_DOUBLE_EQ(gPDZHeader[0].ChannelStart, 2.0);
  PDZ_Header library{};
  Q5_QUARNEX(PDZ_Header_Read)(0, &library);
  EXPECT_DOUBLE_EQ(library.ChannelStart, 99.0);
}

// --- the working spectrum that leaves -------------------------------------------------------------

// Main entry 1 with a plain partner, main entry 2 with a composite partner of three links (one
// outside the linked table), a pair after the list's end, and a negative linked total.
class DrawBackTest : public ResultsTest {
 protected:
  void SetUp() override {
    ResultsTest::SetUp();
    gEvalNumGroupA = 2;
    gEvalNumGroupB = 2;
    gEvalNumGroupMax = 2;
    gEvalNumGroupC = 2;
    gEvalLineGroupA[1][0][0] = 6000.0;  // centre 300
    gEvalLineGroupA[2][0][0] = 8000.0;  // centre 400
    gEvalLineGroupB[1][0][0] = 6400.0;  // centre 320
    gEvalLineGroupB[2][0][0] = -1.0;
    gEvalLineGroupB[2][1] = {1.0, 0.3};
    gEvalLineGroupB[2][2] = {5.0, 0.2};  // no linked entry 5
    gEvalLineGroupB[2][3] = {2.0, 0.1};
    gEvalLineGroupB[2][4] = {0.0, 0.0};
    gEvalLineGroupB[2][5] = {1.0, 0.5};  // after the end of the list
    gEvalLineGroupC[1][0][0] = 7000.0;   // centre 350
    gEvalLineGroupC[2][0][0] = 7400.0;   // centre 370
    gEvalMeas[1] = {0.5, 0.0, 400.0, 0.0, 100.0};
    gEvalMeas[2] = {-1.0, 0.0, -20.0, 0.0, 0.0};
    gEvalMeas[3] = {0.3, 0.0, 0.0, 0.0, 50.0};   // linked entry 1
    gEvalMeas[4] = {0.1, 0.0, 0.0, 0.0, -30.0};  // linked entry 2: negative, not drawn
    gEvalMeas[7] = {0.0, 0.0, 0.0, 0.0, 999.0};  // the row link 5 would use
    Sharpened(gEvalShapeKernel1[1], -1, {0.25, 0.5, 0.25});
    Sharpened(gEvalShapeKernel1[2], 0, {1.0});
    Sharpened(gEvalShapeKernel2[1], 0, {1.0});
    Sharpened(gEvalShapeKernel2[3], 2, {1.0});
    Sharpened(gEvalShapeKernel2[4], 0, {1.0});
    Sharpened(gEvalShapeKernel2[7], 0, {1.0});
    gEvalLineGroupC[5][0][0] = 9000.0;
  }
  // The non-zero working positions.
  static std::vector<std::pair<std::size_t, double>> Drawn() {
    std::vector<std::pair<std::size_t, double>> drawn;
    for (std::size_t p = 0; p < gEvalSpec.size(); ++p) {
      if (gEvalSpec[p] != 0.0) drawn.emplace_back(p, gEvalSpec[p]);
    }
    return drawn;
  }
};

TEST_F(DrawBackTest, PositiveTotalsAreDrawnBackWithTheirSharpenedShapes) {
  QUM_Results();
  const std::vector<std::pair<std::size_t, double>> expected = {
      {299, 100.0}, {300, 200.0}, {301, 100.0},  // main 1
      {320, 100.0},                              // its partner
      {352, 50.0},                               // linked entry 1 through main 2's links
  };
  EXPECT_EQ(Drawn(), expected);
}

TEST_F(DrawBackTest, NoBckgndLeavesTheLinesAloneAndNoLinesTheResidual) {
  struct Case {
    const char* name;
    std::int32_t word;
    std::vector<std::pair<std::size_t, double>> expected;
  };
  const std::size_t upper = kChannels + 1;
  const std::size_t top = 2 * kChannels;
  const Case cases[] = {
      {"No Bckgnd: the lines on 0 and the untouched outer positions",
       kNoBckgnd,
       {{0, 7.0}, {299, 100.0}, {300, 200.0}, {301, 100.0}, {320, 100.0}, {352, 50.0}, {upper, 7.0}, {top, 7.0}}},
      {"No Lines: the residual",
       kNoLines,
       {{0, 7.0}, {1, 7.0}, {300, 7.0}, {kChannels, 7.0}, {upper, 7.0}, {top, 7.0}}},
      {"both: 0 in channels 1..N", kNoBckgnd | kNoLines, {{0, 7.0}, {upper, 7.0}, {top, 7.0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    gEvalSpec.assign(2 * kChannels + 1, 0.0);
    for (std::size_t p : {std::size_t{0}, std::size_t{1}, std::size_t{300}, std::size_t{kChannels}, upper, top}) {
      gEvalSpec[p] = 7.0;
    }
    gPDZHeader[0].SystemFlags = c.word;
    QUM_Results();
    EXPECT_EQ(Drawn(), c.expected);
  }
}

// --- the raw window and the intensity table -------------------------------------------------------

TEST_F(ResultsTest, IntensityTableGivesEveryRowInPercentOfTheScaleAndTheRatioLast) {
  gEvalNumGroupA = 2;
  gEvalNumGroupB = 1;
  gEvalNumGroupMax = 2;
  gEvalNumGroupC = 1;
  gEvalLineName[1] = "FeKa";
  gEvalLineName[2] = "CuKa";
  gEvalLineName[3] = "L\xF6t";  // Windows-1252 o-umlaut
  gEvalMeas[1][2] = 200.0;
  gEvalMeas[1][4] = 50.0;
  gEvalMeas[2][2] = -50.0;
  gEvalMeas[3][4] = 50.0;
  struct Case {
    const char* name;
    std::int16_t p11;
    vbrt::NumberFormat format;
    std::vector<std::string> lines;
  };
  // P11 = 1: the scale is the raw window's 10 counts; otherwise the fitted total 250.
  const Case cases[] = {
      {"raw window, en-US",
       1,
       vbrt::NumberFormat{},
       {"FeKa 2,000.000 500.000", "CuKa -500.000 0.000", "L\xC3\xB6t 0.000 500.000", "TRatio 25.000"}},
      {"raw window, de-DE",
       1,
       German(),
       {"FeKa 2.000,000 500,000", "CuKa -500,000 0,000", "L\xC3\xB6t 0,000 500,000", "TRatio 25,000"}},
      {"fitted total, en-US",
       0,
       vbrt::NumberFormat{},
       {"FeKa 80.000 20.000", "CuKa -20.000 0.000", "L\xC3\xB6t 0.000 20.000", "TRatio 25.000"}},
      {"fitted total, de-DE",
       0,
       German(),
       {"FeKa 80,000 20,000", "CuKa -20,000 0,000", "L\xC3\xB6t 0,000 20,000", "TRatio 25,000"}},
  };
  // The window 1000..1200 eV: channels Round(50.5) = 50 to Round(60.5) = 60.
  gEvalP9 = 1000.0;
  gEvalP10 = 1200.0;
  StoreCount(49, 1000);
  StoreCount(50, 4);
  StoreCount(60, 6);
  StoreCount(61, 1000);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RegionalFormat format(c.format);
    gEvalP11 = c.p11;
    form_.menus["M1Intensities"].visible = false;
    QUM_Results();
    const std::string text = form_.ListBoxText("IntList");
    EXPECT_EQ(Lines(text), c.lines);
    EXPECT_FALSE(text.ends_with("\r\n"));
    EXPECT_TRUE(form_.MenuVisible("M1Intensities"));
    EXPECT_DOUBLE_EQ(gEvalMatchScale, c.p11 == 1 ? 10.0 : 250.0);
  }
}

TEST_F(ResultsTest, RawWindowStopsAtTheLastChannelAndCountsAtLeastOne) {
  struct Case {
    const char* name;
    double p9, p10;
    double scale;
  };
  // Channel c holds c counts; the upper copy behind N holds 1000 in every channel.
  for (std::uint32_t c = 1; c <= kChannels; ++c) StoreCount(c, c);
  for (std::uint32_t c = kChannels + 1; c <= 2 * kChannels; ++c) StoreCount(c, 1000);
  const Case cases[] = {
      {"window reaching above the last channel", 9990.0, 20000.0, (500.0 + 512.0) * 13.0 / 2.0},
      {"window reaching below channel 1", -1000.0, 30.0, 1.0 + 2.0},
      {"window without counts", 20000.0, 30000.0, 1.0},
      {"window upside down", 2000.0, 1000.0, 1.0},
  };
  gEvalMeas[1][2] = 1.0;
  gEvalNumGroupA = gEvalNumGroupMax = 1;
  gEvalP11 = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    gEvalP9 = c.p9;
    gEvalP10 = c.p10;
    QUM_Results();
    EXPECT_DOUBLE_EQ(gEvalMatchScale, c.scale);
  }
}

TEST_F(ResultsTest, NoRowsGiveTheLoneRatioLine) {
  gEvalP11 = 0;
  QUM_Results();
  EXPECT_EQ(form_.ListBoxText("IntList"), "TRatio 0.000");
  EXPECT_TRUE(form_.MenuVisible("M1Intensities"));
  EXPECT_DOUBLE_EQ(gEvalMatchScale, 1.0);
}

TEST_F(ResultsTest, SampleMatchingRunsLastOnlyWhenTheLibraryAsksForIt) {
  gEvalNumSamples = 1;
  gEvalSampleLib[1][0][0] = 1.0;
  gEvalSampleLib[1][0][1] = 4.0;
  gEvalSampleLib[1][1] = {0.0, -1.0};
  gEvalVarFloor = 0.25F;
  gEvalP13Flag = false;
  QUM_Results();
  EXPECT_EQ(gStatusMinScoreText, "D:?");
  gEvalP13Flag = true;
  QUM_Results();
  EXPECT_EQ(gStatusMinScoreText, "D:0.00000");
  EXPECT_EQ(gStatusSignatureText, "MD:2.00000");
}

// --- what a damaged library, a broken calibration or a broken fit gives ----------------------------

TEST_F(ResultsTest, BadInputGivesAClearResult) {
  struct Case {
    const char* name;
    std::function<void()> setup;
    const char* err;   // "" when not checked
    int intListLines;  // -1: IntList and the menu untouched
    std::function<void()> check = [] {};
  };
  const Case cases[] = {
      {"eV per channel 0", [] { gPDZHeader[0].eVCh = 0.0; }, "Err:?", -1},
      {"eV per channel negative", [] { gPDZHeader[0].eVCh = -20.0; }, "Err:?", -1},
      {"eV per channel not a number", [] { gPDZHeader[0].eVCh = kNaN; }, "Err:?", -1},
      {"eV per channel infinite", [] { gPDZHeader[0].eVCh = kInf; }, "Err:?", -1},
      {"start energy not a number", [] { gPDZHeader[0].StarteV = kNaN; }, "Err:0.00000", 2},
      {"counts far beyond the tables",
       [] {
         gEvalNumGroupA = 32767;
         gEvalNumGroupB = 32767;
         gEvalNumGroupMax = 32767;
         gEvalNumGroupC = 32767;
       },
       "", 201},
      {"negative counts",
       [] {
         gEvalNumGroupA = -5;
         gEvalNumGroupMax = -5;
         gEvalNumGroupC = -5;
       },
       "Err:0.00000", 1},
      {"links outside the linked table",
       [] {
         gEvalLineGroupB[1][0][0] = -1.0;
         gEvalMeas[1][0] = -1.0;
         gEvalLineGroupB[1][1] = {0.0, 1.0};
         gEvalLineGroupB[1][2] = {-3.0, 1.0};
         gEvalLineGroupB[1][3] = {999.0, 1.0};
         gEvalLineGroupB[1][4] = {kNaN, 1.0};
         gEvalLineGroupB[1][5] = {1e300, 1.0};
         gEvalLineGroupB[1][6] = {2.5, 1.0};  // 2: one past the table of one entry
         gEvalNumGroupC = 1;
         gEvalLineGroupC[1][0][0] = 5000.0;  // centre 250
         gEvalLineGroupC[2][0][0] = 5000.0;
         for (auto& row : gEvalMeas) row[4] = 100.0;
         for (auto& row : gEvalShapeKernel2) ShapeAt(row, 2, 0) = 1.0;
       },
       "", 3, [] { EXPECT_EQ(gEvalSpec[250], 0.0); }},
      {"centres off the spectrum",
       [] {
         gEvalLineGroupA[1][0][0] = 1e300;
         gEvalLineGroupB[1][0][0] = -1e300;
         gEvalMeas[1][0] = 1.0;
         gEvalMeas[1][4] = 100.0;
       },
       "Err:0.00000", 2},
      {"centre at the first position", [] { gEvalLineGroupA[1][0][0] = -10.0; }, "Err:0.00000", 2},
      {"centre at the last position", [] { gEvalLineGroupA[1][0][0] = (2 * kChannels - 0.5) * kEvCh; }, "Err:0.00000",
       2},
      {"working spectrum shorter than 2N", [] { gEvalSpec.assign(10, 1.0); }, "Err:0.00000", 2},
      {"working spectrum empty", [] { gEvalSpec.clear(); }, "Err:0.00000", 2},
      {"channel count negative", [] { gPDZHeader[0].NumChannels = -5; }, "Err:0.00000", 2},
      {"residual not a number at the line", [] { gEvalSpec[300] = kNaN; }, "Err:?", 2},
      {"area not a number", [] { gEvalMeas[1][2] = kNaN; }, "Err:?", 2},
      {"model width not a number", [] { gEvalSigma5894 = kNaN; }, "Err:?", 2},
      {"model variance not positive",
       [] {
         gEvalSigma5894 = 0.0;
         gEvalFano = -100.0;
       },
       "Err:0.00000", 2},
      {"raw window not a number",
       [] {
         gEvalP9 = kNaN;
         gEvalP11 = 1;
       },
       "Err:0.00000", 2},
      {"raw window of infinite width",
       [] {
         gEvalP9 = -kInf;
         gEvalP10 = kInf;
         gEvalP11 = 1;
       },
       "Err:0.00000", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh run on one fitted main entry each time.
    SetUp();
    gEvalMeas = {};
    gEvalShapeKernel1 = {};
    gEvalShapeKernel2 = {};
    gEvalLineGroupA = {};
    gEvalLineGroupB = {};
    gEvalLineGroupC = {};
    gEvalNumGroupB = gEvalNumGroupC = 0;
    gEvalLineName = {};
    gEvalP9 = gEvalP10 = 0.0;
    gEvalP11 = 0;
    form_.listBoxes.erase("IntList");
    OneMainEntry(100.0);
    Sharpened(gEvalShapeKernel1[1], -29, std::vector<double>(64, 1.0 / 64.0));
    c.setup();
    const std::vector<double> before = gEvalSpec;
    QUM_Results();
    if (*c.err != '\0') { EXPECT_EQ(gStatusSigmaErrText, c.err); }
    for (const std::string& text : {gStatusSigmaErrText, gStatusRRText, form_.ListBoxText("IntList")}) {
      EXPECT_EQ(text.find("nan"), std::string::npos) << text;
      EXPECT_EQ(text.find("inf"), std::string::npos) << text;
    }
    if (c.intListLines < 0) {
      EXPECT_EQ(gStatusRRText, "RR:?");
      EXPECT_EQ(form_.listBoxes.count("IntList"), 0u);
      EXPECT_FALSE(form_.MenuVisible("M1Intensities"));
      EXPECT_EQ(gEvalSpec, before);
      EXPECT_DOUBLE_EQ(gPDZHeader[0].ChannelStart, 99.0);
    } else {
      EXPECT_EQ(Lines(form_.ListBoxText("IntList")).size(), static_cast<std::size_t>(c.intListLines));
    }
    c.check();
  }
}

}  // namespace
