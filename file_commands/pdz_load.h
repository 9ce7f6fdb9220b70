// The load of a PDZ spectrum file into the current slot, without the toolkit: which header fields
// survive the load, what the user is told when it fails, and the refresh of everything that depends
// on the spectrum afterwards.
#pragma once

#include <functional>

namespace q5::files {

// The main window's AdjustQUM_Settings (shows the experimental evaluation's menus and status bar),
// run when a loaded file asks for that evaluation and it starts. An empty handler does nothing.
void SetAdjustQumSettingsHandler(std::function<void()> handler);

// Loads gFileName into slot gSpecIndex, a running measurement (Stop button showing) first stopped
// through the main window's cmdStop_Click. Success shows in gPdzLoaded. A failing read leaves it
// False, clears the display, tells the user in a "PDZ Read Error" box and leaves the slot's header
// (the library's and the program's copy) as it was before the load: a refused file's header never
// reaches the library, and a later save writes the header of before.
void LoadPdzFile();

// LoadPdzFile, answering True when no spectrum is loaded afterwards.
bool PdzFile_LoadFailed();

}  // namespace q5::files
