// The main window's File menu (Open, Save As, and "Spc Pre&view..." (hidden) and "&PDZ Preview...",
// which show the PDZ preview panel) and the common file dialog the program's modules pick their
// files with.
#pragma once

namespace q5::app {

class QvPilot;

// Connects MnFile(0) to MnFile(3) to the File menu's commands, gives them the preview panel, gives
// the Qt-free modules the program's file dialog and the preview panel the main window's load and
// dialog (once, at the load).
void PreviewCommands_Connect(QvPilot& form);

// Loads the preview panel when it is not loaded and shows it, modeless, over the spectrum.
void MnFilePreview_Click();

// The geometry and sort of a preview panel that is still open, into the settings; run by the
// shut-down before it writes the settings file.
void PreviewPanel_StoreSettings();

}  // namespace q5::app
