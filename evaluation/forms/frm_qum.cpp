#include "evaluation/forms/frm_qum.h"

#include <QKeyEvent>
#include <QPushButton>

#include "evaluation/forms/eval_dialogs.h"
#include "platform/ui/twips.h"

namespace q5::evalforms {

using eval::kQUMCaption;
using eval::kQUMHeight;
using eval::kQUMName;
using eval::kQUMWidth;
using eval::QUMControls;

namespace {

constexpr char kOK[] = "cmdOK";

}  // namespace

frmQUM::frmQUM() : controls_(*this, QUMControls()), rules_(controls_, [this] { Unload(); }) {
  setObjectName(kQUMName);
  setWindowTitle(kQUMCaption);
  setFixedSize(ui::FormTwipsToPixels(kQUMWidth), ui::FormTwipsToPixels(kQUMHeight));
  // Enter presses OK, or the button that has the focus.
  for (const char* name : {"ReBuildData", "LoadELUT", kOK}) controls_.As<QPushButton>(name)->setAutoDefault(true);
  controls_.As<QPushButton>(kOK)->setDefault(true);
}

void frmQUM::keyPressEvent(QKeyEvent* event) {
  // OK is the cancel button as well: Esc stores the switches too.
  if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
    event->accept();
    controls_.Click(kOK);
    return;
  }
  ui::ModalForm::keyPressEvent(event);
}

ui::FormSlot<frmQUM>& frmQUMForm() { return ui::SingleFormSlot<frmQUM>(kQUMName); }

void frmQUM_ShowModal() {
  ui::FormSlot<frmQUM>& slot = frmQUMForm();
  // Hidden some other way than by OK or the close box: unloaded all the same, nothing stored.
  ui::ShowModalThenUnload(slot, EvalWindowOwner());
}

}  // namespace q5::evalforms
