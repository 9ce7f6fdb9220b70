#include "spectrum_view/forms/spectrum_drawing.h"

namespace q5::viewforms {

void EdsSpect() {}
void ReDrawSpct() {}
void Spectrum_DrawGrid() {}
void EnergyScale_Draw() {}
void SpecCursor_Update() {}
void RoiWindows_Draw() {}
void ElementLabels_Draw() {}
void ElementMarkers_Draw() {}

}  // namespace q5::viewforms
