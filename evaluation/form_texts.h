// The texts and Enabled states of a dialog's labels and boxes, kept by its rules without widgets.
// The dialog's form shows what is kept here: every text or state set from code tells the form which
// control changed; the user's typing is kept without telling it (the form shows it already).
#pragma once

#include <functional>
#include <map>
#include <span>
#include <string>
#include <string_view>

#include "platform/ui/form_controls.h"

namespace q5::eval {

class FormTexts {
 public:
  // unknownEnabled: what Enabled answers for a control the design rows do not name.
  explicit FormTexts(bool unknownEnabled) : unknownEnabled_(unknownEnabled) {}

  // The labels' captions and the boxes' texts as designed, every control's Enabled as designed.
  void Reset(std::span<const ui::ControlEntry> rows);
  void SetChangedHandler(std::function<void(const std::string& control)> handler);

  // A label's caption or a box's text ("" for another control).
  std::string Text(const std::string& control) const;
  // The user's text for a label or box, kept without telling the form; false (nothing kept) for a
  // control that holds no text.
  bool Keep(const std::string& control, const std::string& text);
  // A text set from code: kept, and the form told.
  void Set(const std::string& control, const std::string& text);
  bool Enabled(const std::string& control) const;
  void SetEnabled(const std::string& control, bool enabled);
  // Tells the form that a control changed.
  void Changed(const std::string& control) const;

 private:
  bool unknownEnabled_;
  std::map<std::string, std::string> texts_;
  std::map<std::string, bool> enabled_;
  std::function<void(const std::string&)> changed_;
};

// The rules of a dialog whose texts FormTexts keeps, as its form sees them: the form's handlers, the
// texts and Enabled states it shows, the user's typing, and the dialog's unloading of itself.
class TextDialogRules {
 public:
  TextDialogRules(const TextDialogRules&) = delete;
  TextDialogRules& operator=(const TextDialogRules&) = delete;
  virtual ~TextDialogRules() = default;

  // The form's side. Changed: a control's text, caption, list or Enabled changed from here. Close:
  // the dialog unloads itself (the form then runs Form_Unload); without a handler Form_Unload runs
  // at once.
  void SetChangedHandler(std::function<void(const std::string& control)> handler);
  void SetCloseHandler(std::function<void()> handler);

  // A box's text or a label's caption ("" for another control or an unknown name).
  std::string Text(const std::string& control) const;
  // A box's text as the user types it: kept, then the box's change action runs.
  void SetText(const std::string& control, const std::string& text);
  // A control's Enabled; a name the design does not have answers as the dialog chose.
  bool Enabled(const std::string& control) const;

  virtual void Form_Unload() = 0;

 protected:
  // unknownEnabled: what Enabled answers for a name the design does not have.
  explicit TextDialogRules(bool unknownEnabled) : texts_(unknownEnabled) {}

  // The change action of a box, run after its text changed by typing or from code.
  virtual void RunChange(const std::string& control) = 0;
  // A text set from code: kept, shown, and the box's change action runs as for typing.
  void SetBox(const std::string& control, const std::string& text);
  void SetEnabled(const std::string& control, bool enabled);
  void Changed(const std::string& control) const;
  // The dialog unloads itself.
  void Close();

  // The index of an element of a control array by its full name ("txtChan(3)" is element 3 of
  // "txtChan"; the dialogs' arrays have at most ten elements); -1 for another name.
  static int IndexOf(const std::string& control, std::string_view base);

  FormTexts texts_;

 private:
  std::function<void()> close_;
};

}  // namespace q5::eval
