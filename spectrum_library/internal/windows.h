// Recalculation of the element-line windows from spectrum A's calibration, shared by every place
// that changes the calibration (header push, PDZ read, width factor).
#pragma once

namespace quarnex {

// What Calc_Peak does: the temperature gain mode first, then every window of the energy table.
void RecalculateWindows();

}  // namespace quarnex
