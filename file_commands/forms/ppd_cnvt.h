// The group conversion dialog PPDCnvt ("Group Conversion") as the user sees it: the controls of its
// design (objectName = the control's name), the rules of files::PPDCnvt on them, shown modally over
// the main window from Setup > "Group Conversion...". Each opening loads it afresh; "&Done" and the
// close box unload it, except while a run goes on.
//
// A box's check runs when the focus leaves it for another control of the dialog (by mouse, Tab or
// code), never on Enter: Enter presses "E&xecute PDZ", which makes the same checks itself. A check
// that fails puts the focus back, and the click that took the focus away does not happen. Escape
// presses "&Done".
#pragma once

#include <QPointer>

#include <functional>
#include <string>

#include "file_commands/group_conversion.h"
#include "platform/ui/control_table.h"
#include "platform/ui/field_checks.h"
#include "platform/ui/form.h"
#include "platform/ui/modal_form.h"

namespace q5::filesforms {

class PPDCnvt : public ui::ModalForm, private files::PPDCnvtWindow {
  Q_OBJECT

 public:
  PPDCnvt();
  ~PPDCnvt() override;

  void Form_Load() { rules_.Form_Load(); }
  void Form_Unload() { rules_.Form_Unload(); }

  ui::ControlTable& Controls() { return controls_; }
  files::PPDCnvt& Rules() { return rules_; }

 protected:
  // The close box unloads the dialog, except while a run goes on.
  void Form_QueryUnload(bool& cancel) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  // PPDCnvtWindow.
  void SetFocus(const std::string& control) override;
  void Close() override;
  int MainWindowState() const override;
  void SetMainWindowState(int state) override;

  ui::ControlTable controls_;
  files::PPDCnvt rules_;
  // The FWHM and ELin boxes' checks when the focus leaves them.
  ui::FieldChecks checks_{*this};
};

// The one group conversion dialog.
ui::FormSlot<PPDCnvt>& PPDCnvtForm();

// Setup > "Group Conversion...": the dialog loaded afresh and shown modally over `owner`.
void MnGCvnt_Click(QWidget* owner);

}  // namespace q5::filesforms
