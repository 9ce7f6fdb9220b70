// The sequence dialog frmSeqRuns ("Auto Sequence") as the user sees it: the controls of its design
// (objectName = the control's name) with the rules of SeqRuns on them, shown modally over the main
// window from Timed > "Auto...". Each showing loads it afresh; "Done" and the close box unload it.
//
// The housekeeping timer goes on under it and starts and stops the sequence's runs on the trigger.
#pragma once

#include <QMetaObject>

#include <vector>

#include "acquisition/seq_runs.h"
#include "platform/ui/control_table.h"
#include "platform/ui/form.h"
#include "platform/ui/modal_form.h"

class QEvent;
class QObject;
class QWidget;

namespace q5::acqdialogs {

class frmSeqRuns : public ui::ModalForm {
  Q_OBJECT

 public:
  frmSeqRuns();
  ~frmSeqRuns() override;

  void Form_Load() { rules_.Form_Load(); }
  void Form_Unload() { rules_.Form_Unload(); }

  ui::ControlTable& Controls() { return controls_; }
  acq::SeqRuns& Rules() { return rules_; }

 protected:
  // The double-click on a sound box.
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  ui::ControlTable controls_;
  acq::SeqRuns rules_;
  std::vector<QMetaObject::Connection> connections_;
};

// The one sequence dialog. Its first use also makes it the dialog acq::IncrSeq works on while it is
// loaded.
ui::FormSlot<frmSeqRuns>& frmSeqRunsForm();

// Makes the measurement show this dialog, over `owner` (the main window), from the "Auto..." menu.
void SeqRuns_InstallHooks(QWidget* owner);

}  // namespace q5::acqdialogs
