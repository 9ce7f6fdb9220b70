// The program's one composition root: every process-wide seam and hook the program runs with,
// installed in one place. Main calls it before the main window is made, and so do the benches and
// the tests that start the program (tests then replace what they script, on purpose). The list of
// seams, their fallbacks and who installs the real ones is in ARCHITECTURE.md.
#pragma once

namespace q5::app {

// Installs the Qt boxes and dialogs, the screen pointer and the desktop's sound over the seams'
// null fallbacks; the bridges that show the libraries' and the instrument link's boxes as the
// program's own; the event pump the port's waits run the window's events through; the procedures of
// the layers above that the calibrations call (settings-save failures set the thread's last error);
// the view's hooks of the evaluation and of the two calibrations; the evaluation's input box and
// windows; the simulator behind "sim" ports (without its record of the line, which the program never
// reads); and the PIC version source of the instrument link. Needs the application object; each
// call installs the same objects again.
void Wiring_Install();

}  // namespace q5::app
