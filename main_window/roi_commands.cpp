/*
 * Connects Setup's ROI menu item and opens the intensity table only when a spectrum is loaded and
 * at least one element line exists.
 */
#include "main_window/roi_commands.h"

#include "main_window/qv_pilot.h"
#include "platform/ui/dialogs.h"
#include "program/globals.h"
#include "spectrum_view/forms/ed_roit.h"

namespace q5::app {
using namespace q5::core;

void RoiCommands_Connect(QvPilot& form) {
  form.Menus().SetHandler("MuGetRoi", [] { MuGetRoi_Click(); });
}

void MuGetRoi_Click() {
  if (!gPdzLoaded) {
    ui::CurrentDialogs().MsgBox("Read PDZ data first");
    return;
  }
  // A count of zero or below stops here.
  if (gNumElementLines < 1) {
    ui::CurrentDialogs().MsgBox("Define Elements first!");
    return;
  }
  viewforms::EdRoiT_ShowModal();
}

}  // namespace q5::app
