#include "spectrum_view/roi_windows.h"

namespace q5::view {

void RoiWindows_Draw() {}

}  // namespace q5::view
