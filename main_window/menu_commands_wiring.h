// The main window's menu commands that no file, view or measurement area owns: the Setup menu's
// opening and its calibration and option items, the Tube menu's settings boxes and switches, the
// experimental evaluation's menu, the instrument-name label and the lab box's hidden-mode word.
#pragma once

namespace q5::app {

class QvPilot;

// Connects those menu items, the label LabWait (a click) and the lab box TxtLab (every typed
// character, which goes on into the box unchanged), and gives the PDZ load the window's
// AdjustQUM_Settings (once, at the load).
void MenuCommands_Connect(QvPilot& form);

// Setup > "Other Options..." and Setup > Calibration > "Temperature...": the dialogs over the window.
void M1Option_Click();
void MnTempCal_Click();

}  // namespace q5::app
