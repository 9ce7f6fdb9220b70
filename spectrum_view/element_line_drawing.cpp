#include "spectrum_view/element_line_drawing.h"

namespace q5::view {

void ElementMarkers_Draw() {}
void ElementLabels_Draw() {}

}  // namespace q5::view
