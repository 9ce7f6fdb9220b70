// The two-peak energy calibration PdCalb ("PDZ Calibration") as the user sees it: the controls of
// its design (objectName = the control's name) showing the texts of the rules of eval::PdCalb, shown
// modeless beside the main window, which stays usable. "OK" is both the default and the cancel button:
// Enter and Esc press it. "OK", the close box and the main window's commands that close the dialog
// all unload it, which runs its Form_Unload.
#pragma once

#include <QMetaObject>

#include <string>
#include <vector>

#include "evaluation/pd_calb.h"
#include "platform/ui/control_table.h"
#include "platform/ui/form.h"
#include "platform/ui/modal_form.h"

namespace q5::evalforms {

class PdCalbForm : public ui::ModalForm {
  Q_OBJECT

 public:
  explicit PdCalbForm(QWidget* parent = nullptr);
  ~PdCalbForm() override;

  void Form_Load() { rules_.Form_Load(); }
  void Form_Unload() { rules_.Form_Unload(); }
  void Form_KeyPress(int keyAscii) { rules_.Form_KeyPress(keyAscii); }

  ui::ControlTable& Controls() { return controls_; }
  eval::PdCalb& Rules() { return rules_; }

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // Shows what the rules hold for one control.
  void Show(const std::string& control);

  ui::ControlTable controls_;
  eval::PdCalb rules_;
  std::vector<QMetaObject::Connection> connections_;
};

// The one PdCalb.
ui::FormSlot<PdCalbForm>& PdCalbFormSlot();

// PdCalb shown modeless over the main window (when one is installed), loaded first when it is not.
void PdCalb_ShowModeless();

}  // namespace q5::evalforms
