#include "main_window/view_commands.h"

#include <QPushButton>

#include "main_window/qv_pilot.h"
#include "program/library_binder.h"
#include "spectrum_library/counts.h"
#include "spectrum_view/forms/ed_visl.h"
#include "spectrum_view/overlay.h"

namespace q5::app {

void ViewCommands_Connect(QvPilot& form) {
  form.Menus().SetHandler("MuVisual", [] { MuVisual_Click(); });
  QObject::connect(form.CmdClear, &QPushButton::clicked, &form, [] { CmdClear_Click(); });
}

void MuVisual_Click() {
  viewforms::EdVisl& panel = viewforms::EdVislForm().Get();
  panel.show();
  panel.raise();
}

void CmdClear_Click() {
  // Slot A's counts go even while slot B is current; the display cleared is the current slot's.
  Q5_QUARNEX(PDZSpec_Clear)(0);
  view::CurrentSpectrum_Clear();
}

}  // namespace q5::app
