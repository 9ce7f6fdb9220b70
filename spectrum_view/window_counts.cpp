#include "spectrum_view/window_counts.h"

namespace q5::view {

void WindowCounts_Calc() {}
void Intensities_Calc() {}
void Chemistry_CalcAveraged() {}

}  // namespace q5::view
