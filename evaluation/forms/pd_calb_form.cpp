/*
 * Gives the two-peak calibration its window. It uses the shared CalibrationForm wiring with
 * CCalb(2) as both the default and the Esc button, collapses doubled ampersands in label captions,
 * and sends clicks on the three button arrays to the rules by index. Printable ASCII keys go to
 * Form_KeyPress. Double clicks on the two lblInfo labels are caught by an event filter that the
 * constructor installs and the destructor removes.
 */
#include "evaluation/forms/pd_calb_form.h"

#include <QEvent>
#include <QKeyEvent>
#include <QLabel>

namespace q5::evalforms {

namespace {

constexpr char kOK[] = "CCalb(2)";

}  // namespace

PdCalbForm::PdCalbForm(QWidget* parent)
    : CalibrationForm(parent, eval::PdCalbControls(), eval::kPdCalbName, eval::kPdCalbCaption, eval::kPdCalbWidth,
                      eval::kPdCalbHeight, kOK) {
  WireRules(rules_, kOK);
  // Labels are filled once here because WireRules shows a control only after the rules report a
  // change to it.
  for (const std::string& name : Controls().Controls())
    if (Controls().Kind(name) == ui::ControlKind::kLabel)
      Controls().As<QLabel>(name)->setText(LabelText(rules_.Text(name)));

  Controls().SetArrayHandler("CCalb", [this](int index) { rules_.CCalb_Click(index); });
  Controls().SetArrayHandler("GetPkCh", [this](int index) { rules_.GetPkCh_Click(index); });
  Controls().SetArrayHandler("cmdCentroidAgk", [this](int index) { rules_.cmdCentroidAgk_Click(index); });
  for (int i = 0; i < 2; ++i) Controls().Widget(ui::ControlName("lblInfo", i))->installEventFilter(this);
}

PdCalbForm::~PdCalbForm() {
  for (int i = 0; i < 2; ++i) Controls().Widget(ui::ControlName("lblInfo", i))->removeEventFilter(this);
}

void PdCalbForm::Show(const std::string& control) { ShowFromRules(rules_, control); }

// A label shows "&&" of its caption as one "&" (none of these labels marks an access key).
QString PdCalbForm::LabelText(const std::string& text) const {
  return QString::fromStdString(text).replace(QStringLiteral("&&"), QStringLiteral("&"));
}

void PdCalbForm::KeyTyped(const QKeyEvent& event) {
  const QString text = event.text();
  // Only one-character texts below 128 reach the rules, so keys with empty text, such as arrows,
  // and non-ASCII characters are dropped; Esc never gets this far.
  if (text.size() == 1 && text[0].unicode() < 128) Form_KeyPress(text[0].unicode());
}

bool PdCalbForm::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::MouseButtonDblClick) {
    for (int i = 0; i < 2; ++i) {
      if (watched == Controls().Widget(ui::ControlName("lblInfo", i))) {
        rules_.lblInfo_DblClick(i);
        // Returning true consumes the double click, so the label itself never handles it.
        return true;
      }
    }
  }
  return CalibrationForm::eventFilter(watched, event);
}

ui::FormSlot<PdCalbForm>& PdCalbFormSlot() {
  return ui::SingleFormSlot<PdCalbForm>(eval::kPdCalbName, {}, &PdCalbForm::Form_Unload);
}

void PdCalb_ShowModeless() { PdCalbFormSlot().Get().ShowOverMainWindow(); }

}  // namespace q5::evalforms
