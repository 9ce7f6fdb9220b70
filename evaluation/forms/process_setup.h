// The processing set-up form formProcessFPSetup ("Process Setup") as the user sees it: its controls
// built from the form's design (objectName = the control's name), the rules of ProcessSetup on them,
// shown modally over the main window. Each opening loads it afresh; every unload, by the close box or
// any other way, stores the boxes into the processing flags.
#pragma once

#include "evaluation/process_setup_model.h"
#include "platform/ui/control_table.h"
#include "platform/ui/form.h"
#include "platform/ui/modal_form.h"

namespace q5::evalforms {

class formProcessFPSetup : public ui::ModalForm {
  Q_OBJECT

 public:
  formProcessFPSetup();

  void Form_Load() { rules_.Form_Load(); }
  void Form_Unload() { rules_.Form_Unload(); }

  ui::ControlTable& Controls() { return controls_; }
  eval::ProcessSetup& Rules() { return rules_; }

 private:
  ui::ControlTable controls_;
  eval::ProcessSetup rules_;
};

// The one formProcessFPSetup.
ui::FormSlot<formProcessFPSetup>& formProcessFPSetupForm();

// formProcessFPSetup loaded afresh and shown modally over the main window (when one is installed).
void formProcessFPSetup_ShowModal();

}  // namespace q5::evalforms
