/*
 * Connects the overlay menu item and the Clear button to their handlers; the overlay panel is
 * fetched, shown modeless and raised above the spectrum window.
 */
#include "main_window/view_commands.h"

#include <QPushButton>

#include "main_window/qv_pilot.h"
#include "spectrum_view/forms/ed_visl.h"
#include "spectrum_view/overlay.h"

namespace q5::app {

void ViewCommands_Connect(QvPilot& form) {
  form.Menus().SetHandler("MuVisual", [] { MuVisual_Click(); });
  QObject::connect(form.CmdClear, &QPushButton::clicked, &form, [] { view::CmdClear_Click(); });
}

void MuVisual_Click() {
  viewforms::EdVisl& panel = viewforms::EdVislForm().Get();
  panel.show();
  panel.raise();
}

}  // namespace q5::app
