// The texts and Enabled states of a dialog's labels and boxes, kept by its rules without widgets.
// The dialog's form shows what is kept here: every text or state set from code tells the form which
// control changed; the user's typing is kept without telling it (the form shows it already).
#pragma once

#include <functional>
#include <map>
#include <span>
#include <string>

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

}  // namespace q5::eval
