#include "acquisition/forms/frm_seq_runs.h"

#include <QEvent>
#include <QLineEdit>
#include <QPointer>

#include <string>

#include "acquisition/acquisition_state.h"
#include "platform/ui/twips.h"

namespace q5::acqdialogs {

namespace {

constexpr char kSeqBox[] = "txtboxStartSeq";
constexpr char kTextSound[] = "textSound";

}  // namespace

frmSeqRuns::frmSeqRuns()
    : controls_(*this, acq::SeqRunsControls()),
      // Done unloads the dialog from its own button: the window goes once the click has returned.
      rules_(
          controls_, [this] { Unload(); },
          [this](const std::string& control) { controls_.Widget(control)->setFocus(Qt::OtherFocusReason); }) {
  setObjectName(acq::kSeqRunsName);
  setWindowTitle(acq::kSeqRunsCaption);
  setFixedSize(ui::FormTwipsToPixels(acq::kSeqRunsWidth), ui::FormTwipsToPixels(acq::kSeqRunsHeight));

  // Typing in the number box; the rules run the change themselves where they write it.
  connections_.push_back(connect(controls_.As<QLineEdit>(kSeqBox), &QLineEdit::textEdited, this,
                                 [this](const QString&) { rules_.txtboxStartSeq_Change(); }));
  // The sound boxes hold a file's path under the check box of their sound: a reader names each by
  // the sound it plays.
  static constexpr const char* kSoundNames[] = {"Sound file for the start of the sample",
                                                "Sound file for the end of the sample"};
  for (int i = 0; i < 2; ++i) {
    QWidget* box = controls_.Widget(ui::ControlName(kTextSound, i));
    box->setAccessibleName(kSoundNames[i]);
    box->installEventFilter(this);
  }
}

frmSeqRuns::~frmSeqRuns() {
  // The widgets go after this object: nothing of theirs may reach it any more.
  for (const QMetaObject::Connection& c : connections_) disconnect(c);
  for (int i = 0; i < 2; ++i) controls_.Widget(ui::ControlName(kTextSound, i))->removeEventFilter(this);
}

bool frmSeqRuns::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::MouseButtonDblClick) {
    for (int i = 0; i < 2; ++i) {
      if (watched == controls_.Widget(ui::ControlName(kTextSound, i))) {
        rules_.textSound_DblClick(i);
        return true;
      }
    }
  }
  return ui::ModalForm::eventFilter(watched, event);
}

ui::FormSlot<frmSeqRuns>& frmSeqRunsForm() {
  ui::FormSlot<frmSeqRuns>& slot = ui::SingleFormSlot<frmSeqRuns>(acq::kSeqRunsName, {}, &frmSeqRuns::Form_Unload);
  static const bool accessInstalled = [&slot] {
    acq::SetSeqRunsAccess([seqRuns = &slot]() -> acq::SeqRuns* {
      frmSeqRuns* form = seqRuns->Peek();
      return form != nullptr ? &form->Rules() : nullptr;
    });
    return true;
  }();
  (void)accessInstalled;
  return slot;
}

void SeqRuns_InstallHooks(QWidget* owner) {
  frmSeqRunsForm();
  acq::CurrentHooks().showSeqRuns = [owner = QPointer<QWidget>(owner)] {
    ui::FormSlot<frmSeqRuns>& slot = frmSeqRunsForm();
    // Hidden some other way than by its own buttons: unloaded all the same, which ends sequence mode.
    ui::ShowModalThenUnload(slot, owner.data());
  };
}

}  // namespace q5::acqdialogs
