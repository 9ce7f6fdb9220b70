// The drawing of the spectrum picture PicSpec and the energy-scale strip PicScale. Every redraw is
// complete: the picture is cleared and drawn again from the program-wide variables. Without
// installed controls nothing is drawn.
#pragma once

namespace q5::viewforms {

// Full redraw of the spectrum picture.
void EdsSpect();
// EdsSpect, then, unless a mouse button is held on the picture, the cursor readout.
void ReDrawSpct();
// Marker-line colours, grid lines, then the energy scale.
void Spectrum_DrawGrid();
// The energy scale strip with its labels, ticks and the cursor tick.
void EnergyScale_Draw();
// Places the cursor line and writes the readout panels "KEV", "Preset" and "Counts".
void SpecCursor_Update();

// Drawers of the element-line windows, the element labels and the peak-identification markers.
void RoiWindows_Draw();
void ElementLabels_Draw();
void ElementMarkers_Draw();

}  // namespace q5::viewforms
