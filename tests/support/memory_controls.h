// A form's controls kept in memory, for tests of Qt-free form rules: built from the same design rows
// as the real form, with the same click chains (a handler runs once for every change of a value, by
// code as by a click; an option button only when it becomes the selected one of its group).
#pragma once

#include <algorithm>
#include <charconv>
#include <cmath>
#include <iterator>
#include <map>
#include <span>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "platform/ui/form_controls.h"

namespace q5::test {

// Keeps one Control per design row in a map keyed by its control name, with order_ keeping the
// design order that Controls() returns. Plain setters only store the new state. SetValue and
// SetListIndex run the control's handler only when the value really changes, and Click goes
// through them; a command button's click runs its handler directly. Every lookup goes through
// Find, which throws out_of_range for an unknown name. Members that don't fit the control's kind
// throw invalid_argument through Expect.
class MemoryControls : public ui::FormControls {
 public:
  explicit MemoryControls(std::span<const ui::ControlEntry> design) {
    for (const ui::ControlEntry& e : design) {
      Control c;
      c.kind = e.kind;
      c.parent = std::string(e.parent);
      c.caption = std::string(e.caption);
      c.visible = e.visible;
      c.enabled = e.enabled;
      for (std::string_view entry : e.list) c.list.emplace_back(entry);
      // Only text boxes start with their caption as their text; every other kind starts with empty
      // text.
      if (e.kind == ui::ControlKind::kTextBox) c.text = std::string(e.caption);
      c.format = std::string(e.format);
      const std::string name = ui::ControlName(e.name, e.index);
      order_.push_back(name);
      // emplace leaves an existing entry in place, so a repeated name keeps its first row's state
      // while order_ lists the name twice.
      controls_.emplace(name, std::move(c));
    }
  }

  std::vector<std::string> Controls() const override { return order_; }
  bool Has(const std::string& control) const override { return controls_.count(control) != 0; }
  ui::ControlKind Kind(const std::string& control) const override { return Find(control).kind; }

  int Value(const std::string& control) const override {
    const Control& c = Find(control);
    Expect(c, c.kind == ui::ControlKind::kCheckBox || c.kind == ui::ControlKind::kOptionButton, control);
    return c.value;
  }
  void SetValue(const std::string& control, int value) override {
    Control& c = Find(control);
    const bool option = c.kind == ui::ControlKind::kOptionButton;
    Expect(c, c.kind == ui::ControlKind::kCheckBox || option, control);
    // Check boxes take 0, 1 or 2 and option buttons take 0 or 1. Returning on an unchanged value
    // keeps the handler from running for a non-change.
    if (value < 0 || value > (option ? 1 : 2)) throw std::invalid_argument("value out of range: " + control);
    if (c.value == value) return;
    // The group is every option button with the same parent. The others are cleared without
    // running their handlers, so only the newly selected button fires.
    if (option && value == 1) {
      for (auto& [name, other] : controls_) {
        if (&other != &c && other.kind == ui::ControlKind::kOptionButton && other.parent == c.parent) other.value = 0;
      }
    }
    c.value = value;
    // Setting an option button to 0 changes it silently: SetValue("x", 0) on a selected button
    // runs no handler.
    if (!option || value == 1) Fire(c);
  }

  int ListIndex(const std::string& control) const override { return ListBox(control).index; }
  void SetListIndex(const std::string& control, int index) override {
    Control& c = ListBox(control);
    // -1 is accepted and means no entry is selected. Moving to it still fires the handler.
    if (index < -1 || index >= static_cast<int>(c.list.size())) throw std::invalid_argument("no entry: " + control);
    if (c.index == index) return;
    c.index = index;
    Fire(c);
  }
  int ListCount(const std::string& control) const override { return static_cast<int>(ListBox(control).list.size()); }
  std::string List(const std::string& control, int index) const override {
    const Control& c = ListBox(control);
    if (index < 0 || index >= static_cast<int>(c.list.size())) throw std::invalid_argument("no entry: " + control);
    return c.list[static_cast<std::size_t>(index)];
  }

  std::string Text(const std::string& control) const override { return Find(control).text; }
  void SetText(const std::string& control, const std::string& text) override { Find(control).text = text; }
  void SetNumber(const std::string& control, double value) override {
    Control& c = Find(control);
    Expect(c, c.kind == ui::ControlKind::kTextBox, control);
    c.text = NumberShown(c.format, value);
  }
  std::string Caption(const std::string& control) const override { return Find(control).caption; }
  void SetCaption(const std::string& control, const std::string& caption) override { Find(control).caption = caption; }
  bool Visible(const std::string& control) const override { return Find(control).visible; }
  void SetVisible(const std::string& control, bool visible) override { Find(control).visible = visible; }
  bool Enabled(const std::string& control) const override { return Find(control).enabled; }
  void SetEnabled(const std::string& control, bool enabled) override { Find(control).enabled = enabled; }

  void Click(const std::string& control) override {
    Control& c = Find(control);
    // A hidden or disabled control ignores the click, as it would for the user.
    if (!c.visible || !c.enabled) return;
    switch (c.kind) {
      // Any value other than 1 clicks to 1, so a check box at 2 goes to 1 and not to 0.
      case ui::ControlKind::kCheckBox: SetValue(control, c.value == 1 ? 0 : 1); return;
      case ui::ControlKind::kOptionButton: SetValue(control, 1); return;
      case ui::ControlKind::kCommandButton: Fire(c); return;
      default: return;
    }
  }
  void SetHandler(const std::string& control, std::function<void()> handler) override {
    Find(control).handler = std::move(handler);
  }

 private:
  struct Control {
    ui::ControlKind kind = ui::ControlKind::kLabel;
    std::string parent;
    std::string caption;
    std::string text;
    std::string format;
    int value = 0;
    int index = -1;
    std::vector<std::string> list;
    bool visible = true;
    bool enabled = true;
    std::function<void()> handler;
  };

  const Control& Find(const std::string& control) const {
    const auto found = controls_.find(control);
    if (found == controls_.end()) throw std::out_of_range("no control " + control);
    return found->second;
  }
  // Reuses the const lookup. Casting the constness away is sound because this overload is only
  // reached through a non-const object.
  Control& Find(const std::string& control) { return const_cast<Control&>(std::as_const(*this).Find(control)); }
  const Control& ListBox(const std::string& control) const {
    const Control& c = Find(control);
    Expect(c, c.kind == ui::ControlKind::kListBox, control);
    return c;
  }
  Control& ListBox(const std::string& control) { return const_cast<Control&>(std::as_const(*this).ListBox(control)); }
  static void Expect(const Control&, bool kindFits, const std::string& control) {
    if (!kindFits) throw std::invalid_argument("member not offered by " + control);
  }
  // A number as the box shows it, worked out here and not by the program's formatter, so the rules'
  // tests check the pictures their design rows give: "0" and "0.00" round half away from zero to
  // that many decimals, no picture gives the shortest text that reads back as the number; the
  // regional format is the tests' own (a point, no grouping). A picture not known here is refused.
  static std::string NumberShown(const std::string& picture, double value) {
    // An empty picture gives to_chars's shortest round-trip text, for example 0.1 gives "0.1".
    if (picture.empty()) {
      char text[32];
      const auto end = std::to_chars(std::begin(text), std::end(text), value).ptr;
      return std::string(text, end);
    }
    if (picture != "0" && picture != "0.00") throw std::invalid_argument("no stand-in for the picture " + picture);
    const int decimals = picture == "0" ? 0 : 2;
    const double scale = std::pow(10.0, decimals);
    // Rounds the magnitude so halves go away from zero. With "0.00", a value of 0.05 gives a
    // rounded value of 5.
    const double rounded = std::round(std::abs(value) * scale);
    std::string digits = std::to_string(static_cast<long long>(rounded));
    if (decimals > 0) {
      // Pads with zeros to at least decimals + 1 digits before the point goes in: "5" becomes
      // "005", then "0.05".
      digits.insert(0, static_cast<std::size_t>(std::max(0, decimals + 1 - static_cast<int>(digits.size()))), '0');
      digits.insert(digits.size() - static_cast<std::size_t>(decimals), ".");
    }
    // The sign goes in only when something non-zero remains, so -0.004 with "0.00" shows "0.00"
    // and not "-0.00".
    return (value < 0 && rounded > 0 ? "-" : "") + digits;
  }
  static void Fire(const Control& c) {
    // The handler is copied before the call, so a handler that calls SetHandler on its own control
    // doesn't destroy the function that is running.
    const std::function<void()> handler = c.handler;
    if (handler) handler();
  }

  std::vector<std::string> order_;
  std::map<std::string, Control> controls_;
};

}  // namespace q5::test
