/*
 * Builds the shared calibration dialog from its design rows, sized by converting twips to pixels,
 * and routes keys: an unmodified Esc clicks the named escape button, and any other key goes first
 * to the dialog's KeyTyped hook and then to the base form's own handling.
 */
#include "evaluation/forms/calibration_form.h"

#include <QKeyEvent>

#include "evaluation/forms/eval_dialogs.h"
#include "platform/ui/twips.h"

namespace q5::evalforms {

CalibrationForm::CalibrationForm(QWidget* parent, std::span<const ui::ControlEntry> rows, const char* name,
                                 const char* caption, int widthTwips, int heightTwips, const char* escapeButton)
    : ModalForm(parent), controls_(*this, rows), escapeButton_(escapeButton) {
  setObjectName(name);
  setWindowTitle(caption);
  setFixedSize(ui::FormTwipsToPixels(widthTwips), ui::FormTwipsToPixels(heightTwips));
}

CalibrationForm::~CalibrationForm() {
  // The widgets go after this object: nothing of theirs may reach it any more.
  for (const QMetaObject::Connection& c : connections_) disconnect(c);
}

void CalibrationForm::ShowOverMainWindow() { ui::ShowModeless(*this, EvalWindowOwner()); }

QString CalibrationForm::LabelText(const std::string& text) const { return QString::fromStdString(text); }

void CalibrationForm::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
    event->accept();
    // Esc is accepted and handled here, so the base form never sees it; Esc with Shift or Ctrl
    // held falls through to KeyTyped like any other key.
    controls_.Click(escapeButton_);
    return;
  }
  KeyTyped(*event);
  ui::ModalForm::keyPressEvent(event);
}

}  // namespace q5::evalforms
