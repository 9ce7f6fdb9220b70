// The main window's File > "Copy To &Clipboard" and "&Print ..." and Help > "&About...".
#pragma once

namespace q5::app {

class QvPilot;

// Connects MnCopy2CB, MPrint and MnAbout to their handlers (once, at the load).
void CaptureAboutMenu_Connect(QvPilot& form);

}  // namespace q5::app
