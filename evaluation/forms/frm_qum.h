// The evaluation's option window frmQUM ("QUM procedures") as the user sees it: its controls built
// from the window's design (objectName = the control's name), the rules of QUMProcedures on them,
// shown modally over the main window. Each opening loads it afresh. OK is both the default and the
// cancel button: Enter and Esc store the switches as its click does; the close box unloads the window
// and stores nothing.
#pragma once

#include "evaluation/frm_qum_model.h"
#include "platform/ui/control_table.h"
#include "platform/ui/form.h"
#include "platform/ui/modal_form.h"

namespace q5::evalforms {

class frmQUM : public ui::ModalForm {
  Q_OBJECT

 public:
  frmQUM();

  void Form_Load() { rules_.Form_Load(); }

  ui::ControlTable& Controls() { return controls_; }
  eval::QUMProcedures& Rules() { return rules_; }

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  ui::ControlTable controls_;
  eval::QUMProcedures rules_;
};

// The one frmQUM.
ui::FormSlot<frmQUM>& frmQUMForm();

// frmQUM loaded afresh and shown modally over the main window (when one is installed).
void frmQUM_ShowModal();

}  // namespace q5::evalforms
