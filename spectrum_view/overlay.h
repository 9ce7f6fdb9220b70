// The spectrum slots and the overlay: which slot the program works on, emptying the current slot,
// and the overlay panel's arithmetic on the two display arrays.
//
// The panel's actions change only program-wide state and reach the main window through
// q5::core::CurrentMainForm(); the panel itself (captions, the move button, the selector) is the
// form's. Each action that ends the panel's hourglass does so through OverlayDisplay_Update.
#pragma once

namespace q5::view {

// Empties the current slot's display, extended header and run-time text, then redraws.
void CurrentSpectrum_Clear();
// The button "Clea&r": zeroes slot A's counts in the library (even while slot B is current), then
// CurrentSpectrum_Clear.
void CmdClear_Click();
// The overlay selector's click: the current slot follows the selector. The main window calls it
// only once its load has finished.
void comboboxOverLay_Click();
// gSpecIndex := the selector's list index Mod 2 (no selection counts as "A"); the focus goes to
// the spectrum picture.
void OverlaySlot_Select();

// The panel's redraw: the spectrum, the run-time panel (outside a test) and the end of the
// hourglass (the pointer saved at start-up comes back).
void OverlayDisplay_Update();
// Switches the normalised overlay. Switched on, the reference counts are both display arrays'
// values at the cursor's display position; switched off, both are 0. Then the count range and the
// redraw.
void OverlayNormalize_Switch();
// Copies spectrum A into slot B: the display array and its maximum, the program's header copy, the
// library's slot (counts, header and extended header) and the name; the copy's accumulated time
// starts at 0. Shows the hourglass while it works.
void OverlaySpectrum_CopyAtoB();
// Empties slot B's display (not the library's slot), then the redraw and the spectrum name.
void OverlaySpectrumB_Clear();
// A := A + B and A := A - B over the display positions 0 to gNumChannels - 1 that both arrays hold,
// with gDisplayMax the largest new A. A sum saturates at the 32-bit limits; a difference below 0
// becomes 0. Nothing changes in the arrays while slot B's display is shorter than gNumChannels + 1
// elements. Both end with the redraw.
void OverlaySpectrum_AddB();
void OverlaySpectrum_SubtractB();
// Leaving the panel: the slot follows the selector again, the normalisation ends, the count range
// and the redraw. The selector keeps its choice.
void OverlayPanel_Leave();

}  // namespace q5::view
