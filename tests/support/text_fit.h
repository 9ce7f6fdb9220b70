// Whether a window shows every text whole: walks the window's shown controls and measures each
// text in the control's own font against the room the control gives it (QFontMetrics and the
// style's own rectangles), and checks that every control lies inside its window and every control
// of a frame below the frame's caption. Labels, command buttons, check boxes, option buttons,
// frame captions, text boxes, list entries, the lines of read-only text lists, the headings and cells of tables and
// report lists, the panels of status bars (labels) and a window's title beside the title bar's buttons are measured.
//
//   const std::vector<std::string> faults = q5::test::TextFitFaults(window, {{"lblHint", "why"}});
//   EXPECT_TRUE(faults.empty()) << q5::test::Joined(faults);
#pragma once

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QFontMetrics>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QStringList>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionFrame>
#include <QStyleOptionGroupBox>
#include <QTableView>
#include <QTextDocument>
#include <QTreeView>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace q5::test {

// Controls a window may leave as they are, each with the reason why: by objectName, or as
// "window/control" for one window's control only.
using FitExceptions = std::map<std::string, std::string>;

namespace text_fit_detail {

inline std::string Name(const QWidget& w) {
  const QString name = w.objectName();
  return (name.isEmpty() ? QString::fromLatin1(w.metaObject()->className()) : name).toStdString();
}

inline std::string Describe(const QWidget& window, const QWidget& w, const QString& text, const QSize& needed,
                            const QSize& room) {
  return Name(window) + "/" + Name(w) + " \"" + text.toStdString() + "\" needs " + std::to_string(needed.width()) +
         "x" + std::to_string(needed.height()) + " px, has " + std::to_string(room.width()) + "x" +
         std::to_string(room.height());
}

// The size a text takes in a font, its "&" marking an access key as the toolkit draws it.
inline QSize Needed(const QFont& font, const QString& text, int flags = 0) {
  const QFontMetrics metrics(font);
  return metrics.boundingRect(QRect(0, 0, 100000, 100000), flags | Qt::TextShowMnemonic, text).size();
}

inline QSize NeededWrapped(const QFont& font, const QString& text, int width) {
  const QFontMetrics metrics(font);
  return metrics.boundingRect(QRect(0, 0, width, 100000), Qt::TextWordWrap | Qt::TextShowMnemonic, text).size();
}

inline bool Fits(const QSize& needed, const QSize& room) {
  return needed.width() <= room.width() && needed.height() <= room.height();
}

inline void CheckText(std::vector<std::string>& faults, const QWidget& window, const QWidget& w, const QString& text,
                      const QSize& needed, const QSize& room) {
  if (!text.isEmpty() && !Fits(needed, room)) faults.push_back(Describe(window, w, text, needed, room));
}

inline void CheckLabel(std::vector<std::string>& faults, const QWidget& window, const QLabel& label) {
  if (label.text().isEmpty() || !label.pixmap().isNull()) return;
  if (label.textFormat() == Qt::RichText || (label.textFormat() == Qt::AutoText && Qt::mightBeRichText(label.text()))) {
    QTextDocument document;
    document.setDefaultFont(label.font());
    document.setHtml(label.text());
    const QSize needed(static_cast<int>(document.idealWidth()), 0);
    CheckText(faults, window, label, label.text(), needed, QSize(label.contentsRect().width(), 0));
    return;
  }
  const int margin = label.margin() * 2 + std::max(0, label.indent());
  const QSize room = label.contentsRect().size() - QSize(margin, label.margin() * 2);
  const QString text = label.text();
  const QSize needed = label.wordWrap() ? NeededWrapped(label.font(), text, room.width()) : Needed(label.font(), text);
  CheckText(faults, window, label, text, needed, room);
}

inline void CheckButton(std::vector<std::string>& faults, const QWidget& window, const QAbstractButton& button) {
  const QString text = button.text();
  if (text.isEmpty()) return;
  QStyleOptionButton option;
  option.initFrom(&button);
  option.text = text;
  const QStyle* style = button.style();
  if (qobject_cast<const QCheckBox*>(&button) != nullptr || qobject_cast<const QRadioButton*>(&button) != nullptr) {
    const bool check = qobject_cast<const QCheckBox*>(&button) != nullptr;
    const QRect contents =
        style->subElementRect(check ? QStyle::SE_CheckBoxContents : QStyle::SE_RadioButtonContents, &option, &button);
    // The style's focus frame takes a pixel either side of the text.
    const QSize room(contents.right() + 1 - contents.left() - 2, button.height());
    CheckText(faults, window, button, text, Needed(button.font(), text), room);
    return;
  }
  // A command button's caption may wrap onto a second line where the button is tall enough.
  const QSize room = button.rect().adjusted(4, 2, -4, -2).size();
  const QSize single = Needed(button.font(), text);
  const QSize needed = single.width() <= room.width() ? single : NeededWrapped(button.font(), text, room.width());
  CheckText(faults, window, button, text, needed, room);
}

inline void CheckFrame(std::vector<std::string>& faults, const QWidget& window, const QGroupBox& frame) {
  if (frame.title().isEmpty()) return;
  QStyleOptionGroupBox option;
  option.initFrom(&frame);
  option.text = frame.title();
  option.lineWidth = 1;
  option.subControls = QStyle::SC_GroupBoxFrame | QStyle::SC_GroupBoxLabel;
  const QRect label = frame.style()->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxLabel, &frame);
  const QSize needed = Needed(frame.font(), frame.title());
  // The caption stands inside the frame's own rectangle.
  CheckText(faults, window, frame, frame.title(), QSize(label.left() + needed.width(), needed.height()),
            QSize(frame.width() - 4, frame.height()));
  // The frame's controls stand below its caption, inside its border.
  for (QObject* child : frame.children()) {
    auto* w = qobject_cast<QWidget*>(child);
    if (w == nullptr || !w->isVisibleTo(&frame)) continue;
    if (w->geometry().top() < label.bottom() - 1 && w->geometry().intersects(label.adjusted(0, 0, 0, -2))) {
      faults.push_back(Name(window) + "/" + Name(*w) + " covers the caption of its frame " + Name(frame));
    }
    if (!QRect(1, label.center().y(), frame.width() - 2, frame.height() - label.center().y() - 1)
             .contains(w->geometry())) {
      faults.push_back(Name(window) + "/" + Name(*w) + " lies on or outside the border of its frame " + Name(frame));
    }
  }
}

inline void CheckLineEdit(std::vector<std::string>& faults, const QWidget& window, const QLineEdit& box) {
  if (box.text().isEmpty() || box.echoMode() != QLineEdit::Normal) return;
  QStyleOptionFrame option;
  option.initFrom(&box);
  option.lineWidth = box.hasFrame() ? box.style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, &box) : 0;
  const QRect contents = box.style()->subElementRect(QStyle::SE_LineEditContents, &option, &box);
  const QMargins margins = box.textMargins();
  // The box keeps two pixels either side of its text.
  const QSize room(contents.width() - margins.left() - margins.right() - 4, box.height());
  CheckText(faults, window, box, box.text(), Needed(box.font(), box.text()), room);
}

// Entries, headings and cells: each shown text within its column.
inline void CheckItemView(std::vector<std::string>& faults, const QWidget& window, const QAbstractItemView& view) {
  const QAbstractItemModel* model = view.model();
  if (model == nullptr) return;
  const auto* tree = qobject_cast<const QTreeView*>(&view);
  const auto* table = qobject_cast<const QTableView*>(&view);
  const QHeaderView* header = tree != nullptr ? tree->header() : table != nullptr ? table->horizontalHeader() : nullptr;
  const int columns = model->columnCount();
  const int rows = model->rowCount();
  for (int c = 0; c < columns; ++c) {
    int width = view.viewport()->width();
    if (header != nullptr) {
      if (header->isSectionHidden(c) || header->sectionSize(c) == 0) continue;
      width = header->sectionSize(c);
      if (!header->isHidden()) {
        const QString heading = model->headerData(c, Qt::Horizontal).toString();
        // A heading keeps the style's margin either side, and room for a sort arrow where it sorts.
        const int margin = 2 * view.style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header);
        CheckText(faults, window, view, heading, Needed(header->font(), heading),
                  QSize(width - margin, header->height()));
      }
    }
    for (int r = 0; r < rows; ++r) {
      const QModelIndex index = model->index(r, c);
      const QString text = model->data(index, Qt::DisplayRole).toString();
      if (text.isEmpty()) continue;
      const QVariant fontData = model->data(index, Qt::FontRole);
      const QFont font = fontData.isValid() ? fontData.value<QFont>() : view.font();
      // The cell's margin either side of its text.
      const int margin = 2 * (view.style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, &view) + 1);
      int indent = 0;
      if (tree != nullptr && c == 0) indent = tree->rootIsDecorated() ? tree->indentation() : 0;
      CheckText(faults, window, view, text, QSize(Needed(font, text).width(), 0), QSize(width - margin - indent, 0));
    }
  }
}

// A list of text lines (a read-only multi-line box) shows every line whole: each line's row inside
// the room its scroll bars leave, and each line's width too unless the list scrolls sideways by
// design (its horizontal bar always shown).
inline void CheckTextLines(std::vector<std::string>& faults, const QWidget& window, const QPlainTextEdit& list) {
  QStringList lines = list.toPlainText().split(QChar('\n'));
  while (!lines.isEmpty() && lines.back().isEmpty()) lines.removeLast();
  if (lines.isEmpty()) return;
  const QFontMetrics metrics(list.font());
  const int margin = static_cast<int>(std::ceil(list.document()->documentMargin()));
  const bool sideways = list.horizontalScrollBarPolicy() == Qt::ScrollBarAlwaysOn;
  // A list sized for its lines shows no bar over them.
  if (list.verticalScrollBar()->isVisible()) {
    faults.push_back(Name(window) + "/" + Name(list) + " shows a scroll bar over its " + std::to_string(lines.size()) +
                     " lines");
  }
  // The room the shown scroll bars leave.
  const QSize room = list.viewport()->size() - QSize(2 * margin, 2 * margin);
  for (int i = 0; i < lines.size(); ++i) {
    const QSize needed(sideways ? 0 : metrics.horizontalAdvance(lines[i]), (i + 1) * metrics.lineSpacing());
    CheckText(faults, window, list, lines[i], needed, room);
  }
}

inline void CheckPlace(std::vector<std::string>& faults, const QWidget& window, const QWidget& w) {
  const QRect inWindow(w.mapTo(&window, QPoint(0, 0)), w.size());
  if (!window.rect().contains(inWindow)) {
    faults.push_back(Name(window) + "/" + Name(w) + " lies outside its window");
  }
}

// A window manager draws the title in a bold face of about the desktop's size, beside its icon and
// three buttons; a window narrower than that cuts its title.
inline constexpr int kTitleBarControls = 120;

inline void CheckTitle(std::vector<std::string>& faults, const QWidget& window) {
  if (!window.isWindow() || window.windowTitle().isEmpty()) return;
  QFont font = QApplication::font();
  font.setBold(true);
  const int needed = QFontMetrics(font).horizontalAdvance(window.windowTitle()) + kTitleBarControls;
  if (needed > window.width()) {
    faults.push_back(Name(window) + " title \"" + window.windowTitle().toStdString() + "\" needs " +
                     std::to_string(needed) + " px, has " + std::to_string(window.width()));
  }
}

}  // namespace text_fit_detail

// The faults of one shown window: one line each, naming the control, its text and the sizes.
// Controls in `exceptions` are left out with their own controls; a hidden control is not checked.
inline std::vector<std::string> TextFitFaults(const QWidget& window, const FitExceptions& exceptions = {}) {
  using namespace text_fit_detail;
  std::vector<std::string> faults;
  CheckTitle(faults, window);
  const std::function<void(const QWidget&)> walk = [&](const QWidget& parent) {
    for (QObject* child : parent.children()) {
      auto* w = qobject_cast<QWidget*>(child);
      if (w == nullptr || w->isWindow() || !w->isVisibleTo(&window)) continue;
      const std::string name = w->objectName().toStdString();
      if (exceptions.count(name) != 0 || exceptions.count(Name(window) + "/" + name) != 0) continue;
      CheckPlace(faults, window, *w);
      if (auto* label = qobject_cast<QLabel*>(w)) CheckLabel(faults, window, *label);
      if (auto* button = qobject_cast<QAbstractButton*>(w)) CheckButton(faults, window, *button);
      if (auto* frame = qobject_cast<QGroupBox*>(w)) CheckFrame(faults, window, *frame);
      if (auto* box = qobject_cast<QLineEdit*>(w)) CheckLineEdit(faults, window, *box);
      if (auto* list = qobject_cast<QPlainTextEdit*>(w)) {
        CheckTextLines(faults, window, *list);
        continue;
      }
      if (auto* view = qobject_cast<QAbstractItemView*>(w)) {
        CheckItemView(faults, window, *view);
        // An item view's own scroll bars, header and editors are the toolkit's: not walked.
        continue;
      }
      walk(*w);
    }
  };
  walk(window);
  return faults;
}

// The point sizes the window's shown texts are drawn in (labels, buttons, check boxes, options,
// frames and text boxes): one size when the window speaks with one voice.
inline std::set<double> TextPointSizes(const QWidget& window) {
  std::set<double> sizes;
  for (const QWidget* w : window.findChildren<QWidget*>()) {
    if (!w->isVisibleTo(&window)) continue;
    if (qobject_cast<const QLabel*>(w) != nullptr || qobject_cast<const QAbstractButton*>(w) != nullptr ||
        qobject_cast<const QGroupBox*>(w) != nullptr || qobject_cast<const QLineEdit*>(w) != nullptr) {
      sizes.insert(w->font().pointSizeF());
    }
  }
  return sizes;
}

inline std::string Joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

}  // namespace q5::test
