// The element-line list on the spectrum picture: the names of the listed lines above their peaks,
// and the marker lines of the current element's series. Both draw through the main window's
// spectrum picture (q5::app::MainForm::SpecPicture) in its plot scale.
#pragma once

namespace q5::view {

void ElementMarkers_Draw();
void ElementLabels_Draw();

}  // namespace q5::view
