#include "main_window/conversion_menu.h"

#include <functional>
#include <utility>

#include "acquisition/acquisition_state.h"
#include "file_commands/forms/ppd_cnvt.h"
#include "file_commands/group_conversion.h"
#include "main_window/qv_pilot.h"

namespace q5::app {

void ConversionMenu_Connect(QvPilot& form) {
  form.Menus().SetHandler("MnGCvnt", [&form] { filesforms::MnGCvnt_Click(&form); });

  // A run pumps the window's events between its files, so the housekeeping tick may find the exit
  // marker inside it; the shut-down then unloads the dialog whose code is on the stack. It waits
  // for the run's end instead.
  std::function<void()>& closeShutDown = acq::CurrentHooks().closeShutDown;
  if (!closeShutDown) return;
  closeShutDown = [shutDown = std::move(closeShutDown)] {
    if (!files::ConversionRun_DeferShutDown(shutDown)) shutDown();
  };
}

}  // namespace q5::app
