// The element-line list: adding a line with its acceptance tests, keeping the list ordered by
// energy without duplicates, and refreshing the selector and labels after a change.
#pragma once

#include <string>

namespace q5::view {

// Adds gCurrentLine(1) to the list; true when it went in (also when then dropped as a duplicate).
bool ElementLine_Add();
// Moves the list's last entry to its place by energy, or drops it as a duplicate.
void ElementLines_InsertSorted();
// The selector filled again, the pending line selected, the labels drawn.
void ElementLines_Refresh();
// The trimmed name of gCurrentLine(1); "" when its line index lies outside 0 to 17.
std::string FirstEnergyLine_Name();

}  // namespace q5::view
