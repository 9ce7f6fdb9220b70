#include "platform/ui/modal_form.h"

#include <QApplication>
#include <QCloseEvent>
#include <QEventLoop>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPointer>

#include <stdexcept>
#include <utility>

#include "platform/ui/dialogs.h"

namespace q5::ui {

namespace {

ModalShowHook gModalShowHook;

// On the offscreen platform nobody sees or answers a form: only a test's script may run its loop.
bool SomeoneCanAnswer() {
  return qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr &&
         QGuiApplication::platformName() != QLatin1String("offscreen");
}

}  // namespace

ModalShowHook SetModalShowHook(ModalShowHook hook) { return std::exchange(gModalShowHook, std::move(hook)); }

ModalForm::ModalForm(QWidget* parent) : QDialog(parent) {
  // A title and the close box: no help button, and the form's own size.
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
}

ModalForm::~ModalForm() {
  // Unloaded in the middle of its show: the show returns.
  if (loop_ != nullptr) loop_->exit();
}

void ModalForm::ShowModal(QWidget* owner) {
  if (loop_ != nullptr || isVisible()) {
    throw std::logic_error("Form " + objectName().toStdString() + " is already displayed; it cannot be shown modally");
  }
  if (owner != nullptr && parentWidget() != owner) setParent(owner, windowFlags());
  setWindowModality(Qt::ApplicationModal);

  QPointer<ModalForm> self(this);
  QEventLoop loop;
  // From here a hide or an unload ends the show, also one made during the activation.
  loop_ = &loop;
  struct EndOfShow {
    QPointer<ModalForm>& form;
    ~EndOfShow() {
      if (form) form->loop_ = nullptr;
    }
  } end{self};

  show();
  Form_Activate();
  if (!self || isHidden()) return;
  if (gModalShowHook) {
    const ModalShowHook hook = gModalShowHook;
    hook(*this);
  } else if (!SomeoneCanAnswer()) {
    ReportUnanswered("modal form " + objectName().toStdString() + " (no display): not shown",
                     "a modal form nobody scripted was shown");
    hide();
  }
  if (!self || isHidden()) return;
  const ModalLoop modal;
  loop.exec(QEventLoop::DialogExec);
}

void ModalForm::Unload() {
  for (FormSlotBase* slot : FormRegistry::Instance().Loaded()) {
    if (slot->Widget() == this) {
      slot->Unload();
      return;
    }
  }
  DestroyFormWidget(this);
}

void ModalForm::setVisible(bool visible) {
  QDialog::setVisible(visible);
  if (!visible && loop_ != nullptr) loop_->exit();
}

void ModalForm::closeEvent(QCloseEvent* event) {
  // The form decides: it stays (perhaps hidden) or it is unloaded; the toolkit hides nothing itself.
  event->ignore();
  QPointer<ModalForm> self(this);
  bool cancel = false;
  Form_QueryUnload(cancel);
  if (!self || cancel) return;
  Unload();
}

void ModalForm::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape) {
    event->accept();
    return;
  }
  QDialog::keyPressEvent(event);
}

void ShowModeless(QWidget& form, QWidget* owner) {
  if (owner != nullptr && form.parentWidget() != owner) form.setParent(owner, form.windowFlags());
  form.setWindowModality(Qt::NonModal);
  form.show();
  form.raise();
  form.activateWindow();
}

}  // namespace q5::ui
