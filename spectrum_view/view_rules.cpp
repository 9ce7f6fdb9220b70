#include "spectrum_view/view_rules.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/vbrt/format.h"
#include "platform/vbrt/rounding.h"
#include "platform/win32/text.h"
#include "program/globals.h"
#include "program/library_binder.h"
#include "spectrum_library/calibration.h"
#include "spectrum_library/counts.h"
#include "spectrum_view/display_arrays.h"
#include "spectrum_view/view_text.h"
#include "spectrum_view/zoom.h"

namespace q5::view {

using namespace q5::core;

namespace {

// The cursor over an empty region is drawn at least this share of the picture's height, and this
// many count units high while nothing is counted.
constexpr double kCursorMinShare = 0.075;
constexpr float kCursorHeightWithoutCounts = 15.0f;
// The widest picture the scale loop is bounded for (pixel columns).
constexpr float kMaxPictureColumns = 1.0e6f;

// A double as a 32-bit float; beyond the float range it becomes an infinity of its sign instead of
// an undefined conversion.
float ToFloat(double value) {
  if (const auto narrow = FiniteFloat(value)) return *narrow;
  if (std::isnan(value)) return std::numeric_limits<float>::quiet_NaN();
  return value > 0.0 ? std::numeric_limits<float>::infinity() : -std::numeric_limits<float>::infinity();
}

// Round as the view rounds: halves to the even number.
float RoundEven(double value) { return ToFloat(vbrt::RoundHalfEven(value)); }

std::string Utf8(const std::u16string& text) { return win32::Utf16ToUtf8(text); }

// The current slot; a damaged index never reaches the header array or the library.
std::uint32_t CurrentSlot() { return gSpecIndex == 1 ? 1u : 0u; }

// The count of channel i (1 <= i <= N - 1 of the slot's record) as the readout shows it: the
// processed upper copy whenever the record says it is in use, as the window counts take it. "0"
// for any other channel, also for a channel value that is not a finite number.
std::string ChannelCountText(std::uint32_t slot, double channel) {
  if (!std::isfinite(channel)) return "0";
  const double i = std::trunc(channel);
  const PDZ_Header& record = gPDZHeader[slot];
  const std::int32_t n = record.NumChannels;
  if (i < 1.0 || i > n - 1.0) return "0";
  const std::int64_t position = static_cast<std::int64_t>(i) + 1 + (record.UpperCopyInUse != 0 ? n : 0);
  return std::to_string(Q5_QUARNEX(PDZSpec)(slot, static_cast<std::uint32_t>(position)));
}

}  // namespace

float HeightFactor() {
  const float f = gMaxPeakHeight * gVertGain;
  return std::isfinite(f) && f > 0.0f ? f : 1.0f;
}

float PlotTop(std::int32_t maxCounts, float f) {
  const float top = ToFloat(static_cast<double>(maxCounts) / f);
  if (std::isinf(top)) return top > 0.0f ? std::numeric_limits<float>::max() : std::numeric_limits<float>::lowest();
  return top;
}

float DisplayValueAt(const std::vector<std::int32_t>& display, float position) {
  if (!std::isfinite(position)) return 0.0f;
  const double p = position;
  const double i = std::trunc(p);
  const double j = std::trunc(p + 1.0);
  const double lower = DisplayAt(display, i);
  const double upper = DisplayAt(display, j);
  return static_cast<float>((upper - lower) * (p - i) + lower);
}

GridColumns VerticalGrid_Columns() {
  AxisTick_Step();
  GridColumns grid;
  // Without a display scale the spacing is not defined.
  if (!(gAxisScale > 0.0f) || !std::isfinite(gAxisScale)) return grid;
  const float tick = gTickStep;
  const float t = 1000.0f / gAxisScale * gChanPerPixel;
  float spacing = RoundEven(t / tick + 0.5) * tick;
  if (spacing < gAxisScale) spacing = gAxisScale;
  const float dx = spacing / gChanPerPixel;
  const float x0 = (std::trunc((gFirstChan + t) / tick) * tick - gFirstChan) / gChanPerPixel;
  if (!std::isfinite(x0) || !std::isfinite(dx)) return grid;
  grid.shown = true;
  grid.x0 = x0;
  grid.dx = dx;
  return grid;
}

ScaleTicks EnergyScale_Ticks() {
  AxisTick_Step();
  ScaleTicks ticks;
  const float tick = gTickStep;
  // The positions 100 pixel columns span.
  const float t = gChanPerPixel * 1000.0f / 10.0f;
  ticks.position = RoundEven((gFirstChan + t) / tick) * tick;
  ticks.x0 = (ticks.position - gFirstChan) / gChanPerPixel;
  ticks.step = RoundEven(t / tick + 0.5) * tick;
  ticks.dx = ticks.step / gChanPerPixel;
  ticks.half = ticks.dx / 2.0f;
  // Ticks at least a column apart fit this many times; a spacing the floats made smaller (or a
  // step that no longer moves x) must not keep the loop going.
  const float width = std::isfinite(gPicWidth) ? std::clamp(gPicWidth, 0.0f, kMaxPictureColumns) : 0.0f;
  ticks.maxTicks = static_cast<int>(width) + 2;
  return ticks;
}

std::string ScaleLabel_Text(float position) {
  const float kev = position * gAxisScale / 1000.0f;
  if (!std::isfinite(kev)) return {};
  return Utf8(vbrt::Format(kev, u"##0.00"));
}

CursorReadout SpecCursor_Readout() {
  CursorReadout readout;
  // The energy uses the position unlimited; the line and the count a 32-bit copy held at the last
  // display position.
  const double p = double{gFirstChan} + double{gCursorX} * gChanPerPixel;
  if (!(p >= 0.0)) return readout;
  readout.placed = true;
  float q = ToFloat(p);
  if (q > gNumChannels - 1.0) q = static_cast<float>(gNumChannels - 1.0);

  const std::uint32_t cur = CurrentSlot();
  if (gMaxCounts > 0) {
    float y = DisplayValueAt(DisplayArray(static_cast<int>(cur)), q);
    if (y > gPlotYMax) y = gPlotYMax;
    const double floor = kCursorMinShare * gPlotYMax;
    if (y < floor) y = static_cast<float>(floor);
    readout.lineTop = y;
    gCursorChan = q;
  } else {
    readout.lineTop = kCursorHeightWithoutCounts;
  }

  const double energy = double{gAxisScale} * p / 1000.0;
  readout.kev = "Kev:";
  if (!ChannelAxisShown() && std::isfinite(energy)) readout.kev += NumText(energy, 4);

  double channel = 0.0;
  if (gPDZHeader[cur].eVCh != 0.0) {
    channel = energy * 1000.0;
    // On the channel axis a position is a channel already.
    if (!ChannelAxisShown()) {
      Q5_QUARNEX(Calc_Chan_From_EV)(&channel);
      channel -= gPDZHeader[0].ChannelStart;
    }
  }
  readout.chan = "Chan:";
  if (std::isfinite(channel)) readout.chan += Utf8(vbrt::Format(channel, u"#.###"));

  readout.counts = "Cnt:" + ChannelCountText(cur, channel);
  return readout;
}

}  // namespace q5::view
