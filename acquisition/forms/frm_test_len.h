// The test-length dialog frmTestLen ("Select Test Length") as the user sees it: the controls of its
// design (objectName = the control's name) with the run-count scroll bar vsNum, the rules of TestLen
// on them, shown modally over the main window by TestLength_Ask. Each showing loads it afresh; OK,
// Cancel and the close box unload it.
//
// A field's checks run when the focus leaves it for another control of the dialog (by mouse, Tab or
// code), never on Enter: Enter presses OK, which makes the same checks itself. A check that fails
// puts the focus back, and the click that took the focus away does not happen. Leaving a field for
// Cancel checks nothing. Escape presses Cancel.
#pragma once

#include <QMetaObject>
#include <QPointer>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "acquisition/test_length.h"
#include "platform/ui/control_table.h"
#include "platform/ui/field_checks.h"
#include "platform/ui/form.h"
#include "platform/ui/modal_form.h"

class QScrollBar;

namespace q5::acqdialogs {

class frmTestLen : public ui::ModalForm, private acq::TestLenWindow {
  Q_OBJECT

 public:
  frmTestLen();
  ~frmTestLen() override;

  void Form_Load() { rules_.Form_Load(); }
  void Form_Unload() { rules_.Form_Unload(); }

  ui::ControlTable& Controls() { return controls_; }
  acq::TestLen& Rules() { return rules_; }
  // The run count, negated: its top end (the lowest value) is the highest count.
  QScrollBar* vsNum = nullptr;

 protected:
  // The close box unloads the dialog (its unload runs); the fields are not checked on the way.
  void Form_QueryUnload(bool& cancel) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  // TestLenWindow.
  int RunsBarValue() const override;
  void SetRunsBarValue(int value) override;
  bool RunsBarEnabled() const override;
  void SetRunsBarEnabled(bool enabled) override;
  void SetRunsBarHandler(std::function<void()> handler) override;
  void SetFocus(const std::string& control) override;
  void CaretToEnd(const std::string& control) override;
  void Close() override;

  ui::ControlTable controls_;
  std::function<void()> runsBarHandler_;
  acq::TestLen rules_;
  std::vector<QMetaObject::Connection> connections_;
  // The number fields' checks when the focus leaves them.
  ui::FieldChecks checks_{*this};
};

// The one test-length dialog.
ui::FormSlot<frmTestLen>& frmTestLenForm();

// Makes the measurement show this dialog, over `owner` (the main window), where it asks for a test
// length.
void TestLen_InstallHooks(QWidget* owner);

}  // namespace q5::acqdialogs
