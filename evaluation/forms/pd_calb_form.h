// The two-peak energy calibration PdCalb ("PDZ Calibration") as the user sees it: the controls of
// its design (objectName = the control's name) showing the texts of the rules of eval::PdCalb, shown
// modeless beside the main window, which stays usable. "OK" is both the default and the cancel button:
// Enter and Esc press it. "OK", the close box and the main window's commands that close the dialog
// all unload it, which runs its Form_Unload.
#pragma once

#include <string>

#include "evaluation/forms/calibration_form.h"
#include "evaluation/pd_calb.h"
#include "platform/ui/form.h"

namespace q5::evalforms {

class PdCalbForm : public CalibrationForm {
  Q_OBJECT

 public:
  explicit PdCalbForm(QWidget* parent = nullptr);
  ~PdCalbForm() override;

  void Form_Load() { rules_.Form_Load(); }
  void Form_Unload() { rules_.Form_Unload(); }
  void Form_KeyPress(int keyAscii) { rules_.Form_KeyPress(keyAscii); }

  eval::PdCalb& Rules() { return rules_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void Show(const std::string& control) override;
  QString LabelText(const std::string& text) const override;
  void KeyTyped(const QKeyEvent& event) override;

 private:
  eval::PdCalb rules_;
};

// The one PdCalb.
ui::FormSlot<PdCalbForm>& PdCalbFormSlot();

// PdCalb shown modeless over the main window (when one is installed), loaded first when it is not.
void PdCalb_ShowModeless();

}  // namespace q5::evalforms
