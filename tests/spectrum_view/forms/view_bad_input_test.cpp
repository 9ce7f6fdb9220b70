// Spectra with absurd channel counts and energy scales, loaded as files into the real main window,
// then drawn, zoomed in and out, panned and looked at with the cursor: every step ends, and no text
// shows a value that is not a number.
#include <gtest/gtest.h>

#include <QKeyEvent>

#include <cmath>
#include <limits>
#include <string>

#include "spectrum_view/forms/view_input.h"
#include "tests/spectrum_view/forms/view_fixture.h"

namespace q5::test {
namespace {

using namespace q5::core;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

class ViewBadInputTest : public SpectrumViewTest {
 protected:
  // Reports the first panel whose text contains a nan or inf spelling, then stops checking.
  bool FiniteTexts() const {
    for (const char* key : {"KEV", "Preset", "Counts"}) {
      const std::string text = Panel(key);
      for (const char* bad : {"nan", "inf", "NaN", "Inf", "INF"}) {
        if (text.find(bad) != std::string::npos) {
          ADD_FAILURE() << key << ": " << text;
          return false;
        }
      }
    }
    return true;
  }
  static bool FiniteView() {
    for (float v : {gZoomSpan, gChanPerPixel, gFirstChan, gCursorChan, gCursorX, gVertGain, gPlotYMax})
      if (!std::isfinite(v)) return false;
    // Besides finiteness, the first channel must be non-negative and channels per pixel positive;
    // ColumnOf divides by gChanPerPixel.
    return gFirstChan >= 0.0f && gChanPerPixel > 0.0f;
  }
  void Key(int key) {
    QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(window->PicSpec, &event);
  }
};

TEST_F(ViewBadInputTest, AbsurdHeadersDrawZoomPanAndShowTheCursor) {
  // Grid mode 3 draws grid lines, so the unusable-scale case below can count exactly three
  // horizontal ones.
  gGridMode = 3;
  const struct {
    int channels;
    double eVCh;
    double startEv;
    double channelStart;
    bool usableScale;
  } kCases[] = {
      {2048, 20.0, 0.0, 0.0, true},    {0, 20.0, 0.0, 0.0, true},
      {1, 20.0, 0.0, 0.0, true},       {2, 20.0, 0.0, 0.0, true},
      {8192, 5.0, 0.0, 0.0, true},     {2048, 0.0, 0.0, 0.0, false},
      {2048, -20.0, 0.0, 0.0, false},  {2048, kNaN, 0.0, 0.0, false},
      {2048, 1e300, 0.0, 0.0, false},  {2048, -1e300, 0.0, 0.0, false},
      {8192, 1e-300, 0.0, 0.0, false}, {2048, 20.0, kNaN, 0.0, true},
      {2048, 20.0, 1e300, 0.0, true},  {2048, 20.0, -1e300, 0.0, true},
      {2048, 20.0, 1e-300, 0.0, true}, {2048, 20.0, -5000.0, 0.0, true},
      {2048, 20.0, 0.0, kNaN, true},   {2048, 20.0, 0.0, -5.0, true},
      {2048, 20.0, 0.0, 1e300, true},  {2048, 20.0, 0.0, -1e300, true},
      {8192, 5.0, 1e300, 1e300, true}, {2048, 1e-300, 1e300, -1e300, false},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::to_string(c.channels) + " channels, eVCh " + std::to_string(c.eVCh) + ", StarteV " +
                 std::to_string(c.startEv) + ", ChannelStart " + std::to_string(c.channelStart));
    Load(Header(c.channels, c.eVCh, c.startEv, c.channelStart),
         LineCounts(c.channels, 20.0, {{kIronKa, 1000.0}, {kSilverKa, 2000.0}}));
    ASSERT_TRUE(gPdzLoaded);
    view::View_Home();
    // The view must already be finite after View_Home, before any zoom or drag is tried.
    ASSERT_TRUE(FiniteView());

    if (!c.usableScale) {
      // Only the axis: no spectrum and no vertical grid, the horizontal grid and the scale strip.
      ui::PictureBox& spec = *window->PicSpec;
      spec.SetRecording(true);
      spec.ClearRecorded();
      window->ReDrawSpct();
      spec.SetRecording(false);
      // With an unusable scale the axis scale is forced to 0, and the picture's top is 200 with no
      // pixel in display colour 0.
      EXPECT_EQ(gAxisScale, 0.0f);
      EXPECT_EQ(spec.ScaleTop(), 200.0);
      EXPECT_EQ(CountOf(Spectrum(), Colour(0)), 0);
      int horizontal = 0;
      for (const RecordedLine& l : RecordedLines(spec)) {
        EXPECT_EQ(l.y1, l.y2) << "only horizontal lines";
        horizontal += l.y1 == l.y2;
      }
      EXPECT_EQ(horizontal, 3);
    }

    // There are four clicks on Sp5Exp, then a drag that overshoots left and returns, then five
    // clicks on Sp4Cmp.
    for (int i = 0; i < 4; ++i) window->Sp5Exp->click();
    EXPECT_TRUE(FiniteView());
    const int h = window->PicSpec->height();
    const double y = window->PicSpec->PixelToScaleY(h / 2.0);
    viewforms::PicSpec_MouseDown(1, 0, 500.0, y);
    viewforms::PicSpec_MouseMove(1, 0, 300.0, y * 1.5);
    viewforms::PicSpec_MouseMove(1, 0, 900.0, y);
    viewforms::PicSpec_MouseUp(1, 0, 900.0, y);
    EXPECT_TRUE(FiniteView());
    for (int i = 0; i < 5; ++i) window->Sp4Cmp->click();
    // The cursor is tried at both edges, at a half pixel, and at 5000, which lies outside the
    // picture.
    for (double x : {0.0, 1.0, 500.5, gPicWidth - 1.0, 5000.0}) {
      viewforms::PicSpec_MouseDown(1, 0, x, y);
      viewforms::PicSpec_MouseUp(1, 0, x, y);
      EXPECT_TRUE(FiniteTexts());
    }
    Key(Qt::Key_Left);
    Key(Qt::Key_Right);
    Key(Qt::Key_PageUp);
    Key(Qt::Key_Up);
    // A drag and then a click in the scale strip must also leave the view and the panel texts
    // finite.
    viewforms::PicScale_MouseDown(1, 0, 100.0, 50.0);
    viewforms::PicScale_MouseUp(1, 0, 300.0, 50.0);
    viewforms::PicScale_MouseDown(1, 0, 0.0, 50.0);
    viewforms::PicScale_MouseUp(1, 0, 0.0, 50.0);
    EXPECT_TRUE(FiniteView());
    EXPECT_TRUE(FiniteTexts());
    Key(Qt::Key_Home);
    EXPECT_TRUE(FiniteView());
    EXPECT_TRUE(FiniteTexts());
  }
}

}  // namespace
}  // namespace q5::test
