#include "evaluation/forms/pd_calb_form.h"

#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "platform/ui/modal_form.h"
#include "platform/ui/twips.h"
#include "program/main_form.h"

namespace q5::evalforms {

namespace {

constexpr char kOK[] = "CCalb(2)";

// The main window as the owner of the windows it opens; null while none is installed or the one
// installed is no window (a test's recording stand-in).
QWidget* MainWindow() { return dynamic_cast<QWidget*>(app::CurrentMainForm()); }

QString ToQt(const std::string& text) { return QString::fromStdString(text); }

// A label shows "&&" of its caption as one "&" (none of these labels marks an access key).
QString LabelText(const std::string& caption) {
  return ToQt(caption).replace(QStringLiteral("&&"), QStringLiteral("&"));
}

}  // namespace

PdCalbForm::PdCalbForm(QWidget* parent) : ModalForm(parent), controls_(*this, eval::PdCalbControls()) {
  setObjectName(eval::kPdCalbName);
  setWindowTitle(eval::kPdCalbCaption);
  setFixedSize(ui::FormTwipsToPixels(eval::kPdCalbWidth), ui::FormTwipsToPixels(eval::kPdCalbHeight));

  for (const std::string& name : controls_.Controls()) {
    switch (controls_.Kind(name)) {
      case ui::ControlKind::kTextBox:
        // Typing runs the box's change action, through the rules that keep its text.
        connections_.push_back(
            connect(controls_.As<QLineEdit>(name), &QLineEdit::textChanged, this,
                    [this, name](const QString& text) { rules_.SetText(name, text.toStdString()); }));
        break;
      case ui::ControlKind::kLabel: controls_.As<QLabel>(name)->setText(LabelText(rules_.Text(name))); break;
      case ui::ControlKind::kCommandButton:
        // A button with the focus answers Enter itself; elsewhere Enter presses "OK".
        controls_.As<QPushButton>(name)->setAutoDefault(true);
        break;
      default: break;
    }
  }
  controls_.As<QPushButton>(kOK)->setDefault(true);

  controls_.SetArrayHandler("CCalb", [this](int index) { rules_.CCalb_Click(index); });
  controls_.SetArrayHandler("GetPkCh", [this](int index) { rules_.GetPkCh_Click(index); });
  controls_.SetArrayHandler("cmdCentroidAgk", [this](int index) { rules_.cmdCentroidAgk_Click(index); });
  for (int i = 0; i < 2; ++i) controls_.Widget(ui::ControlName("lblInfo", i))->installEventFilter(this);

  rules_.SetChangedHandler([this](const std::string& control) { Show(control); });
  rules_.SetCloseHandler([this] { Unload(); });
}

PdCalbForm::~PdCalbForm() {
  // The widgets go after this object: nothing of theirs may reach it any more.
  for (const QMetaObject::Connection& c : connections_) disconnect(c);
  for (int i = 0; i < 2; ++i) controls_.Widget(ui::ControlName("lblInfo", i))->removeEventFilter(this);
}

void PdCalbForm::Show(const std::string& control) {
  if (!controls_.Has(control)) return;
  QWidget* widget = controls_.Widget(control);
  widget->setEnabled(rules_.Enabled(control));
  switch (controls_.Kind(control)) {
    case ui::ControlKind::kTextBox:
      ui::ShowRulesText(*static_cast<QLineEdit*>(widget), ToQt(rules_.Text(control)));
      break;
    case ui::ControlKind::kLabel: static_cast<QLabel*>(widget)->setText(LabelText(rules_.Text(control))); break;
    default: break;
  }
}

void PdCalbForm::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
    event->accept();
    controls_.Click(kOK);
    return;
  }
  const QString text = event->text();
  if (text.size() == 1 && text[0].unicode() < 128) Form_KeyPress(text[0].unicode());
  ui::ModalForm::keyPressEvent(event);
}

bool PdCalbForm::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::MouseButtonDblClick) {
    for (int i = 0; i < 2; ++i) {
      if (watched == controls_.Widget(ui::ControlName("lblInfo", i))) {
        rules_.lblInfo_DblClick(i);
        return true;
      }
    }
  }
  return ui::ModalForm::eventFilter(watched, event);
}

ui::FormSlot<PdCalbForm>& PdCalbFormSlot() {
  // The registry outlives the slot: it is made first.
  ui::FormRegistry::Instance();
  static ui::FormSlot<PdCalbForm> slot(
      eval::kPdCalbName, [](PdCalbForm& form) { form.Form_Load(); }, [](PdCalbForm& form) { form.Form_Unload(); });
  return slot;
}

void PdCalb_ShowModeless() { ui::ShowModeless(PdCalbFormSlot().Get(), MainWindow()); }

}  // namespace q5::evalforms
