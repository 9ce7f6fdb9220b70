// A form's controls built from one table of design rows (form_controls.h): labels, frames, tristate
// check boxes, option buttons in groups, text boxes, list boxes and command buttons, each at its
// twips rectangle inside its frame or the form, with its caption, list entries and its state after
// load. The widget's objectName is the control's full name ("chkParity", "optionXRaySave(2)"), so
// tests find every control by name; a text box or list box is named for a reader by the labels
// beside it (ReaderName). A text box selects its text when the dialog's opening or Tab brings it
// the keys, so that typing replaces it.
//
// The click chains of FormControls hold for the widgets: the handlers hang on the toolkit's change
// signals (a check box's state, an option button turning on, a list box's current row), never on
// its click signal, so a change made by code runs the same handler as the user's, once. A command
// button's handler hangs on its click; one clicked while events run inside the waits of unattended
// work (a link exchange's port calls) runs once the work has ended, as a menu command does
// (chosen_command.h), and only if the button still shows and takes input then.
//
// Option buttons form one group per container: those of one frame, or those standing on the form.
#pragma once

#include <QButtonGroup>
#include <QGroupBox>
#include <QLineEdit>
#include <QWidget>

#include <functional>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/ui/form_controls.h"

namespace q5::ui {

class ControlTable : public FormControls {
 public:
  // Builds the controls onto `form` in table order. A row whose name is empty or repeated, whose
  // parent is not an earlier frame, or whose list entries belong to no list box gives
  // std::invalid_argument. The table must not outlive the form.
  ControlTable(QWidget& form, std::span<const ControlEntry> entries);
  ControlTable(const ControlTable&) = delete;
  ControlTable& operator=(const ControlTable&) = delete;
  ~ControlTable() override;

  std::vector<std::string> Controls() const override;
  bool Has(const std::string& control) const override;
  ControlKind Kind(const std::string& control) const override;
  int Value(const std::string& control) const override;
  void SetValue(const std::string& control, int value) override;
  int ListIndex(const std::string& control) const override;
  void SetListIndex(const std::string& control, int index) override;
  int ListCount(const std::string& control) const override;
  std::string List(const std::string& control, int index) const override;
  std::string Text(const std::string& control) const override;
  void SetText(const std::string& control, const std::string& text) override;
  void SetNumber(const std::string& control, double value) override;
  std::string Caption(const std::string& control) const override;
  void SetCaption(const std::string& control, const std::string& caption) override;
  bool Visible(const std::string& control) const override;
  void SetVisible(const std::string& control, bool visible) override;
  bool Enabled(const std::string& control) const override;
  void SetEnabled(const std::string& control, bool enabled) override;
  void Click(const std::string& control) override;
  void SetHandler(const std::string& control, std::function<void()> handler) override;

  // One handler for every element of a control array, given the element's index.
  void SetArrayHandler(std::string_view name, const std::function<void(int index)>& handler);
  // The indexes of a control array, ascending (empty when there is none of that name).
  std::vector<int> Indexes(std::string_view name) const;

  // The control's widget; std::out_of_range for an unknown name.
  QWidget* Widget(const std::string& control) const;
  template <typename T>
  T* As(const std::string& control) const {
    return qobject_cast<T*>(Widget(control));
  }

 private:
  struct Control {
    std::string name;
    std::string baseName;
    int index = -1;
    ControlKind kind = ControlKind::kLabel;
    QWidget* widget = nullptr;
    std::string format;
    std::function<void()> handler;
    QMetaObject::Connection chain;
  };
  void Build(QWidget& form, std::span<const ControlEntry> entries);
  const Control& Find(const std::string& control) const;
  Control& Find(const std::string& control);
  const Control& FindKind(const std::string& control, ControlKind kind, const char* member) const;
  void Fire(std::size_t position);
  // A command button's click: its handler runs at once, or once the unattended work whose waits it
  // was clicked in has ended (chosen_command.h).
  void Clicked(std::size_t position);

  QWidget* form_ = nullptr;
  std::vector<Control> controls_;
  std::unordered_map<std::string, std::size_t> byName_;
  // One exclusive group per container of option buttons, keyed by the container's name ("" = form).
  std::map<std::string, std::unique_ptr<QButtonGroup>> groups_;
  // Tells a click kept for later whether the table is still there.
  const std::shared_ptr<ControlTable*> self_ = std::make_shared<ControlTable*>(this);
};

// The name a screen reader says for the text box or list box of design row `at`, from the rows of its
// container beside it (empty when nothing names it; the control table gives it to each of its boxes):
//   - the label just before it on its line ("Test Time: [   ]" gives "Test Time");
//   - else a column's heading above it, past the boxes of the column, with what leads its line, the
//     line's first captioned control and the nearest one ("Energy (Read Low Temperature, Peak 1)"),
//     or, where nothing leads the line, the box's row in a column of several ("Filter 2");
//   - else the captioned control just before it (a button whose result it shows);
//   - else the label that begins its line, with the box's place after it ("Range 2").
std::string ReaderName(std::span<const ControlEntry> rows, std::size_t at);

// Names a control for a screen reader: its accessible name and, for a drop-down list, which the
// toolkit names by its choice on this desktop, where readers take the name from the label a control
// is labelled by, also a label of that name that never shows, beside it.
void NameForReader(QWidget& control, const QString& name);

// The design's row heights were laid out for the design font's line; a stand-in whose line is
// taller (Nimbus Sans's 16 pixels at the design size, where the design gives a row 14) would cut a
// one-line text at its foot. A label, check box, option button or command button placed by its
// design rectangle is never shorter than its font's line with its frame and margins: GrowToLine
// grows it about its middle (never above its parent's top), so its text stays where the design puts
// it; KeepLineHeight does so now and again whenever its font changes. Other controls are left as
// they are. Every control of a ControlTable keeps its line height.
void GrowToLine(QWidget& control);
void KeepLineHeight(QWidget& control);

// A frame as the forms' frames look: its caption stands on its top border, inside the rectangle
// the design gives the frame (the toolkit's own frame puts the caption above its border).
void StyleFrame(QGroupBox& frame);

// Shows a text the form's rules set in a box whose change action they already ran: the box's change
// signal stays quiet, and the text shows from its start (a long number's leading digits matter most).
// A box that already holds the text is left as it is, cursor included.
void ShowRulesText(QLineEdit& box, const QString& text);

}  // namespace q5::ui
