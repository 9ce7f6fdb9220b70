// The main window's command for the intensity table: Setup > "Get &ROI Data...".
#pragma once

namespace q5::app {

class QvPilot;

// Connects the menu item MuGetRoi to its handler (once, at the load).
void RoiCommands_Connect(QvPilot& form);

// Without a spectrum the box "Read PDZ data first", with an empty element-line list the box "Define
// Elements first!"; otherwise the intensity table, modal over the main window.
void MuGetRoi_Click();

}  // namespace q5::app
