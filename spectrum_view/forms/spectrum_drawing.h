// The drawing of the spectrum picture PicSpec and the energy-scale strip PicScale. Every redraw is
// complete: the picture is cleared and drawn again from the program-wide variables. Without
// installed controls nothing is drawn.
//
// After a redraw PicSpec keeps the scale (0, gPlotYMax)-(gPicWidth, 0) (x the pixel column, y the
// count value upwards) and the foreground colour slot 3; the later drawers rely on both.
#pragma once

#include <cstdint>
#include <vector>

namespace q5::ui {
class PictureBox;
}  // namespace q5::ui

namespace q5::viewforms {

// Full redraw of the spectrum picture: width and display scale, colours, clear, grid and scale,
// the current slot's spectrum, the other slot in overlay, line windows, labels and markers.
void EdsSpect();
// EdsSpect, then, unless a mouse button is held on the picture, the cursor readout.
void ReDrawSpct();
// Measures PicSpec's width in pixels into gPicWidth and brings the display scale (gAxisScale,
// gZoomMin) up to date; the first step of every redraw.
void PicSpec_Measure();
// Plots one display array across the picture from gFirstChan on, one value and one line or point
// per pixel column, as filled bars (barStyle) or a polyline. With gOverlayNormalize the count range
// is cursorCounts, else the larger display maximum; nothing is drawn for a range of 0 or less.
void Spectrum_Plot(float cursorCounts, float heightFactor, const std::vector<std::int32_t>& display, bool barStyle);
// Marker-line colours, grid lines, then the energy scale.
void Spectrum_DrawGrid();
// The energy scale strip with its labels, ticks and the cursor tick; sets gPlotLimit. The labels
// stand where their digits clear the ticks' lower ends by a gap in the strip's font as it draws
// (at 85 of the strip's 100 where that is low enough), and the last one ends a margin inside the
// window's edge (the strip itself reaches a little past it).
void EnergyScale_Draw();
// The labels' top in the strip's units: 85, or lower where the strip's font would reach the ticks.
double EnergyScale_LabelY(const ui::PictureBox& strip);
// Places the cursor line and writes the readout panels "KEV", "Preset" and "Counts".
void SpecCursor_Update();

// Drawers of the element-line windows, the element labels and the peak-identification markers.
// They draw nothing yet; the redraw calls them in their places.
void RoiWindows_Draw();
void ElementLabels_Draw();
void ElementMarkers_Draw();

}  // namespace q5::viewforms
