#include "platform/ui/field_checks.h"

#include <QApplication>
#include <QEvent>
#include <QFocusEvent>
#include <QTimer>

namespace q5::ui {

void FieldChecks::WatchControls() {
  for (QWidget* child : form_.findChildren<QWidget*>()) child->installEventFilter(this);
}

FieldChecks::~FieldChecks() {
  for (QWidget* child : form_.findChildren<QWidget*>()) child->removeEventFilter(this);
}

void FieldChecks::Add(QWidget* field, Check check) { fields_.emplace_back(field, std::move(check)); }

bool FieldChecks::eventFilter(QObject* watched, QEvent* event) {
  switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
      if (refused_ != nullptr && watched == refused_) return true;
      break;
    case QEvent::FocusOut: {
      const auto reason = static_cast<QFocusEvent*>(event)->reason();
      // Another window taking the focus (a box, a menu) leaves the field where it is.
      if (reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason) break;
      for (const auto& [field, check] : fields_) {
        if (field != nullptr && watched == field) {
          // A copy: the check may change the list's owner.
          const Check run = check;
          FieldLeft(field, run);
          break;
        }
      }
      break;
    }
    default: break;
  }
  return QObject::eventFilter(watched, event);
}

void FieldChecks::FieldLeft(QWidget* field, const Check& check) {
  if (checking_ || closing_ || !form_.isVisible()) return;
  // The widget taking the focus has it already.
  QWidget* taker = QApplication::focusWidget();
  if (taker == nullptr || !form_.isAncestorOf(taker)) return;
  if (exempt_ != nullptr && taker == exempt_) return;

  QPointer<FieldChecks> self(this);
  QPointer<QWidget> keep(field);
  struct Checking {
    QPointer<FieldChecks>& checks;
    ~Checking() {
      if (checks) checks->checking_ = false;
    }
  } checking{self};
  checking_ = true;
  bool cancel = false;
  check(cancel);
  if (!self || !cancel || keep == nullptr) return;
  refused_ = taker;
  keep->setFocus(Qt::OtherFocusReason);
  // Only the click under way is refused.
  QTimer::singleShot(0, this, [self] {
    if (self) self->refused_ = nullptr;
  });
}

}  // namespace q5::ui
