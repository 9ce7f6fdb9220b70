// The result table on the real main window, opened as the concentration menu will open it: a
// calibration read through the library, the menus set up for it, then the table.
#include "spectrum_view/forms/ed_rtbl.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QTableView>
#include <QTimer>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "main_window/qv_pilot.h"
#include "platform/oleaut/oleaut.h"
#include "platform/ui/clipboard.h"
#include "platform/ui/twips.h"
#include "platform/vbrt/numbers.h"
#include "platform/win32/clock.h"
#include "program/globals.h"
#include "program/library_binder.h"
#include "program/spectrum_utils.h"
#include "spectrum_library/calibration_file.h"
#include "spectrum_library/energy_table.h"
#include "spectrum_view/result_table.h"
#include "tests/support/cfz_fixture.h"
#include "tests/support/modal_script.h"
#include "tests/support/qt_app_test.h"
#include "tests/support/temp_dir.h"

namespace q5::viewforms {
namespace {

using namespace q5::app;
using namespace q5::core;
using namespace std::chrono;
using ui::PixelsToTwips;
using ui::TwipsToPixels;

// The virtual clock set in SetUp, read in local time under the UTC zone, is expected to give this
// exact text in the heading above the intensity column.
constexpr char kOpenedAt[] = "03-07-2026 09:05:04";

class ResultTableTest : public test::QtAppTest {
 protected:
  // The tables are modal windows that the test drives with its own timers.
  test::ModalLoopsRun modalLoops_;

 protected:
  void SetUp() override {
    ::setenv("TZ", "UTC0", 1);
    ::tzset();
    clock_ = std::make_unique<win32::VirtualClock>(system_clock::time_point(sys_days{2026y / 3 / 7} + 9h + 5min + 4s));
    win32::SetClock(clock_.get());
    vbrt::SetRegionalNumberFormat(vbrt::NumberFormat{});
    Globals_InitDefaults();
    // A return of 0 means the energy table was read, and it must be read before the window is
    // built.
    ASSERT_EQ(Q5_QUARNEX(ReadEnergyTable)(nullptr, nullptr), 0u);
    window_ = std::make_unique<QvPilot>();
    gSlotName = {"Brass 12", "Other"};
    // Entry 0 is unused, and entries 1 to 3 become table rows 1 to 3, which the first test expects
    // to be named FeKa1, CuKa1 and AgKa1.
    gElementLines = {{0, 0}, {26, 0}, {29, 0}, {47, 0}};
    gNumElementLines = 3;
    // The count is set just above because the per-line arrays are resized from it; the tests index
    // gIntensities and gConcentrations from 1 to 3.
    ElementLineArrays_Resize();
  }
  void TearDown() override {
    EdRTblForm().Unload();
    window_.reset();
    win32::SetClock(nullptr);
  }

  // A calibration read through the library and the menus set up for it, as the coefficient-file
  // command leaves them: "&Conc" enabled and the base name taken from the file.
  void LoadCalibration() {
    const std::string path = folder_.file("Alloys.cfz");
    test::cfz::Write(test::cfz::TwoElements(152), path);
    std::int16_t count = 0;
    std::uint16_t flag = 0;
    SAFEARRAY* codes = nullptr;
    // ReadCoef must succeed (0) and hands back a SAFEARRAY of codes that the caller owns, so it is
    // destroyed here even though the test does not read it.
    ASSERT_EQ(Q5_QUARNEX(ReadCoef)(path.c_str(), &count, &flag, &codes, 0), 0);
    if (codes != nullptr) SafeArrayDestroy(codes);
    // The third heading takes its base name from this path, so "Alloys.cfz" yields "Concentration
    // (Alloys)".
    gFileName = path;
    // With argument 0 the menus are set up as after a calibration load, and "&Conc" must be
    // enabled; the first test passes -1 for the case with no calibration.
    window_->UpdateMenuBar_SortConc(0);
    ASSERT_TRUE(window_->MenuEnabled("M1Conc"));
  }

  static void ClickCell(EdRTbl& table, int row, int col) {
    QTableView* view = table.RstGrid->View();
    const QPointF at = view->visualRect(view->model()->index(row, col)).center();
    for (const QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
      // The press carries LeftButton in its buttons and the release carries none, matching a real
      // click; both go synchronously to the viewport at the cell's centre.
      QMouseEvent event(type, at, view->viewport()->mapToGlobal(at), Qt::LeftButton,
                        type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
      QApplication::sendEvent(view->viewport(), &event);
    }
  }

  // Column widths and row heights are compared in twips, so the window's pixel size is converted
  // before it is compared with them.
  static double WidthTwips(const QWidget& w) { return PixelsToTwips(w.width()); }
  static double HeightTwips(const QWidget& w) { return PixelsToTwips(w.height()); }

  test::TempDir folder_;
  std::unique_ptr<win32::VirtualClock> clock_;
  std::unique_ptr<QvPilot> window_;
};

TEST_F(ResultTableTest, ThreeLinesGiveFourRowsAndAWindowSizedToTheColumns) {
  for (const bool conc : {true, false}) {
    SCOPED_TRACE(conc ? "with a calibration" : "without one");
    if (conc) {
      LoadCalibration();
    } else {
      window_->UpdateMenuBar_SortConc(-1);
    }
    gChemRingCount = 4;
    gChemRingSlot = 3;
    EdRTbl& table = EdRTblForm().Get();
    ui::FlexGrid& grid = *table.RstGrid;

    EXPECT_EQ(table.windowTitle(), "Result Table");
    EXPECT_EQ(table.parentWidget(), window_.get());
    ASSERT_EQ(grid.Rows(), 4);
    ASSERT_EQ(grid.Cols(), 3);
    EXPECT_EQ(grid.FixedRows(), 0);
    // With no calibration the third heading is 20 spaces, not empty, so the third column keeps a
    // heading-sized width.
    const std::string third = conc ? "Concentration (Alloys)" : std::string(20, ' ');
    const std::vector<std::string> headings = {"Brass 12", kOpenedAt, third};
    const std::vector<std::string> names = {"", "FeKa1", "CuKa1", "AgKa1"};
    double columns = 0;
    for (int c = 0; c < 3; ++c) {
      EXPECT_EQ(grid.TextMatrix(0, c), headings[static_cast<std::size_t>(c)]);
      // Each column is exactly as wide as its heading here because the headings are wider than any
      // cell below them.
      EXPECT_EQ(grid.ColWidth(c), grid.HeadingWidth(headings[static_cast<std::size_t>(c)])) << c;
      columns += grid.ColWidth(c);
    }
    EXPECT_EQ(grid.ColAlignment(2), ui::FlexGrid::kRightCenter);
    for (int i = 1; i <= 3; ++i) {
      EXPECT_EQ(grid.TextMatrix(i, 0), names[static_cast<std::size_t>(i)]);
      EXPECT_EQ(grid.TextMatrix(i, 1), view::ResultTable_NumberText(gIntensities[static_cast<std::size_t>(i)]));
      EXPECT_EQ(grid.TextMatrix(i, 2),
                conc ? view::ResultTable_NumberText(gConcentrations[static_cast<std::size_t>(i)]) : std::string());
      // Intensities always carry ten decimals: "1,234.5678901234" matches, and "1234.5" does not.
      EXPECT_TRUE(std::regex_match(grid.TextMatrix(i, 1), std::regex(R"(-?[0-9,]+\.[0-9]{10})")))
          << grid.TextMatrix(i, 1);
    }
    // The window is the sum of the column widths plus 150 twips wide, and seven row heights plus
    // 150 tall for four rows.
    EXPECT_EQ(WidthTwips(table), columns + 150);
    EXPECT_EQ(HeightTwips(table), 7.0 * grid.RowHeight(0) + 150);
    EXPECT_EQ(grid.geometry().bottomRight(), table.rect().bottomRight()) << "the grid fills the window below its menu";

    // Open, with the series of concentrations started afresh (one result in it with a calibration).
    EXPECT_TRUE(gResultTableOpen);
    EXPECT_EQ(gChemRingCount, conc ? 1 : 0);
    EXPECT_EQ(gChemRingSlot, conc ? 1 : 0);
    EdRTblForm().Unload();
    EXPECT_FALSE(gResultTableOpen);
  }
}

TEST_F(ResultTableTest, SlotNamesShowAsTypedInThreeColumns) {
  for (const char* name : {"a|b", "<x", ">x", "^x"}) {
    SCOPED_TRACE(name);
    gSlotName[0] = name;
    ui::FlexGrid& grid = *EdRTblForm().Get().RstGrid;
    ASSERT_EQ(grid.Cols(), 3);
    // Characters such as '|', '<', '>' and '^' must appear literally in the heading and must not
    // change the column count of 3.
    EXPECT_EQ(grid.TextMatrix(0, 0), name);
    EXPECT_EQ(grid.TextMatrix(0, 1), kOpenedAt);
    // As wide as the heading, or as the longest line name where that is wider.
    std::int32_t names = 0;
    for (int r = 1; r < grid.Rows(); ++r) names = std::max(names, grid.HeadingWidth(grid.TextMatrix(r, 0)));
    // Every slot name tried is narrower than the widest line name, so this checks that column 0
    // takes its width from the line names.
    EXPECT_GT(names, grid.HeadingWidth(name));
    EXPECT_EQ(grid.ColWidth(0), names);
    EXPECT_EQ(grid.ColAlignment(0), ui::FlexGrid::kGeneral);
    EXPECT_EQ(grid.ColAlignment(2), ui::FlexGrid::kRightCenter);
    EdRTblForm().Unload();
  }
}

TEST_F(ResultTableTest, NumbersFollowTheRegionalRules) {
  vbrt::NumberFormat german;
  german.decimalSeparator = u',';
  german.groupSeparator = u'.';
  vbrt::SetRegionalNumberFormat(german);
  LoadCalibration();
  ui::FlexGrid& grid = *EdRTblForm().Get().RstGrid;
  for (int i = 1; i <= 3; ++i) {
    for (int c = 1; c <= 2; ++c) {
      // Both the intensity and concentration columns switch to '.' groups and ',' decimals, for
      // example "1.234,5678901234".
      EXPECT_TRUE(std::regex_match(grid.TextMatrix(i, c), std::regex(R"(-?[0-9.]+,[0-9]{10})")))
          << i << "," << c << ": " << grid.TextMatrix(i, c);
    }
  }
}

TEST_F(ResultTableTest, ColumnsAndRowsKeepTheirShareOfTheWindow) {
  EdRTbl& table = EdRTblForm().Get();
  table.show();
  QApplication::processEvents();
  ui::FlexGrid& grid = *table.RstGrid;
  std::vector<std::int32_t> widths, heights;
  for (int c = 0; c < 3; ++c) widths.push_back(grid.ColWidth(c));
  for (int r = 0; r < 4; ++r) heights.push_back(grid.RowHeight(r));

  table.resize(table.width() * 2, table.height());
  QApplication::processEvents();
  // Extra width is shared out in proportion: doubling the window doubles every column, while row
  // heights stay the same.
  for (int c = 0; c < 3; ++c) EXPECT_EQ(grid.ColWidth(c), 2 * widths[static_cast<std::size_t>(c)]) << c;
  for (int r = 0; r < 4; ++r) EXPECT_EQ(grid.RowHeight(r), heights[static_cast<std::size_t>(r)]) << r;
  EXPECT_EQ(grid.geometry().bottomRight(), table.rect().bottomRight()) << "the grid fills the window below its menu";

  // Halving the width restores the original column widths, and tripling the height triples each
  // row, so the scaling follows the window's current size and does not accumulate.
  table.resize(table.width() / 2, table.height() * 3);
  QApplication::processEvents();
  for (int c = 0; c < 3; ++c) EXPECT_EQ(grid.ColWidth(c), widths[static_cast<std::size_t>(c)]) << c;
  for (int r = 0; r < 4; ++r) EXPECT_EQ(grid.RowHeight(r), 3 * heights[static_cast<std::size_t>(r)]) << r;
}

TEST_F(ResultTableTest, TopLeftClickCopiesTheWholeTableOtherCellsNothing) {
  LoadCalibration();
  EdRTbl& table = EdRTblForm().Get();
  table.show();
  QApplication::processEvents();
  ui::FlexGrid& grid = *table.RstGrid;
  std::string whole;
  for (int r = 0; r < 4; ++r) {
    // The expected copy uses tabs between cells and "\r" between rows, with no separator after the
    // last cell or the last row.
    for (int c = 0; c < 3; ++c) whole += grid.TextMatrix(r, c) + (c < 2 ? "\t" : "");
    if (r < 3) whole += "\r";
  }

  ui::ClipboardSetText("untouched");
  // A click on any cell other than the top-left one only moves the current cell and leaves the
  // clipboard as it was.
  ClickCell(table, 2, 1);
  EXPECT_EQ(ui::ClipboardText(), "untouched");
  EXPECT_EQ(grid.Row(), 2);
  EXPECT_EQ(grid.Col(), 1);

  ClickCell(table, 0, 0);
  EXPECT_EQ(ui::ClipboardText(), whole);
  EXPECT_EQ(grid.Row(), 0);
  // A top-left click selects the whole grid, from (0,0) to (3,2), and copies it.
  EXPECT_EQ(grid.RowSel(), 3);
  EXPECT_EQ(grid.ColSel(), 2);

  // "&Copy" puts the selection there, whatever it is.
  ClickCell(table, 3, 2);
  table.MCopy->trigger();
  EXPECT_EQ(ui::ClipboardText(), grid.TextMatrix(3, 2));
}

TEST_F(ResultTableTest, ShownModallyItClosesByEscOrItsCloseBoxWhileTheTimersRun) {
  enum class Close { kEsc, kBox };
  for (const Close how : {Close::kEsc, Close::kBox}) {
    SCOPED_TRACE(how == Close::kEsc ? "Esc" : "close box");
    bool sawModal = false;
    bool sawOpen = false;
    int ticks = 0;
    // The acquisition tick keeps coming while the table is open and refreshes it.
    window_->syncTimerHook = [&] {
      ++ticks;
      EdRTbl* table = EdRTblForm().Peek();
      // Only the first tick with the table open does anything, so the close is sent once; later
      // ticks just count.
      if (table == nullptr || ticks > 1) return;
      // The table is only the active modal widget while its modal loop runs inside
      // EdRTbl_ShowModal.
      sawModal = QApplication::activeModalWidget() == table;
      sawOpen = gResultTableOpen;
      // The table is refreshed while open, as the acquisition tick does, before it is closed.
      table->RTabLoad();
      if (how == Close::kEsc) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier, "\x1b");
        QApplication::sendEvent(table->RstGrid->View(), &press);
      } else {
        table->close();
      }
    };
    window_->SyncTimer->SetInterval(10);
    window_->SyncTimer->SetEnabled(true);
    // Whatever goes wrong, the test does not hang.
    QTimer::singleShot(5000, [] {
      if (EdRTbl* table = EdRTblForm().Peek()) table->done(0);
    });

    // This blocks until the table's modal loop ends, which is after the first tick's close.
    EdRTbl_ShowModal();

    window_->SyncTimer->SetEnabled(false);
    EXPECT_GE(ticks, 1);
    EXPECT_TRUE(sawModal);
    EXPECT_TRUE(sawOpen);
    // Closing by either route must unload the form and clear gResultTableOpen.
    EXPECT_FALSE(EdRTblForm().IsLoaded());
    EXPECT_FALSE(gResultTableOpen);
  }
}

TEST_F(ResultTableTest, GetTextJoinsCellsAndCutsBeyondTheGrid) {
  ui::FlexGrid grid;
  grid.SetFixedRows(0);
  grid.SetFixedCols(0);
  grid.SetRows(4);
  grid.SetCols(3);
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 3; ++c) grid.SetTextMatrix(r, c, std::to_string(r) + std::to_string(c));
  }
  // Arguments are in the order c1, c2, r1, r2: out-of-range ends are clipped to the grid, and a
  // range that starts after it or runs backwards yields an empty string.
  const struct {
    std::int16_t c1, c2, r1, r2;
    const char* sep;
    const char* text;
  } cases[] = {
      {0, 2, 0, 3, ",", "00,01,02\r10,11,12\r20,21,22\r30,31,32"},
      {1, 9, 2, 3, ";", "21;22\r31;32"},  // last column beyond the grid
      {0, 1, 2, 5, ",", "20,21\r30,31"},  // last row beyond the grid
      {0, 2, 4, 9, ",", ""},              // first row beyond the last
      {0, 2, 3, 1, ",", ""},              // rows the wrong way round
      {-5, 0, -2, 1, "|", "00\r10"},      // before the first row and column
      {2, 2, 1, 1, "", "12"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.c1 << ".." << c.c2 << " x " << c.r1 << ".." << c.r2);
    EXPECT_EQ(FlexGrid_GetText(grid, c.c1, c.c2, c.r1, c.r2, c.sep), c.text);
  }
  // The call leaves the current cell at the range's last cell, here row 2 (r2) and column 1 (c2).
  FlexGrid_GetText(grid, 0, 1, 1, 2, ",");
  EXPECT_EQ(grid.Row(), 2);
  EXPECT_EQ(grid.Col(), 1);

  // The whole result table, as the CSV export asks for it: N + 1 lines of three cells.
  LoadCalibration();
  ui::FlexGrid& table = *EdRTblForm().Get().RstGrid;
  const std::string text = FlexGrid_GetText(table, 0, static_cast<std::int16_t>(table.Cols() - 1), 0,
                                            static_cast<std::int16_t>(table.Rows() - 1), ",");
  ASSERT_FALSE(text.empty());
  // Rows are joined with "\r" and no trailing "\r", so splitting gives one line per row: the
  // heading row plus three line rows.
  EXPECT_NE(text.back(), '\r');
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end; (end = text.find('\r', start)) != std::string::npos; start = end + 1)
    lines.push_back(text.substr(start, end - start));
  lines.push_back(text.substr(start));
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0], "Brass 12," + std::string(kOpenedAt) + ",Concentration (Alloys)");
  for (int i = 1; i <= 3; ++i) {
    EXPECT_EQ(lines[static_cast<std::size_t>(i)],
              table.TextMatrix(i, 0) + "," + table.TextMatrix(i, 1) + "," + table.TextMatrix(i, 2));
  }
}

}  // namespace
}  // namespace q5::viewforms
