/*
 * Binds the main window's clipboard, print and about menu items to their file-command handlers.
 */
#include "main_window/capture_about_menu.h"

#include "file_commands/forms/capture_print.h"
#include "file_commands/forms/ed_abot.h"
#include "main_window/qv_pilot.h"

namespace q5::app {

// Each handler captures the form by reference, so the form must outlive its menu table.
void CaptureAboutMenu_Connect(QvPilot& form) {
  ui::MenuTable& menus = form.Menus();
  menus.SetHandler("MnCopy2CB", [&form] { filesforms::MnCopy2CB_Click(form); });
  menus.SetHandler("MPrint", [&form] { filesforms::MPrint_Click(form); });
  menus.SetHandler("MnAbout", [&form] { filesforms::MnAbout_Click(&form); });
}

}  // namespace q5::app
