/*
 * Presents a QTreeWidget as a flat report list with 1-based items and 0-based columns, and a
 * header subclass that draws its own sort arrows. Column widths live in widths_ as twips, and its
 * size is the column count; pixel widths are derived from it, and the user's drags are written
 * back into it. While sorted_ is set, AddItem inserts each item at its binary-searched place,
 * SetSubItem moves an item whose key text changed, and each sort setter reorders the whole list
 * stably. The current and selected items are carried across every reorder.
 */
#include "platform/ui/list_view.h"

#include <QHeaderView>
#include <QPainter>
#include <QPainterPath>
#include <QStyle>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "platform/ui/twips.h"

namespace q5::ui {

namespace {
// 1440 twips is one inch.
constexpr std::int32_t kDefaultColumnWidth = 1440;  // twips
constexpr int kArrowWidth = 9;                      // pixels
constexpr int kArrowMargin = 6;

// Any value other than right or center aligns left; this serves both header sections and item
// cells.
Qt::Alignment HeaderAlignment(std::int16_t alignment) {
  if (alignment == ListView::kColumnRight) return Qt::AlignRight | Qt::AlignVCenter;
  if (alignment == ListView::kColumnCenter) return Qt::AlignHCenter | Qt::AlignVCenter;
  return Qt::AlignLeft | Qt::AlignVCenter;
}
}  // namespace

// The header draws the sort arrows itself, so they look the same in every style: a down triangle
// for ascending, an up triangle for descending, right of the text.
class ListViewHeader : public QHeaderView {
 public:
  explicit ListViewHeader(QWidget* parent) : QHeaderView(Qt::Horizontal, parent) {}

  // The arrows_ vector grows only when an arrow is set, so any column beyond it answers kNoArrow.
  std::int16_t Arrow(int column) const {
    if (column < 0 || column >= static_cast<int>(arrows_.size())) return ListView::kNoArrow;
    return arrows_[static_cast<std::size_t>(column)];
  }
  // New slots in between are filled with kNoArrow; updating the viewport repaints the header with
  // the arrow.
  void SetArrow(int column, std::int16_t arrow) {
    if (column < 0) return;
    if (column >= static_cast<int>(arrows_.size()))
      arrows_.resize(static_cast<std::size_t>(column) + 1, ListView::kNoArrow);
    arrows_[static_cast<std::size_t>(column)] = arrow;
    viewport()->update();
  }

 protected:
  void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override {
    // Saving and restoring keeps the base class's pen and clipping from leaking into the arrow
    // drawing.
    painter->save();
    QHeaderView::paintSection(painter, rect, logicalIndex);
    painter->restore();
    const std::int16_t arrow = Arrow(logicalIndex);
    // A section narrower than 9 + 2 × 6 = 21 pixels shows no arrow, so the triangle never overlaps
    // the section's left edge.
    if (arrow == ListView::kNoArrow || rect.width() < kArrowWidth + 2 * kArrowMargin) return;
    // For a section whose right edge is at x = 100, the triangle spans x 85 to 94 and is 4.5
    // pixels high (half = 2.25) around a middle offset half a pixel down.
    const double right = rect.right() - kArrowMargin;
    const double left = right - kArrowWidth;
    const double mid = rect.center().y() + 0.5;
    const double half = kArrowWidth / 4.0;
    QPainterPath triangle;
    // kArrowDown has its flat side on top and its tip below; any other stored value, which can
    // only be kArrowUp, is drawn the other way up.
    if (arrow == ListView::kArrowDown) {
      triangle.moveTo(left, mid - half);
      triangle.lineTo(right, mid - half);
      triangle.lineTo((left + right) / 2, mid + half);
    } else {
      triangle.moveTo(left, mid + half);
      triangle.lineTo(right, mid + half);
      triangle.lineTo((left + right) / 2, mid - half);
    }
    triangle.closeSubpath();
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, true);
    painter->fillPath(triangle, palette().color(QPalette::ButtonText));
    painter->restore();
  }

 private:
  std::vector<std::int16_t> arrows_;
};

ListView::ListView(QWidget* parent) : QWidget(parent) {
  tree_ = new QTreeWidget(this);
  header_ = new ListViewHeader(tree_);
  tree_->setHeader(header_);
  // The view starts with no columns, so the tree's columns and widths_ grow together only through
  // AddColumnHeader.
  tree_->setColumnCount(0);
  tree_->setRootIsDecorated(false);
  tree_->setItemsExpandable(false);
  tree_->setUniformRowHeights(true);
  // Ordering is done by this class, so the tree's own sorting stays off and cannot reorder items
  // or show its own indicator.
  tree_->setSortingEnabled(false);
  tree_->setSelectionMode(QAbstractItemView::SingleSelection);
  tree_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  header_->setSectionsClickable(true);
  // Without stretching, the last column keeps the width set in twips instead of filling the view.
  header_->setStretchLastSection(false);
  header_->setSectionResizeMode(QHeaderView::Interactive);
  setFocusProxy(tree_);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(tree_);

  connect(header_, &QHeaderView::sectionClicked, this, [this](int column) { emit ColumnClick(column); });
  // Setting a width in code also emits this signal. The pixels then equal the converted stored
  // twips, so the exact twips stay; only a different pixel count, as from a drag, is stored back,
  // rounded through PixelsToTwips.
  connect(header_, &QHeaderView::sectionResized, this, [this](int column, int, int pixels) {
    // Keep the twips the caller set unless the user really changed the width.
    if (column >= 0 && column < ColumnCount() && TwipsToPixels(widths_[static_cast<std::size_t>(column)]) != pixels) {
      widths_[static_cast<std::size_t>(column)] = static_cast<std::int32_t>(PixelsToTwips(pixels));
    }
  });
  connect(tree_, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* item, int) {
    const int index = tree_->indexOfTopLevelItem(item);
    // The tree's 0-based row becomes the 1-based item index.
    if (index >= 0) emit ItemClick(index + 1);
  });
}

// --- column headers --------------------------------------------------------------------------

int ListView::AddColumnHeader(const std::string& text, std::int32_t widthTwips, std::int16_t alignment) {
  // The new column's index is the old count, because widths_ grows only below.
  const int column = ColumnCount();
  if (alignment < kColumnLeft || alignment > kColumnCenter) alignment = kColumnLeft;
  // The new section's first size is the view's own, not the caller's: it must not be taken for a
  // width the user set, so the column is known only after it exists.
  tree_->setColumnCount(column + 1);
  // A width of zero is kept; only negative widths take the default.
  widths_.push_back(widthTwips < 0 ? kDefaultColumnWidth : widthTwips);
  alignments_.push_back(alignment);
  QTreeWidgetItem* head = tree_->headerItem();
  head->setText(column, QString::fromStdString(text));
  head->setTextAlignment(column, HeaderAlignment(alignment));
  // This resize reaches the sectionResized handler with matching pixels, so the stored twips are
  // kept.
  tree_->setColumnWidth(column, TwipsToPixels(widths_.back()));
  return column;
}

int ListView::ColumnCount() const { return static_cast<int>(widths_.size()); }

std::string ListView::ColumnText(int column) const {
  if (column < 0 || column >= ColumnCount()) return {};
  return tree_->headerItem()->text(column).toStdString();
}

std::int32_t ListView::ColumnWidth(int column) const {
  if (column < 0 || column >= ColumnCount()) return 0;
  // This holds user drags too, because the sectionResized handler stores them.
  return widths_[static_cast<std::size_t>(column)];
}

void ListView::SetColumnWidth(int column, std::int32_t twips) {
  if (column < 0 || column >= ColumnCount() || twips < 0) return;
  widths_[static_cast<std::size_t>(column)] = twips;
  tree_->setColumnWidth(column, TwipsToPixels(twips));
}

// The answer is the largest pixel width of the heading and of each item's text in the column, each
// with its margins, converted once to twips.
std::int32_t ListView::FittingWidth(int column) const {
  if (column < 0 || column >= ColumnCount()) return 0;
  const QStyle* style = tree_->style();
  // The heading keeps the style's margin either side and the room of the arrow beside it.
  const int headingMargin = 2 * style->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header_) +
                            style->pixelMetric(QStyle::PM_HeaderMarkSize, nullptr, header_) + 8;
  int pixels = header_->fontMetrics().horizontalAdvance(tree_->headerItem()->text(column)) + headingMargin;
  // A cell keeps the focus frame's margin and a pixel either side of its text.
  const int cellMargin = 2 * (style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, tree_) + 1) + 2 +
                         (column == 0 && tree_->rootIsDecorated() ? tree_->indentation() : 0);
  const QFontMetrics metrics(tree_->font());
  for (int i = 0; i < tree_->topLevelItemCount(); ++i) {
    pixels = std::max(pixels, metrics.horizontalAdvance(tree_->topLevelItem(i)->text(column)) + cellMargin);
  }
  return static_cast<std::int32_t>(PixelsToTwips(pixels));
}

void ListView::SetColumnSortArrow(int column, std::int16_t arrow) {
  // Only kNoArrow, kArrowDown and kArrowUp pass.
  if (column < 0 || column >= ColumnCount() || arrow < kNoArrow || arrow > kArrowUp) return;
  header_->SetArrow(column, arrow);
}

// The header's own range check makes unknown columns read as kNoArrow.
std::int16_t ListView::ColumnSortArrow(int column) const { return header_->Arrow(column); }

// --- items -----------------------------------------------------------------------------------

QTreeWidgetItem* ListView::Item(int index) const {
  // Index 0 and indexes past the end give null; every item accessor relies on this check.
  if (index < 1 || index > ItemCount()) return nullptr;
  return tree_->topLevelItem(index - 1);
}

int ListView::AddItem(const std::string& text, const std::vector<std::string>& subItems) {
  auto* item = new QTreeWidgetItem();
  item->setText(0, QString::fromStdString(text));
  // Sub-item k goes to column k + 1 only while that column exists: with 3 columns, only the first
  // two sub-items are kept.
  for (std::size_t k = 0; k < subItems.size() && static_cast<int>(k) + 1 < ColumnCount(); ++k) {
    item->setText(static_cast<int>(k) + 1, QString::fromStdString(subItems[k]));
  }
  for (int c = 0; c < ColumnCount(); ++c)
    item->setTextAlignment(c, HeaderAlignment(alignments_[static_cast<std::size_t>(c)]));
  // An unsorted list appends; the 0-based position becomes the 1-based index that is returned.
  const int position = sorted_ ? SortedPosition(item) : ItemCount();
  tree_->insertTopLevelItem(position, item);
  return position + 1;
}

int ListView::ItemCount() const { return tree_->topLevelItemCount(); }

std::string ListView::ItemText(int index) const {
  const QTreeWidgetItem* item = Item(index);
  return item ? item->text(0).toStdString() : std::string();
}

std::string ListView::SubItem(int index, int subItem) const {
  const QTreeWidgetItem* item = Item(index);
  if (item == nullptr || subItem < 1 || subItem >= ColumnCount()) return {};
  return item->text(subItem).toStdString();
}

void ListView::SetSubItem(int index, int subItem, const std::string& text) {
  QTreeWidgetItem* item = Item(index);
  if (item == nullptr || subItem < 1 || subItem >= ColumnCount()) return;
  item->setText(subItem, QString::fromStdString(text));
  // Only a change to the sort-key column can move the item, and column 0 is never written here.
  if (sorted_ && subItem == sortKey_) Reposition(item);
}

// Columns, widths and arrows remain; only the items go.
void ListView::ClearItems() { tree_->clear(); }

int ListView::SelectedItem() const {
  const auto selected = tree_->selectedItems();
  if (selected.isEmpty()) return 0;
  // Single-selection mode leaves at most one selected item, so the first one is the answer.
  return tree_->indexOfTopLevelItem(selected.front()) + 1;
}

void ListView::SetSelectedItem(int index) {
  if (index == 0) {
    tree_->clearSelection();
    return;
  }
  QTreeWidgetItem* item = Item(index);
  if (item == nullptr) return;
  // The item becomes current, the selection is cleared, and then only this item is selected.
  tree_->setCurrentItem(item);
  tree_->clearSelection();
  item->setSelected(true);
}

void ListView::EnsureVisible(int index) {
  if (QTreeWidgetItem* item = Item(index)) tree_->scrollToItem(item);
}

// --- order -----------------------------------------------------------------------------------

bool ListView::Before(const QTreeWidgetItem* a, const QTreeWidgetItem* b) const {
  // A sort key past the last column reads empty text for every item, so all items compare equal
  // and the stable sort keeps their order.
  const int order = QString::compare(a->text(sortKey_), b->text(sortKey_), Qt::CaseInsensitive);
  // A strict comparison, so equal texts are never "before" each other, as stable_sort and the
  // insertion search need.
  return sortOrder_ == kDescending ? order > 0 : order < 0;
}

void ListView::SetSorted(bool sorted) {
  sorted_ = sorted;
  if (sorted_) Sort();
}

void ListView::SetSortKey(int column) {
  if (column < 0) return;
  sortKey_ = column;
  if (sorted_) Sort();
}

void ListView::SetSortOrder(std::int16_t order) {
  if (order != kAscending && order != kDescending) return;
  sortOrder_ = order;
  if (sorted_) Sort();
}

void ListView::Sort() {
  // Taking the children drops the selection and current item, so both are remembered first.
  QTreeWidgetItem* selected = Item(SelectedItem());
  QTreeWidgetItem* current = tree_->currentItem();
  QList<QTreeWidgetItem*> items = tree_->invisibleRootItem()->takeChildren();
  std::stable_sort(items.begin(), items.end(),
                   [this](const QTreeWidgetItem* a, const QTreeWidgetItem* b) { return Before(a, b); });
  tree_->addTopLevelItems(items);
  // NoUpdate restores focus without selecting the current item.
  if (current != nullptr) tree_->setCurrentItem(current, 0, QItemSelectionModel::NoUpdate);
  tree_->clearSelection();
  if (selected != nullptr) selected->setSelected(true);
}

// After the last item that does not sort after this one, so equal texts keep their order.
int ListView::SortedPosition(const QTreeWidgetItem* item) const {
  // Upper-bound binary search on a list already in order. Adding "b" to A, B, b, C ascending gives
  // position 3, after both equal texts.
  int lo = 0;
  int hi = ItemCount();
  while (lo < hi) {
    const int mid = lo + (hi - lo) / 2;
    if (Before(item, tree_->topLevelItem(mid))) {
      hi = mid;
    } else {
      lo = mid + 1;
    }
  }
  return lo;
}

void ListView::Reposition(QTreeWidgetItem* item) {
  // Taking the item out loses its selection and current state, so both are recorded first. Removal
  // also keeps SortedPosition from comparing the item with itself.
  const bool wasSelected = item->isSelected();
  const bool wasCurrent = tree_->currentItem() == item;
  tree_->takeTopLevelItem(tree_->indexOfTopLevelItem(item));
  tree_->insertTopLevelItem(SortedPosition(item), item);
  if (wasCurrent) tree_->setCurrentItem(item, 0, QItemSelectionModel::NoUpdate);
  if (wasSelected) item->setSelected(true);
}

}  // namespace q5::ui
