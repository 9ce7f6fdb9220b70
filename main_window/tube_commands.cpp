/*
 * Wires the Tube menu's ZEL Tube item and runs it: the window is locked under the hourglass while
 * any running acquisition is stopped, then the X-ray tube dialog opens modally when connected,
 * otherwise a no-tube box, unless a port error has already been reported.
 */
#include "main_window/tube_commands.h"

#include "instrument_link/port_module.h"
#include "instrument_setup/forms/frm_xray.h"
#include "main_window/qv_pilot.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/modal_form.h"
#include "platform/ui/mouse_pointer.h"
#include "program/globals.h"
#include "spectrum_view/view_services.h"

namespace q5::app {
using namespace q5::core;

void TubeCommands_Load(QvPilot& form) {
  form.Menus().SetHandler("mnuZELTube", [&form] { mnuZELTube_Click(form); });
}

void mnuZELTube_Click(QvPilot& form) {
  form.setEnabled(false);
  const std::int16_t pointer = form.MousePointer();
  form.SetMousePointer(ui::kVbHourglass);
  // Timed or not, a run would see its port switched to the tube's rate and its packets drained.
  if (form.CmdStopVisible()) CurrentMainForm()->cmdStop_Click();
  // The pointer saved above is put back rather than a default one, so whatever pointer the window
  // had before the click returns.
  form.SetMousePointer(pointer);
  form.setEnabled(true);

  if (gConnected) {
    ui::ShowModal(instrforms::frmXRayForm(), &form);
  } else if (!link::gCommError) {
    ui::CurrentDialogs().MsgBox("There is no tube connected to this computer", ui::kVbInformation, "NO TUBE");
  }
  view::TubeLabel_Update();
}

}  // namespace q5::app
