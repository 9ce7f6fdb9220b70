// The temperature calibration FrmTempCor ("Temperature Calibration") as the user sees it: the
// controls of its design (objectName = the control's name) showing what the rules of
// eval::FrmTempCor hold, shown modeless beside the main window, which stays usable. "OK" is the
// default button (Enter presses it while it is enabled), "Cancel" the cancel button (Esc presses it).
// "OK", "Cancel", the close box and the main window's commands that close the dialog all unload
// it, which runs its Form_Unload.
#pragma once

#include <QMetaObject>

#include <array>
#include <string>
#include <vector>

#include "evaluation/temp_cor.h"
#include "platform/ui/control_table.h"
#include "platform/ui/form.h"
#include "platform/ui/modal_form.h"

class QComboBox;

namespace q5::evalforms {

class TempCorForm : public ui::ModalForm {
  Q_OBJECT

 public:
  explicit TempCorForm(QWidget* parent = nullptr);
  ~TempCorForm() override;

  void Form_Load() { rules_.Form_Load(); }
  void Form_Unload() { rules_.Form_Unload(); }

  // The labels, boxes and buttons; the energy lists are EnergyList(i).
  ui::ControlTable& Controls() { return controls_; }
  QComboBox* EnergyList(int index) const;
  eval::FrmTempCor& Rules() { return rules_; }

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  // Shows what the rules hold for one control.
  void Show(const std::string& control);
  void ShowList(int index);

  ui::ControlTable controls_;
  std::array<QComboBox*, 4> lists_{};
  eval::FrmTempCor rules_;
  std::vector<QMetaObject::Connection> connections_;
};

// The one FrmTempCor.
ui::FormSlot<TempCorForm>& TempCorFormSlot();

// FrmTempCor shown modeless over the main window (when one is installed), loaded first when it is
// not.
void FrmTempCor_ShowModeless();

}  // namespace q5::evalforms
