#include "spectrum_view/roi_windows.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>

#include "platform/vbrt/rounding.h"
#include "program/globals.h"
#include "program/library_binder.h"
#include "program/main_form.h"
#include "program/spectrum_picture.h"
#include "spectrum_library/calibration.h"
#include "spectrum_library/energy_table.h"
#include "spectrum_view/display_arrays.h"

namespace q5::view {

using namespace q5::core;

namespace {

constexpr std::int32_t kShadeColor = Rgb(128, 128, 128);
constexpr int kSpectrumSlot = 0;
// The widest picture the shading walks (pixel columns); a measured picture is far narrower.
constexpr double kMaxColumns = 1.0e6;

struct EnergyWindow {
  double start;  // eV
  double end;
};

bool PositiveFinite(float value) { return std::isfinite(value) && value > 0.0f; }

// A position as a single-precision number; none where it has no such value.
std::optional<float> Single(double value) {
  if (!(std::fabs(value) <= static_cast<double>(std::numeric_limits<float>::max()))) return std::nullopt;
  return static_cast<float>(value);
}

// The element lines the list holds: gNumElementLines, or fewer where the array is shorter.
int HeldLines() {
  const std::size_t held = gElementLines.empty() ? 0 : gElementLines.size() - 1;
  return static_cast<int>(std::min<std::size_t>(static_cast<std::size_t>(std::max<int>(gNumElementLines, 0)), held));
}

EnergyWindow LineWindow(const ElementLine& line) {
  const auto z = static_cast<std::uint32_t>(line.Z);
  const auto l = static_cast<std::uint32_t>(line.Line);
  return {Q5_QUARNEX(Calc_eV_From_Chan)(Q5_QUARNEX(EnergyTable_dblStart)(z, l)),
          Q5_QUARNEX(Calc_eV_From_Chan)(Q5_QUARNEX(EnergyTable_dblEnd)(z, l))};
}

EnergyWindow ComptonWindow() {
  const PDZ_Header& record = gPDZHeader[gSpecIndex == 1 ? 1 : 0];
  return {record.Compton_Start, record.Compton_End};
}

// The last pixel column of the picture, -1 when it has none.
double LastColumn() {
  if (!std::isfinite(gPicWidth) || gPicWidth <= 0.0f) return -1.0;
  return std::min(std::ceil(static_cast<double>(gPicWidth)), kMaxColumns) - 1.0;
}

// One vertical line per pixel column of the window, up to spectrum A's counts. The position x
// starts at the window's start energy and moves on by gChanPerPixel a column, in single precision;
// a window reaching past the picture starts its walk at the first column inside it.
void Shade(SpectrumPicture& picture, const EnergyWindow& window, double lastColumn) {
  const std::optional<float> x0 = Single(window.start / gAxisScale);
  if (!x0) return;
  const double first = vbrt::RoundHalfEven((static_cast<double>(*x0) - gFirstChan) / gChanPerPixel);
  const double last = vbrt::RoundHalfEven((window.end / gAxisScale - gFirstChan) / gChanPerPixel);
  if (!std::isfinite(first) || !std::isfinite(last)) return;
  const double from = std::max(first, 0.0);
  const double to = std::min(last, lastColumn);
  if (from > to) return;
  // Positions beyond single precision lie beyond every display array: nothing to shade there.
  const std::optional<float> start = Single(static_cast<double>(*x0) + (from - first) * gChanPerPixel);
  if (!start) return;
  float x = *start;
  for (double p = from; p <= to; p += 1.0, x += gChanPerPixel) {
    const double j = std::trunc(static_cast<double>(x));
    const double c0 = DisplayAt(gDisplaySpectrum, j);
    const double c1 = DisplayAt(gDisplaySpectrum, j + 1.0);
    const double y = std::min(c0 + (c1 - c0) * (static_cast<double>(x) - j), static_cast<double>(gPlotYMax));
    if (std::isfinite(y)) picture.Line(p, 0.0, p, y);
  }
}

// A full-height line at the column of each end of the window, where that column is in the picture.
void Edges(SpectrumPicture& picture, const EnergyWindow& window, double lastColumn) {
  const double top = static_cast<double>(gPlotYMax) * gMaxPeakHeight;
  if (!std::isfinite(top)) return;
  for (const double energy : {window.start, window.end}) {
    const double column = std::trunc((energy / gAxisScale - gFirstChan) / gChanPerPixel);
    if (std::isfinite(column) && column >= 0.0 && column <= lastColumn) picture.Line(column, 0.0, column, top);
  }
}

}  // namespace

void RoiWindows_Draw() {
  const int n = gNumElementLines;
  const int selected = gSelectedRoiLine;
  if (n <= 0 || selected < -1 || selected > n + 1 || selected == 0) return;
  if (!PositiveFinite(gAxisScale) || !PositiveFinite(gChanPerPixel)) return;
  MainForm* form = CurrentMainForm();
  SpectrumPicture* picture = form != nullptr ? form->SpecPicture() : nullptr;
  if (picture == nullptr) return;

  const double lastColumn = LastColumn();
  const int held = HeldLines();
  picture->SetForeColor(kShadeColor);
  if (selected == -1) {
    for (int k = 1; k <= held; ++k) Shade(*picture, LineWindow(gElementLines[static_cast<std::size_t>(k)]), lastColumn);
  } else {
    // Beyond the lines the list holds lies the Compton window.
    const EnergyWindow window =
        selected <= held ? LineWindow(gElementLines[static_cast<std::size_t>(selected)]) : ComptonWindow();
    Shade(*picture, window, lastColumn);
    Edges(*picture, window, lastColumn);
  }
  picture->SetForeColor(gDisplayColors[kSpectrumSlot]);
}

}  // namespace q5::view
