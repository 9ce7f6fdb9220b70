// The highlighted line windows of the intensity table on the spectrum picture: one window, every
// element line's window, or none, shaded in grey under spectrum A's display counts.
#pragma once

namespace q5::view {

// Draws the windows gSelectedRoiLine names on the main window's spectrum picture, in its plot
// scale: 1..N one element line's window, N + 1 the Compton window of the current slot (each with a
// full-height edge at its start and end energy), -1 every element line's window without edges,
// 0 nothing. Each pixel column of a window gets a vertical line from 0 up to spectrum A's display
// count there (interpolated between positions, cut at gPlotYMax); a position outside the display
// array counts 0. Only the columns inside the picture are drawn. The fore colour ends as display
// colour 0.
//
// Draws nothing for a value outside -1..N + 1, an empty list, an eV-per-position or
// positions-per-pixel factor that is not a positive finite number, or without a picture.
void RoiWindows_Draw();

}  // namespace q5::view
