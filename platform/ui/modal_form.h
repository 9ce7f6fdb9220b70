// A form shown modally over the main window, as the system's dialogs are: the main window takes no
// input meanwhile, while timers and every other event keep running (the main window's timers too),
// and the show returns once the form is hidden or unloaded. The events the form's loop lets run are
// a modal loop's (ModalLoop, dialogs.h): a level deeper than the show's caller.
//
// Form_Activate runs once per show, right after the form appears. It never runs when the window
// system activates the form again (the user coming back from another application): the system's
// activation switches line rates and may upload tables, which must not repeat.
//
// The close box asks the form first (Form_QueryUnload): the form may cancel, and may hide itself
// instead; otherwise the form is unloaded as its slot unloads it (Form_Unload, then the window goes).
// Escape closes nothing, and Enter presses no button the form did not make the default.
#pragma once

#include <QDialog>
#include <QPointer>

#include <concepts>
#include <functional>
#include <string>

#include "platform/ui/form.h"

class QEventLoop;

namespace q5::ui {

class ModalForm : public QDialog {
  Q_OBJECT

 public:
  explicit ModalForm(QWidget* parent = nullptr);
  ~ModalForm() override;

  // Shows the form modally with `owner` (the main window; may be null) as its parent, runs
  // Form_Activate, and returns when the form is hidden or unloaded. A form already shown (modally or
  // not) gives std::logic_error and stays as it is.
  //
  // Where no one can see or answer a form (the offscreen platform) a modal show needs a script
  // (SetModalShowHook); without one the form is written to stderr and hidden again at once, and under
  // Q5KORU_UNSCRIPTED_BOX=fail the process ends, as for an unscripted box.
  void ShowModal(QWidget* owner);
  // Inside ShowModal, between the form's appearance and its hiding or unloading.
  bool ShownModally() const { return loop_ != nullptr; }

  // The form unloads itself (the system's "Unload Me"): through the slot it is loaded in, which runs
  // the unload action and destroys the window; a form in no slot is hidden and destroyed.
  void Unload();

  void setVisible(bool visible) override;

 protected:
  virtual void Form_Activate() {}
  // The close box; set cancel to keep the form loaded.
  virtual void Form_QueryUnload(bool& cancel) {}

  void closeEvent(QCloseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  QEventLoop* loop_ = nullptr;
};

// Tests: hears of every modal show after Form_Activate, right before the modal loop runs (a hook
// that hides the form ends the show at once). Answers the hook installed before.
using ModalShowHook = std::function<void(ModalForm& form)>;
ModalShowHook SetModalShowHook(ModalShowHook hook);

// A form shown without a modal loop over `owner` (the main window; may be null), raised and active;
// the owner's windows stay usable.
void ShowModeless(QWidget& form, QWidget* owner);

// The form of `slot` shown modally over owner, loaded first (hidden, its load action run) when it is
// not loaded.
template <std::derived_from<ModalForm> T>
void ShowModal(FormSlot<T>& slot, QWidget* owner) {
  slot.Get().ShowModal(owner);
}

// The form of `slot` shown modally over owner, then unloaded however it was hidden. A form that
// unloaded itself during the show and was loaded afresh meanwhile stays: that one was not shown here.
template <std::derived_from<ModalForm> T>
void ShowModalThenUnload(FormSlot<T>& slot, QWidget* owner) {
  const QPointer<T> form = &slot.Get();
  form->ShowModal(owner);
  if (form != nullptr && slot.Peek() == form) slot.Unload();
}

}  // namespace q5::ui
