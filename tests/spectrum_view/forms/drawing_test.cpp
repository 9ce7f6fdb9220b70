// The spectrum picture and the energy scale as drawn on the real main window's picture boxes: peaks
// at the columns their energies give, the scale's labels at their ticks, zoom, the overlay's
// colours, the grid, the cursor line and the count range of each redraw.
#include <gtest/gtest.h>

#include <cstdio>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "spectrum_view/forms/spectrum_drawing.h"
#include "spectrum_view/forms/view_input.h"
#include "spectrum_view/view_rules.h"
#include "spectrum_view/zoom.h"
#include "tests/spectrum_view/forms/view_fixture.h"

namespace q5::test {
namespace {

using namespace q5::core;

class DrawingTest : public SpectrumViewTest {
 protected:
  // Each line in view tops out in its own column, within a pixel; lines outside the view are not
  // looked for.
  void ExpectLinesAtTheirColumns(const std::vector<Line>& lines, const char* when) {
    const QImage image = Spectrum();
    for (const Line& line : lines) {
      const double expected = ColumnOf(line.energy);
      if (expected < 15.0 || expected > image.width() - 15.0) continue;
      EXPECT_NEAR(PeakColumn(image, expected, Colour(0)), expected, 1.0) << when << ": line at " << line.energy;
    }
  }

  // Every labelled tick of the scale stands at the column of the energy its label names.
  void ExpectLabelsAtTheirTicks() {
    ui::PictureBox& strip = *window->PicScale;
    strip.SetRecording(true);
    strip.ClearRecorded();
    viewforms::EnergyScale_Draw();
    strip.SetRecording(false);
    const std::vector<RecordedText> labels = RecordedTexts(strip);
    const std::vector<RecordedLine> ticks = RecordedLines(strip);
    ASSERT_GE(labels.size(), 3u);
    for (const RecordedText& label : labels) {
      EXPECT_EQ(label.y, labels.front().y) << "the labels stand in one row";
      EXPECT_LT(label.y, 80.0) << "below the ticks' lower ends";
      const double x = label.x + 10.0;
      EXPECT_NEAR(x, ColumnOf(std::atof(label.text.c_str()) * 1000.0), 1.0) << label.text;
      const bool ticked = std::any_of(ticks.begin(), ticks.end(), [x](const RecordedLine& t) {
        return t.x1 == x && t.x2 == x && t.y1 == 100.0 && t.y2 == 80.0;
      });
      EXPECT_TRUE(ticked) << "a tick under " << label.text;
    }
  }

  // In the column nearest `column` the first colour shows above the second (or the second not at all).
  static bool Above(const QImage& image, double column, QRgb upper, QRgb lower) {
    const int x = static_cast<int>(std::lround(column));
    const int top = TopRow(image, x, upper);
    const int other = TopRow(image, x, lower);
    return top >= 0 && (other < 0 || top < other);
  }

  const std::vector<Line> lines_ = {{kIronKa, 1000.0}, {kCopperKa, 2000.0}, {kSilverKa, 3000.0}};
};

TEST_F(DrawingTest, PeaksStandAtTheirEnergiesThroughExpandCompressAndHome) {
  for (double eVCh : {20.0, 5.0}) {
    SCOPED_TRACE(eVCh);
    const int channels = eVCh == 20.0 ? 2048 : 8192;
    LoadLines(channels, eVCh, lines_);
    view::View_Home();
    ASSERT_GT(gMaxCounts, 0);
    ASSERT_EQ(gFirstChan, 0.0f);
    // The whole range shows: even silver at 22.1 keV, past the part of the range a display cut at
    // N x eVCh positions would keep at 5 eV a channel.
    ExpectLinesAtTheirColumns(lines_, "home");
    const double silver = ColumnOf(kSilverKa);
    EXPECT_GT(PeakColumn(Spectrum(), silver, Colour(0)), 0.0) << "silver is drawn";
    ExpectLabelsAtTheirTicks();
    const double ironAtHome = ColumnOf(kIronKa);

    // The cursor on the iron line, then twice expand: the lines move by the new first position
    // and spacing, iron staying under the cursor.
    viewforms::PicSpec_MouseDown(1, 0, ironAtHome, gPlotYMax / 2);
    viewforms::PicSpec_MouseUp(1, 0, ironAtHome, gPlotYMax / 2);
    const float homeSpacing = gChanPerPixel;
    viewforms::Sp5Exp_Click();
    viewforms::Sp5Exp_Click();
    EXPECT_FLOAT_EQ(gChanPerPixel, homeSpacing / 4.0f);
    EXPECT_GT(gFirstChan, 0.0f);
    ExpectLinesAtTheirColumns(lines_, "expanded");
    EXPECT_NEAR(ColumnOf(kIronKa), gCursorX, 2.0) << "iron stays at the cursor";
    ExpectLabelsAtTheirTicks();

    // Compressed twice, the lines come back.
    viewforms::Sp4Cmp_Click();
    viewforms::Sp4Cmp_Click();
    EXPECT_FLOAT_EQ(gChanPerPixel, homeSpacing);
    EXPECT_EQ(gFirstChan, 0.0f);
    EXPECT_NEAR(PeakColumn(Spectrum(), ironAtHome, Colour(0)), ironAtHome, 1.0);
    ExpectLinesAtTheirColumns(lines_, "compressed");

    // Zoomed in far, then home: the whole range again.
    for (int i = 0; i < 6; ++i) viewforms::Sp5Exp_Click();
    viewforms::Sp0Home_Click();
    EXPECT_EQ(gFirstChan, 0.0f);
    EXPECT_FLOAT_EQ(gChanPerPixel, homeSpacing);
    ExpectLinesAtTheirColumns(lines_, "home again");
  }
}

TEST_F(DrawingTest, ScaleLabelsTheirTicksAndTheCursorTick) {
  LoadLines(2048, 20.0, lines_);
  gFirstChan = 1000.0f;
  gChanPerPixel = 4.0f;
  gCursorX = 321.0f;
  ui::PictureBox& strip = *window->PicScale;
  strip.SetRecording(true);
  viewforms::EnergyScale_Draw();
  // Step 400 positions: the first tick at Round(1400 / 400) x 400 = 1600 (2.40 keV, column 150),
  // then every 800 positions (200 columns) with an unlabelled tick half way. The labels stand where
  // the digits of the strip's bold 11-pixel DejaVu Sans clear the ticks' ends (80) by 2 pixels of
  // the strip's 28: lower than the design's 85.
  const std::vector<std::string> expected = {
      "Cls b=16777215",
      "Scale 0,100-" + std::to_string(static_cast<int>(gPicWidth)) + ",0",
      "Print 140,77.15401785714286 \"2.40\" c=0",
      "Line 50,100-50,80 c=0",
      "Line 150,100-150,80 c=0",
      "Print 340,77.15401785714286 \"3.60\" c=0",
      "Line 250,100-250,80 c=0",
      "Line 350,100-350,80 c=0",
  };
  ASSERT_GE(strip.Recorded().size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(strip.Recorded()[i], expected[i]) << i;
  const int ticks = static_cast<int>(RecordedTexts(strip).size());
  EXPECT_EQ(ticks, static_cast<int>((gPicWidth - 150.0f) / 200.0f) + 1) << "labels up to the right edge";
  EXPECT_EQ(gPlotLimit, 10.0f * (1600.0f + 800.0f * static_cast<float>(ticks)));
  // The cursor tick: at the cursor's column, from 78 to 98 of the strip.
  EXPECT_NEAR(window->ScaleLine->X1(), 321.0, 1e-9);
  EXPECT_NEAR(window->ScaleLine->X2(), 321.0, 1e-9);
  EXPECT_NEAR(window->ScaleLine->Y1(), 78.0, 0.3);
  EXPECT_NEAR(window->ScaleLine->Y2(), 98.0, 0.3);
  EXPECT_EQ(strip.FontName(), "MS Sans Serif");
  EXPECT_TRUE(strip.FontBold());
  EXPECT_EQ(strip.FontSize(), 8.25);
}

// Wherever the ticks fall, every label stays whole inside the strip: one whose tick lies near the
// right edge ends inside the window's edge instead of being cut ("40." for 40.42).
TEST_F(DrawingTest, ScaleLabelsEndInsideTheStrip) {
  LoadLines(2048, 20.0, lines_);
  gChanPerPixel = 4.0f;
  ui::PictureBox& strip = *window->PicScale;
  int nearTheEdge = 0;
  gFirstChan = 1000.0f;
  // Ticks come every 200 columns: picture widths over one such period put the last tick at every
  // distance from the right edge.
  const float width = gPicWidth;
  for (float first = width - 200.0f; first <= width; first += 1.0f) {
    gPicWidth = first;
    strip.ClearRecorded();
    strip.SetRecording(true);
    viewforms::EnergyScale_Draw();
    for (const std::string& entry : strip.Recorded()) {
      double x = 0, y = 0;
      char text[32] = {};
      if (std::sscanf(entry.c_str(), "Print %lf,%lf \"%31[^\"]\"", &x, &y, text) != 3) continue;
      const double right = x + strip.TextWidth(text);
      EXPECT_LE(right, gPicWidth - 4.0) << entry << " runs into the window's edge at width " << first;
      if (right > gPicWidth - 10.0) ++nearTheEdge;
    }
    strip.SetRecording(false);
  }
  gPicWidth = width;
  EXPECT_GT(nearTheEdge, 0) << "some tick fell where its label had to keep to the edge";
}

// The scale as it shows on the screen, at the screen's own pixels (the font set-ups run this with a
// scale factor of 1.25 too): in every tick's column the tick's dark run from the strip's top ends at
// the tick's lower end and two free pixels follow before any digit below it, and the last label
// leaves the window's last two pixel columns free. Picture widths over one tick period put the last label
// at every distance from the right edge.
TEST_F(DrawingTest, ScaleTicksStayClearOfTheLabelsAndTheLastLabelEndsInside) {
  LoadLines(2048, 20.0, lines_);
  gChanPerPixel = 4.0f;
  gFirstChan = 1000.0f;
  ui::PictureBox& strip = *window->PicScale;
  const float width = gPicWidth;
  int labelsSeen = 0;
  std::set<std::string> faults;
  for (float picture = width - 200.0f; picture <= width; picture += 7.0f) {
    gPicWidth = picture;
    strip.ClearRecorded();
    strip.SetRecording(true);
    viewforms::EnergyScale_Draw();
    strip.SetRecording(false);
    const QImage shot = strip.grab().toImage();
    const double ratio = shot.devicePixelRatio();
    const auto dark = [&shot](int x, int y) { return qGray(shot.pixel(x, y)) < 128; };
    const int tickEnd = static_cast<int>(std::ceil(strip.height() * 0.2 * ratio));
    const std::string at = "picture width " + std::to_string(picture);
    for (const RecordedLine& tick : RecordedLines(strip)) {
      if (tick.x1 != tick.x2 || tick.y1 != 100.0 || tick.y2 != 80.0) continue;
      const int column = static_cast<int>(std::lround(strip.ScaleToPixelX(tick.x1) * ratio));
      for (int x = std::max(0, column - 1); x <= std::min(shot.width() - 1, column + 1); ++x) {
        if (!dark(x, 1)) continue;
        int y = 1;
        while (y < shot.height() && dark(x, y)) ++y;
        if (y > tickEnd + 1) faults.insert("the tick at column " + std::to_string(x) + " runs into a label, " + at);
        for (int free = y; free < std::min(shot.height(), y + static_cast<int>(2 * ratio)); ++free) {
          if (dark(x, free))
            faults.insert("a digit comes within 2 pixels of the tick at column " + std::to_string(x) + ", " + at);
        }
      }
    }
    // The strip reaches past the window's client area, under its frame: its labels end 2 pixels
    // before the window's last column.
    const int edge = std::min(strip.width(), strip.parentWidget()->width() - strip.x());
    for (int x = static_cast<int>(std::floor((edge - 2.0) * ratio)); x < shot.width(); ++x) {
      for (int y = tickEnd + 1; y < shot.height(); ++y) {
        if (dark(x, y)) faults.insert("the last label reaches the strip's edge, " + at);
      }
    }
    labelsSeen += static_cast<int>(RecordedTexts(strip).size());
  }
  gPicWidth = width;
  EXPECT_GT(labelsSeen, 0);
  std::string shown;
  for (const std::string& fault : faults) shown += fault + "\n";
  EXPECT_TRUE(faults.empty()) << faults.size() << " faults:\n" << shown.substr(0, 2000);
}

TEST_F(DrawingTest, OverlayDrawsTheOtherSlotInItsColour) {
  // Slot A: iron; slot B: copper, twice as high.
  LoadLines(2048, 20.0, {{kIronKa, 1000.0}});
  SelectOverlay(1);
  LoadLines(2048, 20.0, {{kCopperKa, 2000.0}});
  view::View_Home();
  const double iron = ColumnOf(kIronKa);
  const double copper = ColumnOf(kCopperKa);

  SelectOverlay(2);  // "A/B": A in slot 0, B over it in slot 4
  QImage image = Spectrum();
  EXPECT_NEAR(PeakColumn(image, iron, Colour(0)), iron, 1.0);
  EXPECT_NEAR(PeakColumn(image, copper, Colour(4)), copper, 1.0);
  EXPECT_TRUE(Above(image, copper, Colour(4), Colour(0))) << "B's peak over A's base line";

  SelectOverlay(3);  // "B/A": B in slot 0, A in slot 4
  image = Spectrum();
  EXPECT_NEAR(PeakColumn(image, copper, Colour(0)), copper, 1.0);
  EXPECT_NEAR(PeakColumn(image, iron, Colour(4)), iron, 1.0);
  EXPECT_TRUE(Above(image, iron, Colour(4), Colour(0)));

  // "A" alone: B is not drawn, but its larger maximum still sets the range, so A is drawn smaller.
  SelectOverlay(0);
  image = Spectrum();
  EXPECT_EQ(CountOf(image, Colour(4)), 0);
  EXPECT_NEAR(gPlotYMax, gDisplayMax2 / 0.9, 0.01) << "B's maximum stands at 0.9 of the height";
  const int column = static_cast<int>(std::lround(PeakColumn(image, iron, Colour(0))));
  const float value = view::DisplayValueAt(gDisplaySpectrum, gFirstChan + static_cast<float>(column) * gChanPerPixel);
  const int h = image.height();
  EXPECT_NEAR(h - TopRow(image, column, Colour(0)), h * value / gPlotYMax, 1.5);
  EXPECT_LT(h - TopRow(image, column, Colour(0)), 0.5 * h) << "A, half of B, below half the height";
}

TEST_F(DrawingTest, DualFileDrawsBInSlot4InEveryPosition) {
  // The file's first spectrum (copper) goes to slot B, its second (iron) to slot A.
  const std::vector<std::uint32_t> copper = LineCounts(2048, 20.0, {{kCopperKa, 2000.0}});
  const std::vector<std::uint32_t> iron = LineCounts(2048, 20.0, {{kIronKa, 1500.0}});
  Load(Header(2048, 20.0), copper, &iron);
  ASSERT_TRUE(gDualPDZ);
  view::View_Home();
  for (int index = 0; index < 4; ++index) {
    SCOPED_TRACE(index);
    SelectOverlay(index);
    const QImage image = Spectrum();
    const double column = ColumnOf(kCopperKa);
    EXPECT_NEAR(PeakColumn(image, column, Colour(4)), column, 1.0) << "B in slot 4";
    // B is drawn last: its top is never covered by the current slot's colour.
    EXPECT_TRUE(Above(image, column, Colour(4), Colour(0)));
  }
  EXPECT_EQ(window->TxtLab->text().endsWith(" Dual"), true);
}

TEST_F(DrawingTest, ButtonHeldWithSlotBCurrentLeavesBOut) {
  gGridMode = 3;
  LoadLines(2048, 20.0, {{kIronKa, 1000.0}});
  SelectOverlay(1);
  LoadLines(2048, 20.0, {{kCopperKa, 1000.0}});
  view::View_Home();
  EXPECT_GT(CountOf(Spectrum(), Colour(0)), 0);

  gSpecMouseDown = true;
  window->EdsSpect();
  QImage image = Spectrum();
  EXPECT_EQ(CountOf(image, Colour(0)), 0) << "no spectrum B";
  EXPECT_EQ(CountOf(image, qRgb(0, 0, 0)), 0) << "no grid during a drag";
  // "B/A": A still comes with the overlay step.
  window->comboboxOverLay->setCurrentIndex(3);
  window->EdsSpect();
  image = Spectrum();
  EXPECT_EQ(CountOf(image, Colour(0)), 0);
  EXPECT_NEAR(PeakColumn(image, ColumnOf(kIronKa), Colour(4)), ColumnOf(kIronKa), 1.0);
  gSpecMouseDown = false;
}

TEST_F(DrawingTest, GridModesDrawTheirBlackLines) {
  LoadLines(2048, 20.0, lines_);
  view::View_Home();
  ui::PictureBox& spec = *window->PicSpec;
  // clang-format off
  const struct {
    std::int16_t mode;
    bool peakId;
    int horizontal;
    bool vertical;
  } kCases[] = {{0, false, 0, false}, {1, false, 3, false}, {2, false, 0, true},
                {3, false, 3, true},  {3, true, 0, false}};
  // clang-format on
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.mode);
    gGridMode = c.mode;
    gPeakIDOn = c.peakId;
    spec.SetRecording(true);
    spec.ClearRecorded();
    window->EdsSpect();
    spec.SetRecording(false);
    // The grid's range is the limited one, set before the grid is drawn.
    const float top = std::clamp(gMaxCounts / (gMaxPeakHeight * gVertGain), 16.0f, 6500000.0f);
    int horizontal = 0;
    int vertical = 0;
    for (const RecordedLine& l : RecordedLines(spec)) {
      if (l.rgb != 0) continue;
      if (l.y1 == l.y2) {
        ++horizontal;
        EXPECT_EQ(l.x1, 0.0);
        EXPECT_EQ(l.x2, gPicWidth);
        EXPECT_NEAR(l.y1, top * horizontal / 4.0, top * 1e-6) << "at quarters of the top";
      } else {
        ++vertical;
        EXPECT_EQ(l.x1, l.x2);
        EXPECT_EQ(l.y1, 0.0);
        EXPECT_NEAR(l.y2, top + 1.0, top * 1e-6);
      }
    }
    EXPECT_EQ(horizontal, c.horizontal);
    EXPECT_EQ(vertical > 0, c.vertical);
    EXPECT_LE(vertical, 13);
    // And on the picture: the middle line runs across in black.
    const QImage image = Spectrum();
    if (c.horizontal > 0) { EXPECT_GT(CountOf(image, qRgb(0, 0, 0)), image.width() * 2); }
    if (c.horizontal == 0 && !c.vertical) { EXPECT_EQ(CountOf(image, qRgb(0, 0, 0)), 0); }
  }
  gPeakIDOn = false;
}

TEST_F(DrawingTest, CursorLineStandsAtTheCursorAndStaysVisible) {
  // Without counts: 15 count units of the axis 0 to 200.
  window->ReDrawSpct();
  EXPECT_EQ(window->PicSpec->ScaleTop(), 200.0);
  EXPECT_NEAR(window->CurLine->X1(), 50.0, 1e-9);
  EXPECT_NEAR(window->CurLine->Y2(), 15.0, 0.5);
  EXPECT_NEAR(window->CurLine->Y1(), 0.0, 0.5);

  LoadLines(2048, 20.0, lines_);
  view::View_Home();
  // Over the empty region beyond the lines: 7.5 % of the picture's height; on a line: its height.
  const double empty = ColumnOf(35000.0);
  viewforms::PicSpec_MouseDown(1, 0, empty, 10.0);
  viewforms::PicSpec_MouseUp(1, 0, empty, 10.0);
  ui::LineControl& line = *window->CurLine;
  EXPECT_NEAR(line.PixelStart().x(), empty, 1e-3);
  const double h = window->PicSpec->height();
  EXPECT_GE(line.PixelStart().y() - line.PixelEnd().y(), 0.075 * h - 1.0);
  EXPECT_LE(line.PixelStart().y() - line.PixelEnd().y(), 0.075 * h + 1.0);
  const double iron = std::round(ColumnOf(kIronKa));
  viewforms::PicSpec_MouseDown(1, 0, iron, 10.0);
  viewforms::PicSpec_MouseUp(1, 0, iron, 10.0);
  EXPECT_NEAR(line.PixelStart().x(), iron, 0.5);
  const int top = TopRow(Spectrum(), static_cast<int>(iron), Colour(0));
  EXPECT_NEAR(line.PixelEnd().y(), top, 2.0) << "the line reaches the spectrum";
}

// The count range of each redraw: the grid's limited range and the plot's own.
TEST_F(DrawingTest, CountRangeOfTheGridAndOfThePlot) {
  gGridMode = 1;
  gAxisScale = 1.5f;
  gNumChannels = 600;  // fewer positions than columns: the plot stops at the last one
  gChanPerPixel = 1.0f;
  gFirstChan = 0.0f;
  gPlotLimit = 1.0e9f;
  ui::PictureBox& spec = *window->PicSpec;
  const struct {
    const char* name;
    std::int32_t maxCount;
    float height;
    float gain;
    double gridTop;
    double plotTop;  // 0: no plot
  } kCases[] = {
      {"nothing counted", 0, 0.9f, 1.0f, 200.0, 0.0},
      {"small counts", 10, 0.9f, 1.0f, 16.0, 10.0 / 0.9},
      {"high gain", 1000, 1.5f, 256.0f, 16.0, 1000.0 / 384.0},
      {"ordinary", 9000, 0.9f, 1.0f, 10000.0, 10000.0},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    ResizeMem(gDisplaySpectrum);
    ResizeMem(gDisplaySpectrum2);
    gDisplaySpectrum[10] = 7;
    gDisplaySpectrum[500] = c.maxCount;
    gDisplayMax = c.maxCount;
    gDisplayMax2 = 0;
    gMaxCounts = c.maxCount;
    gMaxPeakHeight = c.height;
    gVertGain = c.gain;
    spec.SetRecording(true);
    spec.ClearRecorded();
    window->EdsSpect();
    spec.SetRecording(false);
    std::vector<double> scales;
    for (const std::string& entry : spec.Recorded()) {
      double x1, y1, x2, y2;
      if (std::sscanf(entry.c_str(), "Scale %lf,%lf-%lf,%lf", &x1, &y1, &x2, &y2) == 4) scales.push_back(y1);
    }
    ASSERT_FALSE(scales.empty());
    EXPECT_NEAR(scales.front(), c.gridTop, c.gridTop * 1e-6) << "the grid's range";
    const std::vector<RecordedLine> lines = RecordedLines(spec);
    ASSERT_FALSE(lines.empty());
    EXPECT_NEAR(lines.front().y1, c.gridTop / 4.0, c.gridTop * 1e-6);
    int plotted = 0;
    double lastColumn = 0.0;
    for (const RecordedLine& l : lines) {
      if (l.rgb != gDisplayColors[0]) continue;
      ++plotted;
      lastColumn = std::max(lastColumn, l.x2);
      // A whole position shows its own count: position x at column x (one position a column).
      if (l.x2 == 10.0) { EXPECT_EQ(l.y2, std::min(7.0, scales.back())); }
    }
    if (c.plotTop == 0.0) {
      EXPECT_EQ(plotted, 0) << "only grid, scale and the overlay step";
      EXPECT_EQ(scales.back(), 200.0);
    } else {
      EXPECT_EQ(plotted, 599);
      EXPECT_EQ(lastColumn, 599.0) << "position 599 is the last one";
      EXPECT_NEAR(scales.back(), c.plotTop, c.plotTop * 1e-6) << "the plot's own range";
    }
    // After the redraw the picture keeps the last range and the foreground of slot 3.
    EXPECT_NEAR(spec.ScaleTop(), scales.back(), 1e-6 * scales.back());
    EXPECT_EQ(spec.ScaleHeight(), -spec.ScaleTop());
    EXPECT_EQ(spec.ScaleWidth(), gPicWidth);
    if (c.maxCount > 0) { EXPECT_EQ(spec.ForeColor(), gDisplayColors[3]); }
  }
}

TEST_F(DrawingTest, BarStyleFillsEveryColumnDownToTheBase) {
  LoadLines(2048, 20.0, lines_);
  view::View_Home();
  gPlotStyle = true;
  window->EdsSpect();
  const QImage image = Spectrum();
  const int iron = static_cast<int>(std::lround(ColumnOf(kIronKa)));
  const int top = TopRow(image, iron, Colour(0));
  ASSERT_GE(top, 0);
  for (int y = top; y < image.height(); ++y) ASSERT_EQ(image.pixel(iron, y) & 0xFFFFFF, Colour(0) & 0xFFFFFF) << y;
}

}  // namespace
}  // namespace q5::test
