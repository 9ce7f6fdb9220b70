#include "main_window/wiring.h"

#include <QCoreApplication>

#include <cstdint>
#include <string>
#include <string_view>

#include "acquisition/housekeeping.h"
#include "app_setup/settings_file.h"
#include "evaluation/eval_services.h"
#include "evaluation/forms/eval_dialogs.h"
#include "file_commands/file_dialog.h"
#include "file_commands/pdz_load.h"
#include "instrument_link/pic_version_filters.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/library_boxes.h"
#include "platform/ui/qt_dialogs.h"
#include "platform/ui/qt_pointer.h"
#include "platform/ui/qt_sound.h"
#include "platform/win32/clock.h"
#include "platform/win32/errors.h"
#include "program/library_binder.h"
#include "program/link_boxes.h"
#include "program/upper_services.h"
#include "program/variant_text.h"
#include "simulator/instrument.h"
#include "simulator/sim_device.h"
#include "spectrum_library/header_records.h"
#include "spectrum_view/view_services.h"

namespace q5::app {
using namespace q5::core;
namespace {

using setup::Settings_Save;
using setup::Settings_SaveError;

// DoEvents: the window's pending events run, as the message loop would run them. The port's reads
// and writes pump this way, so the windows repaint and take clicks while an exchange waits.
class QtEventPump final : public win32::EventPump {
 public:
  void Pump() override { QCoreApplication::processEvents(); }
};

}  // namespace

void Wiring_Install() {
  // The dialogs hold no widget between calls, so they may outlive the application object.
  static ui::QtDialogs dialogs;
  static ui::QtScreenPointer pointer;
  static ui::QtSound sound;
  static QtEventPump eventPump;

  ui::SetDialogs(&dialogs);
  ui::SetScreenPointer(&pointer);
  ui::SetSound(&sound);
  ui::InstallLibraryBoxBridge();
  LinkBoxes_Install();
  acq::UnattendedBoxes_Install();
  win32::SetEventPump(&eventPump);
  SetUpperServices(
      {.FileDialog_Show = [](std::int32_t mode, std::int32_t code) { return files::FileDialog_Show(mode, code); },
       .PdzFile_LoadFailed = [] { return files::PdzFile_LoadFailed(); },
       .Settings_Save =
           [] {
             if (Settings_Save()) return true;
             win32::SetLastError(Settings_SaveError());
             return false;
           }});
  view::EvaluationViewHooks_Install();
  view::CalibrationViewHooks_Install();
  eval::SetInputBoxHandler([](std::string_view prompt, std::string_view title, std::string_view answer) {
    return ui::CurrentDialogs().InputBox(std::string(prompt), std::string(title), std::string(answer));
  });
  evalforms::EvaluationDialogs_Install();
  sim::InstallSimulator();
  // Nothing in the program reads the simulated instrument's record of the line.
  sim::SetTraceKept(false);
  link::SetLibraryPicVersion([] {
    VARIANT text;
    ::VariantInit(&text);
    Q5_QUARNEX(PDZ_PICVersion_Read)(0, &text);
    return TakeVariantText(text);
  });
}

}  // namespace q5::app
