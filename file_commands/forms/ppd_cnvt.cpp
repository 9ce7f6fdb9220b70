#include "file_commands/forms/ppd_cnvt.h"

#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QPushButton>
#include <QTimer>

#include "platform/ui/twips.h"

namespace q5::filesforms {

namespace {

constexpr char kFWHM[] = "txtFWHM";
constexpr char kELin[] = "txtELin";
constexpr char kExecute[] = "Cmd1(3)";
constexpr char kDone[] = "Cmd1(2)";

constexpr int kStateNormal = 0;
constexpr int kStateMinimized = 1;
constexpr int kStateMaximized = 2;

}  // namespace

PPDCnvt::PPDCnvt() : controls_(*this, files::PPDCnvtControls()), rules_(controls_, *this) {
  setObjectName(files::kPPDCnvtName);
  setWindowTitle(files::kPPDCnvtCaption);
  setFixedSize(ui::TwipsToPixels(files::kPPDCnvtWidth), ui::TwipsToPixels(files::kPPDCnvtHeight));

  // "E&xecute PDZ" answers Enter; a button with the focus answers it itself.
  for (const char* name : {kExecute, kDone, "Cmd1(0)"}) controls_.As<QPushButton>(name)->setAutoDefault(true);
  controls_.As<QPushButton>(kExecute)->setDefault(true);

  // Every control: the boxes for their checks, the others for the click a failed check refuses.
  for (QWidget* child : findChildren<QWidget*>()) child->installEventFilter(this);
}

PPDCnvt::~PPDCnvt() {
  // The widgets go after this object: nothing of theirs may reach it any more.
  for (QWidget* child : findChildren<QWidget*>()) child->removeEventFilter(this);
}

bool PPDCnvt::eventFilter(QObject* watched, QEvent* event) {
  switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
      if (refused_ != nullptr && watched == refused_) return true;
      break;
    case QEvent::FocusOut: {
      const auto reason = static_cast<QFocusEvent*>(event)->reason();
      // Another window taking the focus (a box, a menu) leaves the box where it is.
      if (reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason) break;
      if (watched == controls_.Widget(kFWHM)) {
        FieldLeft(controls_.Widget(kFWHM), [this](bool& cancel) { rules_.txtFWHM_Validate(cancel); });
      } else if (watched == controls_.Widget(kELin)) {
        FieldLeft(controls_.Widget(kELin), [this](bool& cancel) { rules_.txtELin_Validate(cancel); });
      }
      break;
    }
    default: break;
  }
  return ui::ModalForm::eventFilter(watched, event);
}

void PPDCnvt::FieldLeft(QWidget* field, const std::function<void(bool& cancel)>& validate) {
  if (checking_ || closing_ || !isVisible()) return;
  QWidget* taker = QApplication::focusWidget();
  if (taker == nullptr || !isAncestorOf(taker)) return;
  // "&Done" leaves whatever the box holds.
  if (taker == controls_.Widget(kDone)) return;

  QPointer<PPDCnvt> self(this);
  QPointer<QWidget> keep(field);
  struct Checking {
    QPointer<PPDCnvt>& form;
    explicit Checking(QPointer<PPDCnvt>& f) : form(f) { form->checking_ = true; }
    ~Checking() {
      if (form) form->checking_ = false;
    }
  } checking{self};
  bool cancel = false;
  validate(cancel);
  if (!self || !cancel || keep == nullptr) return;
  refused_ = taker;
  keep->setFocus(Qt::OtherFocusReason);
  // Only the click under way is refused.
  QTimer::singleShot(0, this, [self] {
    if (self) self->refused_ = nullptr;
  });
}

void PPDCnvt::Form_QueryUnload(bool& cancel) {
  if (files::ConversionRun_InProgress()) {
    cancel = true;
    return;
  }
  closing_ = true;
}

void PPDCnvt::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
    event->accept();
    controls_.Click(kDone);
    return;
  }
  ui::ModalForm::keyPressEvent(event);
}

void PPDCnvt::SetFocus(const std::string& control) {
  QWidget* widget = controls_.Widget(control);
  if (widget->isVisible()) widget->setFocus(Qt::OtherFocusReason);
}

void PPDCnvt::Close() {
  closing_ = true;
  Unload();
}

int PPDCnvt::MainWindowState() const {
  const QWidget* owner = parentWidget();
  if (owner == nullptr) return kStateNormal;
  if (owner->isMinimized()) return kStateMinimized;
  return owner->isMaximized() ? kStateMaximized : kStateNormal;
}

void PPDCnvt::SetMainWindowState(int state) {
  QWidget* owner = parentWidget();
  if (owner == nullptr || state == MainWindowState()) return;
  switch (state) {
    case kStateMinimized: owner->showMinimized(); break;
    case kStateMaximized: owner->showMaximized(); break;
    default: owner->showNormal(); break;
  }
}

ui::FormSlot<PPDCnvt>& PPDCnvtForm() {
  // The registry outlives the slot: it is made first.
  ui::FormRegistry::Instance();
  static ui::FormSlot<PPDCnvt> slot(files::kPPDCnvtName, [](PPDCnvt& form) { form.Form_Load(); },
                                    [](PPDCnvt& form) { form.Form_Unload(); });
  return slot;
}

void MnGCvnt_Click(QWidget* owner) {
  ui::FormSlot<PPDCnvt>& slot = PPDCnvtForm();
  ui::ShowModal(slot, owner);
  // Hidden some other way than by its own buttons: unloaded all the same.
  slot.Unload();
}

}  // namespace q5::filesforms
