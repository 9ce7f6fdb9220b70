// A list in report view as the preview panel uses it: column headers with widths in twips, items
// with a text and sub-items, an optional order kept while items are added, a sort arrow in a column
// header, and the click events.
//
// Items count from 1 in their shown order (index 0 means "none"); columns count from 0, column 0
// being the item text and column k its sub-item k. Indexes outside the list read as "" and are
// ignored when written.
#pragma once

#include <QWidget>
#include <cstdint>
#include <string>
#include <vector>

class QTreeWidget;
class QTreeWidgetItem;

namespace q5::ui {

class ListViewHeader;

class ListView : public QWidget {
  Q_OBJECT

 public:
  enum SortOrders : std::int16_t { kAscending = 0, kDescending = 1 };
  // Header text alignments by the system's numbers.
  enum ColumnAlignments : std::int16_t { kColumnLeft = 0, kColumnRight = 1, kColumnCenter = 2 };
  // The header's sort arrows: a triangle pointing down for an ascending column, up for a descending.
  enum SortArrows : std::int16_t { kNoArrow = -1, kArrowDown = 0, kArrowUp = 1 };

  explicit ListView(QWidget* parent = nullptr);

  // --- column headers ------------------------------------------------------------------------
  // Adds a column at the right; answers its index. A negative width takes the default width.
  int AddColumnHeader(const std::string& text, std::int32_t widthTwips, std::int16_t alignment = kColumnLeft);
  int ColumnCount() const;
  std::string ColumnText(int column) const;
  // Twips; the user's dragging of a column border shows here too. Negative widths are ignored.
  std::int32_t ColumnWidth(int column) const;
  void SetColumnWidth(int column, std::int32_t twips);
  // Twips that show the column's heading (with room for its sort arrow) and every item's text
  // whole; 0 for a column that does not exist.
  std::int32_t FittingWidth(int column) const;
  // Shows kArrowDown or kArrowUp right of the header's text, or no arrow (kNoArrow); the text keeps
  // its alignment. Other values are ignored.
  void SetColumnSortArrow(int column, std::int16_t arrow);
  std::int16_t ColumnSortArrow(int column) const;

  // --- items -----------------------------------------------------------------------------------
  // Adds an item with sub-items 1, 2, ...; sub-items without a column are left out. In a sorted
  // list the item goes to its place in the order (after items that compare equal); answers the
  // index it got.
  int AddItem(const std::string& text, const std::vector<std::string>& subItems = {});
  int ItemCount() const;
  std::string ItemText(int index) const;
  std::string SubItem(int index, int subItem) const;
  // A sorted list takes the item to its new place.
  void SetSubItem(int index, int subItem, const std::string& text);
  void ClearItems();
  // The selected item, 0 when none; setting 0 clears the selection.
  int SelectedItem() const;
  void SetSelectedItem(int index);
  // Scrolls the item into view; an index outside the list does nothing.
  void EnsureVisible(int index);

  // --- order -----------------------------------------------------------------------------------
  // Texts compare letter by letter without regard to letter case; while Sorted is set the list is
  // kept in order of the SortKey column, and setting any of the three sorts it at once.
  void SetSorted(bool sorted);
  int SortKey() const { return sortKey_; }
  void SetSortKey(int column);  // negative keys are ignored
  std::int16_t SortOrder() const { return sortOrder_; }
  void SetSortOrder(std::int16_t order);  // other than kAscending or kDescending: ignored

  QTreeWidget* View() const { return tree_; }

 signals:
  void ItemClick(int index);
  void ColumnClick(int column);

 private:
  QTreeWidgetItem* Item(int index) const;
  bool Before(const QTreeWidgetItem* a, const QTreeWidgetItem* b) const;
  void Sort();
  int SortedPosition(const QTreeWidgetItem* item) const;
  // Moves one item to its place in the order.
  void Reposition(QTreeWidgetItem* item);

  QTreeWidget* tree_ = nullptr;
  ListViewHeader* header_ = nullptr;
  std::vector<std::int32_t> widths_;  // twips
  std::vector<std::int16_t> alignments_;
  bool sorted_ = false;
  int sortKey_ = 0;
  std::int16_t sortOrder_ = kAscending;
};

}  // namespace q5::ui
