// The main window's commands that open the instrument dialogs: Setup > "Instrument Setup...".
#pragma once

namespace q5::app {

class QvPilot;

// Connects the menu item MuPPDInfo to its handler (once, at the load).
void InstrumentCommands_Connect(QvPilot& form);

// The DPP setup dialog, loaded afresh and shown modally over the main window.
void MuPPDInfo_Click(QvPilot& form);

}  // namespace q5::app
