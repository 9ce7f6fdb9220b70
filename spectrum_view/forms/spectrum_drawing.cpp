#include "spectrum_view/forms/spectrum_drawing.h"

#include <QComboBox>
#include <QFontMetricsF>
#include <QLineEdit>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <optional>

#include "platform/ui/line_control.h"
#include "platform/ui/picture_box.h"
#include "platform/vbrt/rounding.h"
#include "program/globals.h"
#include "program/library_binder.h"
#include "program/main_form.h"
#include "spectrum_library/library_info.h"
#include "spectrum_view/element_line_drawing.h"
#include "spectrum_view/forms/view_controls.h"
#include "spectrum_view/roi_windows.h"
#include "spectrum_view/view_rules.h"
#include "spectrum_view/view_services.h"
#include "spectrum_view/zoom.h"

namespace q5::viewforms {

using namespace q5::core;

namespace {

constexpr std::int32_t kBlack = Rgb(0, 0, 0);
// Colour slots of gDisplayColors the drawing uses.
constexpr int kSpectrumSlot = 0;
constexpr int kBackgroundSlot = 1;
constexpr int kElementNameSlot = 3;
constexpr int kSecondSpectrumSlot = 4;
constexpr int kPeakIdLineSlot = 6;
// The energy scale strip: its scale runs 0 (bottom) to 100 (top).
constexpr double kStripTop = 100.0;
constexpr double kLabelOffsetX = 10.0;
constexpr double kLabelY = 85.0;
constexpr double kTickBottom = 80.0;
constexpr double kScaleLineBottom = 78.0;
constexpr double kScaleLineTop = 98.0;
// Pixels kept free between the ticks' lower ends and the labels' digits, and between the last label
// and the window's edge.
constexpr double kLabelGapPixels = 2.0;
constexpr double kLabelRightMarginPixels = 4.0;
// The widest picture a plot loop is bounded for (pixel columns).
constexpr float kMaxPlotColumns = 1.0e6f;

ui::PictureBox* Spec() { return CurrentPicSpec(); }

// The picture's scale of every redraw: x the pixel column, y the count value upwards.
void ApplyPlotScale(ui::PictureBox& spec) { spec.Scale(0.0, gPlotYMax, gPicWidth, 0.0); }

// A new background colour erases a picture; a redraw during a drag leaves the scale strip as it is,
// so the strip only takes a colour that differs.
void SetBackground(ui::PictureBox& box, std::int32_t rgb) {
  if (box.BackColor() != (rgb & 0xFFFFFF)) box.SetBackColor(rgb);
}

std::int16_t OverlayIndex(const ViewControls& controls) {
  return controls.comboboxOverLay != nullptr ? static_cast<std::int16_t>(controls.comboboxOverLay->currentIndex()) : 0;
}

bool PeakIdHasText(const ViewControls& controls) {
  return controls.TxtPkId != nullptr && !controls.TxtPkId->text().isEmpty();
}

bool DualFile() { return Q5_QUARNEX(IsDualPDZ)() != 0; }

// The other slot over the current one: in "B/A" spectrum A, in "A/B" (or whenever the last file
// held two spectra) spectrum B, in colour slot 4. Then the count range of the whole redraw again.
void Overlay_Draw(ui::PictureBox& spec, float f, std::int16_t overlay, bool dual) {
  spec.SetForeColor(gDisplayColors[kSecondSpectrumSlot]);
  if (overlay == 3 && gDisplayMax > 0)
    Spectrum_Plot(static_cast<float>(gCursorCountsA), f, gDisplaySpectrum, gPlotStyle);
  if ((overlay == 2 || dual) && gDisplayMax2 > 0)
    Spectrum_Plot(static_cast<float>(gCursorCountsB), f, gDisplaySpectrum2, false);
  gPlotYMax = gMaxCounts <= 0 ? view::kEmptyPlotTop : view::PlotTop(gMaxCounts, f);
  ApplyPlotScale(spec);
}

}  // namespace

void PicSpec_Measure() {
  ui::PictureBox* spec = Spec();
  if (spec == nullptr) return;
  spec->SetScaleMode(ui::PictureBox::kPixels);
  gPicWidth = static_cast<float>(spec->ScaleWidth());
  view::DisplayScale_Recalc();
  spec->SetScaleMode(ui::PictureBox::kTwips);
}

void EdsSpect() {
  const ViewControls* controls = CurrentViewControls();
  if (controls == nullptr || controls->PicSpec == nullptr) return;
  ui::PictureBox& spec = *controls->PicSpec;
  // Every line, point and text of the drawing goes through one painter on each picture.
  const ui::PictureBox::PaintHold specHold(spec);
  std::optional<ui::PictureBox::PaintHold> scaleHold;
  if (controls->PicScale != nullptr) scaleHold.emplace(*controls->PicScale);

  PicSpec_Measure();
  spec.SetForeColor(gDisplayColors[kSpectrumSlot]);
  SetBackground(spec, gDisplayColors[kBackgroundSlot]);
  if (controls->PicScale != nullptr) SetBackground(*controls->PicScale, gDisplayColors[kBackgroundSlot]);
  const float f = view::HeightFactor();
  spec.Cls();

  const std::int16_t overlay = OverlayIndex(*controls);
  const bool peakIdMarkers = gPeakIDOn && PeakIdHasText(*controls);
  if (gMaxCounts <= 0) {
    // Nothing counted: the axis, grid and scale, the markers and the overlay step only.
    gPlotYMax = view::kEmptyPlotTop;
    ApplyPlotScale(spec);
    Spectrum_DrawGrid();
    if (peakIdMarkers) ElementMarkers_Draw();
    if (overlay > 1) Overlay_Draw(spec, f, overlay, DualFile());
    return;
  }

  // The grid is drawn for a limited range; the plot sets the range again without the limits.
  gPlotYMax = std::clamp(view::PlotTop(gMaxCounts, f), view::kGridTopMin, view::kGridTopMax);
  ApplyPlotScale(spec);
  // The cursor's column at this drawing's zoom, before the energy scale puts its cursor tick there:
  // after a zoom the tick stands under the cursor line at once, not one drawing later.
  if (const auto x = view::FiniteFloat((double{gCursorChan} - gFirstChan) / gChanPerPixel)) gCursorX = *x;
  if (!gSpecMouseDown) Spectrum_DrawGrid();
  if (gSpecIndex != 0) {
    // Slot B is left out while a button is held, so that redraws during a drag stay short.
    if (!gSpecMouseDown) Spectrum_Plot(static_cast<float>(gCursorCountsB), f, gDisplaySpectrum2, false);
  } else {
    Spectrum_Plot(static_cast<float>(gCursorCountsA), f, gDisplaySpectrum, gPlotStyle);
  }
  const bool dual = DualFile();
  if (overlay > 1 || dual) Overlay_Draw(spec, f, overlay, dual);
  if (gShowRoiWindows) RoiWindows_Draw();
  if (gNumElementLines > 0) {
    spec.SetForeColor(gDisplayColors[kElementNameSlot]);
    if (gShowElementLabels) ElementLabels_Draw();
  }
  spec.SetForeColor(gDisplayColors[kElementNameSlot]);
  if (peakIdMarkers) ElementMarkers_Draw();
}

void ReDrawSpct() {
  EdsSpect();
  if (!gSpecMouseDown) SpecCursor_Update();
}

void Spectrum_Plot(float cursorCounts, float heightFactor, const std::vector<std::int32_t>& display, bool barStyle) {
  ui::PictureBox* spec = Spec();
  if (spec == nullptr) return;
  if (gOverlayNormalize) {
    gMaxCounts = vbrt::SaturatingCast<std::int32_t>(vbrt::RoundHalfEven(cursorCounts));
  } else {
    gMaxCounts = gDisplayMax >= gDisplayMax2 ? gDisplayMax : gDisplayMax2;
  }
  if (gMaxCounts <= 0) return;
  gPlotYMax = view::PlotTop(gMaxCounts, heightFactor);
  ApplyPlotScale(*spec);
  const ui::PictureBox::PaintHold hold(*spec);

  // One value and one call per pixel column, whatever the positions hold: the picture's width
  // bounds the loop, the last display position and the scale's limit end it earlier.
  const double lastPosition = gNumChannels - 1.0;
  const int lastColumn =
      std::isfinite(gPicWidth) ? static_cast<int>(std::clamp(gPicWidth, -1.0f, kMaxPlotColumns)) : -1;
  float p = gFirstChan;
  for (int x = 0; x <= lastColumn; ++x) {
    float y = view::DisplayValueAt(display, p);
    if (y > gPlotYMax) y = gPlotYMax;
    if (barStyle) {
      spec->Line(x, 0.0, x, y);
    } else if (x == 0) {
      spec->PSet(x, y);
    } else {
      spec->LineTo(x, y);
    }
    p += gChanPerPixel;
    if (!(p <= lastPosition) || !(p <= gPlotLimit)) break;
  }
}

void Spectrum_DrawGrid() {
  const ViewControls* controls = CurrentViewControls();
  if (controls == nullptr) return;
  for (ui::LineControl* line : controls->VrtLine) {
    if (line == nullptr) continue;
    if (gPeakIDOn) {
      line->SetBorderColor(gDisplayColors[kPeakIdLineSlot]);
    } else {
      line->SetVisible(false);
    }
  }
  ui::PictureBox* spec = controls->PicSpec;
  if (!gPeakIDOn && spec != nullptr) {
    const ui::PictureBox::PaintHold hold(*spec);
    if (gGridMode == 1 || gGridMode == 3) {
      for (int k = 1; k <= view::kMaxHorizontalGridLines; ++k) {
        const float y = gPlotYMax * static_cast<float>(k) / 4.0f;
        spec->Line(0.0, y, gPicWidth, y, kBlack);
      }
    }
    if (gGridMode == 2 || gGridMode == 3) {
      const view::GridColumns grid = view::VerticalGrid_Columns();
      if (grid.shown) {
        float x = grid.x0;
        for (int n = 0; n < view::kMaxVerticalGridLines && x <= gPicWidth; ++n) {
          spec->Line(x, 0.0, x, gPlotYMax + 1.0f, kBlack);
          x += grid.dx;
        }
      }
    }
  }
  EnergyScale_Draw();
}

double EnergyScale_LabelY(const ui::PictureBox& strip) {
  // The digits' top below the text's top, in pixels of the strip's font as it draws.
  const QFontMetricsF metrics(strip.DrawingFont());
  const double digitsTop = metrics.ascent() + metrics.tightBoundingRect(QStringLiteral("0123456789.")).top();
  const double unitsPerPixel = kStripTop / std::max(1, strip.height());
  // Scale units run upwards: a label lower in the strip has a smaller y.
  const double clear = kTickBottom - (kLabelGapPixels + 1.0 - digitsTop) * unitsPerPixel;
  return std::min(kLabelY, clear);
}

void EnergyScale_Draw() {
  const ViewControls* controls = CurrentViewControls();
  if (controls == nullptr || controls->PicScale == nullptr) return;
  ui::PictureBox& strip = *controls->PicScale;
  const ui::PictureBox::PaintHold hold(strip);
  strip.Cls();
  strip.Scale(0.0, kStripTop, gPicWidth, 0.0);

  const view::ScaleTicks ticks = view::EnergyScale_Ticks();
  const double labelY = EnergyScale_LabelY(strip);
  // The strip reaches a little past the window's client area, under its frame: the labels end a
  // margin inside what shows, as the glyphs drawn at the screen's own pixels can reach a little past
  // the width the text measures.
  int shown = strip.width();
  if (const QWidget* parent = strip.parentWidget()) shown = std::min(shown, parent->width() - strip.x());
  const double unitsPerPixel = std::fabs(strip.ScaleWidth()) / std::max(1, strip.width());
  const double labelsEnd = (std::max(0, shown) - kLabelRightMarginPixels) * unitsPerPixel;
  float x = ticks.x0;
  float position = ticks.position;
  for (int n = 0; n < ticks.maxTicks && x <= gPicWidth; ++n) {
    const std::string label = view::ScaleLabel_Text(position);
    // The last label keeps to the strip: one that would run past its right edge ends a margin
    // inside it.
    strip.SetCurrentX(std::min<double>(x - kLabelOffsetX, labelsEnd - strip.TextWidth(label)));
    strip.SetCurrentY(labelY);
    if (!label.empty()) strip.Print(label);
    strip.Line(x - ticks.half, kStripTop, x - ticks.half, kTickBottom);
    strip.Line(x, kStripTop, x, kTickBottom);
    x += ticks.dx;
    position += ticks.step;
  }
  // Ten times the first tick past the right edge: far beyond anything a plot reaches.
  gPlotLimit = 10.0f * position;

  if (ui::LineControl* tick = controls->ScaleLine) {
    tick->SetX1(gCursorX);
    tick->SetX2(gCursorX);
    tick->SetY1(kScaleLineBottom);
    tick->SetY2(kScaleLineTop);
  }
}

void SpecCursor_Update() {
  const view::CursorReadout readout = view::SpecCursor_Readout();
  if (!readout.placed) return;
  const ViewControls* controls = CurrentViewControls();
  if (controls != nullptr && controls->CurLine != nullptr) {
    ui::LineControl& line = *controls->CurLine;
    line.SetX1(gCursorX);
    line.SetX2(gCursorX);
    line.SetY1(0.0);
    line.SetY2(readout.lineTop);
  }
  if (MainForm* form = CurrentMainForm()) {
    form->UpdateStatusBar1_Set("KEV", readout.kev);
    form->UpdateStatusBar1_Set("Preset", readout.chan);
    form->UpdateStatusBar1_Set("Counts", readout.counts);
  }
}

void RoiWindows_Draw() { view::RoiWindows_Draw(); }
void ElementLabels_Draw() { view::ElementLabels_Draw(); }
void ElementMarkers_Draw() { view::ElementMarkers_Draw(); }

}  // namespace q5::viewforms
