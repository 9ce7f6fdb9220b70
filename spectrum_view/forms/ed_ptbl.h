// The periodic table panel EdPTbl ("Select Elements"), docked in the main window's client area.
#pragma once

#include <string>

namespace q5::viewforms {

// Loads the panel hidden (the main window's load does).
void EdPTbl_LoadHidden();
void EdPTbl_Show();
void EdPTbl_Hide();
bool EdPTbl_Visible();
void EdPTbl_Unload();
// Shows the name of the current line (an empty name clears it and selects the K series).
void UpdateElementName_AtomicNumber(const std::string& name);

}  // namespace q5::viewforms
