// The spectrum view's zoom, gain, pan and cursor rules and the texts of its scale and readout,
// without a window: view variables in, view variables and texts out, with the spectrum library
// bound as the program binds it.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "platform/vbrt/numbers.h"
#include "program/globals.h"
#include "program/library_binder.h"
#include "spectrum_library/counts.h"
#include "spectrum_library/header_records.h"
#include "spectrum_view/view_rules.h"
#include "spectrum_view/zoom.h"
#include "tests/support/fake_main_form.h"

namespace q5::view {
namespace {

using namespace q5::core;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

class ZoomCursorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    vbrt::SetRegionalNumberFormat(vbrt::NumberFormat{});
    Globals_InitDefaults();
    gSpecMouseDown = false;
    gZoomCentreSet = false;
    gCursorX = 50.0f;
    gFirstChan = 0.0f;
    gCursorChan = 0.0f;
    gZoomSpan = 0.0f;
  }
  void TearDown() override { vbrt::SetRegionalNumberFormat(vbrt::NumberFormat{}); }

  // A picture 1000 columns wide over 40001 display positions whose whole range shows at zoom 0.1
  // (40 positions a column), at the home view.
  static void HomeView() {
    gPicWidth = 1000.0f;
    gNumChannels = 40001;
    gZoomMin = 0.1f;
    View_Home();
  }

  // Slot `slot` of the library and of the program: N channels of eVCh from 0 eV at channel 0,
  // channel c counting 100 + c and its upper copy 1000 + c.
  static void Spectrum(std::uint32_t slot, std::int16_t channels, double eVCh, std::uint8_t upperInUse = 0) {
    PDZ_Header h{};
    h.FormatVersion = 23;
    h.NumChannels = channels;
    h.eVCh = eVCh;
    h.UpperCopyInUse = upperInUse;
    gPDZHeader[slot] = h;
    Q5_QUARNEX(PDZ_Header_Update)(slot, &h);
    for (std::uint32_t c = 0; c < static_cast<std::uint32_t>(channels); ++c) {
      Q5_QUARNEX(PDZSpec_Set)(slot, c + 1, 100 + c);
      Q5_QUARNEX(PDZSpec_Set)(slot, channels + c + 1, 1000 + c);
    }
  }

  // Puts the cursor on display position p (40 positions a column from 0).
  static void CursorAt(double p) {
    gFirstChan = 0.0f;
    gChanPerPixel = 4.0f;
    gCursorX = static_cast<float>(p / 4.0);
  }

  test::FakeMainForm form_;
};

// --- energy scale -----------------------------------------------------------------------------

TEST_F(ZoomCursorTest, TickStepNarrowsWithTheSpacing) {
  const struct {
    float perPixel;
    std::int16_t step;
  } kCases[] = {
      {20.0f, 50}, {8.0f, 50}, {7.9f, 400}, {4.0f, 400}, {3.9f, 200}, {2.0f, 200}, {1.9f, 100},
      {1.0f, 100}, {0.9f, 50}, {0.5f, 50},  {0.4f, 20},  {0.2f, 20},  {0.19f, 10}, {0.01f, 10},
  };
  for (const auto& c : kCases) {
    gChanPerPixel = c.perPixel;
    AxisTick_Step();
    EXPECT_EQ(gTickStep, c.step) << c.perPixel;
  }
}

TEST_F(ZoomCursorTest, ScaleLabelsShowKeVWithTwoDecimals) {
  // clang-format off
  const struct {
    float axisScale;
    float position;
    const char* text;
  } kCases[] = {
      {1.5f, 4000.0f, "6.00"},  {1.5f, 0.0f, "0.00"},    {1.5f, 3333.0f, "5.00"},
      {1.5f, 200.0f, "0.30"},   {1.0f, 2500.0f, "2.50"},  // the calibration's channel axis
      {0.375f, 80000.0f, "30.00"}, {kNaN, 4000.0f, ""},   {1.5f, kInf, ""},
  };
  // clang-format on
  for (const auto& c : kCases) {
    gAxisScale = c.axisScale;
    EXPECT_EQ(ScaleLabel_Text(c.position), c.text) << c.axisScale << " " << c.position;
  }
  vbrt::NumberFormat german;
  german.decimalSeparator = u',';
  german.groupSeparator = u'.';
  vbrt::SetRegionalNumberFormat(german);
  gAxisScale = 1.5f;
  EXPECT_EQ(ScaleLabel_Text(4000.0f), "6,00");
}

TEST_F(ZoomCursorTest, ScaleTicksAndGridFollowTheView) {
  gPicWidth = 1000.0f;
  gAxisScale = 1.5f;
  gChanPerPixel = 4.0f;
  gFirstChan = 1000.0f;
  const ScaleTicks ticks = EnergyScale_Ticks();
  EXPECT_EQ(gTickStep, 400);
  // Halves round to the even number: Round((1000 + 400) / 400) = Round(3.5) = 4.
  EXPECT_FLOAT_EQ(ticks.position, 1600.0f);
  EXPECT_FLOAT_EQ(ticks.x0, 150.0f);
  EXPECT_FLOAT_EQ(ticks.step, 800.0f) << "Round(400 / 400 + 0.5) = 2";
  EXPECT_FLOAT_EQ(ticks.dx, 200.0f);
  EXPECT_FLOAT_EQ(ticks.half, 100.0f);
  EXPECT_EQ(ticks.maxTicks, 1002) << "bounded by the picture's width";

  const GridColumns grid = VerticalGrid_Columns();
  ASSERT_TRUE(grid.shown);
  // t = 1000 / 1.5 x 4 = 2666.67; spacing Round(6.67 + 0.5) x 400 = 2800 positions = 700 columns.
  EXPECT_FLOAT_EQ(grid.dx, 700.0f);
  EXPECT_NEAR(grid.x0, (9.0 * 400.0 - 1000.0) / 4.0, 1e-3) << "Fix((1000 + 2666.67) / 400) = 9";

  // Without a display scale there is no vertical grid.
  for (float scale : {0.0f, -1.5f, kNaN, kInf}) {
    gAxisScale = scale;
    EXPECT_FALSE(VerticalGrid_Columns().shown) << scale;
  }
}

// --- zoom and gain ----------------------------------------------------------------------------

TEST_F(ZoomCursorTest, GainImagesDoubleAndHalveWithinTheirLimits) {
  // clang-format off
  const struct {
    float gain;
    bool up;
    float result;
    bool redraw;
  } kCases[] = {
      {200.0f, true, 256.0f, false},  // reached by a drag: capped, not redrawn
      {128.0f, true, 256.0f, true},   {1.0f, true, 2.0f, true},
      {0.15f, false, 0.1f, false},    {0.2f, false, 0.1f, true}, {8.0f, false, 4.0f, true},
  };
  // clang-format on
  for (const auto& c : kCases) {
    gVertGain = c.gain;
    EXPECT_EQ(c.up ? VertGain_Up() : VertGain_Down(), c.redraw) << c.gain << (c.up ? " up" : " down");
    EXPECT_FLOAT_EQ(gVertGain, c.result) << c.gain;
  }
}

TEST_F(ZoomCursorTest, HomeShowsTheWholeRangeFromPositionZero) {
  gVertGain = 8.0f;
  HomeView();
  EXPECT_EQ(gZoomSpan, 0.1f);
  EXPECT_FLOAT_EQ(gChanPerPixel, 40.0f);
  EXPECT_EQ(gFirstChan, 0.0f);
  EXPECT_EQ(gCursorChan, 51.0f);
  EXPECT_EQ(gVertGain, 1.0f);
  EXPECT_EQ(form_.redraws, 1);
}

TEST_F(ZoomCursorTest, ExpandZoomsAboutTheCursor) {
  HomeView();
  gCursorX = 500.0f;
  View_Expand();
  EXPECT_FLOAT_EQ(gZoomSpan, 0.2f);
  EXPECT_FLOAT_EQ(gCursorChan, 20000.0f) << "the cursor's position with the spacing before the zoom";
  EXPECT_FLOAT_EQ(gChanPerPixel, 20.0f);
  EXPECT_NEAR(gFirstChan, 20000.0 - 1000.0 * 20.0 / 2.2, 0.01) << "the cursor at 1/2.2 of the width";
  EXPECT_EQ(form_.redraws, 1) << "expand leaves the redraw to its caller";

  // Near the end the view moves left so that the mirrored right edge stays at the last position.
  HomeView();
  gCursorX = 990.0f;
  View_Expand();
  EXPECT_NEAR(gFirstChan, 40000.0 - 2.0 * 1000.0 * 20.0 / 2.2, 0.01);

  gZoomSpan = 40.0f;
  View_Expand();
  EXPECT_EQ(gZoomSpan, 64.0f) << "not 80";
}

TEST_F(ZoomCursorTest, CompressHalvesTheZoomDownToTheWholeRange) {
  HomeView();
  gCursorX = 500.0f;
  View_Expand();
  View_Expand();  // zoom 0.4, 10 positions a column
  gCursorX = 300.0f;
  const float first = gFirstChan;
  Zoom_Out();
  EXPECT_FLOAT_EQ(gZoomSpan, 0.2f);
  EXPECT_FLOAT_EQ(gCursorChan, first + 10.0f * 300.0f);

  // At the home zoom the zoom stays and the cursor keeps its position, wherever its column is.
  HomeView();
  gCursorChan = 1234.0f;
  gCursorX = 700.0f;
  Zoom_Out();
  EXPECT_EQ(gZoomSpan, 0.1f);
  EXPECT_EQ(gCursorChan, 1234.0f);
}

TEST_F(ZoomCursorTest, ResizedViewShowsTheWholeRangeFromZero) {
  HomeView();
  gCursorX = 900.0f;
  View_Expand();
  View_Expand();
  gVertGain = 16.0f;
  const float cursor = gCursorChan;
  gZoomMin = 0.2f;  // the picture became twice as wide
  View_FullWidth();
  EXPECT_EQ(gZoomSpan, 0.2f);
  EXPECT_FLOAT_EQ(gChanPerPixel, 20.0f);
  EXPECT_EQ(gFirstChan, 0.0f);
  EXPECT_EQ(gVertGain, 1.0f);
  EXPECT_EQ(gCursorChan, cursor);
}

// --- cursor -----------------------------------------------------------------------------------

TEST_F(ZoomCursorTest, ArrowKeysMoveTheCursorOneColumnInsideThePicture) {
  gPicWidth = 1000.0f;
  // clang-format off
  const struct {
    float x;
    bool left;
    float result;
    bool moved;
  } kCases[] = {
      {1.0f, true, 1.0f, false},       {1.5f, true, 0.5f, true},       {50.0f, true, 49.0f, true},
      {999.5f, false, 1000.5f, true},  {1000.0f, false, 1000.0f, false}, {50.0f, false, 51.0f, true},
  };
  // clang-format on
  for (const auto& c : kCases) {
    gCursorX = c.x;
    EXPECT_EQ(c.left ? CursorX_Left() : CursorX_Right(), c.moved) << c.x;
    EXPECT_EQ(gCursorX, c.result) << c.x;
  }
}

// Display positions of 2 eV (0.1 channel) in these tests keep every value exact.
TEST_F(ZoomCursorTest, ReadoutShowsEnergyChannelAndCount) {
  Spectrum(0, 256, 20.0);
  gNumChannels = 256 * 20;
  const struct {
    const char* name;
    double position;
    bool calibrationOpen;
    const char* kev;
    const char* chan;
    const char* counts;
  } kCases[] = {
      {"whole channel", 2150.0, false, "Kev:4.3000", "Chan:215.", "Cnt:315"},
      {"below one channel", 5.0, false, "Kev:0.0100", "Chan:.5", "Cnt:0"},
      {"fraction", 405.0, false, "Kev:0.8100", "Chan:40.5", "Cnt:140"},
      {"last channel read", 2550.0, false, "Kev:5.1000", "Chan:255.", "Cnt:355"},
      {"channel N", 2560.0, false, "Kev:5.1200", "Chan:256.", "Cnt:0"},
      {"beyond the display", 1.0e6, false, "Kev:2,000.0000", "Chan:100000.", "Cnt:0"},
      {"position 0", 0.0, false, "Kev:0.0000", "Chan:.", "Cnt:0"},
      {"calibration axis", 215.0, true, "Kev:", "Chan:215.", "Cnt:315"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    gEnergyCalOpen = c.calibrationOpen;
    gAxisScale = c.calibrationOpen ? 1.0f : 2.0f;
    CursorAt(c.position);
    const CursorReadout r = SpecCursor_Readout();
    ASSERT_TRUE(r.placed);
    EXPECT_EQ(r.kev, c.kev);
    EXPECT_EQ(r.chan, c.chan);
    EXPECT_EQ(r.counts, c.counts);
  }
}

TEST_F(ZoomCursorTest, ReadoutCountsFollowTheCurrentSlotAndItsUpperCopy) {
  Spectrum(0, 64, 20.0);
  Spectrum(1, 32, 20.0, 1);
  gNumChannels = 64 * 20;
  gAxisScale = 2.0f;
  CursorAt(200.0);
  EXPECT_EQ(SpecCursor_Readout().counts, "Cnt:120");
  gSpecIndex = 1;
  EXPECT_EQ(SpecCursor_Readout().counts, "Cnt:1020") << "slot B uses its processed upper copy";
  // Any value other than 0 selects the upper copy, as the window counts take it.
  Spectrum(1, 32, 20.0, 7);
  EXPECT_EQ(SpecCursor_Readout().counts, "Cnt:1020");
  CursorAt(320.0);
  EXPECT_EQ(SpecCursor_Readout().counts, "Cnt:0") << "channel N of slot B's record";
  // Without an energy step the channel is 0.
  Spectrum(1, 32, 0.0);
  const CursorReadout r = SpecCursor_Readout();
  EXPECT_EQ(r.chan, "Chan:.");
  EXPECT_EQ(r.counts, "Cnt:0");
}

TEST_F(ZoomCursorTest, ReadoutFollowsTheRegionalNumberFormat) {
  Spectrum(0, 64, 20.0);
  gNumChannels = 64 * 20;
  gAxisScale = 2.0f;
  vbrt::NumberFormat german;
  german.decimalSeparator = u',';
  german.groupSeparator = u'.';
  vbrt::SetRegionalNumberFormat(german);
  CursorAt(405.0);
  const CursorReadout r = SpecCursor_Readout();
  EXPECT_EQ(r.kev, "Kev:0,8100");
  EXPECT_EQ(r.chan, "Chan:40,5");
}

TEST_F(ZoomCursorTest, CursorLineHeightAndPosition) {
  Spectrum(0, 64, 20.0);
  gNumChannels = 100;
  gAxisScale = 1.5f;
  gDisplaySpectrum.assign(102, 0);
  gDisplaySpectrum[10] = 100;
  gDisplaySpectrum[11] = 300;
  gDisplaySpectrum[20] = 500;
  gDisplaySpectrum[30] = 5000;
  gDisplayMax = 5000;
  gMaxCounts = 5000;
  gPlotYMax = 1000.0f;
  const struct {
    double position;
    float top;
    float cursorChan;
  } kCases[] = {
      {20.0, 500.0f, 20.0f},    // a whole position shows its value
      {10.25, 150.0f, 10.25f},  // between two positions, the straight line through them
      {50.0, 75.0f, 50.0f},     // over zero counts: 7.5 % of the picture's height
      {30.0, 1000.0f, 30.0f},   // above the top: held at the top
      {500.0, 75.0f, 99.0f},    // beyond the last position: held there
  };
  for (const auto& c : kCases) {
    CursorAt(c.position);
    const CursorReadout r = SpecCursor_Readout();
    EXPECT_FLOAT_EQ(r.lineTop, c.top) << c.position;
    EXPECT_FLOAT_EQ(gCursorChan, c.cursorChan) << c.position;
  }

  // Nothing counted: 15 count units, and the cursor position stays.
  gMaxCounts = 0;
  gCursorChan = 7.0f;
  CursorAt(20.0);
  EXPECT_EQ(SpecCursor_Readout().lineTop, 15.0f);
  EXPECT_EQ(gCursorChan, 7.0f);

  // A position below 0: nothing is placed.
  gFirstChan = 0.0f;
  gCursorX = -2.0f;
  EXPECT_FALSE(SpecCursor_Readout().placed);
  gCursorX = kNaN;
  EXPECT_FALSE(SpecCursor_Readout().placed);
}

TEST_F(ZoomCursorTest, PlottedValueInterpolatesBetweenPositions) {
  const std::vector<std::int32_t> d = {0, 10, 30, 2000000000, -40};
  // clang-format off
  const struct {
    float position;
    float value;
  } kCases[] = {
      {1.0f, 10.0f},  {2.0f, 30.0f},   {1.5f, 20.0f}, {1.25f, 15.0f}, {3.0f, 2000000000.0f},
      {4.0f, -40.0f},  // a whole position is D(p), even the last one
      {4.5f, -20.0f},  // past the last element the array reads 0
      {-0.5f, 0.0f},  {-3.0f, 0.0f},  {1.0e30f, 0.0f}, {kNaN, 0.0f},   {kInf, 0.0f},
  };
  // clang-format on
  for (const auto& c : kCases) EXPECT_FLOAT_EQ(DisplayValueAt(d, c.position), c.value) << c.position;
}

// --- the mouse --------------------------------------------------------------------------------

TEST_F(ZoomCursorTest, ClickPlacesTheCursorOnlyAboveTheBaseLine) {
  HomeView();
  gZoomCentreSet = true;
  const struct {
    float y;
    float downY;
  } kBelow[] = {{0.0f, 5.0f}, {-3.0f, 5.0f}, {5.0f, 0.0f}, {5.0f, -1.0f}};
  for (const auto& c : kBelow) {
    EXPECT_EQ(SpecTrack_Rule(321.0f, c.y, 300.0f, c.downY), ViewChange::kNone) << c.y << " " << c.downY;
    EXPECT_EQ(gCursorX, 50.0f);
    EXPECT_FALSE(gZoomCentreSet) << "every tracking call clears it";
  }
  EXPECT_EQ(SpecTrack_Rule(321.0f, 5.0f, 300.0f, 5.0f), ViewChange::kCursorAndRedraw);
  EXPECT_EQ(gCursorX, 321.0f);
}

TEST_F(ZoomCursorTest, DragUpwardsRaisesTheGainAtEveryMove) {
  HomeView();
  gSpecMouseDown = true;
  EXPECT_EQ(SpecTrack_Rule(300.0f, 20.0f, 300.0f, 10.0f), ViewChange::kRedraw);
  EXPECT_FLOAT_EQ(gVertGain, 2.0f);
  SpecTrack_Rule(300.0f, 20.0f, 300.0f, 10.0f);
  EXPECT_FLOAT_EQ(gVertGain, 4.0f) << "measured from the press point, multiplied at every move";
  SpecTrack_Rule(300.0f, 5.0f, 300.0f, 10.0f);
  EXPECT_FLOAT_EQ(gVertGain, 2.0f);
  SpecTrack_Rule(300.0f, 1.0e6f, 300.0f, 1.0f);
  EXPECT_EQ(gVertGain, 51200.0f);
  SpecTrack_Rule(300.0f, 1.0f, 300.0f, 1.0e9f);
  EXPECT_EQ(gVertGain, 0.001f);
  // Left of the picture's edge the gain still changes, but nothing else and no redraw.
  gVertGain = 1.0f;
  EXPECT_EQ(SpecTrack_Rule(-5.0f, 20.0f, 300.0f, 10.0f), ViewChange::kNone);
  EXPECT_FLOAT_EQ(gVertGain, 2.0f);
  EXPECT_EQ(gZoomSpan, 0.1f);
}

TEST_F(ZoomCursorTest, SidewaysDragZoomsFromZeroAndPansElsewhere) {
  HomeView();
  gSpecMouseDown = true;
  // From position 0: 880 columns to the right add 880 / (1000 x 40 x 2.2) = 0.01 to the zoom.
  EXPECT_EQ(SpecTrack_Rule(1180.0f, 10.0f, 300.0f, 10.0f), ViewChange::kRedraw);
  EXPECT_FLOAT_EQ(gZoomSpan, 0.11f);
  EXPECT_TRUE(gZoomCentreSet);
  EXPECT_EQ(gFirstChan, 0.0f);
  // A drag to the left cannot zoom out past the whole range.
  SpecTrack_Rule(10.0f, 10.0f, 900.0f, 10.0f);
  EXPECT_EQ(gZoomSpan, 0.1f);
  // After a zoom drag from position 0 the expand keeps the first position at 0.
  gSpecMouseDown = false;
  gCursorX = 500.0f;
  View_Expand();
  EXPECT_EQ(gFirstChan, 0.0f);
  EXPECT_FLOAT_EQ(gZoomSpan, 0.2f);

  // A view that starts further right pans: 110 columns left of the press move the view on.
  gZoomCentreSet = false;
  gZoomSpan = 1.0f;
  SpecZoom_CalcStart();
  gFirstChan = 1000.0f;
  gSpecMouseDown = true;
  EXPECT_EQ(SpecTrack_Rule(190.0f, 10.0f, 300.0f, 10.0f), ViewChange::kRedraw);
  // d = 110; first 1000 + 110 x 4 / 2.2 = 1200; cursor 1200 + 1110 x 4 / 2.2; then centred on it.
  EXPECT_NEAR(gCursorChan, 1200.0 + 1110.0 * 4.0 / 2.2, 0.01);
  EXPECT_NEAR(gFirstChan, gCursorChan - 1000.0 * 4.0 / 2.2, 0.01);
  EXPECT_FALSE(gZoomCentreSet);
}

TEST_F(ZoomCursorTest, ScaleStripDragZoomsToTheMarkedStretch) {
  gPicWidth = 1000.0f;
  gNumChannels = 40001;
  gZoomMin = 0.1f;
  gChanPerPixel = 4.0f;
  for (auto [down, up] : {std::pair{100.0f, 300.0f}, std::pair{300.0f, 100.0f}}) {
    gZoomCentreSet = false;
    gChanPerPixel = 4.0f;
    ASSERT_TRUE(ScaleStrip_Zoom(down, up));
    // lo 100, hi 300, w 200: cursor 600, column (1200 + 200 + 600) / 2 = 1000, zoom 600000 / 660000.
    EXPECT_FLOAT_EQ(gZoomSpan, 600000.0f / 660000.0f);
    EXPECT_FLOAT_EQ(gCursorX, 1000.0f);
    EXPECT_NEAR(gCursorChan, 2600.0, 0.01);
    EXPECT_NEAR(gFirstChan, 600.0, 0.01);
  }
  // A click at one place zooms in to the limit, or out to the whole range.
  ASSERT_TRUE(ScaleStrip_Zoom(500.0f, 500.0f));
  EXPECT_FLOAT_EQ(gZoomSpan, 10.0f / 2.2f) << "lo = hi: 10 x c x lo / (c x 2.2 x hi)";
  ASSERT_TRUE(ScaleStrip_Zoom(0.0f, 500.0f));
  EXPECT_EQ(gZoomSpan, 0.1f);
}

TEST_F(ZoomCursorTest, ScaleStripClickAtTheLeftEdgeLeavesTheViewAsItIs) {
  HomeView();
  gCursorX = 321.0f;
  const float before[] = {gZoomSpan, gChanPerPixel, gFirstChan, gCursorChan, gCursorX};
  EXPECT_FALSE(ScaleStrip_Zoom(0.0f, 0.0f));
  EXPECT_FALSE(ScaleStrip_Zoom(kNaN, 10.0f));
  const float after[] = {gZoomSpan, gChanPerPixel, gFirstChan, gCursorChan, gCursorX};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(after[i], before[i]) << i;
}

// --- bad view states --------------------------------------------------------------------------

// Every rule and the readout over absurd view states: the view variables stay finite numbers and
// no text shows a value that is not one.
TEST_F(ZoomCursorTest, AbsurdViewStatesKeepTheViewFinite) {
  Spectrum(0, 64, 20.0);
  gDisplaySpectrum.assign(10, 7);
  gDisplayMax = 7;
  const struct {
    const char* name;
    float picWidth;
    std::int32_t numChannels;
    float zoomMin;
    float axisScale;
    double eVCh;
  } kCases[] = {
      {"no picture", 0.0f, 40001, 0.1f, 1.5f, 20.0},
      {"no display positions", 1000.0f, 0, 0.1f, 1.5f, 20.0},
      {"zoom 0", 1000.0f, 40001, 0.0f, 1.5f, 20.0},
      {"tiny zoom", 1000.0f, 40001, 1.0e-38f, 1.5f, 20.0},
      {"huge zoom", 1000.0f, 40001, 1.0e30f, 1.5f, 20.0},
      {"no scale", 1000.0f, 40001, 0.1f, 0.0f, 0.0},
      {"scale not a number", 1000.0f, 40001, 0.1f, kNaN, std::nan("")},
      {"huge scale", 1000.0f, 40001, 0.1f, 1.0e30f, 1.0e300},
      {"negative step", 1000.0f, 40001, 0.1f, -1.5f, -20.0},
  };
  const auto finiteText = [](const std::string& text) {
    return text.find("nan") == std::string::npos && text.find("inf") == std::string::npos &&
           text.find("NaN") == std::string::npos && text.find("Inf") == std::string::npos;
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    Globals_InitDefaults();
    gPDZHeader[0].eVCh = c.eVCh;
    gPicWidth = c.picWidth;
    gNumChannels = c.numChannels;
    gZoomMin = c.zoomMin;
    gAxisScale = c.axisScale;
    gMaxCounts = 7;
    gPlotYMax = 10.0f;
    gCursorX = 50.0f;
    View_Home();
    for (int i = 0; i < 12; ++i) View_Expand();
    gSpecMouseDown = true;
    SpecTrack_Rule(10.0f, 50.0f, 400.0f, 10.0f);
    SpecTrack_Rule(900.0f, 50.0f, 400.0f, 10.0f);
    gSpecMouseDown = false;
    ScaleStrip_Zoom(10.0f, 900.0f);
    ScaleStrip_Zoom(900.0f, 0.0f);
    for (int i = 0; i < 12; ++i) {
      Zoom_Out();
      SpecZoom_CalcStart();
    }
    for (float x : {0.0f, 1.0f, 999.0f, 1.0e30f}) {
      SpecTrack_Rule(x, 5.0f, x, 5.0f);
      CursorX_Left();
      CursorX_Right();
      const CursorReadout r = SpecCursor_Readout();
      EXPECT_TRUE(finiteText(r.kev) && finiteText(r.chan) && finiteText(r.counts)) << r.kev << r.chan << r.counts;
      EXPECT_TRUE(std::isfinite(r.lineTop));
      const ScaleTicks ticks = EnergyScale_Ticks();
      EXPECT_LE(ticks.maxTicks, static_cast<int>(std::max(c.picWidth, 0.0f)) + 2);
      EXPECT_TRUE(finiteText(ScaleLabel_Text(ticks.position)));
      VerticalGrid_Columns();
    }
    for (float v : {gZoomSpan, gChanPerPixel, gFirstChan, gCursorChan, gVertGain}) EXPECT_TRUE(std::isfinite(v)) << v;
    EXPECT_GE(gFirstChan, 0.0f);
    EXPECT_GT(gChanPerPixel, 0.0f);
  }
}

}  // namespace
}  // namespace q5::view
