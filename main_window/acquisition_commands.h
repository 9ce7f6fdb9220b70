// The main window's side of the measurement: its connection images, Start, Stop, the connection and
// run menus and its three timers go to the measurement's procedures, which reach the window back
// through MainForm and the hooks installed here.
#pragma once

namespace q5::app {

class QvPilot;

// Connects the controls, menus and timers and installs the measurement's hooks (once, at the load).
void AcquisitionCommands_Connect(QvPilot& form);

}  // namespace q5::app
