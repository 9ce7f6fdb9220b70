// The arithmetic and texts of the spectrum view's drawing, free of any control: the count range of
// a plot, the value plotted at a display position, the places of the vertical grid lines and of the
// energy-scale ticks with their labels, and the cursor's line height and readout texts. The drawing
// in spectrum_view/forms puts them on the picture boxes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace q5::view {

inline constexpr int kMaxHorizontalGridLines = 3;
inline constexpr int kMaxVerticalGridLines = 13;
// The top of the count axis while nothing is counted, and the limits of the top the grid is drawn
// for.
inline constexpr float kEmptyPlotTop = 200.0f;
inline constexpr float kGridTopMin = 16.0f;
inline constexpr float kGridTopMax = 6500000.0f;

// The height factor of a redraw: gMaxPeakHeight x gVertGain, the share of the picture's height at
// which the count range's top value is drawn. A factor that is not a positive finite number (a
// damaged setting) counts as 1.
float HeightFactor();

// The count at the picture's top edge for a count range of maxCounts and height factor f:
// maxCounts / f, held at the largest float where that overflows.
float PlotTop(std::int32_t maxCounts, float f);

// The value plotted at a display position: the linear interpolation between D(i) and D(j), i and j
// being the position and the position + 1 with their fractions cut off. Positions outside the
// array, and a position that is not a finite number, read 0.
float DisplayValueAt(const std::vector<std::int32_t>& display, float position);

// The vertical grid: the pixel column of the first line and the spacing. None (shown false) without
// a display scale (gAxisScale 0 or not a finite number). Runs AxisTick_Step.
struct GridColumns {
  bool shown = false;
  float x0 = 0.0f;
  float dx = 0.0f;
};
GridColumns VerticalGrid_Columns();

// The energy scale's ticks: the first labelled tick's pixel column x0 and display position, the
// spacing in pixel columns and in positions, and the most ticks the loop may draw (bounded by the
// picture's width, whatever the spacing). Runs AxisTick_Step.
struct ScaleTicks {
  float x0 = 0.0f;
  float dx = 0.0f;
  float half = 0.0f;  // half the spacing: the unlabelled tick before each labelled one
  float position = 0.0f;
  float step = 0.0f;
  int maxTicks = 0;
};
ScaleTicks EnergyScale_Ticks();

// The label of the tick at a display position: position x gAxisScale / 1000 keV by the pattern
// "##0.00" ("6.00"); "" when that is not a finite number.
std::string ScaleLabel_Text(float position);

// The cursor line and readout at pixel column gCursorX. Nothing is placed (placed false) when the
// cursor's display position lies below 0 or is not a number. Computing it sets gCursorChan to the
// cursor's position (held at the last display position) while counts are shown.
struct CursorReadout {
  bool placed = false;
  float lineTop = 0.0f;  // the line runs from 0 to here, in the picture's count units
  std::string kev;       // "Kev:1.2345"
  std::string chan;      // "Chan:215."
  std::string counts;    // "Cnt:42"
};
CursorReadout SpecCursor_Readout();

}  // namespace q5::view
