/*
 * Binds Setup's display-options item to a modal dialog.
 */
#include "main_window/display_commands.h"

#include "app_setup/startup_steps.h"
#include "main_window/qv_pilot.h"
#include "spectrum_view/forms/ed_disp.h"

namespace q5::app {
using namespace q5::core;

void DisplayCommands_Connect(QvPilot& form) {
  form.Menus().SetHandler("MuDisp", [] { MuDisp_Click(); });
}

// The dialog is given the program's base name from ProgramBaseName.
void MuDisp_Click() { viewforms::EdDisp_ShowModal(ProgramBaseName()); }

}  // namespace q5::app
