// The flex grid: heading strings, selection text, cell bounds, sizes in twips and the click and
// key events the tables react to.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTableView>
#include <string>
#include <utility>
#include <vector>

#include "platform/ui/flex_grid.h"
#include "platform/ui/twips.h"
#include "tests/support/qt_app_test.h"

namespace q5::ui {
namespace {

class FlexGridTest : public test::QtAppTest {
 protected:
  // A grid without fixed cells whose every cell reads "r,c".
  void FillGrid(int rows, int cols) {
    grid_.SetFixedRows(0);
    grid_.SetFixedCols(0);
    grid_.SetRows(rows);
    grid_.SetCols(cols);
    for (int r = 0; r < rows; ++r) {
      for (int c = 0; c < cols; ++c) grid_.SetTextMatrix(r, c, std::to_string(r) + "," + std::to_string(c));
    }
  }

  void SendMouse(QEvent::Type type, int row, int col, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QTableView* view = grid_.View();
    const QPointF at = view->visualRect(view->model()->index(row, col)).center();
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, at, view->viewport()->mapToGlobal(at),
                      type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, held, modifiers);
    QApplication::sendEvent(view->viewport(), &event);
  }

  FlexGrid grid_;
};

TEST_F(FlexGridTest, HeadingStringsSetColumnsTextsAlignmentAndRows) {
  struct Case {
    const char* format;
    int rows, cols;                    // after the string (the grid had 5 rows, 2 columns)
    std::vector<std::string> row0;     // headings
    std::vector<std::int16_t> aligns;  // per column
    std::vector<std::string> column0;  // texts of column 0, rows 0..
  };
  const std::int16_t G = FlexGrid::kGeneral;
  const std::int16_t L = FlexGrid::kLeftCenter;
  const std::int16_t C = FlexGrid::kCenterCenter;
  const std::int16_t R = FlexGrid::kRightCenter;
  // clang-format off
  const std::vector<Case> cases = {
      {"Alpha|12-16-2026 10:00:00|>Concentration (Brass)", 5, 3,
       {"Alpha", "12-16-2026 10:00:00", "Concentration (Brass)"}, {G, G, R},
       {"Alpha", "", "", "", ""}},
      {"<Name|^Mid|>Right;|East|West", 3, 3,
       {"Name", "Mid", "Right"}, {L, C, R},
       {"Name", "East", "West"}},
      {"Corner|B;Top|One", 2, 2,
       {"Top", "B"}, {G, G},
       {"Top", "One"}},
      {"|>", 5, 2,                         // an empty heading and a bare alignment mark
       {"", ""}, {G, R},
       {"", "", "", "", ""}},
      {">>x", 5, 1,                        // only the first mark aligns; the second is text
       {">x"}, {R},
       {">x", "", "", "", ""}},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format);
    FlexGrid grid;
    grid.SetRows(5);
    // A heading string replaces the alignments of an earlier one, also with none.
    grid.SetFormatString(">a|>b|>c");
    grid.SetFormatString(c.format);
    EXPECT_EQ(grid.FormatString(), c.format);
    ASSERT_EQ(grid.Rows(), c.rows);
    ASSERT_EQ(grid.Cols(), c.cols);
    for (int col = 0; col < c.cols; ++col) {
      EXPECT_EQ(grid.TextMatrix(0, col), c.row0[static_cast<std::size_t>(col)]) << "column " << col;
      EXPECT_EQ(grid.ColAlignment(col), c.aligns[static_cast<std::size_t>(col)]) << "column " << col;
    }
    for (int row = 0; row < c.rows; ++row) {
      EXPECT_EQ(grid.TextMatrix(row, 0), c.column0[static_cast<std::size_t>(row)]) << "row " << row;
    }
  }
}

TEST_F(FlexGridTest, HeadingStringSizesEachColumnToItsHeading) {
  grid_.SetRows(4);
  grid_.SetTextMatrix(2, 1, "kept");
  grid_.SetFormatString("Sample|Mon|>" + std::string(20, ' '));
  const QFontMetrics metrics(grid_.View()->font());
  // Every heading fits its column, and a longer heading makes a wider column.
  EXPECT_GE(grid_.ColWidth(0), PixelsToTwips(metrics.horizontalAdvance("Sample")));
  EXPECT_GT(grid_.ColWidth(0), grid_.ColWidth(1));
  // Blanks hold their room too: the column stays as wide as twenty of them.
  EXPECT_GE(grid_.ColWidth(2), PixelsToTwips(metrics.horizontalAdvance(QString(20, ' '))));
  EXPECT_GT(grid_.ColWidth(2), grid_.ColWidth(1));
  // Cells below the headings keep their texts.
  EXPECT_EQ(grid_.TextMatrix(2, 1), "kept");
  EXPECT_EQ(grid_.Rows(), 4);
  // Headings set cell by cell are sized by the same rule, with the alignment mark not counted.
  EXPECT_EQ(grid_.HeadingWidth("Sample"), grid_.ColWidth(0));
  EXPECT_EQ(grid_.HeadingWidth("Mon"), grid_.ColWidth(1));
  EXPECT_EQ(grid_.HeadingWidth(std::string(20, ' ')), grid_.ColWidth(2));
  EXPECT_GT(grid_.HeadingWidth("<x"), grid_.HeadingWidth("x"));
}

TEST_F(FlexGridTest, ClipJoinsTheSelectionByTabsAndCarriageReturns) {
  FillGrid(4, 3);
  struct Case {
    int row, col, rowSel, colSel;
    std::string clip;
  };
  // clang-format off
  const Case cases[] = {
      {1, 1, 1, 1, "1,1"},
      {0, 0, 3, 2, "0,0\t0,1\t0,2\r1,0\t1,1\t1,2\r2,0\t2,1\t2,2\r3,0\t3,1\t3,2"},
      {3, 2, 2, 0, "2,0\t2,1\t2,2\r3,0\t3,1\t3,2"},  // selected upwards and to the left
      {0, 1, 3, 1, "0,1\r1,1\r2,1\r3,1"},
  };
  // clang-format on
  for (const Case& c : cases) {
    grid_.SetRow(c.row);
    grid_.SetCol(c.col);
    grid_.SetRowSel(c.rowSel);
    grid_.SetColSel(c.colSel);
    EXPECT_EQ(grid_.Clip(), c.clip) << c.row << "," << c.col << " to " << c.rowSel << "," << c.colSel;
    EXPECT_EQ(grid_.Row(), c.row);
    EXPECT_EQ(grid_.Col(), c.col);
  }

  // Moving the current cell collapses the selection onto it.
  grid_.SetRow(2);
  EXPECT_EQ(grid_.RowSel(), 2);
  EXPECT_EQ(grid_.ColSel(), grid_.Col());
  EXPECT_EQ(grid_.Clip(), grid_.Text());

  // An empty cell still takes its place between the separators.
  grid_.SetTextMatrix(0, 1, "");
  grid_.SetRow(0);
  grid_.SetCol(0);
  grid_.SetColSel(2);
  EXPECT_EQ(grid_.Clip(), "0,0\t\t0,2");
}

TEST_F(FlexGridTest, IndexesOutsideTheGridAreHarmless) {
  FillGrid(3, 2);
  const std::pair<int, int> outside[] = {{-1, 0}, {0, -1}, {3, 0}, {0, 2}, {1 << 30, 1 << 30}};
  for (const auto& [r, c] : outside) {
    grid_.SetTextMatrix(r, c, "lost");
    EXPECT_EQ(grid_.TextMatrix(r, c), "");
    EXPECT_EQ(grid_.ColWidth(c), c >= 0 && c < 2 ? grid_.ColWidth(c) : 0);
    grid_.SetRowHeight(r, 500);
  }
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 2; ++c) EXPECT_EQ(grid_.TextMatrix(r, c), std::to_string(r) + "," + std::to_string(c));
  }
  // The current cell and selection only take cells of the grid.
  grid_.SetRow(1);
  grid_.SetCol(1);
  grid_.SetRow(3);
  grid_.SetCol(-1);
  grid_.SetRowSel(7);
  EXPECT_EQ(grid_.Row(), 1);
  EXPECT_EQ(grid_.Col(), 1);
  EXPECT_EQ(grid_.RowSel(), 1);

  // Sizes that are negative or too big for memory are refused; fixed cells fit the grid.
  grid_.SetRows(-1);
  grid_.SetCols(2'000'000);
  grid_.SetFixedRows(4);
  grid_.SetFixedRows(3);  // every row fixed would leave no cell to be current
  EXPECT_EQ(grid_.Rows(), 3);
  EXPECT_EQ(grid_.Cols(), 2);
  EXPECT_EQ(grid_.FixedRows(), 0);
  {
    // An empty grid of countless columns still sizes its arrays: refused as well.
    FlexGrid empty;
    empty.SetRows(0);
    empty.SetCols(20'000'000);
    EXPECT_LT(empty.Cols(), 20'000'000);
  }

  // Shrinking keeps what still fits and moves the current cell inside; growing adds empty cells.
  grid_.SetRow(2);
  grid_.SetRows(2);
  EXPECT_EQ(grid_.Row(), 1);
  grid_.SetRows(4);
  EXPECT_EQ(grid_.TextMatrix(1, 1), "1,1");
  EXPECT_EQ(grid_.TextMatrix(2, 1), "");
  grid_.SetCols(1);
  grid_.SetCols(3);
  EXPECT_EQ(grid_.TextMatrix(1, 0), "1,0");
  EXPECT_EQ(grid_.TextMatrix(1, 1), "");

  // A grid of no rows answers nothing and does not fail.
  grid_.SetRows(0);
  EXPECT_EQ(grid_.Text(), "");
  EXPECT_EQ(grid_.Clip(), "");
  grid_.SetText("lost");
}

TEST_F(FlexGridTest, SizesAreKeptInTwips) {
  FillGrid(3, 3);
  grid_.SetColWidth(1, 1000);
  grid_.SetRowHeight(2, 333);
  EXPECT_EQ(grid_.ColWidth(1), 1000);  // not rounded to whole pixels
  EXPECT_EQ(grid_.RowHeight(2), 333);
  EXPECT_EQ(grid_.View()->columnWidth(1), 67);  // 66.7
  EXPECT_EQ(grid_.View()->rowHeight(2), 22);    // 22.2
  EXPECT_EQ(grid_.ColWidth(0), FlexGrid::kDefaultColWidth);
  EXPECT_GT(grid_.RowHeight(0), 0);
  // Sizes survive a change of the grid's shape.
  grid_.SetRows(5);
  EXPECT_EQ(grid_.View()->columnWidth(1), 67);
  EXPECT_EQ(grid_.RowHeight(2), 333);
  grid_.SetColWidth(1, -1);
  EXPECT_EQ(grid_.ColWidth(1), FlexGrid::kDefaultColWidth);
}

TEST_F(FlexGridTest, ClearEmptiesCellsButKeepsTheShape) {
  FillGrid(3, 2);
  grid_.SetColAlignment(1, FlexGrid::kRightCenter);
  grid_.SetRow(2);
  grid_.Clear();
  EXPECT_EQ(grid_.Rows(), 3);
  EXPECT_EQ(grid_.Cols(), 2);
  EXPECT_EQ(grid_.Row(), 2);
  EXPECT_EQ(grid_.TextMatrix(1, 1), "");
  EXPECT_EQ(grid_.ColAlignment(1), FlexGrid::kRightCenter);
}

TEST_F(FlexGridTest, MouseSelectsFromThePressedCellAndClicks) {
  FillGrid(5, 4);
  grid_.SetFixedRows(1);
  grid_.resize(600, 300);
  grid_.show();
  int clicks = 0;
  QObject::connect(&grid_, &FlexGrid::Click, [&] { ++clicks; });

  SendMouse(QEvent::MouseButtonPress, 2, 1);
  SendMouse(QEvent::MouseMove, 3, 2);
  SendMouse(QEvent::MouseMove, 4, 3);
  SendMouse(QEvent::MouseButtonRelease, 4, 3);
  EXPECT_EQ(clicks, 1);
  // The current cell is where the press was; the far corner where the mouse was let go.
  EXPECT_EQ(grid_.Row(), 2);
  EXPECT_EQ(grid_.Col(), 1);
  EXPECT_EQ(grid_.RowSel(), 4);
  EXPECT_EQ(grid_.ColSel(), 3);
  EXPECT_TRUE(grid_.CellSelected(3, 2));
  EXPECT_FALSE(grid_.CellSelected(1, 1));

  // A click on a fixed cell leaves the current cell alone but still clicks.
  SendMouse(QEvent::MouseButtonPress, 0, 2);
  SendMouse(QEvent::MouseButtonRelease, 0, 2);
  EXPECT_EQ(clicks, 2);
  EXPECT_EQ(grid_.Row(), 2);

  // A plain click collapses the selection; shift extends it from the current cell.
  SendMouse(QEvent::MouseButtonPress, 3, 0);
  SendMouse(QEvent::MouseButtonRelease, 3, 0);
  EXPECT_EQ(grid_.Clip(), "3,0");
  SendMouse(QEvent::MouseButtonPress, 4, 1, Qt::ShiftModifier);
  SendMouse(QEvent::MouseButtonRelease, 4, 1, Qt::ShiftModifier);
  EXPECT_EQ(grid_.Clip(), "3,0\t3,1\r4,0\t4,1");
}

TEST_F(FlexGridTest, KeysMoveTheSelectionAndReportTheirRelease) {
  FillGrid(4, 3);
  grid_.SetFixedRows(1);
  grid_.SetRow(1);
  grid_.SetCol(0);
  std::vector<std::pair<int, int>> released;
  QObject::connect(&grid_, &FlexGrid::KeyUp, [&](int key, int shift) { released.emplace_back(key, shift); });
  QWidget* view = grid_.View();
  auto key = [&](int qtKey, Qt::KeyboardModifiers modifiers) {
    QKeyEvent press(QEvent::KeyPress, qtKey, modifiers);
    QKeyEvent release(QEvent::KeyRelease, qtKey, modifiers);
    QApplication::sendEvent(view, &press);
    QApplication::sendEvent(view, &release);
  };

  key(Qt::Key_Down, Qt::NoModifier);
  EXPECT_EQ(grid_.Row(), 2);
  key(Qt::Key_Right, Qt::ShiftModifier);
  EXPECT_EQ(grid_.Row(), 2);
  EXPECT_EQ(grid_.ColSel(), 1);
  EXPECT_EQ(grid_.Clip(), "2,0\t2,1");
  // The fixed row cannot be reached with the keys.
  key(Qt::Key_Up, Qt::NoModifier);
  key(Qt::Key_Up, Qt::NoModifier);
  key(Qt::Key_Up, Qt::NoModifier);
  EXPECT_EQ(grid_.Row(), 1);

  const std::vector<std::pair<int, int>> expected = {{40, 0}, {39, 1}, {38, 0}, {38, 0}, {38, 0}};
  EXPECT_EQ(released, expected);
}

}  // namespace
}  // namespace q5::ui
