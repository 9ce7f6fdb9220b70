/*
 * Routes the evaluation-file menu items to the file commands and installs the result table they
 * open.
 */
#include "main_window/coef_menu.h"

#include "file_commands/coef_commands.h"
#include "main_window/qv_pilot.h"
#include "spectrum_view/forms/ed_rtbl.h"

namespace q5::app {

void CoefMenu_Connect(QvPilot& form) {
  form.Menus().SetHandler("MnSelectCoef", [] { files::MnSelectCoef_Click(); });
  form.Menus().SetHandler("MSort", [] { files::MSort_Click(); });
  form.Menus().SetHandler("M1Conc", [] { files::M1Conc_Click(); });
  form.Menus().SetHandler("M1Samples", [] { files::M1Samples_Click(); });
  // The file commands reach the result table only through this installed handler, which shows it
  // modally.
  files::SetResultTableHandler([] { viewforms::EdRTbl_ShowModal(); });
}

}  // namespace q5::app
