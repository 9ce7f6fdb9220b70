// The program's entry and the main window's start and end: Main, Form_Initialize, Form_Load,
// Form_Unload and CloseShutDown.
#pragma once

#include <memory>
#include <string_view>

namespace q5::app {

class QvPilot;

// The program's entry: prepares the program-wide state, checks the libraries, reads the energy-
// adjustment settings and the command line, and shows the main window; answers the exit code of the
// window message loop (the program normally ends inside CloseShutDown).
int Main(int argc, char** argv);

// The program-wide values Main sets once the seams are wired, before the window is made: the pointer
// to restore is the screen's as it stands, element labels show, no conversion runs, the element list
// is the user's own, overlays are not normalized, and one channel until a spectrum says otherwise.
void MainStartValues_Set();

// The start-up's steps after the application object, as Main runs them: the library check, the
// energy-adjustment settings (when the libraries were reached), the command line, then the main
// window made, initialized and loaded; not shown yet.
std::unique_ptr<QvPilot> MainWindow_Load(std::string_view commandLine);

// The window's creation: the form-level flags and the program-wide start values.
void Form_Initialize(QvPilot& form);
// The window's load. librariesReached is false after the library check stopped at a library that
// could not be loaded: the load then ends at once with the start-up error.
void Form_Load(QvPilot& form, bool librariesReached);
// Closing the window: CloseShutDown(False).
void Form_Unload(QvPilot& form);
// The one orderly end of the program: stops the timers and the instrument, stores the window
// rectangle, writes the settings (not after the start-up error), unloads the other windows and ends
// the process.
[[noreturn]] void CloseShutDown(QvPilot& form, bool& bOpenError);

// Shows the window in the state the command line asked for.
void MainWindow_Show(QvPilot& form);

// The program's start as Main runs it once the application object stands and the seams are wired
// (Wiring_Install; a test replaces what it scripts between the two): Main's start values, the main
// window made, initialized and loaded, then shown as the command line asks. Ends the program
// (EndProgram) where the start-up does: a library that could not be loaded.
std::unique_ptr<QvPilot> Program_Start(std::string_view commandLine);
// Lets go of what Program_Start made, for a process that goes on after the program (tests and
// benches); the program's own end is CloseShutDown, which ends the process. A connected instrument is
// disconnected as the end disconnects it, the instrument's objects and the port object go, every
// other window unloads, then the main window goes; `form` is empty afterwards. Also after
// CloseShutDown has run, and with an empty `form` (nothing to do).
void Program_Stop(std::unique_ptr<QvPilot>& form);

}  // namespace q5::app
