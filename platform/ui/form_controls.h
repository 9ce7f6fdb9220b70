// The controls of a form as the form's rules see them, free of the toolkit: the design rows a form's
// controls are built from, and the interface through which rules read and set them by name. The
// widgets behind it are ControlTable's (control_table.h); tests of Qt-free rules put a recording
// stand-in behind the same interface. Header only, so Qt-free code may include it without linking the
// user-interface layer.
//
// Control names: a plain control is known by its name ("chkParity"); element i of a control array by
// the name and the index in parentheses ("optionXRaySave(2)"), as menus name their items. That full
// name is the widget's objectName and the key of every member below.
//
// Values follow the system's controls: a check box holds 0 (clear), 1 (ticked) or 2 (grayed); an
// option button 1 while selected, else 0; a list box its selected index, -1 for none.
//
// Click chains: a control's click handler runs once for every change of its value, made by code
// exactly as by the user. A check box runs it for any change among 0, 1 and 2; an option button only
// when it becomes the selected one of its group (the one that goes off runs nothing); a list box when
// its selected index changes. A command button runs it when clicked; clicked while events run inside
// the waits of unattended work (dialogs.h), once that work has ended. Setting the value a control
// already has runs nothing.
#pragma once

#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace q5::ui {

enum class ControlKind { kLabel, kFrame, kCheckBox, kOptionButton, kTextBox, kListBox, kCommandButton };

// One control of a form's design.
struct ControlEntry {
  ControlKind kind = ControlKind::kLabel;
  std::string_view name{};
  int index = -1;              // control-array index; -1 = not an array
  std::string_view caption{};  // label, frame, check box, option button, command button
  std::string_view parent{};   // full name of the frame it stands in; empty = the form itself
  int left = 0;                // twips, inside the parent
  int top = 0;
  int width = 0;
  int height = 0;
  bool visible = true;                       // after load
  bool enabled = true;                       // after load
  bool readOnly = false;                     // text box
  std::span<const std::string_view> list{};  // list box entries, in this order (never sorted)
  std::string_view format{};                 // text box: the picture its numbers are shown by ("0.00")
};

// A check box's values; an option button takes the first two (kTicked while selected).
inline constexpr int kClear = 0;
inline constexpr int kTicked = 1;
inline constexpr int kGrayed = 2;

// The value of a check box to be shown ticked or clear.
constexpr int BoxValue(bool ticked) { return ticked ? kTicked : kClear; }

// "name" or "name(index)".
inline std::string ControlName(std::string_view name, int index) {
  std::string full(name);
  if (index >= 0) full += "(" + std::to_string(index) + ")";
  return full;
}

// Every member throws std::out_of_range for a name the form does not have, and
// std::invalid_argument for a member the control's kind does not offer or a value outside its range.
class FormControls {
 public:
  virtual ~FormControls() = default;

  // Full names in design order.
  virtual std::vector<std::string> Controls() const = 0;
  virtual bool Has(const std::string& control) const = 0;
  virtual ControlKind Kind(const std::string& control) const = 0;

  // Check box (0, 1, 2) and option button (0, 1). Setting 0 on the selected option button leaves
  // its group without a selection.
  virtual int Value(const std::string& control) const = 0;
  virtual void SetValue(const std::string& control, int value) = 0;

  // List box: the selected index (-1 none), the number of entries and entry i's text.
  virtual int ListIndex(const std::string& control) const = 0;
  virtual void SetListIndex(const std::string& control, int index) = 0;
  virtual int ListCount(const std::string& control) const = 0;
  virtual std::string List(const std::string& control, int index) const = 0;

  // Text box text.
  virtual std::string Text(const std::string& control) const = 0;
  virtual void SetText(const std::string& control, const std::string& text) = 0;
  // A text box shows `value` by its row's picture (number_text.h).
  virtual void SetNumber(const std::string& control, double value) = 0;
  // Caption of a label, frame, check box, option button or command button.
  virtual std::string Caption(const std::string& control) const = 0;
  virtual void SetCaption(const std::string& control, const std::string& caption) = 0;

  // The control's own Visible and Enabled, as last set (a control inside a hidden form or a
  // disabled frame keeps its own values).
  virtual bool Visible(const std::string& control) const = 0;
  virtual void SetVisible(const std::string& control, bool visible) = 0;
  virtual bool Enabled(const std::string& control) const = 0;
  virtual void SetEnabled(const std::string& control, bool enabled) = 0;

  // What a user's click does: a check box goes from ticked to clear and from clear or grayed to
  // ticked, an option button is selected, a command button runs its handler. Nothing for a control
  // that is disabled or not visible, or of another kind.
  virtual void Click(const std::string& control) = 0;

  // The control's click handler ("chkParity_Click"); empty removes it.
  virtual void SetHandler(const std::string& control, std::function<void()> handler) = 0;
};

// Sets a flag for its lifetime and puts the previous value back: how a form's rules mark the changes
// they make themselves, so the change actions those run can tell them from the user's.
class FlagScope {
 public:
  explicit FlagScope(bool& flag) : flag_(flag), before_(std::exchange(flag, true)) {}
  ~FlagScope() { flag_ = before_; }
  FlagScope(const FlagScope&) = delete;
  FlagScope& operator=(const FlagScope&) = delete;

 private:
  bool& flag_;
  bool before_;
};

}  // namespace q5::ui
