// The spectrum slots and the overlay: which slot the program works on, emptying the current slot,
// and the overlay panel's arithmetic on the two display arrays.
#pragma once

namespace q5::view {

// Empties the current slot's display, extended header and run-time text, then redraws.
void CurrentSpectrum_Clear();
// The overlay selector's click: the current slot follows the selector. The main window calls it
// only once its load has finished.
void comboboxOverLay_Click();

}  // namespace q5::view
