// The element-line list: adding a line with its acceptance tests, keeping the list ordered by
// energy without duplicates, and refreshing the selector and labels after a change.
#pragma once

#include <functional>
#include <string>

#include "program/globals.h"

namespace q5::view {

// The line indexes of an element: 0 (Ka1) to 17 (Mb1).
inline constexpr std::int16_t kLastLineIndex = 17;

// Adds gCurrentLine(1) to the list; true when it went in (also when then dropped as a duplicate).
// With the L-beta rule on, the current line itself is first rewritten to Lb1 or La1 by the current
// slot's L-beta mask. Refused without a word (false, the list unchanged): a line index outside 0
// to 17, an atomic number of 3 or less or above the energy table, a line without energy, and a list
// already as long as its 16-bit count allows. Refused with the critical box "Unable to add ...":
// a line whose window centre lies beyond the current slot's channel count.
bool ElementLine_Add();
// The list's last entry (the line just added) goes before the first entry of greater energy; when
// some entry already has exactly its energy, it is dropped instead and the window counts and
// intensities start again at zero. gPendingLine := the 0-based place of the new or matching line.
// Entries that came in any order from a file keep their places.
void ElementLines_InsertSorted();
// The selector filled again, the pending line selected (its click runs), the labels drawn.
void ElementLines_Refresh();
// The trimmed name of gCurrentLine(1); "" when its line index lies outside 0 to 17.
std::string FirstEnergyLine_Name();

// The eighteen lines of element z stand in for the user's list while `show` runs (the periodic
// table's intensity table, a modal): every reader of the list sees them, timer ticks included, while
// the labels keep naming the user's own. Afterwards the user's list with its window counts,
// intensities and concentrations, the selected ROI line, the current line's element and the ROI
// window switch are exactly what they were, and the main window is refreshed.
void ElementList_ShowElement(std::int16_t z, const std::function<void()>& show);

// The energy (eV) of a line of the energy table; 0 for an atomic number outside the table and a
// line index outside 0 to 17.
double ElementLine_Energy(const ElementLine& line);

}  // namespace q5::view
