// The DPP setup dialog formPPDInfoSetup as the user sees it: its controls built from the dialog's
// design (objectName = the control's name), the rules of PPDInfoSetup on them, shown modally over the
// main window from the Setup menu. Each opening loads it afresh; Done and the close box unload it.
#pragma once

#include "instrument_setup/ppd_info_setup.h"
#include "platform/ui/control_table.h"
#include "platform/ui/form.h"
#include "platform/ui/modal_form.h"

namespace q5::instrforms {

class formPPDInfoSetup : public ui::ModalForm {
  Q_OBJECT

 public:
  formPPDInfoSetup();

  void Form_Load() { rules_.Form_Load(); }

  ui::ControlTable& Controls() { return controls_; }
  instr::PPDInfoSetup& Rules() { return rules_; }

 private:
  ui::ControlTable controls_;
  instr::PPDInfoSetup rules_;
};

// The one DPP setup dialog. Its first use also makes it the dialog PPDInfo_SelectChannels works on.
ui::FormSlot<formPPDInfoSetup>& formPPDInfoSetupForm();

}  // namespace q5::instrforms
