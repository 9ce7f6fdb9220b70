// The main window's command of the display options: Setup > "D&isplay && Color...".
#pragma once

namespace q5::app {

class QvPilot;

// Connects the menu item MuDisp to its handler (once, at the load).
void DisplayCommands_Connect(QvPilot& form);

// Shows the display options modally over the main window, for the name the program was started by.
void MuDisp_Click();

}  // namespace q5::app
