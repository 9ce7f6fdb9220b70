// The main window's Setup > "Group Conversion..." and the wait a shut-down makes for a conversion
// run in progress.
#pragma once

namespace q5::app {

class QvPilot;

// Connects the menu item MnGCvnt to the group conversion dialog, and makes the measurement's
// shut-down (the exit marker) wait for the end of a conversion run that goes on meanwhile. Call it
// once at the load, after the measurement's hooks are installed.
void ConversionMenu_Connect(QvPilot& form);

}  // namespace q5::app
