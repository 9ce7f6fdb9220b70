#include "platform/ui/control_table.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFocusEvent>
#include <QFontMetrics>
#include <QGroupBox>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QShowEvent>
#include <QSignalBlocker>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStylePainter>

#include <algorithm>
#include <optional>
#include <stdexcept>
#include <utility>

#include "platform/ui/chosen_command.h"
#include "platform/ui/fonts.h"
#include "platform/ui/number_text.h"
#include "platform/ui/twips.h"

namespace q5::ui {

namespace {

QString ToQt(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

// The caption as shown: "&&" is one ampersand, a single "&" only marks the access key.
QString ShownCaption(QString caption) {
  caption.replace(QStringLiteral("&&"), QStringLiteral("\x01"));
  caption.remove(QChar('&'));
  caption.replace(QChar('\x01'), QChar('&'));
  return caption;
}

// A check box as the system's: the user's click ticks a clear or grayed box and clears a ticked one;
// only code makes it grayed.
class VbCheckBox : public QCheckBox {
 public:
  using QCheckBox::QCheckBox;

 protected:
  void nextCheckState() override { setCheckState(checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked); }
};

// A command button as the system's: a caption too long for one line wraps onto the next where the
// button is tall enough, rather than being cut at both ends.
class VbCommandButton : public QPushButton {
 public:
  using QPushButton::QPushButton;

 protected:
  void paintEvent(QPaintEvent* event) override {
    const QString shown = ShownCaption(text());
    const QRect room = rect().adjusted(4, 2, -4, -2);
    if (fontMetrics().horizontalAdvance(shown) <= room.width()) {
      QPushButton::paintEvent(event);
      return;
    }
    QStylePainter painter(this);
    QStyleOptionButton option;
    initStyleOption(&option);
    option.text.clear();
    painter.drawControl(QStyle::CE_PushButton, option);
    painter.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::ButtonText));
    painter.drawText(room, Qt::AlignCenter | Qt::TextWordWrap, shown);
  }
};

// A text box as a dialog's: the keys that bring it the focus select its text, so that what is typed
// replaces it. Tab does so already; the window's first activation after it shows does too when the
// box is the first to get the keys (the dialog's opening), while coming back from another window
// keeps the caret where it was.
class VbTextBox : public QLineEdit {
 public:
  using QLineEdit::QLineEdit;

 protected:
  void showEvent(QShowEvent* event) override {
    if (!event->spontaneous()) focusedSinceShown_ = false;
    QLineEdit::showEvent(event);
  }
  void focusInEvent(QFocusEvent* event) override {
    const bool opening = event->reason() == Qt::ActiveWindowFocusReason && !focusedSinceShown_;
    focusedSinceShown_ = true;
    QLineEdit::focusInEvent(event);
    if (opening) selectAll();
  }

 private:
  bool focusedSinceShown_ = false;
};

// A list box without a selection keeps none when it takes the focus: the toolkit would make its
// first entry current, which would count as the user choosing it.
class VbListBox : public QListWidget {
 public:
  using QListWidget::QListWidget;

 protected:
  void focusInEvent(QFocusEvent* event) override {
    if (currentRow() >= 0) {
      QListWidget::focusInEvent(event);
      return;
    }
    {
      const QSignalBlocker blocker(this);
      QListWidget::focusInEvent(event);
      if (selectionModel() != nullptr) selectionModel()->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
    }
  }
};

// Keeps the one control it watches at least a line high whenever its font changes.
class LineHeightKeeper : public QObject {
 public:
  using QObject::QObject;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::FontChange && watched->isWidgetType()) GrowToLine(*static_cast<QWidget*>(watched));
    return false;
  }
};

const char* KindName(ControlKind kind) {
  switch (kind) {
    case ControlKind::kLabel: return "label";
    case ControlKind::kFrame: return "frame";
    case ControlKind::kCheckBox: return "check box";
    case ControlKind::kOptionButton: return "option button";
    case ControlKind::kTextBox: return "text box";
    case ControlKind::kListBox: return "list box";
    case ControlKind::kCommandButton: return "command button";
  }
  return "control";
}

// The system's check-box values and the toolkit's states (whose order differs: 1 is its grayed).
Qt::CheckState CheckStateOf(int value) {
  switch (value) {
    case 0: return Qt::Unchecked;
    case 1: return Qt::Checked;
    default: return Qt::PartiallyChecked;
  }
}

int ValueOf(Qt::CheckState state) {
  switch (state) {
    case Qt::Unchecked: return 0;
    case Qt::Checked: return 1;
    default: return 2;
  }
}

// The design rectangles of two rows of one container, compared as a reader of the form sees them.
struct Place {
  int left, top, right, bottom;
  explicit Place(const ControlEntry& e) : left(e.left), top(e.top), right(e.left + e.width), bottom(e.top + e.height) {}
};

// On one line: they share at least half the height of the lower of the two.
bool SameLine(const Place& a, const Place& b) {
  const int shared = std::min(a.bottom, b.bottom) - std::max(a.top, b.top);
  return 2 * shared >= std::min(a.bottom - a.top, b.bottom - b.top);
}

bool SharesColumn(const Place& a, const Place& b) { return std::min(a.right, b.right) > std::max(a.left, b.left); }

bool IsBox(ControlKind kind) { return kind == ControlKind::kTextBox || kind == ControlKind::kListBox; }

// A caption as a name: its access-key mark and a closing colon gone.
std::string CaptionName(std::string_view caption) {
  std::string name = ShownCaption(ToQt(caption)).trimmed().toStdString();
  while (!name.empty() && (name.back() == ':' || name.back() == ' ')) name.pop_back();
  return name;
}

}  // namespace

std::string ReaderName(std::span<const ControlEntry> rows, std::size_t at) {
  if (at >= rows.size()) return {};
  const ControlEntry& box = rows[at];
  const Place self(box);
  // The rows of the same container with a caption a reader can say, and its boxes.
  std::vector<std::size_t> around;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const ControlEntry& e = rows[i];
    if (i == at || e.parent != box.parent || !e.visible) continue;
    const bool captioned = e.kind != ControlKind::kFrame && !IsBox(e.kind) && !CaptionName(e.caption).empty();
    if (IsBox(e.kind) || captioned) { around.push_back(i); }
  }
  // Left of the box on its line, nearest first; boxes between counted.
  struct Left {
    std::size_t row;
    int boxesBetween;
  };
  std::vector<std::size_t> line;
  for (std::size_t i : around) {
    const Place p(rows[i]);
    if (SameLine(p, self) && p.right <= self.left + 30) line.push_back(i);
  }
  std::sort(line.begin(), line.end(), [&](std::size_t a, std::size_t b) { return rows[a].left > rows[b].left; });
  std::vector<Left> lefts;
  int boxes = 0;
  for (std::size_t i : line) {
    if (IsBox(rows[i].kind)) {
      ++boxes;
      continue;
    }
    lefts.push_back({i, boxes});
  }
  const auto captionOf = [&](std::size_t i) { return CaptionName(rows[i].caption); };
  // 1. A label just before it: "Test Time: [   ]".
  if (!lefts.empty() && lefts.front().boxesBetween == 0 && rows[lefts.front().row].kind == ControlKind::kLabel) {
    return captionOf(lefts.front().row);
  }
  // 2. A column's heading above it (past the boxes of the column), said with what leads its line;
  // any other control nearer above it stands between.
  std::optional<std::size_t> above;
  for (std::size_t i : around) {
    const Place p(rows[i]);
    if (p.top >= self.top || p.bottom > self.top + 30 || !SharesColumn(p, self)) continue;
    // The boxes of one column, each under the one before, share the column's heading.
    if (IsBox(rows[i].kind) && rows[i].left == box.left && rows[i].width == box.width) continue;
    if (!above || p.bottom > Place(rows[*above]).bottom) above = i;
  }
  if (above && rows[*above].kind == ControlKind::kLabel) {
    std::string name = captionOf(*above);
    std::vector<std::string> leads;
    if (!lefts.empty()) {
      leads.push_back(captionOf(lefts.back().row));
      if (lefts.front().row != lefts.back().row) leads.push_back(captionOf(lefts.front().row));
    }
    for (std::size_t i = 0; i < leads.size(); ++i) name += (i == 0 ? " (" : ", ") + leads[i];
    if (!leads.empty()) return name + ")";
    // Nothing leads its line: a box of a column of several is said with its row ("Filter 2").
    int row = 1;
    int column = 1;
    for (std::size_t i : around) {
      const ControlEntry& e = rows[i];
      if (!IsBox(e.kind) || e.left != box.left || e.width != box.width) continue;
      ++column;
      if (e.top < box.top) ++row;
    }
    return column > 1 ? name + " " + std::to_string(row) : name;
  }
  if (!lefts.empty()) {
    const Left& nearest = lefts.front();
    // 3. The button whose result it shows: "[Centroid AgKa] [   ]".
    if (nearest.boxesBetween == 0) return captionOf(nearest.row);
    // 4. A later box of a labelled line: "Range [ 1 ] [ 2 ]".
    return captionOf(nearest.row) + " " + std::to_string(nearest.boxesBetween + 1);
  }
  return {};
}

ControlTable::ControlTable(QWidget& form, std::span<const ControlEntry> entries) : form_(&form) {
  try {
    Build(form, entries);
  } catch (...) {
    // A faulty design leaves nothing behind on the form; a frame's controls go with it.
    for (auto c = controls_.rbegin(); c != controls_.rend(); ++c) {
      QObject::disconnect(c->chain);
      if (c->widget->parentWidget() == &form) delete c->widget;
    }
    throw;
  }
}

void ControlTable::Build(QWidget& form, std::span<const ControlEntry> entries) {
  controls_.reserve(entries.size());
  if (!form.testAttribute(Qt::WA_SetFont)) { form.setFont(DesignFont()); }
  for (const ControlEntry& e : entries) {
    const std::string name = ControlName(e.name, e.index);
    if (e.name.empty() || byName_.count(name) != 0) {
      throw std::invalid_argument("Control table: control name \"" + name + "\" is empty or repeated");
    }
    QWidget* container = &form;
    if (!e.parent.empty()) {
      const auto found = byName_.find(std::string(e.parent));
      if (found == byName_.end() || controls_[found->second].kind != ControlKind::kFrame) {
        throw std::invalid_argument("Control table: control \"" + name + "\" does not follow its frame \"" +
                                    std::string(e.parent) + "\"");
      }
      container = controls_[found->second].widget;
    }
    if (!e.list.empty() && e.kind != ControlKind::kListBox) {
      throw std::invalid_argument("Control table: control \"" + name + "\" has list entries but is no list box");
    }

    const std::size_t position = controls_.size();
    QWidget* widget = nullptr;
    QMetaObject::Connection chain;
    switch (e.kind) {
      case ControlKind::kLabel: widget = new QLabel(ToQt(e.caption), container); break;
      case ControlKind::kFrame: {
        auto* frame = new QGroupBox(ToQt(e.caption), container);
        StyleFrame(*frame);
        widget = frame;
        break;
      }
      case ControlKind::kCheckBox: {
        auto* box = new VbCheckBox(ToQt(e.caption), container);
        box->setTristate(true);
        chain = QObject::connect(box, &QCheckBox::stateChanged, box, [this, position](int) { Fire(position); });
        widget = box;
        break;
      }
      case ControlKind::kOptionButton: {
        auto* button = new QRadioButton(ToQt(e.caption), container);
        std::unique_ptr<QButtonGroup>& group = groups_[std::string(e.parent)];
        if (!group) group = std::make_unique<QButtonGroup>();
        group->addButton(button);
        // The button that goes off in the same change runs nothing.
        chain = QObject::connect(button, &QRadioButton::toggled, button, [this, position](bool on) {
          if (on) Fire(position);
        });
        widget = button;
        break;
      }
      case ControlKind::kTextBox: {
        auto* box = new VbTextBox(container);
        box->setReadOnly(e.readOnly);
        box->setText(ToQt(e.caption));
        widget = box;
        break;
      }
      case ControlKind::kListBox: {
        auto* list = new VbListBox(container);
        for (std::string_view entry : e.list) list->addItem(ToQt(entry));
        list->setCurrentRow(-1);
        chain =
            QObject::connect(list, &QListWidget::currentRowChanged, list, [this, position](int) { Fire(position); });
        widget = list;
        break;
      }
      case ControlKind::kCommandButton: {
        auto* button = new VbCommandButton(ToQt(e.caption), container);
        // Enter presses no button of its own accord: the forms name no default button.
        button->setAutoDefault(false);
        button->setDefault(false);
        chain = QObject::connect(button, &QPushButton::clicked, button, [this, position] { Clicked(position); });
        widget = button;
        break;
      }
    }
    // A styled frame passes no font on to its controls: each takes the form's own.
    if (container != &form) widget->setFont(form.font());
    widget->setObjectName(QString::fromStdString(name));
    widget->setGeometry(FormTwipsToPixels(e.left), FormTwipsToPixels(e.top), FormTwipsToPixels(e.width),
                        FormTwipsToPixels(e.height));
    KeepLineHeight(*widget);
    if (IsBox(e.kind)) widget->setAccessibleName(ToQt(ReaderName(entries, position)));
    widget->setVisible(e.visible);
    widget->setEnabled(e.enabled);

    byName_.emplace(name, position);
    controls_.push_back(Control{name, std::string(e.name), e.index, e.kind, widget, std::string(e.format), {}, chain});
  }
}

ControlTable::~ControlTable() {
  // The widgets die with the form, after the table: their last signals must not reach it.
  for (Control& c : controls_) QObject::disconnect(c.chain);
}

const ControlTable::Control& ControlTable::Find(const std::string& control) const {
  const auto found = byName_.find(control);
  if (found == byName_.end()) throw std::out_of_range("Control table: no control \"" + control + "\"");
  return controls_[found->second];
}

ControlTable::Control& ControlTable::Find(const std::string& control) {
  return const_cast<Control&>(static_cast<const ControlTable&>(*this).Find(control));
}

const ControlTable::Control& ControlTable::FindKind(const std::string& control, ControlKind kind,
                                                    const char* member) const {
  const Control& c = Find(control);
  if (c.kind != kind) {
    throw std::invalid_argument(std::string("Control table: ") + member + " of " + KindName(c.kind) + " \"" + control +
                                "\"");
  }
  return c;
}

void ControlTable::Fire(std::size_t position) {
  if (position >= controls_.size()) return;
  // A copy: the handler may replace itself.
  const std::function<void()> handler = controls_[position].handler;
  if (handler) handler();
}

void ControlTable::Clicked(std::size_t position) {
  // Kept for the end of unattended work, the click runs only while the table and the button are
  // there, and the button still shows on its form and takes input, as a person could click it then.
  const std::weak_ptr<ControlTable*> table = self_;
  const QPointer<QWidget> button = controls_[position].widget;
  RunChosenCommand(
      [table, position] {
        if (const std::shared_ptr<ControlTable*> alive = table.lock()) (*alive)->Fire(position);
      },
      [table, button] {
        const std::shared_ptr<ControlTable*> alive = table.lock();
        return alive && !button.isNull() && button->isVisibleTo((*alive)->form_) && button->isEnabled();
      });
}

std::vector<std::string> ControlTable::Controls() const {
  std::vector<std::string> names;
  names.reserve(controls_.size());
  for (const Control& c : controls_) names.push_back(c.name);
  return names;
}

bool ControlTable::Has(const std::string& control) const { return byName_.count(control) != 0; }

ControlKind ControlTable::Kind(const std::string& control) const { return Find(control).kind; }

int ControlTable::Value(const std::string& control) const {
  const Control& c = Find(control);
  if (c.kind == ControlKind::kCheckBox) return ValueOf(static_cast<QCheckBox*>(c.widget)->checkState());
  if (c.kind == ControlKind::kOptionButton) return static_cast<QRadioButton*>(c.widget)->isChecked() ? 1 : 0;
  throw std::invalid_argument("Control table: Value of " + std::string(KindName(c.kind)) + " \"" + control + "\"");
}

void ControlTable::SetValue(const std::string& control, int value) {
  const Control& c = Find(control);
  if (c.kind == ControlKind::kCheckBox) {
    if (value < 0 || value > 2) {
      throw std::invalid_argument("Control table: check box \"" + control + "\" takes 0, 1 or 2, not " +
                                  std::to_string(value));
    }
    static_cast<QCheckBox*>(c.widget)->setCheckState(CheckStateOf(value));
    return;
  }
  if (c.kind == ControlKind::kOptionButton) {
    if (value < 0 || value > 1) {
      throw std::invalid_argument("Control table: option button \"" + control + "\" takes 0 or 1, not " +
                                  std::to_string(value));
    }
    auto* button = static_cast<QRadioButton*>(c.widget);
    if (value == 1 || !button->isChecked()) {
      button->setChecked(value == 1);
      return;
    }
    // An exclusive group keeps its selected button: clearing it leaves the group without one.
    QButtonGroup* group = button->group();
    if (group != nullptr) group->setExclusive(false);
    button->setChecked(false);
    if (group != nullptr) group->setExclusive(true);
    return;
  }
  throw std::invalid_argument("Control table: Value of " + std::string(KindName(c.kind)) + " \"" + control + "\"");
}

int ControlTable::ListIndex(const std::string& control) const {
  return static_cast<QListWidget*>(FindKind(control, ControlKind::kListBox, "ListIndex").widget)->currentRow();
}

void ControlTable::SetListIndex(const std::string& control, int index) {
  auto* list = static_cast<QListWidget*>(FindKind(control, ControlKind::kListBox, "ListIndex").widget);
  if (index < -1 || index >= list->count()) {
    throw std::invalid_argument("Control table: list box \"" + control + "\" has no entry " + std::to_string(index));
  }
  list->setCurrentRow(index);
}

int ControlTable::ListCount(const std::string& control) const {
  return static_cast<QListWidget*>(FindKind(control, ControlKind::kListBox, "ListCount").widget)->count();
}

std::string ControlTable::List(const std::string& control, int index) const {
  auto* list = static_cast<QListWidget*>(FindKind(control, ControlKind::kListBox, "List").widget);
  if (index < 0 || index >= list->count()) {
    throw std::invalid_argument("Control table: list box \"" + control + "\" has no entry " + std::to_string(index));
  }
  return list->item(index)->text().toStdString();
}

std::string ControlTable::Text(const std::string& control) const {
  return static_cast<QLineEdit*>(FindKind(control, ControlKind::kTextBox, "Text").widget)->text().toStdString();
}

void ControlTable::SetText(const std::string& control, const std::string& text) {
  static_cast<QLineEdit*>(FindKind(control, ControlKind::kTextBox, "Text").widget)->setText(ToQt(text));
}

void ControlTable::SetNumber(const std::string& control, double value) {
  const Control& c = FindKind(control, ControlKind::kTextBox, "SetNumber");
  static_cast<QLineEdit*>(c.widget)->setText(ToQt(NumberText(c.format, value)));
}

std::string ControlTable::Caption(const std::string& control) const {
  const Control& c = Find(control);
  switch (c.kind) {
    case ControlKind::kLabel: return static_cast<QLabel*>(c.widget)->text().toStdString();
    case ControlKind::kFrame: return static_cast<QGroupBox*>(c.widget)->title().toStdString();
    case ControlKind::kCheckBox:
    case ControlKind::kOptionButton:
    case ControlKind::kCommandButton: return static_cast<QAbstractButton*>(c.widget)->text().toStdString();
    default: break;
  }
  throw std::invalid_argument("Control table: Caption of " + std::string(KindName(c.kind)) + " \"" + control + "\"");
}

void ControlTable::SetCaption(const std::string& control, const std::string& caption) {
  const Control& c = Find(control);
  switch (c.kind) {
    case ControlKind::kLabel: static_cast<QLabel*>(c.widget)->setText(ToQt(caption)); return;
    case ControlKind::kFrame: static_cast<QGroupBox*>(c.widget)->setTitle(ToQt(caption)); return;
    case ControlKind::kCheckBox:
    case ControlKind::kOptionButton:
    case ControlKind::kCommandButton: static_cast<QAbstractButton*>(c.widget)->setText(ToQt(caption)); return;
    default: break;
  }
  throw std::invalid_argument("Control table: Caption of " + std::string(KindName(c.kind)) + " \"" + control + "\"");
}

// The widget's own flags: a hidden form or frame does not change them.
bool ControlTable::Visible(const std::string& control) const { return !Find(control).widget->isHidden(); }

void ControlTable::SetVisible(const std::string& control, bool visible) { Find(control).widget->setVisible(visible); }

bool ControlTable::Enabled(const std::string& control) const {
  return !Find(control).widget->testAttribute(Qt::WA_ForceDisabled);
}

void ControlTable::SetEnabled(const std::string& control, bool enabled) { Find(control).widget->setEnabled(enabled); }

void ControlTable::Click(const std::string& control) {
  const Control& c = Find(control);
  // The user reaches only what shows (once the form shows) and takes input.
  if (!c.widget->isVisibleTo(form_) || !c.widget->isEnabled()) return;
  switch (c.kind) {
    case ControlKind::kCheckBox:
    case ControlKind::kOptionButton:
    case ControlKind::kCommandButton: static_cast<QAbstractButton*>(c.widget)->click(); return;
    default: return;
  }
}

void ControlTable::SetHandler(const std::string& control, std::function<void()> handler) {
  Find(control).handler = std::move(handler);
}

void ControlTable::SetArrayHandler(std::string_view name, const std::function<void(int index)>& handler) {
  for (Control& c : controls_) {
    if (c.index < 0 || c.baseName != name) continue;
    const int index = c.index;
    c.handler = handler ? std::function<void()>([handler, index] { handler(index); }) : std::function<void()>();
  }
}

std::vector<int> ControlTable::Indexes(std::string_view name) const {
  std::vector<int> indexes;
  for (const Control& c : controls_) {
    if (c.index >= 0 && c.baseName == name) indexes.push_back(c.index);
  }
  std::sort(indexes.begin(), indexes.end());
  return indexes;
}

QWidget* ControlTable::Widget(const std::string& control) const { return Find(control).widget; }

void NameForReader(QWidget& control, const QString& name) {
  control.setAccessibleName(name);
  if (qobject_cast<QComboBox*>(&control) == nullptr || control.parentWidget() == nullptr) return;
  auto* label = new QLabel(name, control.parentWidget());
  label->setObjectName(control.objectName() + "ReaderName");
  label->hide();
  label->setBuddy(&control);
}

void GrowToLine(QWidget& control) {
  int chrome = 0;
  if (const auto* label = qobject_cast<const QLabel*>(&control)) {
    chrome = control.height() - control.contentsRect().height() + 2 * label->margin();
  } else if (qobject_cast<const QPushButton*>(&control) != nullptr) {
    chrome = 4;  // the button's frame keeps two pixels above and below its caption
  } else if (qobject_cast<const QAbstractButton*>(&control) == nullptr) {
    return;
  }
  const int needed = QFontMetrics(control.font()).height() + chrome;
  const QRect at = control.geometry();
  if (at.height() >= needed) return;
  control.setGeometry(at.x(), std::max(0, at.y() - (needed - at.height()) / 2), at.width(), needed);
}

void KeepLineHeight(QWidget& control) {
  GrowToLine(control);
  // One keeper a control, marked on the control: the keeper has no meta-object of its own to find.
  constexpr char kKept[] = "q5LineHeightKept";
  if (control.property(kKept).toBool()) return;
  control.setProperty(kKept, true);
  control.installEventFilter(new LineHeightKeeper(&control));
}

void StyleFrame(QGroupBox& frame) {
  // The border runs through the middle of the caption's line; the caption covers it.
  frame.setStyleSheet(
      QStringLiteral("QGroupBox { border: 1px solid palette(mid); border-radius: 2px; "
                     "margin-top: 0.6em; }"
                     "QGroupBox::title { subcontrol-origin: margin; subcontrol-position: top left; "
                     "left: 6px; padding: 0px 2px; }"));
}

void ShowRulesText(QLineEdit& box, const QString& text) {
  if (box.text() == text) return;
  const QSignalBlocker blocker(&box);
  box.setText(text);
  box.setCursorPosition(0);
}

}  // namespace q5::ui
