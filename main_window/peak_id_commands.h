// The main window's peak-identification handles: the menu "&ID", the tool bar's buttons, text and
// selector, and the menu commands that live beside them ("P&rinter Setup ..." and the unloading of
// the auxiliary windows as the DownLoad and FP menus open).
#pragma once

namespace q5::app {

class QvPilot;

// Connects the menu items M1PeakID and MPSetup, the menus M1DownLoad and M1FP (as they open) and
// the bar's controls to their handlers (once, at the load). Only what the user does
// reaches the handlers: code that sets a control runs the handler itself.
void PeakIdCommands_Connect(QvPilot& form);

// The DownLoad and FP menus' opening: the auxiliary windows close.
void M1DownLoad_Click();
void M1FP_Click();

}  // namespace q5::app
