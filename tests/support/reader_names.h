// What a screen reader says of a window's controls: the name of a control and the Tab stops of a
// window, for the tests that every stop is named.
#pragma once

#include <QAccessible>
#include <QWidget>

#include <string>
#include <vector>

namespace q5::test {

// What a reader says a control is: its name, or, where the name is only its value (a drop-down list
// on this desktop), the label it is labelled by, as readers there take it.
inline std::string ReaderName(QWidget& control) {
  QAccessibleInterface* reader = QAccessible::queryAccessibleInterface(&control);
  if (reader == nullptr) return {};
  const QString value = reader->text(QAccessible::Value);
  QString name = reader->text(QAccessible::Name);
  // A list or a table reports its name as its value too, and has no value a reader says: a name
  // the control was given is its name.
  if (!name.isEmpty() && name == control.accessibleName()) return name.toStdString();
  if (name.isEmpty() || name == value) {
    name.clear();
    for (const auto& [label, relation] : reader->relations(QAccessible::Label)) {
      if (label != nullptr && !label->text(QAccessible::Name).isEmpty()) {
        name = label->text(QAccessible::Name);
        break;
      }
    }
  }
  return name == value ? std::string() : name.toStdString();
}

// The Tab stops of a shown window: the controls that take the keys by Tab, a composite control (a
// drop-down list, a list, a spin box) counted once.
inline std::vector<QWidget*> TabStops(QWidget& window) {
  std::vector<QWidget*> stops;
  for (QWidget* w : window.findChildren<QWidget*>()) {
    if (w->isWindow() || !w->isVisibleTo(&window) || (w->focusPolicy() & Qt::TabFocus) != Qt::TabFocus) continue;
    if (w->focusProxy() != nullptr) continue;
    bool inner = false;
    for (QWidget* up = w->parentWidget(); up != nullptr && up != &window && !inner; up = up->parentWidget()) {
      inner = up->inherits("QComboBox") || up->inherits("QAbstractSpinBox") || up->inherits("QAbstractScrollArea");
    }
    if (!inner) stops.push_back(w);
  }
  return stops;
}

}  // namespace q5::test
