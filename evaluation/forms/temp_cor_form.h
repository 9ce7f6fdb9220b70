// The temperature calibration FrmTempCor ("Temperature Calibration") as the user sees it: the
// controls of its design (objectName = the control's name) showing what the rules of
// eval::FrmTempCor hold, shown modeless beside the main window, which stays usable. "OK" is the
// default button (Enter presses it while it is enabled), "Cancel" the cancel button (Esc presses it).
// "OK", "Cancel", the close box and the main window's commands that close the dialog all unload
// it, which runs its Form_Unload.
#pragma once

#include <array>
#include <string>

#include "evaluation/forms/calibration_form.h"
#include "evaluation/temp_cor.h"
#include "platform/ui/form.h"

class QComboBox;

namespace q5::evalforms {

class TempCorForm : public CalibrationForm {
  Q_OBJECT

 public:
  explicit TempCorForm(QWidget* parent = nullptr);
  void Form_Load() { rules_.Form_Load(); }
  void Form_Unload() { rules_.Form_Unload(); }

  // The labels, boxes and buttons are Controls(); the energy lists are EnergyList(i).
  QComboBox* EnergyList(int index) const;
  eval::FrmTempCor& Rules() { return rules_; }

 protected:
  void Show(const std::string& control) override;

 private:
  void ShowList(int index);

  std::array<QComboBox*, 4> lists_{};
  eval::FrmTempCor rules_;
};

// The one FrmTempCor.
ui::FormSlot<TempCorForm>& TempCorFormSlot();

// FrmTempCor shown modeless over the main window (when one is installed), loaded first when it is
// not.
void FrmTempCor_ShowModeless();

}  // namespace q5::evalforms
