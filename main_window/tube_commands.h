// The Tube menu's dialog command: Tube > ZEL Tube > "Read" shows the X-ray tube dialog.
#pragma once

namespace q5::app {

class QvPilot;

// Connects mnuZELTube to its handler.
void TubeCommands_Load(QvPilot& form);

// With the main window disabled under the hourglass a running acquisition is stopped (the dialog
// switches the port to the tube's rate and polls the controller); then, connected, the tube dialog
// shows modally over the main window, else the "NO TUBE" box tells why nothing shows (not after a
// port error, whose box has been shown). The tube label is refreshed at the end.
void mnuZELTube_Click(QvPilot& form);

}  // namespace q5::app
