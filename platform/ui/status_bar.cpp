/*
 * Each panel is one plain-text QLabel, made in the constructor and kept in entries_ in design
 * order. Find looks an entry up by key and throws for an unknown one. Every setter updates the
 * entry, refreshes the label through Show, then calls PanelsChanged. FlowPanels both measures
 * (heightForWidth and the size hints) and places (resizeEvent and PanelsChanged), so the height
 * the bar asks for is the height its placing uses. CenteredTextImage is a free helper that draws
 * text into an image.
 */
#include "platform/ui/status_bar.h"

#include <QFontMetrics>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QResizeEvent>

#include <algorithm>
#include <stdexcept>
#include <utility>

#include "platform/ui/twips.h"

namespace q5::ui {

KeyedStatusBar::KeyedStatusBar(const std::string& name, const std::vector<StatusPanelDesign>& panels, QWidget* parent)
    : QStatusBar(parent) {
  setObjectName(QString::fromStdString(name));
  setSizeGripEnabled(false);
  for (const StatusPanelDesign& design : panels) {
    // HasPanel sees only the panels added so far, so a key repeated later in the list is caught at
    // its second appearance.
    if (design.key.empty() || HasPanel(design.key)) {
      throw std::invalid_argument("Status bar " + name + ": panel key \"" + design.key + "\" is empty or repeated");
    }
    auto* label = new QLabel(this);
    label->setObjectName(QString::fromStdString(design.key));
    // A panel shows its text as it stands ("Steel <316>" is no markup).
    label->setTextFormat(Qt::PlainText);
    label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // The design width is the least a panel takes; a longer text widens it rather than run into the
    // next panel.
    label->setMinimumWidth(std::max(0, TwipsToPixels(design.widthTwips)));
    // A negative design width is stored as 0, so PanelWidth answers 0 for it rather than the
    // design value.
    entries_.push_back(Entry{design.key, label, {}, {}, std::max(0, design.widthTwips)});
  }
}

std::vector<std::string> KeyedStatusBar::Keys() const {
  std::vector<std::string> keys;
  for (const Entry& e : entries_) keys.push_back(e.key);
  return keys;
}

bool KeyedStatusBar::HasPanel(const std::string& key) const {
  return std::any_of(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.key == key; });
}

const KeyedStatusBar::Entry& KeyedStatusBar::Find(const std::string& key) const {
  for (const Entry& e : entries_) {
    if (e.key == key) return e;
  }
  throw std::out_of_range("Element not found: panel \"" + key + "\" of " + objectName().toStdString());
}

KeyedStatusBar::Entry& KeyedStatusBar::Find(const std::string& key) {
  // The bar here is not const, so casting away const only undoes the const view taken for the
  // shared search.
  return const_cast<Entry&>(std::as_const(*this).Find(key));
}

namespace {

constexpr int kPanelMargin = 2;  // pixels around and between the panels

int PanelPixels(const QLabel* label) { return std::max(label->minimumWidth(), label->sizeHint().width()); }

}  // namespace

int KeyedStatusBar::FlowPanels(int width, bool place) const {
  // At least 1, so a bar narrower than its margins still gives each panel a positive width; for
  // example, width 100 gives usable 96.
  const int usable = std::max(1, width - 2 * kPanelMargin);
  int x = kPanelMargin;
  int y = kPanelMargin;
  int rowHeight = 0;
  for (const Entry& e : entries_) {
    if (e.label->isHidden()) continue;
    // A panel that wraps its text (a sentence, not a reading) takes a row of its own, as tall as its
    // lines at that width.
    const bool ownRow = e.label->wordWrap();
    const int w = ownRow ? usable : std::min(PanelPixels(e.label), usable);
    const int h = ownRow ? e.label->heightForWidth(w) : e.label->sizeHint().height();
    // A panel moves down only when its row already holds one. For example, with usable 96 and
    // panels of 60 and 50, the first sits at x 2, the next x is 64, and 64 + 50 > 98 sends the
    // second panel to a new row.
    if (x > kPanelMargin && (ownRow || x + w > kPanelMargin + usable)) {
      x = kPanelMargin;
      y += rowHeight + kPanelMargin;
      rowHeight = 0;
    }
    if (place) e.label->setGeometry(x, y, w, h);
    x += w + kPanelMargin;
    rowHeight = std::max(rowHeight, h);
  }
  // With every panel hidden the bar keeps the height of one row.
  if (rowHeight == 0)
    rowHeight = entries_.empty() ? fontMetrics().height() : entries_.front().label->sizeHint().height();
  // One row of 20 pixels gives 2 + 20 + 2 = 24.
  return y + rowHeight + kPanelMargin;
}

int KeyedStatusBar::OneRowWidth() const {
  // A margin on the left plus one after each shown panel.
  int width = kPanelMargin;
  for (const Entry& e : entries_) {
    if (!e.label->isHidden()) width += PanelPixels(e.label) + kPanelMargin;
  }
  return width;
}

int KeyedStatusBar::heightForWidth(int width) const { return FlowPanels(width, false); }

QSize KeyedStatusBar::sizeHint() const {
  const int width = OneRowWidth();
  return {width, FlowPanels(width, false)};
}

// A minimum width of 0 lets the bar shrink freely; the height is the one-row height, the least it
// can need.
QSize KeyedStatusBar::minimumSizeHint() const { return {0, FlowPanels(OneRowWidth(), false)}; }

void KeyedStatusBar::resizeEvent(QResizeEvent* event) {
  QStatusBar::resizeEvent(event);
  FlowPanels(width(), true);
}

void KeyedStatusBar::PanelsChanged() {
  // A bar not shown yet places its panels when it gets its size (resizeEvent).
  if (isVisible()) FlowPanels(width(), true);
  // The layout and the signal come only when the needed height differs, so a text that still fits
  // relays nothing beyond the bar.
  if (heightForWidth(width()) != height()) {
    updateGeometry();
    emit heightNeededChanged();
  }
}

void KeyedStatusBar::Show(Entry& entry) {
  // A picture takes precedence over the text; clearing the picture puts the stored text back,
  // since setText replaces the label's pixmap.
  if (entry.picture.isNull()) {
    entry.label->setText(QString::fromStdString(entry.text));
  } else {
    entry.label->setPixmap(QPixmap::fromImage(entry.picture));
  }
}

std::string KeyedStatusBar::PanelText(const std::string& key) const { return Find(key).text; }

void KeyedStatusBar::SetPanelText(const std::string& key, const std::string& text) {
  Entry& e = Find(key);
  e.text = text;
  Show(e);
  PanelsChanged();
}

bool KeyedStatusBar::PanelVisible(const std::string& key) const { return !Find(key).label->isHidden(); }

void KeyedStatusBar::SetPanelVisible(const std::string& key, bool visible) {
  QLabel* label = Find(key).label;
  // The label is already in the asked state, so there is no relayout and no signal.
  if (label->isHidden() != visible) return;
  label->setVisible(visible);
  PanelsChanged();
}

QImage KeyedStatusBar::PanelPicture(const std::string& key) const { return Find(key).picture; }

void KeyedStatusBar::SetPanelPicture(const std::string& key, const QImage& picture) {
  Entry& e = Find(key);
  e.picture = picture;
  Show(e);
  PanelsChanged();
}

int KeyedStatusBar::PanelWidth(const std::string& key) const { return Find(key).widthTwips; }

void KeyedStatusBar::SetPanelWidth(const std::string& key, int widthTwips) {
  // The width is checked before the key, so a bad width for an unknown key throws
  // invalid_argument, not out_of_range.
  if (widthTwips < 0) {
    throw std::invalid_argument("Invalid property value: width " + std::to_string(widthTwips) + " of panel \"" + key +
                                "\"");
  }
  Entry& e = Find(key);
  e.widthTwips = widthTwips;
  e.label->setMinimumWidth(TwipsToPixels(widthTwips));
  PanelsChanged();
}

QLabel* KeyedStatusBar::Panel(const std::string& key) const { return Find(key).label; }

QImage CenteredTextImage(const QString& text, QSize size, const QFont& font, const QColor& foreground,
                         const QColor& background) {
  if (size.isEmpty()) return {};
  QImage image(size, QImage::Format_RGB32);
  image.fill(background);
  QPainter painter(&image);
  painter.setFont(font);
  painter.setPen(foreground);
  // The metrics are taken for the image itself, so the measured width matches what the painter
  // draws.
  const QFontMetrics metrics(font, &image);
  const int left = (size.width() - metrics.horizontalAdvance(text)) / 2;
  // The baseline at the ascent puts the top of the text against the top edge.
  painter.drawText(left, metrics.ascent(), text);
  return image;
}

}  // namespace q5::ui
