#include "evaluation/forms/temp_cor_form.h"

#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>

#include <span>

#include "platform/ui/modal_form.h"
#include "platform/ui/twips.h"
#include "program/main_form.h"

namespace q5::evalforms {

namespace {

constexpr char kOK[] = "cmdOK";
constexpr char kCancel[] = "cmdCancel";

// The main window as the owner of the windows it opens; null while none is installed or the one
// installed is no window (a test's recording stand-in).
QWidget* MainWindow() { return dynamic_cast<QWidget*>(app::CurrentMainForm()); }

QString ToQt(const std::string& text) { return QString::fromStdString(text); }

// The design rows the control table builds: every control but the energy lists, which are
// drop-down lists made here.
std::span<const ui::ControlEntry> TableRows() {
  static const std::vector<ui::ControlEntry> rows = [] {
    std::vector<ui::ControlEntry> kept;
    for (const ui::ControlEntry& e : eval::FrmTempCorControls())
      if (e.kind != ui::ControlKind::kListBox) kept.push_back(e);
    return kept;
  }();
  return rows;
}

// The energy list a control name stands for, or -1.
int ListIndexOf(const std::string& control) {
  for (int i = 0; i < 4; ++i)
    if (control == ui::ControlName("cmbEnergy", i)) return i;
  return -1;
}

}  // namespace

TempCorForm::TempCorForm(QWidget* parent) : ModalForm(parent), controls_(*this, TableRows()) {
  setObjectName(eval::kFrmTempCorName);
  setWindowTitle(eval::kFrmTempCorCaption);
  setFixedSize(ui::FormTwipsToPixels(eval::kFrmTempCorWidth), ui::FormTwipsToPixels(eval::kFrmTempCorHeight));

  for (const ui::ControlEntry& e : eval::FrmTempCorControls()) {
    if (e.kind != ui::ControlKind::kListBox) continue;
    auto* list = new QComboBox(this);
    list->setObjectName(ToQt(ui::ControlName(e.name, e.index)));
    list->setEditable(false);
    list->setGeometry(ui::FormTwipsToPixels(e.left), ui::FormTwipsToPixels(e.top), ui::FormTwipsToPixels(e.width),
                      ui::FormTwipsToPixels(e.height));
    lists_[static_cast<std::size_t>(e.index)] = list;
    const int index = e.index;
    // The user's choice goes to the rules, which run the list's click when the choice is new.
    connections_.push_back(connect(list, &QComboBox::currentIndexChanged, this,
                                   [this, index](int entry) { rules_.SetListIndex(index, entry); }));
  }

  for (const std::string& name : controls_.Controls()) {
    switch (controls_.Kind(name)) {
      case ui::ControlKind::kTextBox:
        // Typing runs the box's change action, through the rules that keep its text.
        connections_.push_back(
            connect(controls_.As<QLineEdit>(name), &QLineEdit::textChanged, this,
                    [this, name](const QString& text) { rules_.SetText(name, text.toStdString()); }));
        break;
      case ui::ControlKind::kCommandButton:
        // A button with the focus answers Enter itself; elsewhere Enter presses "OK".
        controls_.As<QPushButton>(name)->setAutoDefault(true);
        break;
      default: break;
    }
  }
  controls_.As<QPushButton>(kOK)->setDefault(true);

  controls_.SetArrayHandler("cmdReadPDZ", [this](int index) { rules_.cmdReadPDZ_Click(index); });
  controls_.SetArrayHandler("cmdReadPeak", [this](int index) { rules_.cmdReadPeak_Click(index); });
  controls_.SetHandler(kOK, [this] { rules_.cmdOK_Click(); });
  controls_.SetHandler(kCancel, [this] { rules_.cmdCancel_Click(); });

  rules_.SetChangedHandler([this](const std::string& control) { Show(control); });
  rules_.SetCloseHandler([this] { Unload(); });
}

TempCorForm::~TempCorForm() {
  // The widgets go after this object: nothing of theirs may reach it any more.
  for (const QMetaObject::Connection& c : connections_) disconnect(c);
}

QComboBox* TempCorForm::EnergyList(int index) const {
  return index >= 0 && index < 4 ? lists_[static_cast<std::size_t>(index)] : nullptr;
}

void TempCorForm::ShowList(int index) {
  QComboBox* list = lists_[static_cast<std::size_t>(index)];
  // The rules ran the list's click already.
  const QSignalBlocker blocker(list);
  const int count = rules_.ListCount(index);
  if (list->count() != count) {
    list->clear();
    for (int entry = 0; entry < count; ++entry)
      list->addItem(ToQt(rules_.List(index, entry)), rules_.ItemData(index, entry));
  }
  list->setCurrentIndex(rules_.ListIndex(index));
}

void TempCorForm::Show(const std::string& control) {
  if (const int list = ListIndexOf(control); list >= 0) {
    ShowList(list);
    return;
  }
  if (!controls_.Has(control)) return;
  QWidget* widget = controls_.Widget(control);
  widget->setEnabled(rules_.Enabled(control));
  switch (controls_.Kind(control)) {
    case ui::ControlKind::kTextBox:
      ui::ShowRulesText(*static_cast<QLineEdit*>(widget), ToQt(rules_.Text(control)));
      break;
    case ui::ControlKind::kLabel: static_cast<QLabel*>(widget)->setText(ToQt(rules_.Text(control))); break;
    default: break;
  }
}

void TempCorForm::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
    event->accept();
    controls_.Click(kCancel);
    return;
  }
  ui::ModalForm::keyPressEvent(event);
}

ui::FormSlot<TempCorForm>& TempCorFormSlot() {
  // The registry outlives the slot: it is made first.
  ui::FormRegistry::Instance();
  static ui::FormSlot<TempCorForm> slot(
      eval::kFrmTempCorName, [](TempCorForm& form) { form.Form_Load(); },
      [](TempCorForm& form) { form.Form_Unload(); });
  return slot;
}

void FrmTempCor_ShowModeless() { ui::ShowModeless(TempCorFormSlot().Get(), MainWindow()); }

}  // namespace q5::evalforms
