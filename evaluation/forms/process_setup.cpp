/*
 * Builds formProcessFPSetup from its design rows and shows it modally over the main window. Its
 * slot is given Form_Unload as its unload action, so the rules store the boxes on every unload,
 * including the one ShowModalThenUnload performs after the dialog is hidden.
 */
#include "evaluation/forms/process_setup.h"

#include "evaluation/forms/eval_dialogs.h"
#include "platform/ui/twips.h"

namespace q5::evalforms {

using eval::kProcessSetupCaption;
using eval::kProcessSetupHeight;
using eval::kProcessSetupName;
using eval::kProcessSetupWidth;
using eval::ProcessSetupControls;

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
  ui::ShowModalThenUnload(slot, EvalWindowOwner());
}

}  // namespace q5::evalforms
