// What the two calibration dialogs, the two-peak calibration PdCalb and the temperature calibration
// FrmTempCor, share: the controls of their design (objectName = the control's name) on a window of
// the design's size; every edit of a text box handed to the rules, which keep its text; a button
// with the focus answering Enter itself and Enter elsewhere pressing the default button; Esc pressing
// one button; each control shown as the rules hold it whenever they change it; the dialog unloaded
// when the rules close it; and the show, modeless over the main window.
#pragma once

#include <QLabel>
#include <QLineEdit>
#include <QMetaObject>
#include <QPushButton>

#include <span>
#include <string>
#include <vector>

#include "platform/ui/control_table.h"
#include "platform/ui/modal_form.h"

class QKeyEvent;

namespace q5::evalforms {

class CalibrationForm : public ui::ModalForm {
  Q_OBJECT

 public:
  ~CalibrationForm() override;

  ui::ControlTable& Controls() { return controls_; }

  // The dialog shown modeless over the main window (when one is installed).
  void ShowOverMainWindow();

 protected:
  // The controls of `rows` on a window named `name` of the design's size; Esc presses
  // `escapeButton`.
  CalibrationForm(QWidget* parent, std::span<const ui::ControlEntry> rows, const char* name, const char* caption,
                  int widthTwips, int heightTwips, const char* escapeButton);

  // Ties the text boxes, the buttons and `defaultButton` to the rules, and the rules' changes and
  // close to the dialog. Called once the rules exist.
  template <class Rules>
  void WireRules(Rules& rules, const char* defaultButton) {
    for (const std::string& name : controls_.Controls()) {
      switch (controls_.Kind(name)) {
        case ui::ControlKind::kTextBox:
          // Typing runs the box's change action, through the rules that keep its text.
          Keep(connect(controls_.As<QLineEdit>(name), &QLineEdit::textChanged, this,
                       [&rules, name](const QString& text) { rules.SetText(name, text.toStdString()); }));
          break;
        case ui::ControlKind::kCommandButton: controls_.As<QPushButton>(name)->setAutoDefault(true); break;
        default: break;
      }
    }
    controls_.As<QPushButton>(defaultButton)->setDefault(true);
    rules.SetChangedHandler([this](const std::string& control) { Show(control); });
    rules.SetCloseHandler([this] { Unload(); });
  }

  // A control of the table as the rules hold it: its Enabled, and the text of a box or a label.
  template <class Rules>
  void ShowFromRules(const Rules& rules, const std::string& control) {
    if (!controls_.Has(control)) return;
    QWidget* widget = controls_.Widget(control);
    widget->setEnabled(rules.Enabled(control));
    switch (controls_.Kind(control)) {
      case ui::ControlKind::kTextBox:
        ui::ShowRulesText(*static_cast<QLineEdit*>(widget), QString::fromStdString(rules.Text(control)));
        break;
      case ui::ControlKind::kLabel: static_cast<QLabel*>(widget)->setText(LabelText(rules.Text(control))); break;
      default: break;
    }
  }

  // Shows what the rules hold for one control.
  virtual void Show(const std::string& control) = 0;
  // A label's text as the label shows it; as it stands unless a dialog says otherwise.
  virtual QString LabelText(const std::string& text) const;
  // A key that is not Esc, before the dialog's own handling.
  virtual void KeyTyped(const QKeyEvent& /*event*/) {}

  // A connection to a control, cut before the controls go.
  void Keep(QMetaObject::Connection connection) { connections_.push_back(std::move(connection)); }

  void keyPressEvent(QKeyEvent* event) override;

 private:
  ui::ControlTable controls_;
  const char* escapeButton_;
  std::vector<QMetaObject::Connection> connections_;
};

}  // namespace q5::evalforms
