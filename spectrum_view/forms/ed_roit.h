// The intensity table EdRoiT ("Intensity Data"), shown modally over the main window.
#pragma once

namespace q5::viewforms {

// Loads the table for the current element-line list and shows it modally; returns when it closes.
void EdRoiT_ShowModal();

}  // namespace q5::viewforms
