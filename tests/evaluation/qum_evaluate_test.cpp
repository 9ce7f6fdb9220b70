// The evaluation driver on synthetic spectra in slot A: the gain and zero searches and what they
// change, the write-back into the upper copy, the view calls at the end, and bad input.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "evaluation/eval_services.h"
#include "evaluation/qum.h"
#include "evaluation/qum_tables.h"
#include "platform/vbrt/numbers.h"
#include "program/globals.h"
#include "tests/evaluation/evaluate_fixture.h"

namespace q5::eval::test {
namespace {

constexpr std::int32_t kAutoGainOnly = -1;
constexpr std::int32_t kAutoShift = 2;
constexpr std::int32_t kReShape = 4;
constexpr std::int32_t kNoLines = 16;

std::vector<Line> FourLines(double area = 1e5) { return {{kFeKa, area}, {kCuKa, area}, {kMoKa, area}, {kAgKa, area}}; }

// --- gain search ---------------------------------------------------------------------------------

TEST_F(EvaluateTest, AutoGainFindsTheTrueGainAndNamesTheStrongestLine) {
  for (const double gain : {19.53, 20.31}) {
    SCOPED_TRACE(gain);
    Slot(LineSpectrum(FourLines(), gain, 0.5), kAutoGainOnly);
    Run();
    EXPECT_NEAR(gPDZHeader[0].eVCh, gain, 0.002);
    EXPECT_EQ(gPDZHeader[0].StarteV, 0.5);  // P5 + 0.5, in eV
    EXPECT_EQ(gPDZHeader[0].ChannelStart, 0.5);
    // Equal areas: the narrowest line curves most.
    EXPECT_EQ(gStatusLineText, "Line:6.40384");
    EXPECT_EQ(gStatusEvChSuffix, "");
    EXPECT_EQ(gStatusShiftLabel, "Shift-Off");
  }
}

TEST_F(EvaluateTest, TheLineTextTakesTheRegionalSeparator) {
  vbrt::NumberFormat german;
  german.decimalSeparator = u',';
  german.groupSeparator = u'.';
  vbrt::SetRegionalNumberFormat(german);
  Slot(LineSpectrum(FourLines(), 20.0, 0.5), kAutoGainOnly);
  Run();
  EXPECT_EQ(gStatusLineText, "Line:6,40384");
}

// A best step at either end of the grid (P1 - 0.98 and P1 + 1.00) is refused, its neighbours are not.
TEST_F(EvaluateTest, TheGainSearchAcceptsOnlyStepsInsideTheGrid) {
  struct Case {
    double trueGain;
    bool accepted;
  };
  for (const Case c :
       {Case{19.02, false}, Case{19.04, true}, Case{20.98, true}, Case{20.99, false}, Case{21.00, false}}) {
    SCOPED_TRACE(c.trueGain);
    Slot(LineSpectrum(FourLines(), c.trueGain, 0.5), kAutoGainOnly, 20.0, 3.0);
    Run();
    if (c.accepted) {
      EXPECT_NEAR(gPDZHeader[0].eVCh, c.trueGain, 0.01);
      EXPECT_EQ(gPDZHeader[0].StarteV, 0.5);
      EXPECT_EQ(gStatusEvChSuffix, "");
    } else {
      // Only the preset zero of Auto Gain remains.
      EXPECT_EQ(gPDZHeader[0].eVCh, 20.0);
      EXPECT_EQ(gPDZHeader[0].StarteV, 3.0);
      EXPECT_EQ(gPDZHeader[0].ChannelStart, 0.5);
      EXPECT_EQ(gStatusLineText, "Line:?");
      EXPECT_EQ(gStatusEvChSuffix, "-Off");
      EXPECT_EQ(gStatusShiftLabel, "Shift");
    }
  }
}

TEST_F(EvaluateTest, AScoreAtOrBelowTheThresholdIsRefused) {
  Slot(LineSpectrum(FourLines(), 20.0, 0.5), kAutoGainOnly, 20.5);
  gEvalP2 = 1e12;
  Run();
  EXPECT_EQ(gPDZHeader[0].eVCh, 20.5);
  EXPECT_EQ(gStatusLineText, "Line:?");
}

// Auto Gain alone: the zero is preset from the library, the gain follows the search, the fit and
// the upper copy are left alone.
TEST_F(EvaluateTest, AutoGainAlonePresetsTheZeroAndLeavesTheUpperCopy) {
  gEvalOffset = 10.0;
  Slot(LineSpectrum(FourLines(), 19.8, 1.0), kAutoGainOnly, 20.0, 44.0);
  gPDZHeader[0].ChannelStart = 9.0;
  Run();
  EXPECT_EQ(gPDZHeader[0].ChannelStart, 1.0);  // 10 / 20 + 0.5
  EXPECT_NEAR(gPDZHeader[0].eVCh, 19.8, 0.002);
  EXPECT_EQ(gPDZHeader[0].StarteV, 10.5);
  EXPECT_EQ(gStatusShiftLabel, "Shift-Off");
  EXPECT_EQ(gStatusSigmaErrText, "Err:?");
  for (const std::int32_t i : {1, 500, 2048, 2049}) EXPECT_EQ(Upper(i), static_cast<std::int32_t>(kMarker)) << i;
}

// --- shift search --------------------------------------------------------------------------------

TEST_F(EvaluateTest, AutoShiftKeepsTheLibraryZeroWhenItIsTrue) {
  Slot(LineSpectrum(FourLines(), 19.53, 0.5), -kAutoShift);
  Run();
  EXPECT_NEAR(gPDZHeader[0].ChannelStart, 0.5, 0.01);
  EXPECT_NEAR(gPDZHeader[0].eVCh, 19.53, 0.002);
  EXPECT_NEAR(gPDZHeader[0].StarteV, 0.0, 0.2);
  EXPECT_EQ(gStatusShiftLabel, "Shift");
  EXPECT_EQ(gStatusEvChSuffix, "");
}

// The shift search holds the best line at the channel the biased gain put it: a true zero 1.2
// channels above the library's is recovered in part only, never overshot.
TEST_F(EvaluateTest, AutoShiftMovesTheZeroTowardsATrueZeroAboveTheLibrarys) {
  Slot(LineSpectrum(FourLines(), 20.0, 1.7), -kAutoShift);
  Run();
  const PDZ_Header& h = gPDZHeader[0];
  EXPECT_NEAR(h.ChannelStart, 1.22, 0.01);
  EXPECT_NEAR(h.ChannelStart, h.StarteV / h.eVCh + 0.5, 1e-12);
  EXPECT_NEAR(h.eVCh, 19.99, 0.005);
}

// Auto Shift without Auto Gain: the gain search still runs and names its line, the shift moves the
// start energy only.
TEST_F(EvaluateTest, AutoShiftAloneChangesOnlyTheStartEnergy) {
  Slot(LineSpectrum(FourLines(), 20.0, 1.5), kAutoShift, 20.0, 0.0);
  Run();
  EXPECT_EQ(gPDZHeader[0].eVCh, 20.0);
  EXPECT_EQ(gPDZHeader[0].ChannelStart, 0.5);
  // The true zero lies a channel (20 eV) above; the search holds the best line where the
  // record's zero put it, and overshoots.
  EXPECT_NEAR(gPDZHeader[0].StarteV, 33.8, 0.05);
  EXPECT_EQ(gStatusLineText, "Line:17.47934");
  EXPECT_EQ(gStatusShiftLabel, "Shift");
  EXPECT_EQ(gStatusEvChSuffix, "");
}

// Where the program's copy persists between runs, the shift found relative to the record's zero is
// stored as an absolute start energy, so the zero wanders run after run until the search stops
// accepting.
TEST_F(EvaluateTest, AutoShiftWithoutAutoGainLetsTheZeroDrift) {
  Slot(LineSpectrum(FourLines(), 20.0, 1.5), kAutoShift | kReShape, 20.0, 0.0);
  std::vector<double> startEv;
  for (int run = 0; run < 5; ++run) {
    Run();
    startEv.push_back(gPDZHeader[0].StarteV);
  }
  const std::vector<double> expected{33.8, 7.6, -6.4, -12.4, -12.4};
  for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_NEAR(startEv[i], expected[i], 0.05) << "run " << i + 1;
  EXPECT_EQ(gPDZHeader[0].eVCh, 20.0);
}

// The shift step M that fits best (the spectrum's gain and zero are those of step M for the record's
// gain and zero) is accepted for 3 <= M <= 28 only. The score curve written by "No Lines" shows
// that M is the best step indeed.
TEST_F(EvaluateTest, TheShiftSearchAcceptsOnlyStepsThreeToTwentyEight) {
  struct Case {
    int step;
    bool accepted;
  };
  const double g = 20.0;
  const double z0 = 2.0;
  std::vector<Line> lines = FourLines();
  lines[0].area = 4e5;  // the iron line stays the strongest whatever the zero
  for (const Case c : {Case{2, false}, Case{3, true}, Case{28, true}, Case{29, false}}) {
    SCOPED_TRACE(c.step);
    const double s = 0.1 * c.step - 1.0;
    const double gm = g * kFeKa / (kFeKa - s * g);
    Slot(LineSpectrum(lines, gm, z0 + s), kAutoShift | kNoLines, g, (z0 - 0.5) * g);
    Run();
    ASSERT_EQ(gStatusLineText, "Line:6.40384");
    int best = 1;
    for (int m = 2; m <= 30; ++m)
      if (Upper(100 + m) > Upper(100 + best)) best = m;
    ASSERT_EQ(best, c.step);
    if (c.accepted) {
      EXPECT_NEAR(gPDZHeader[0].StarteV, s * g, 1.0);
      EXPECT_EQ(gStatusShiftLabel, "Shift");
    } else {
      EXPECT_EQ(gPDZHeader[0].StarteV, (z0 - 0.5) * g);
    }
    EXPECT_EQ(gPDZHeader[0].eVCh, g);
  }
}

// --- areas ---------------------------------------------------------------------------------------

// One main entry, the iron K doublet (2:1), fitted by one pass of the main fit.
void IronDoubletLibrary() {
  gEvalNumGroupA = 1;
  gEvalNumGroupMax = 1;
  gEvalLineGroupA[1][0][0] = 6403.84;
  gEvalLineGroupA[1][1] = {6403.84, 2.0};
  gEvalLineGroupA[1][2] = {6390.84, 1.0};
  gEvalLineName[1] = "FeK";
  gEvalIntList6[0] = 1;
  gEvalIntList6[1] = 2;
  QUM_BuildKernels();
}

std::vector<Line> IronDoublet(double area) { return {{6403.84, area * 2.0 / 3.0}, {6390.84, area / 3.0}}; }

// The statistical error of an area: its own counts and the background under the 66-channel window.
double AreaError(double area) { return std::sqrt(area + 50.0 * 66.0); }

TEST_F(EvaluateTest, ReShapeFindsTheAreaOfAnEntryWithinItsStatisticalError) {
  IronDoubletLibrary();
  for (const double area : {1e4, 3e4, 1e5}) {
    SCOPED_TRACE(area);
    Slot(LineSpectrum(IronDoublet(area), 20.0, 0.5), kReShape);
    Run();
    EXPECT_NEAR(gEvalMeas[1][2], area, AreaError(area));
    EXPECT_NE(gStatusSigmaErrText, "Err:?");
    EXPECT_EQ(form.bar2["SigmaErr"], gStatusSigmaErrText);
  }
}

TEST_F(EvaluateTest, ReShapeFindsTheAreaOfANoisySpectrumWithinFiveErrors) {
  IronDoubletLibrary();
  std::mt19937 random(20240517);
  for (const double area : {1e4, 1e5}) {
    SCOPED_TRACE(area);
    std::vector<std::uint32_t> counts = LineSpectrum(IronDoublet(area), 20.0, 0.5);
    for (std::uint32_t& c : counts) c = std::poisson_distribution<std::uint32_t>(c)(random);
    Slot(counts, kReShape);
    Run();
    EXPECT_NEAR(gEvalMeas[1][2], area, 5.0 * AreaError(area));
  }
}

// --- write-back ----------------------------------------------------------------------------------

// A ramp stays a ramp under the smoothing, so the upper copy shows where each working channel went.
std::vector<std::uint32_t> Ramp() {
  std::vector<std::uint32_t> counts(kChannels);
  for (std::size_t p = 0; p < counts.size(); ++p) counts[p] = static_cast<std::uint32_t>(10 * (p + 1));
  return counts;
}

TEST_F(EvaluateTest, TheWriteBackMovesTheZeroChannelToChannelZero) {
  Slot(Ramp(), kReShape, 20.0, 238.0);  // zero channel 12.4
  ASSERT_EQ(gPDZHeader[0].ChannelStart, 12.4);
  Run();
  EXPECT_EQ(Upper(100), 10 * 112);
  EXPECT_EQ(Upper(kChannels - 40), 10 * (kChannels - 28));
  EXPECT_EQ(Upper(kChannels - 12), 0);  // the last smoothed channels had no neighbours above
  EXPECT_EQ(Upper(kChannels - 11), static_cast<std::int32_t>(kMarker));
  EXPECT_EQ(Upper(kChannels), static_cast<std::int32_t>(kMarker));
}

TEST_F(EvaluateTest, NoLinesDrawsTheScoreCurveAndReShapeTakesPrecedence) {
  Slot(LineSpectrum(FourLines(), 20.0, 0.5), kNoLines, 20.0);
  Run();
  EXPECT_EQ(Upper(1), 0);
  EXPECT_EQ(Upper(100), 0);
  EXPECT_GT(Upper(150), 1000);  // the gain grid's true step
  EXPECT_GT(Upper(150), Upper(149));
  EXPECT_GT(Upper(150), Upper(151));
  EXPECT_EQ(Upper(201), 0);
  EXPECT_EQ(Upper(kChannels + 1), static_cast<std::int32_t>(kMarker));

  Slot(Ramp(), kNoLines | kReShape, 20.0);
  Run();
  EXPECT_EQ(Upper(150), 10 * 150);
  EXPECT_EQ(Upper(kChannels + 1), static_cast<std::int32_t>(kMarker));
}

TEST_F(EvaluateTest, TheProgramCopyChangesWhileTheLibraryKeepsItsOwn) {
  Slot(LineSpectrum(FourLines(), 19.53, 0.5), -(kReShape), 20.0, 30.0);
  Run();
  EXPECT_NEAR(gPDZHeader[0].eVCh, 19.53, 0.002);
  EXPECT_EQ(gPDZHeader[0].StarteV, 0.5);
  const PDZ_Header library = LibraryHeader();
  EXPECT_EQ(library.eVCh, 20.0);
  EXPECT_EQ(library.StarteV, 30.0);
  EXPECT_EQ(library.ChannelStart, 30.0 / 20.0 + 0.5);
  // The working spectrum from its zero channel (0.5 rounds to 0) on, in the upper copy.
  EXPECT_EQ(Upper(1), 0);
  EXPECT_NEAR(Upper(300), 50, 1);
}

// --- what every run does at its end ---------------------------------------------------------------

TEST_F(EvaluateTest, AZeroSpectrumChangesNothingButTheViewIsRecalculated) {
  Slot(std::vector<std::uint32_t>(kChannels, 0), kAutoShift, 20.0, 5.0);
  Run();
  EXPECT_EQ(gPDZHeader[0].eVCh, 20.0);
  EXPECT_EQ(gPDZHeader[0].StarteV, 5.0);
  EXPECT_EQ(gStatusLineText, "Line:?");
  EXPECT_EQ(gStatusEvChSuffix, "-Off");
  EXPECT_EQ(gStatusShiftLabel, "Shift");
  EXPECT_EQ(form.bar2["SigmaErr"], "Err:?");
  // The scale first, the zoom back at full width before the zoom start: no zoom survives a run.
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].name, "DisplayScale_Recalc");
  EXPECT_EQ(calls[0].zoomSpan, 0.25f);
  EXPECT_EQ(calls[1].name, "SpecZoom_CalcStart");
  EXPECT_EQ(calls[1].zoomSpan, 1.0f);
  EXPECT_EQ(gZoomSpan, 1.0f);
}

TEST_F(EvaluateTest, BeforeTheLibrariesLoadedTheRunChangesNothing) {
  gEvalReady = false;
  Slot(LineSpectrum(FourLines(), 19.53, 0.5), -(kAutoShift | kReShape | kNoLines), 20.0, 30.0);
  const PDZ_Header before = gPDZHeader[0];
  Run();
  EXPECT_EQ(gPDZHeader[0].eVCh, before.eVCh);
  EXPECT_EQ(gPDZHeader[0].StarteV, before.StarteV);
  EXPECT_EQ(gPDZHeader[0].ChannelStart, before.ChannelStart);
  EXPECT_EQ(gStatusLineText, "Line:?");
  EXPECT_EQ(gStatusEvChSuffix, "-Off");
  EXPECT_EQ(gStatusSigmaErrText, "Err:?");
  EXPECT_EQ(Upper(1), static_cast<std::int32_t>(kMarker));
  EXPECT_EQ(Upper(150), static_cast<std::int32_t>(kMarker));
  EXPECT_TRUE(calls.empty());
  EXPECT_EQ(gZoomSpan, 0.25f);
  EXPECT_EQ(form.bar2.count("SigmaErr"), 0u);
}

// --- bad input -----------------------------------------------------------------------------------

// Each case changes one input of a run with every switch the driver reads on. What must hold for all:
// no crash or sanitizer finding, a calibration that is finite with a positive gain, or unchanged.
TEST_F(EvaluateTest, BadInputGivesASoundResult) {
  constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
  const std::int32_t all = -(kAutoShift | kReShape | kNoLines);
  struct Case {
    const char* name;
    std::int32_t flags;
    void (*prepare)(EvaluateTest&);
    void (*check)(EvaluateTest&);
  };
  const Case cases[] = {
      {"P1 below 0.98: grid gains of 0 and below score nothing", all, [](EvaluateTest&) { gEvalEvPerChan = 0.5; },
       [](EvaluateTest&) {
         EXPECT_EQ(gStatusLineText, "Line:?");
         EXPECT_EQ(gPDZHeader[0].eVCh, 20.0);
       }},
      {"P1 0 after a failed load", all,
       [](EvaluateTest&) {
         gEvalEvPerChan = 0.0;
         gEvalOffset = 0.0;
       },
       [](EvaluateTest&) {
         EXPECT_EQ(gStatusLineText, "Line:?");
         EXPECT_EQ(gPDZHeader[0].eVCh, 20.0);
       }},
      {"negative zero channel: nothing is read before working position 0", kReShape,
       [](EvaluateTest&) {
         gPDZHeader[0].StarteV = -1016.0;  // zero channel -50.3
         gPDZHeader[0].ChannelStart = -50.3;
       },
       [](EvaluateTest&) {
         EXPECT_EQ(Upper(49), static_cast<std::int32_t>(kMarker));
         EXPECT_EQ(Upper(50), 0);  // working position 0
         EXPECT_EQ(Upper(300), 50);
         EXPECT_EQ(Upper(kChannels + 1), static_cast<std::int32_t>(kMarker));
       }},
      {"zero channel beyond 64 bits below 0: no spectrum written", kReShape,
       [](EvaluateTest&) {
         gPDZHeader[0].StarteV = -2e301;
         gPDZHeader[0].ChannelStart = -1e300;
       },
       [](EvaluateTest&) {
         EXPECT_EQ(Upper(1), static_cast<std::int32_t>(kMarker));
         EXPECT_EQ(Upper(kChannels), static_cast<std::int32_t>(kMarker));
       }},
      {"zero channel beyond 64 bits below 0: the score curve alone", kNoLines,
       [](EvaluateTest&) {
         gPDZHeader[0].StarteV = -2e301;
         gPDZHeader[0].ChannelStart = -1e300;
       },
       [](EvaluateTest&) {
         EXPECT_EQ(Upper(1), 0);
         EXPECT_EQ(Upper(kChannels), 0);
       }},
      {"zero channel not a number: nothing written", kNoLines,
       [](EvaluateTest&) {
         gPDZHeader[0].StarteV = kNaN;
         gPDZHeader[0].ChannelStart = kNaN;
       },
       [](EvaluateTest&) {
         EXPECT_EQ(Upper(1), static_cast<std::int32_t>(kMarker));
         EXPECT_EQ(Upper(150), static_cast<std::int32_t>(kMarker));
         EXPECT_EQ(gStatusLineText, "Line:?");
       }},
      {"no channels", all, [](EvaluateTest&) { gPDZHeader[0].NumChannels = 0; },
       [](EvaluateTest& t) {
         EXPECT_EQ(gPDZHeader[0].eVCh, 20.0);
         EXPECT_EQ(gPDZHeader[0].ChannelStart, 1.0);
         EXPECT_EQ(Upper(150), static_cast<std::int32_t>(kMarker));
         EXPECT_TRUE(t.calls.empty());
       }},
      {"more channels than a slot holds", all, [](EvaluateTest&) { gPDZHeader[0].NumChannels = 9000; },
       [](EvaluateTest& t) {
         EXPECT_EQ(gPDZHeader[0].ChannelStart, 1.0);
         EXPECT_EQ(gStatusLineText, "Line:?");
         EXPECT_TRUE(t.calls.empty());
       }},
      {"gain 0: no fit, no write-back", kAutoShift | kReShape | kNoLines,
       [](EvaluateTest&) { gPDZHeader[0].eVCh = 0.0; },
       [](EvaluateTest&) {
         EXPECT_EQ(gStatusSigmaErrText, "Err:?");
         EXPECT_EQ(gStatusRRText, "RR:?");
         EXPECT_EQ(gPDZHeader[0].eVCh, 0.0);
         EXPECT_EQ(Upper(1), static_cast<std::int32_t>(kMarker));
         EXPECT_EQ(Upper(150), static_cast<std::int32_t>(kMarker));
       }},
      {"negative gain", kAutoShift | kReShape, [](EvaluateTest&) { gPDZHeader[0].eVCh = -20.0; },
       [](EvaluateTest&) {
         EXPECT_EQ(gStatusSigmaErrText, "Err:?");
         EXPECT_EQ(gPDZHeader[0].eVCh, -20.0);
         EXPECT_EQ(Upper(300), static_cast<std::int32_t>(kMarker));
       }},
      {"gain not a number", kAutoShift | kReShape, [](EvaluateTest&) { gPDZHeader[0].eVCh = kNaN; },
       [](EvaluateTest&) {
         EXPECT_EQ(gStatusSigmaErrText, "Err:?");
         EXPECT_EQ(Upper(300), static_cast<std::int32_t>(kMarker));
       }},
      {"huge counts are written at most 2^31 - 1", kReShape,
       [](EvaluateTest&) {
         for (std::uint32_t c = 1; c <= kChannels; ++c) Q5_QUARNEX(PDZSpec_Set)(0, c, 0x7FFFFFFFu);
       },
       [](EvaluateTest&) {
         EXPECT_EQ(Upper(1000), 0x7FFFFFFF);
         EXPECT_EQ(gStatusLineText, "Line:?");
       }},
      {"counts above 2^31 read as negative and are written as 0", kReShape,
       [](EvaluateTest&) {
         for (std::uint32_t c = 1; c <= kChannels; ++c) Q5_QUARNEX(PDZSpec_Set)(0, c, 0xFFFFFF00u);
       },
       [](EvaluateTest&) { EXPECT_EQ(Upper(1000), 0); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Slot(LineSpectrum(FourLines(), 20.0, 1.0), c.flags, 20.0, 10.0);
    calls.clear();
    c.prepare(*this);
    const double before = gPDZHeader[0].eVCh;
    Run();
    c.check(*this);
    const double after = gPDZHeader[0].eVCh;
    EXPECT_TRUE(after == before || (std::isnan(after) && std::isnan(before)) || (std::isfinite(after) && after > 0.0))
        << after;
  }
}

}  // namespace
}  // namespace q5::eval::test
