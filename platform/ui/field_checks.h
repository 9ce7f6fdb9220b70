// The checks a form runs when the focus leaves one of its text fields (the system's Validate). A check
// runs only when the focus goes to another control of the same form: a box or menu taking the focus,
// the form closing, and the exempt control (a Cancel that discards the field) run none. A check that
// fails keeps the focus in the field, and the click that was taking the focus away does not happen.
// The focus changes a check causes itself (its box, the focus put back) run no further check.
#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <utility>
#include <vector>

namespace q5::ui {

class FieldChecks : public QObject {
 public:
  using Check = std::function<void(bool& cancel)>;

  // The object must go before the form's controls do (a member of the form does).
  explicit FieldChecks(QWidget& form) : form_(form) {}
  ~FieldChecks() override;
  FieldChecks(const FieldChecks&) = delete;
  FieldChecks& operator=(const FieldChecks&) = delete;

  // Watches every control the form has now: the fields for their checks, the others for the click a
  // failed check refuses. Call it once the form's controls are made.
  void WatchControls();
  // `check` runs when the focus leaves `field`; setting cancel keeps the focus there.
  void Add(QWidget* field, Check check);
  // The focus going to this control runs no check.
  void SetExempt(QWidget* control) { exempt_ = control; }
  // From now on no check runs (the form is closing).
  void SetClosing() { closing_ = true; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void FieldLeft(QWidget* field, const Check& check);

  QWidget& form_;
  std::vector<std::pair<QPointer<QWidget>, Check>> fields_;
  QPointer<QWidget> exempt_;
  // Inside a check and its putting the focus back: the focus changes meanwhile are not the user's.
  bool checking_ = false;
  bool closing_ = false;
  // The control whose taking of the focus a check refused: the click that took it does not happen.
  QPointer<QWidget> refused_;
};

}  // namespace q5::ui
