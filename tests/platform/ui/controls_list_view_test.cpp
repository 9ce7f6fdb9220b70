// The report-view list: order by either column in both directions, the order kept while items
// come in, the selection through a re-sort, and the header's clicks and sort arrows.
#include <gtest/gtest.h>

#include <QApplication>
#include <QHeaderView>
#include <QMouseEvent>
#include <QTreeWidget>
#include <string>
#include <vector>

#include "platform/ui/list_view.h"
#include "tests/support/qt_app_test.h"

namespace q5::ui {
namespace {

class ListViewTest : public test::QtAppTest {
 protected:
  void SetUp() override {
    list_.AddColumnHeader("Name", 1500);
    list_.AddColumnHeader("Date", 2500, ListView::kColumnRight);
  }

  void AddFiles() {
    list_.AddItem("brass", {"12/31/2023 10:00:00"});
    list_.AddItem("Alloy", {"01/05/2024 09:00:00"});
    list_.AddItem("zinc", {"06/01/2024 08:00:00"});
    list_.AddItem("alloy2", {"01/05/2024 08:30:00"});
  }

  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (int i = 1; i <= list_.ItemCount(); ++i) names.push_back(list_.ItemText(i));
    return names;
  }

  ListView list_;
};

TEST_F(ListViewTest, SortsByEitherColumnInBothDirections) {
  AddFiles();
  EXPECT_EQ(Names(), (std::vector<std::string>{"brass", "Alloy", "zinc", "alloy2"}));  // as added
  struct Case {
    int key;
    std::int16_t order;
    std::vector<std::string> names;
  };
  // clang-format off
  const Case cases[] = {
      // Letter case does not count: "Alloy" before "alloy2" before "brass".
      {0, ListView::kAscending,  {"Alloy", "alloy2", "brass", "zinc"}},
      {0, ListView::kDescending, {"zinc", "brass", "alloy2", "Alloy"}},
      // Dates compare as text: January 2024 before December 2023.
      {1, ListView::kAscending,  {"alloy2", "Alloy", "zinc", "brass"}},
      {1, ListView::kDescending, {"brass", "zinc", "Alloy", "alloy2"}},
  };
  // clang-format on
  list_.SetSorted(true);
  for (const Case& c : cases) {
    list_.SetSortKey(c.key);
    list_.SetSortOrder(c.order);
    EXPECT_EQ(Names(), c.names) << "key " << c.key << " order " << c.order;
  }
  // Sub-items travel with their items.
  EXPECT_EQ(list_.SubItem(1, 1), "12/31/2023 10:00:00");
}

TEST_F(ListViewTest, ASortedListPlacesNewItemsInOrder) {
  list_.SetSortKey(0);
  list_.SetSorted(true);
  EXPECT_EQ(list_.AddItem("Mn"), 1);
  EXPECT_EQ(list_.AddItem("fe"), 1);
  EXPECT_EQ(list_.AddItem("ZN"), 3);
  EXPECT_EQ(list_.AddItem("FE", {"second"}), 2);  // after the equal "fe"
  EXPECT_EQ(Names(), (std::vector<std::string>{"fe", "FE", "Mn", "ZN"}));
  EXPECT_EQ(list_.SubItem(2, 1), "second");

  // A changed sort-key text moves its item.
  list_.SetSortKey(1);
  EXPECT_EQ(Names(), (std::vector<std::string>{"fe", "Mn", "ZN", "FE"}));
  list_.SetSubItem(1, 1, "0");
  EXPECT_EQ(Names(), (std::vector<std::string>{"Mn", "ZN", "fe", "FE"}));

  // Unsorted, items simply go to the end.
  list_.SetSorted(false);
  EXPECT_EQ(list_.AddItem("Cu"), 5);
}

TEST_F(ListViewTest, TheSelectionFollowsItsItemThroughASort) {
  AddFiles();
  list_.SetSelectedItem(3);  // "zinc"
  list_.SetSorted(true);
  list_.SetSortOrder(ListView::kDescending);
  EXPECT_EQ(list_.SelectedItem(), 1);
  EXPECT_EQ(list_.ItemText(list_.SelectedItem()), "zinc");
  list_.SetSelectedItem(0);
  EXPECT_EQ(list_.SelectedItem(), 0);
  list_.ClearItems();
  EXPECT_EQ(list_.ItemCount(), 0);
  EXPECT_EQ(list_.SelectedItem(), 0);
}

TEST_F(ListViewTest, IndexesOutsideTheListAreHarmless) {
  AddFiles();
  list_.AddItem("extra", {"a date", "no column for this"});
  EXPECT_EQ(list_.SubItem(5, 1), "a date");
  EXPECT_EQ(list_.SubItem(5, 2), "");
  for (const int index : {0, -1, 6, 1 << 30}) {
    EXPECT_EQ(list_.ItemText(index), "");
    list_.SetSubItem(index, 1, "lost");
    list_.EnsureVisible(index);
  }
  list_.SetSubItem(1, 1 << 30, "lost");
  list_.SetSelectedItem(99);
  EXPECT_EQ(list_.SelectedItem(), 0);
  EXPECT_EQ(list_.ColumnText(2), "");
  EXPECT_EQ(list_.ColumnWidth(-1), 0);

  // Keys and orders that mean nothing are refused.
  list_.SetSortKey(-1);
  list_.SetSortOrder(2);
  EXPECT_EQ(list_.SortKey(), 0);
  EXPECT_EQ(list_.SortOrder(), ListView::kAscending);
  // A key beyond the columns sorts every item as equal and so keeps the order.
  list_.SetSortKey(7);
  list_.SetSorted(true);
  EXPECT_EQ(Names(), (std::vector<std::string>{"brass", "Alloy", "zinc", "alloy2", "extra"}));
}

TEST_F(ListViewTest, ColumnWidthsAreTwips) {
  EXPECT_EQ(list_.ColumnWidth(0), 1500);
  EXPECT_EQ(list_.View()->columnWidth(0), 100);
  list_.SetColumnWidth(1, 505);
  EXPECT_EQ(list_.ColumnWidth(1), 505);
  // A width the user drags shows in twips.
  list_.View()->header()->resizeSection(0, 200);
  EXPECT_EQ(list_.ColumnWidth(0), 3000);
}

TEST_F(ListViewTest, ClicksReachTheCaller) {
  AddFiles();
  list_.resize(400, 300);
  list_.show();
  std::vector<int> columns;
  std::vector<int> items;
  QObject::connect(&list_, &ListView::ColumnClick, [&](int column) { columns.push_back(column); });
  QObject::connect(&list_, &ListView::ItemClick, [&](int index) { items.push_back(index); });

  auto click = [](QWidget* target, QPoint at) {
    QMouseEvent press(QEvent::MouseButtonPress, at, target->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, at, target->mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(target, &press);
    QApplication::sendEvent(target, &release);
  };
  QHeaderView* header = list_.View()->header();
  click(header->viewport(), QPoint(header->sectionViewportPosition(1) + 10, header->height() / 2));
  click(header->viewport(), QPoint(header->sectionViewportPosition(0) + 10, header->height() / 2));
  EXPECT_EQ(columns, (std::vector<int>{1, 0}));

  QTreeWidget* tree = list_.View();
  click(tree->viewport(), tree->visualItemRect(tree->topLevelItem(2)).center());
  EXPECT_EQ(items, (std::vector<int>{3}));
  EXPECT_EQ(list_.SelectedItem(), 3);
}

TEST_F(ListViewTest, TheSortArrowShowsInItsHeaderOnly) {
  list_.resize(400, 300);
  list_.show();
  QHeaderView* header = list_.View()->header();
  // The right end of the "Name" header, where the arrow goes.
  const int right = header->sectionViewportPosition(0) + header->sectionSize(0);
  const QRect arrowArea(right - 20, 0, 18, header->height());
  auto arrowPixels = [&] { return header->grab(arrowArea).toImage(); };

  const QImage none = arrowPixels();
  list_.SetColumnSortArrow(0, ListView::kArrowDown);
  const QImage down = arrowPixels();
  list_.SetColumnSortArrow(0, ListView::kArrowUp);
  const QImage up = arrowPixels();
  EXPECT_NE(down, none);
  EXPECT_NE(up, none);
  EXPECT_NE(up, down);
  EXPECT_EQ(list_.ColumnSortArrow(0), ListView::kArrowUp);
  EXPECT_EQ(list_.ColumnSortArrow(1), ListView::kNoArrow);

  list_.SetColumnSortArrow(0, 5);  // not an arrow: ignored
  EXPECT_EQ(list_.ColumnSortArrow(0), ListView::kArrowUp);
  list_.SetColumnSortArrow(0, ListView::kNoArrow);
  EXPECT_EQ(arrowPixels(), none);
}

}  // namespace
}  // namespace q5::ui
