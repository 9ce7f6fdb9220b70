/*
 * FormTexts keeps labels' and boxes' texts and every control's Enabled in maps that Reset
 * rebuilds. Changes made from code call the changed handler; typing through Keep does not.
 * TextDialogRules stores texts, runs the subclass's RunChange, and closes through the form's
 * handler or Form_Unload.
 */
#include "evaluation/form_texts.h"

#include <utility>

namespace q5::eval {

void FormTexts::Reset(std::span<const ui::ControlEntry> rows) {
  texts_.clear();
  enabled_.clear();
  for (const ui::ControlEntry& e : rows) {
    const std::string name = ui::ControlName(e.name, e.index);
    // Only labels and boxes get a text entry, so Keep refuses every other control.
    if (e.kind == ui::ControlKind::kLabel || e.kind == ui::ControlKind::kTextBox) {
      texts_[name] = std::string(e.caption);
    }
    // Every row gets an Enabled entry; unnamed controls answer unknownEnabled_.
    enabled_[name] = e.enabled;
  }
}

void FormTexts::SetChangedHandler(std::function<void(const std::string& control)> handler) {
  changed_ = std::move(handler);
}

std::string FormTexts::Text(const std::string& control) const {
  const auto found = texts_.find(control);
  return found == texts_.end() ? std::string() : found->second;
}

bool FormTexts::Keep(const std::string& control, const std::string& text) {
  const auto found = texts_.find(control);
  if (found == texts_.end()) return false;
  found->second = text;
  return true;
}

// Unlike Keep, Set also adds a name the design lacks.
void FormTexts::Set(const std::string& control, const std::string& text) {
  texts_[control] = text;
  Changed(control);
}

bool FormTexts::Enabled(const std::string& control) const {
  const auto found = enabled_.find(control);
  return found == enabled_.end() ? unknownEnabled_ : found->second;
}

void FormTexts::SetEnabled(const std::string& control, bool enabled) {
  enabled_[control] = enabled;
  Changed(control);
}

void FormTexts::Changed(const std::string& control) const {
  // A copy: the form's handler may replace the handler while it runs.
  if (const auto handler = changed_) handler(control);
}

void TextDialogRules::SetChangedHandler(std::function<void(const std::string& control)> handler) {
  texts_.SetChangedHandler(std::move(handler));
}

void TextDialogRules::SetCloseHandler(std::function<void()> handler) { close_ = std::move(handler); }

std::string TextDialogRules::Text(const std::string& control) const { return texts_.Text(control); }

void TextDialogRules::SetText(const std::string& control, const std::string& text) {
  // Typing into a control that holds no text runs no change action.
  if (texts_.Keep(control, text)) RunChange(control);
}

bool TextDialogRules::Enabled(const std::string& control) const { return texts_.Enabled(control); }

void TextDialogRules::SetBox(const std::string& control, const std::string& text) {
  texts_.Set(control, text);
  RunChange(control);
}

void TextDialogRules::SetEnabled(const std::string& control, bool enabled) { texts_.SetEnabled(control, enabled); }

void TextDialogRules::Changed(const std::string& control) const { texts_.Changed(control); }

void TextDialogRules::Close() {
  // A copy: the form's handler unloads the form, and these rules go with it.
  if (const auto close = close_) {
    // The copy keeps the callable alive while the unload destroys close_.
    close();
  } else {
    Form_Unload();
  }
}

int TextDialogRules::IndexOf(const std::string& control, std::string_view base) {
  // With base "txtChan", "txtChan(3)" has length 7 + 3 and gives 3; "txtChan(12)" has length 11
  // and gives -1.
  if (control.size() != base.size() + 3 || control.compare(0, base.size(), base) != 0) return -1;
  const char open = control[base.size()], digit = control[base.size() + 1], close = control[base.size() + 2];
  if (open != '(' || close != ')' || digit < '0' || digit > '9') return -1;
  return digit - '0';
}

}  // namespace q5::eval
