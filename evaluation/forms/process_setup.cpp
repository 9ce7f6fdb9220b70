#include "evaluation/forms/process_setup.h"

#include "platform/ui/twips.h"
#include "program/main_form.h"

namespace q5::evalforms {

using eval::kProcessSetupCaption;
using eval::kProcessSetupHeight;
using eval::kProcessSetupName;
using eval::kProcessSetupWidth;
using eval::ProcessSetupControls;

namespace {

// The main window as the owner of the windows it opens; null while none is installed or the one
// installed is no window (a test's recording stand-in).
QWidget* MainWindow() { return dynamic_cast<QWidget*>(core::CurrentMainForm()); }

}  // namespace

formProcessFPSetup::formProcessFPSetup() : controls_(*this, ProcessSetupControls()), rules_(controls_) {
  setObjectName(kProcessSetupName);
  setWindowTitle(kProcessSetupCaption);
  setFixedSize(ui::FormTwipsToPixels(kProcessSetupWidth), ui::FormTwipsToPixels(kProcessSetupHeight));
}

ui::FormSlot<formProcessFPSetup>& formProcessFPSetupForm() {
  return ui::SingleFormSlot<formProcessFPSetup>(kProcessSetupName, {}, &formProcessFPSetup::Form_Unload);
}

void formProcessFPSetup_ShowModal() {
  ui::FormSlot<formProcessFPSetup>& slot = formProcessFPSetupForm();
  // However it went away, the unload stores the boxes.
  ui::ShowModalThenUnload(slot, MainWindow());
}

}  // namespace q5::evalforms
