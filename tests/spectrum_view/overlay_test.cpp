// The overlay panel's arithmetic on the two display arrays and the slot choice, against the
// spectrum library (bound as the program binds it) and a recording main window; and the texts of
// the result table.
#include "spectrum_view/overlay.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <limits>
#include <string>
#include <vector>

#include "platform/vbrt/numbers.h"
#include "platform/win32/clock.h"
#include "program/globals.h"
#include "program/library_binder.h"
#include "spectrum_library/counts.h"
#include "spectrum_library/header_records.h"
#include "spectrum_view/result_table.h"
#include "tests/support/fake_main_form.h"
#include "tests/support/view_test.h"

namespace q5::view {
namespace {

using namespace q5::core;
using Counts = std::vector<std::int32_t>;

// Extremes of the 32-bit count range, used below to show that plus clamps at both ends instead of
// wrapping round: kMax - 10 + 100 stays kMax.
constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
// The pointer code that OverlaySpectrum_CopyAtoB records first, before it restores the saved
// pointer.
constexpr std::int16_t kHourglass = 11;

// The recording main window form_ counts redraws (edsSpects), focus calls and pointer changes, so
// each test reads what the overlay code asked of the window.
class OverlayTest : public test::ViewTest {
 protected:
  void SetUp() override {
    ViewTest::SetUp();
    // With the saved pointer at 0, the last pointer change an operation records is 0 unless a test
    // sets another value.
    gSavedMousePointer = 0;
  }

  // Both display arrays as a refresh leaves them, with their maxima.
  static void Displays(const Counts& a, const Counts& b) {
    // The maxima are taken here and not by the code under test, so the expected maxima rest only
    // on these arrays.
    gDisplaySpectrum = a;
    gDisplaySpectrum2 = b;
    // An empty array gets the maximum 0, since max_element on an empty range returns its end and
    // cannot be read.
    gDisplayMax = a.empty() ? 0 : *std::max_element(a.begin(), a.end());
    gDisplayMax2 = b.empty() ? 0 : *std::max_element(b.begin(), b.end());
  }
};

// An even selector index picks slot 0 and an odd one picks slot 1, with -1 falling to slot 0.
// Every call also moves the focus exactly once.
TEST_F(OverlayTest, SlotFollowsTheSelectorAndTheFocusGoesToTheSpectrum) {
  const struct { std::int16_t index, slot; } cases[] = {{0, 0}, {1, 1}, {2, 0}, {3, 1}, {-1, 0}};
  for (const auto& c : cases) {
    // The slot is preset to 7, which no case expects, so a call that leaves it unchanged fails.
    gSpecIndex = 7;
    form_.overlayIndex = c.index;
    const int focus = form_.focusCalls;
    OverlaySlot_Select();
    EXPECT_EQ(gSpecIndex, c.slot) << c.index;
    EXPECT_EQ(form_.focusCalls, focus + 1) << c.index;
  }
}

// Switching on reads A and B at the position truncated from gFirstChan + gCursorX * gChanPerPixel.
// In the first case 0 + 1 * 2 = 2, which reads 60 and 600. A position past an array's end, or a
// NaN cursor, reads 0.
TEST_F(OverlayTest, NormaliseTakesBothCountsAtTheCursorOnce) {
  const Counts a = {0, 50, 60, 0, 80, 90};
  const Counts b = {5, 500, 600, 700, 800};
  const struct {
    float first, cursorX, perPixel;
    std::int32_t refA, refB;
  } cases[] = {
      {0.0f, 1.0f, 2.0f, 60, 600},  // position 2
      {1.0f, 1.0f, 0.5f, 50, 500},  // 1.5 cut to 1
      {0.0f, 3.0f, 1.0f, 0, 700},   // A counts 0 there: A is not drawn while normalising
      {2.0f, 3.0f, 1.0f, 90, 0},    // past B's end
      {0.0f, 40.0f, 4.0f, 0, 0},    // past both ends
      {-0.5f, 0.0f, 1.0f, 0, 5},    // -0.5 cut towards zero: position 0
      {0.0f, std::numeric_limits<float>::quiet_NaN(), 1.0f, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.first << " + " << c.cursorX << " x " << c.perPixel);
    Displays(a, b);
    gOverlayNormalize = false;
    gFirstChan = c.first;
    gCursorX = c.cursorX;
    gChanPerPixel = c.perPixel;
    // gMaxCounts is cleared so that the 800 expected afterwards must come from the larger of the
    // two display maxima, 90 and 800.
    gMaxCounts = 0;
    // Each switch, on or off, causes exactly one redraw, counted here.
    const int draws = form_.edsSpects;

    OverlayNormalize_Switch();
    EXPECT_TRUE(gOverlayNormalize);
    EXPECT_EQ(gCursorCountsA, c.refA);
    EXPECT_EQ(gCursorCountsB, c.refB);
    EXPECT_EQ(gMaxCounts, 800);
    EXPECT_EQ(form_.edsSpects, draws + 1);

    // A later cursor move does not change the references; switching off drops them.
    gCursorX += 1.0f;
    OverlayNormalize_Switch();
    EXPECT_FALSE(gOverlayNormalize);
    EXPECT_EQ(gCursorCountsA, 0);
    EXPECT_EQ(gCursorCountsB, 0);
    EXPECT_EQ(form_.edsSpects, draws + 2);
  }
}

// Plus clamps each sum into the 32-bit range and minus floors each difference at 0. B itself is
// never changed, and the maximum of A is taken again only over the positions that changed.
TEST_F(OverlayTest, PlusSaturatesAndMinusFloorsOverThePositionsBothArraysHold) {
  enum Op { kPlus, kMinus };
  const struct {
    const char* name;
    Op op;
    std::int32_t channels;
    Counts a, b, after;
    // The expected new value of gDisplayMax. In the case of a negative B, kMax - 1 - (-5) clamps
    // to kMax.
    std::int32_t max;
  } cases[] = {
      {"plus", kPlus, 3, {1, 2, 3, 0, 0}, {10, 20, 30, 0, 0}, {11, 22, 33, 0, 0}, 33},
      {"plus near 2^31", kPlus, 2, {kMax - 10, 5, 0, 0}, {100, 7, 0, 0}, {kMax, 12, 0, 0}, kMax},
      {"plus below -2^31", kPlus, 2, {kMin + 10, 4, 0, 0}, {-100, 1, 0, 0}, {kMin, 5, 0, 0}, 5},
      {"minus", kMinus, 3, {10, 20, 30, 0, 0}, {1, 25, 3, 0, 0}, {9, 0, 27, 0, 0}, 27},
      {"minus with B above A everywhere", kMinus, 3, {10, 20, 30, 0, 0}, {11, 21, 31, 0, 0}, {0, 0, 0, 0, 0}, 0},
      {"minus of a negative B", kMinus, 1, {kMax - 1, 0, 0}, {-5, 0, 0}, {kMax, 0, 0}, kMax},
      // Positions gNumChannels and up are left as they are, also in the maximum.
      {"plus stops at the range", kPlus, 2, {1, 1, 50, 0}, {1, 1, 1, 0}, {2, 2, 50, 0}, 2},
      // A sized for a smaller range than B: only the positions A holds change.
      {"plus on a shorter A", kPlus, 5, {1, 2}, {1, 1, 1, 1, 1, 1, 1}, {2, 3}, 3},
      // B too short for the range: nothing changes, not even the maximum.
      {"plus on a short B", kPlus, 5, {1, 2, 3, 4, 5, 0, 0}, {9, 9, 9, 9, 9}, {1, 2, 3, 4, 5, 0, 0}, 5},
      {"minus on a short B", kMinus, 5, {1, 2, 3, 4, 5, 0, 0}, {9, 9, 9, 9, 9}, {1, 2, 3, 4, 5, 0, 0}, 5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Displays(c.a, c.b);
    gNumChannels = c.channels;
    // A copy of B, so the test can show that neither operation writes to B.
    const Counts b = c.b;
    const int draws = form_.edsSpects;
    // The history is cleared so only this operation's pointer changes are compared.
    form_.pointerHistory.clear();

    if (c.op == kPlus) {
      OverlaySpectrum_AddB();
    } else {
      OverlaySpectrum_SubtractB();
    }
    EXPECT_EQ(gDisplaySpectrum, c.after);
    EXPECT_EQ(gDisplayMax, c.max);
    EXPECT_EQ(gDisplaySpectrum2, b);
    // The redraw and the end of the hourglass come in every case.
    EXPECT_EQ(form_.edsSpects, draws + 1);
    // Only the restored pointer 0 is recorded. Unlike the copy, add and subtract record no
    // hourglass code first.
    EXPECT_EQ(form_.pointerHistory, (std::vector<std::int16_t>{0}));
  }
}

// Copying A to B takes slot 0's display counts, header, library counts and name into slot 1. It
// also resets the live duration, shown as LSec:0.00.
TEST_F(OverlayTest, CopyAtoBCopiesDisplayHeaderCountsAndName) {
  // Slot 0's library spectrum gets 8 channels, read and written at positions 1 to 8, holding 101
  // to 108.
  Q5_QUARNEX(PDZSpec_Resize)(0, 8);
  for (std::uint32_t i = 1; i <= 8; ++i) Q5_QUARNEX(PDZSpec_Set)(0, i, 100 + i);
  PDZ_Header header{};
  header.FormatVersion = 23;
  header.NumChannels = 8;
  header.eVCh = 20.0;
  header.Vacuum = 42;
  gPDZHeader[0] = header;
  // Slot 1's header is blanked, so Vacuum 42 and NumChannels 8 there can only have come from slot
  // 0.
  gPDZHeader[1] = PDZ_Header{};
  Displays({3, 9, 4, 0}, {7, 7});
  gSlotName = {"Brass", "Old"};
  gExtHeader.DurationTime = 12.5f;
  // A saved pointer of 1 makes the history end in 1 after the hourglass code.
  gSavedMousePointer = 1;

  OverlaySpectrum_CopyAtoB();

  EXPECT_EQ(gDisplaySpectrum2, (Counts{3, 9, 4, 0}));
  EXPECT_EQ(gDisplayMax2, 9);
  EXPECT_EQ(gPDZHeader[1].Vacuum, 42);
  EXPECT_EQ(gPDZHeader[1].NumChannels, 8);
  EXPECT_EQ(Q5_QUARNEX(PDZSpec)(1, 1), 101);
  EXPECT_EQ(Q5_QUARNEX(PDZSpec)(1, 8), 108);
  EXPECT_EQ(gExtHeader.DurationTime, 0.0f);
  EXPECT_EQ(gSlotName[1], "Brass");
  EXPECT_EQ(form_.pointerHistory, (std::vector<std::int16_t>{kHourglass, 1}));
  EXPECT_EQ(form_.bar1["RunSec"], "LSec:0.00");
}

// Clearing B zeroes B's display array at A's length (6 positions, not B's 3) and its maximum. Slot
// 1's library counts and A stay as they were.
TEST_F(OverlayTest, ClearBEmptiesOnlyTheDisplayOfSlotB) {
  Q5_QUARNEX(PDZSpec_Resize)(1, 4);
  Q5_QUARNEX(PDZSpec_Set)(1, 2, 77);
  gNumChannels = 4;
  Displays({1, 2, 3, 4, 5, 6}, {9, 8, 7});
  gSlotName = {"Alpha", "Beta"};
  form_.overlayIndex = 0;

  OverlaySpectrumB_Clear();

  EXPECT_EQ(gDisplaySpectrum2, Counts(6, 0));
  EXPECT_EQ(gDisplayMax2, 0);
  EXPECT_EQ(gDisplaySpectrum, (Counts{1, 2, 3, 4, 5, 6}));
  EXPECT_EQ(Q5_QUARNEX(PDZSpec)(1, 2), 77);
  // With the selector at 0 the label shows slot 0's name.
  EXPECT_EQ(form_.labText, "Alpha");
  EXPECT_EQ(form_.edsSpects, 1);
}

// While a test runs, the redraw leaves the duration text and the RunSec panel alone. It still
// redraws once and restores the pointer.
TEST_F(OverlayTest, RedrawKeepsARunningTestsTimeAndEndsTheHourglass) {
  gTestRunning = true;
  gDurationText = "RSec:180.00";
  gSavedMousePointer = 0;
  OverlayDisplay_Update();
  EXPECT_EQ(gDurationText, "RSec:180.00");
  EXPECT_EQ(form_.bar1.count("RunSec"), 0u);
  EXPECT_EQ(form_.pointerHistory, (std::vector<std::int16_t>{0}));
  EXPECT_EQ(form_.edsSpects, 1);
}

// Selector 3 is odd, so leaving sets slot 1. Normalisation ends with both references at 0, and
// gMaxCounts becomes 50, the larger of the maxima 40 and 50.
TEST_F(OverlayTest, LeavingThePanelAtBOverAKeepsSlotBAndEndsTheNormalisation) {
  form_.overlayIndex = 3;
  gSpecIndex = 0;
  Displays({4, 40}, {5, 50});
  gMaxCounts = 4;
  gOverlayNormalize = true;
  gCursorCountsA = 4;
  gCursorCountsB = 5;

  OverlayPanel_Leave();

  EXPECT_EQ(gSpecIndex, 1);
  EXPECT_FALSE(gOverlayNormalize);
  EXPECT_EQ(gCursorCountsA, 0);
  EXPECT_EQ(gCursorCountsB, 0);
  EXPECT_EQ(gMaxCounts, 50);
  EXPECT_EQ(form_.overlayIndex, 3);
  EXPECT_EQ(form_.edsSpects, 1);
}

// --- the result table's texts --------------------------------------------------------------------

TEST_F(OverlayTest, ResultTableHeadingsStandAsTyped) {
  ::setenv("TZ", "UTC0", 1);
  ::tzset();
  using namespace std::chrono;
  // The fake clock is moved to the instant that headings[1] must show; with TZ fixed to UTC above,
  // the local-time text does not depend on the machine.
  clock_.Advance(duration_cast<milliseconds>(sys_days{2026y / 3 / 7}.time_since_epoch() + 9h + 5min + 4s));
  gBaseName = "Brass";
  // The name heading is shown exactly as typed, characters such as | < > ^ included. The third
  // heading is "Concentration (" + gBaseName + ")" when the M1Conc menu is enabled, and 20 spaces
  // when it is not.
  const struct {
    const char* name;
    bool conc;
    const char* third;
  } cases[] = {
      {"a|b", true, "Concentration (Brass)"},
      {"<x", false, "                    "},
      {">x", true, "Concentration (Brass)"},
      {"^x", false, "                    "},
  };
  for (const auto& c : cases) {
    gSlotName = {"other", c.name};
    gSpecIndex = 1;
    form_.menus["M1Conc"].enabled = c.conc;
    const auto headings = ResultTable_Headings();
    EXPECT_EQ(headings[0], c.name);
    EXPECT_EQ(headings[1], "03-07-2026 09:05:04");
    EXPECT_EQ(headings[2], c.third);
  }
}

// Numbers get ten decimals with the regional group and decimal separators. negativeForm 0 puts a
// negative value in parentheses. A tiny negative that rounds to zero shows with no sign, and NaN
// or infinity gives an empty text.
TEST_F(OverlayTest, ResultNumbersHaveTenDecimalsByTheRegionalRules) {
  vbrt::NumberFormat noLeadingZero;
  noLeadingZero.leadingZero = false;
  noLeadingZero.negativeForm = 0;
  vbrt::NumberFormat german;
  german.decimalSeparator = u',';
  german.groupSeparator = u'.';
  const struct {
    vbrt::NumberFormat format;
    double value;
    const char* text;
  } cases[] = {
      {vbrt::NumberFormat{}, 1234.5, "1,234.5000000000"},
      {vbrt::NumberFormat{}, 0.123456789012, "0.1234567890"},
      {vbrt::NumberFormat{}, -0.00000000004, "0.0000000000"},
      {german, 1234567.25, "1.234.567,2500000000"},
      {noLeadingZero, 0.5, "0.5000000000"},
      {noLeadingZero, -0.25, "(0.2500000000)"},
      {noLeadingZero, 12.5, "12.5000000000"},
      {vbrt::NumberFormat{}, std::numeric_limits<double>::quiet_NaN(), ""},
      {vbrt::NumberFormat{}, -std::numeric_limits<double>::infinity(), ""},
  };
  for (const auto& c : cases) {
    // The regional format is global state that outlives the call, so each case sets its own.
    vbrt::SetRegionalNumberFormat(c.format);
    EXPECT_EQ(ResultTable_NumberText(c.value), c.text) << c.value;
  }
}

}  // namespace
}  // namespace q5::view
