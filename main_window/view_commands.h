// The main window's commands that reach only the spectrum slots: Setup > "Spectrum &Overlay..."
// and the button "Clea&r".
#pragma once

namespace q5::app {

class QvPilot;

// Connects the menu item MuVisual and the button CmdClear to their handlers (once, at the load).
void ViewCommands_Connect(QvPilot& form);

// Loads the overlay panel (when it is not loaded) and shows it, modeless, over the spectrum.
void MuVisual_Click();

}  // namespace q5::app
