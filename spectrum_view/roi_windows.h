// The highlighted line windows of the intensity table on the spectrum picture: one window, every
// element line's window, or none, shaded in grey under spectrum A's display counts.
#pragma once

namespace q5::view {

void RoiWindows_Draw();

}  // namespace q5::view
