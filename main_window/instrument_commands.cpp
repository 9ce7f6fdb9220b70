/*
 * Binds Setup's instrument item to the DPP setup dialog.
 */
#include "main_window/instrument_commands.h"

#include "instrument_setup/forms/ppd_info_setup_form.h"
#include "main_window/qv_pilot.h"
#include "platform/ui/modal_form.h"

namespace q5::app {

void InstrumentCommands_Connect(QvPilot& form) {
  form.Menus().SetHandler("MuPPDInfo", [&form] { MuPPDInfo_Click(form); });
}

// The main window is passed as the owner, so the dialog is modal over it.
void MuPPDInfo_Click(QvPilot& form) { ui::ShowModal(instrforms::formPPDInfoSetupForm(), &form); }

}  // namespace q5::app
