// The intensity table on the real main window with a spectrum loaded through its PDZ load: the
// table's rows and menus, the clicks that highlight windows on the spectrum, the copy and print
// commands, resizing and closing, and the Setup menu's command that opens it.
#include "spectrum_view/forms/ed_roit.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPrinter>
#include <QTableView>
#include <QTimer>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "main_window/roi_commands.h"
#include "platform/ui/clipboard.h"
#include "platform/ui/printer.h"
#include "platform/ui/twips.h"
#include "platform/win32/clock.h"
#include "program/globals.h"
#include "program/library_binder.h"
#include "program/spectrum_utils.h"
#include "spectrum_library/energy_table.h"
#include "spectrum_library/header_records.h"
#include "spectrum_view/roi_table.h"
#include "spectrum_view/roi_windows.h"
#include "tests/spectrum_view/forms/view_fixture.h"
#include "tests/support/modal_script.h"
#include "tests/support/scripted_ui.h"

namespace q5::viewforms {
namespace {

using namespace q5::app;
using namespace q5::core;
using namespace std::chrono;
using ui::PixelsToTwips;

// Tests find and count pixels of exactly this colour, so any other shade drawn for the highlight
// would read as no highlight at all.
constexpr QRgb kGrey = qRgb(128, 128, 128);

// Each test starts with an iron-and-copper spectrum loaded in ratio mode 2, an element list of
// three lines after an unused entry 0, and a fixed virtual clock read in UTC. TearDown unloads the
// table and clears the printer and clock hooks.
class IntensityTableTest : public test::SpectrumViewTest {
 protected:
  // The tables are modal windows that the test drives with its own timers.
  test::ModalLoopsRun modalLoops_;

 protected:
  // The base SetUp runs first so the main window exists before anything is loaded into it.
  void SetUp() override {
    SpectrumViewTest::SetUp();
    ::setenv("TZ", "UTC0", 1);
    ::tzset();
    // The clock pins the time that the Print command stamps into its clipboard text, so the
    // expected text can be written out in full. The UTC0 zone set just above keeps that stamp the
    // same on any machine.
    clock_ = std::make_unique<win32::VirtualClock>(system_clock::time_point(sys_days{2026y / 3 / 7} + 9h + 5min + 4s));
    // SetClock receives a raw pointer while clock_ keeps ownership; TearDown clears the hook
    // before the fixture and its clock are destroyed.
    win32::SetClock(clock_.get());
    // An ASSERT here stops the rest of SetUp, so no spectrum is loaded when reading the energy
    // table does not return 0.
    ASSERT_EQ(Q5_QUARNEX(ReadEnergyTable)(nullptr, nullptr), 0u);
    // Mode 2 is stored in the header, which is why the Ratio Mode menu opens with item 2 checked.
    LoadWithMode(2);
    // Entry 0 stays unused and gNumElementLines counts only the three entries after it. Together
    // with the Compton window they give the table's four data rows.
    gElementLines = {{0, 0}, {26, 0}, {29, 0}, {47, 0}};
    gNumElementLines = 3;
    // This runs after gNumElementLines is set, so it sees the three lines.
    ElementLineArrays_Resize();
  }
  // The table is unloaded while the window still exists. The printer hook is cleared because print
  // cases hand in a QPrinter that lives on their own stack.
  void TearDown() override {
    EdRoiTForm().Unload();
    ui::SetCurrentPrinter(nullptr);
    SpectrumViewTest::TearDown();
    win32::SetClock(nullptr);
  }

  // Iron and copper lines on 2048 channels of 20 eV, with the given ratio mode.
  void LoadWithMode(std::int16_t mode) {
    // The ratio mode is written into the header before the load, so the loaded spectrum carries
    // it. Silver gets no peak here.
    test::pdz::Record header = Header(2048, 20.0);
    header.i16(test::pdz::hdr::kIntensityRatioMode, mode);
    Load(header, LineCounts(2048, 20.0, {{test::kIronKa, 500}, {test::kCopperKa, 800}}));
  }

  // processEvents lets the queued show and layout run, so cell rectangles and window sizes are
  // final when the test reads them.
  EdRoiT& Open() {
    EdRoiT& table = EdRoiTForm().Get();
    table.show();
    QApplication::processEvents();
    return table;
  }

  // visualRect is in viewport coordinates, which is what Mouse expects for its local point.
  static QPointF CellCentre(EdRoiT& table, int row, int col) {
    QTableView* view = table.RoiGrd->View();
    return view->visualRect(view->model()->index(row, col)).center();
  }
  // The press and move carry LeftButton as held, while the release carries NoButton because the
  // button is up by then. sendEvent delivers the event at once, without an event loop.
  static void Mouse(EdRoiT& table, QEvent::Type type, QPointF at) {
    QWidget* viewport = table.RoiGrd->View()->viewport();
    QMouseEvent event(type, at, viewport->mapToGlobal(at), Qt::LeftButton,
                      type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &event);
  }
  // A press on one cell, the mouse dragged to another, the release there.
  static void Drag(EdRoiT& table, int row, int col, int toRow, int toCol) {
    // Dragging from a cell to the same cell makes a plain click.
    Mouse(table, QEvent::MouseButtonPress, CellCentre(table, row, col));
    Mouse(table, QEvent::MouseMove, CellCentre(table, toRow, toCol));
    Mouse(table, QEvent::MouseButtonRelease, CellCentre(table, toRow, toCol));
  }
  // Sends a press and a release without modifiers to the table view, as one keystroke.
  static void Key(EdRoiT& table, Qt::Key key) {
    for (const QEvent::Type type : {QEvent::KeyPress, QEvent::KeyRelease}) {
      QKeyEvent event(type, key, Qt::NoModifier);
      QApplication::sendEvent(table.RoiGrd->View(), &event);
    }
  }

  // The grid's rows as the clipboard takes them.
  static std::string RowsText(const ui::FlexGrid& grid, int first, int last) {
    // Cells are joined by tabs and rows by "\r", with none after the last row. For example, rows 1
    // to 2 of 7 columns give six tabs per row and a single "\r" between them.
    std::string text;
    for (int r = first; r <= last; ++r) {
      for (int c = 0; c < grid.Cols(); ++c) text += grid.TextMatrix(r, c) + (c + 1 < grid.Cols() ? "\t" : "");
      if (r < last) text += "\r";
    }
    return text;
  }

  // Whether the spectrum was redrawn since the recording started.
  bool Redrawn() const {
    // A redraw records a "Cls" entry; rfind at position 0 tests only for that prefix.
    for (const std::string& entry : window->PicSpec->Recorded()) {
      if (entry.rfind("Cls", 0) == 0) return true;
    }
    return false;
  }
  // Recording is switched on and then cleared, so entries from before this point do not count as a
  // redraw.
  void StartRecording() {
    window->PicSpec->SetRecording(true);
    window->PicSpec->ClearRecorded();
  }

  // Owns the clock registered with win32::SetClock for the whole test.
  std::unique_ptr<win32::VirtualClock> clock_;
};

TEST_F(IntensityTableTest, OpensWithARowForEveryLineAndTheComptonWindow) {
  // The slot's name appears as the first heading exactly as given, odd characters included.
  gSlotName[0] = "<a|b";
  EdRoiT& table = Open();
  ui::FlexGrid& grid = *table.RoiGrd;

  EXPECT_EQ(table.windowTitle(), "Intensity Data");
  EXPECT_EQ(table.parentWidget(), window.get());
  // Five rows: the headings, the three lines and the Compton row. No row or column is fixed.
  ASSERT_EQ(grid.Rows(), 5);
  ASSERT_EQ(grid.Cols(), 7);
  EXPECT_EQ(grid.FixedRows(), 0);
  EXPECT_EQ(grid.FixedCols(), 0);
  const std::vector<std::string> headings = {"<a|b",     "Energy1",     "Energy2", "Chan-Start",
                                             "Chan-End", "Chan-Counts", "ROI"};
  for (int c = 0; c < 7; ++c) {
    EXPECT_EQ(grid.TextMatrix(0, c), headings[static_cast<std::size_t>(c)]) << c;
    // The name column is left-aligned and every number column right-aligned.
    EXPECT_EQ(grid.ColAlignment(c), c == 0 ? ui::FlexGrid::kLeftCenter : ui::FlexGrid::kRightCenter) << c;
  }
  const std::vector<std::string> names = {"FeKa1", "CuKa1", "AgKa1", "CMPT"};
  for (int i = 1; i <= 4; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(grid.TextMatrix(i, 0), names[static_cast<std::size_t>(i - 1)]);
    const auto texts = view::RoiTable_RowTexts(i);
    for (int c = 1; c <= 5; ++c) EXPECT_EQ(grid.TextMatrix(i, c), texts[static_cast<std::size_t>(c)]) << c;
    // Each line row holds a nine-character ratio, such as "0.0000000"; the Compton row leaves it
    // empty.
    EXPECT_EQ(grid.TextMatrix(i, 6).size(), i <= 3 ? 9u : 0u) << grid.TextMatrix(i, 6);
  }
  // Iron and copper windows hold counts; the sum-of-windows intensities of the three lines add up
  // to 1, and silver, with no peak, has the smallest share.
  EXPECT_GT(gWindowCounts[1], 0.0);
  // Opening the table normalises the three line intensities to a sum of 1.
  EXPECT_NEAR(gIntensities[1] + gIntensities[2] + gIntensities[3], 1.0, 1e-9);
  EXPECT_LT(gIntensities[3], gIntensities[1]);

  // Widths at opening: the design's (the names column its heading's), or the widest text of the
  // column where that is wider; and the window made of them.
  std::vector<std::int32_t> widths = {grid.HeadingWidth("<a|b"), 1000, 1000, 1200, 1200, 1200, 1200};
  // Each width starts at its design value and grows to the widest heading width of any cell in
  // that column.
  for (int c = 0; c < 7; ++c) {
    for (int r = 0; r < grid.Rows(); ++r) {
      widths[static_cast<std::size_t>(c)] =
          std::max(widths[static_cast<std::size_t>(c)], grid.HeadingWidth(grid.TextMatrix(r, c)));
    }
  }
  EXPECT_GT(widths[0], grid.HeadingWidth("<a|b")) << "the line names are wider than the heading";
  // The window is 150 twips wider than its columns. The 7.5-twip tolerance allows for rounding to
  // whole pixels.
  double columns = 150;
  for (int c = 0; c < 7; ++c) {
    EXPECT_EQ(grid.ColWidth(c), widths[static_cast<std::size_t>(c)]) << c;
    columns += widths[static_cast<std::size_t>(c)];
  }
  EXPECT_NEAR(PixelsToTwips(table.width()), columns, 7.5);
  EXPECT_NEAR(PixelsToTwips(table.height()), 8.0 * grid.RowHeight(0) + 150, 7.5);
  EXPECT_EQ(grid.geometry().bottomRight(), table.rect().bottomRight()) << "the grid fills the window below its menu";

  EXPECT_TRUE(table.Menus().Visible("MnRatioMode"));
  // Only the mode loaded in SetUp is checked.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(table.Menus().Checked("RatioMode(" + std::to_string(i) + ")"), i == 2) << i;
  EXPECT_EQ(table.Menus().Caption("MnCopy"), "Copy");
  EXPECT_EQ(table.Menus().Caption("MnPrint"), "Print");
  EXPECT_EQ(table.Menus().Caption("MnRatioMode"), "Ratio Mode");
}

TEST_F(IntensityTableTest, TemporaryListShowsAnEmptyRatioColumnAndNoRatioMenu) {
  gUserElementList = true;
  gIntensities = {9.0, 9.0, 9.0, 9.0, 9.0};
  EdRoiT& table = Open();
  ui::FlexGrid& grid = *table.RoiGrd;
  ASSERT_EQ(grid.Cols(), 7);
  for (int r = 0; r <= 4; ++r) EXPECT_EQ(grid.TextMatrix(r, 6), "") << r;
  EXPECT_EQ(grid.TextMatrix(1, 0), "FeKa1");
  EXPECT_EQ(grid.ColWidth(6), 1200);
  EXPECT_FALSE(table.Menus().Visible("MnRatioMode"));
  EXPECT_EQ(gIntensities, (std::vector<double>{9.0, 9.0, 9.0, 9.0, 9.0})) << "nothing normalised";
}

TEST_F(IntensityTableTest, AnotherRatioModeChangesTheHeaderAndRatioColumnOnly) {
  // A stored mode the menu does not offer: no item checked and no ratio heading.
  gPDZHeader[0].IntensityRatioMode = 7;
  // The changed header is written to the library as well, so the table reads mode 7 when it opens.
  Q5_QUARNEX(PDZ_Header_Update)(0, &gPDZHeader[0]);
  EdRoiT& table = Open();
  ui::FlexGrid& grid = *table.RoiGrd;
  for (int i = 0; i < 3; ++i) EXPECT_FALSE(table.Menus().Checked("RatioMode(" + std::to_string(i) + ")")) << i;
  EXPECT_EQ(grid.TextMatrix(0, 6), "");
  EXPECT_EQ(grid.TextMatrix(1, 6), "0.0000000");
  // Everything but the ratio column, as it stands at opening.
  const auto firstSix = [&grid] {
    std::vector<std::string> cells;
    for (int r = 0; r < grid.Rows(); ++r)
      for (int c = 0; c < 6; ++c) cells.push_back(grid.TextMatrix(r, c));
    return cells;
  };
  const std::vector<std::string> opened = firstSix();

  StartRecording();
  const std::vector<std::pair<int, std::string>> modes = {{0, "Time"}, {1, "Compton"}, {2, "ROI"}};
  for (const auto& [index, heading] : modes) {
    SCOPED_TRACE(heading);
    table.Menus().Action("RatioMode(" + std::to_string(index) + ")")->trigger();
    EXPECT_EQ(grid.TextMatrix(0, 6), heading);
    EXPECT_NE(grid.TextMatrix(1, 6), "0.0000000");
    EXPECT_EQ(grid.TextMatrix(4, 6), "");
    for (int i = 0; i < 3; ++i) EXPECT_EQ(table.Menus().Checked("RatioMode(" + std::to_string(i) + ")"), i == index);
    EXPECT_EQ(gPDZHeader[0].IntensityRatioMode, index);
    // Reading the header back from the library shows that the mode is written through, not only
    // kept in gPDZHeader.
    PDZ_Header library{};
    Q5_QUARNEX(PDZ_Header_Read)(0, &library);
    EXPECT_EQ(library.IntensityRatioMode, index);
    EXPECT_EQ(firstSix(), opened);
  }
  EXPECT_FALSE(Redrawn()) << "the spectrum is not redrawn";
}

TEST_F(IntensityTableTest, NameColumnClicksHighlightWindowsAndRedrawOnlyOnAChange) {
  // The whole spectrum in view.
  view::View_Home();
  EdRoiT& table = Open();
  ui::FlexGrid& grid = *table.RoiGrd;
  // Clearing the selection and the highlight flag makes the first click a change that must redraw.
  gSelectedRoiLine = 0;
  gShowRoiWindows = false;

  // Every action turns the highlight on; a redraw is expected only when the selected line changes.
  const auto step = [&](const char* what, auto action, std::int16_t selected, bool redrawn) {
    SCOPED_TRACE(what);
    StartRecording();
    action();
    EXPECT_EQ(gSelectedRoiLine, selected);
    EXPECT_TRUE(gShowRoiWindows);
    EXPECT_EQ(Redrawn(), redrawn);
  };
  step(
      "iron's name", [&] { Drag(table, 1, 0, 1, 0); }, 1, true);
  // The iron window is shaded grey on the spectrum, with its two edges above the peak.
  const QImage shaded = Spectrum();
  const double iron = ColumnOf(test::kIronKa);
  EXPECT_GE(TopRow(shaded, static_cast<int>(iron), kGrey), 0) << "shaded at the peak";
  // Sixty columns left of the peak there is no grey, so the shaded window is narrower than that.
  EXPECT_LT(TopRow(shaded, static_cast<int>(iron) - 60, kGrey), 0) << "not far from it";
  // The edges reach 0.9 of the picture's height, higher than the peak's shading; two columns do.
  std::vector<int> edgeColumns;
  // An edge column is one whose top grey row lies within 2 rows of a tenth of the height from the
  // top, which is 0.9 of the height above the base.
  for (int x = static_cast<int>(iron) - 30; x <= static_cast<int>(iron) + 30; ++x) {
    const int top = TopRow(shaded, x, kGrey);
    if (top >= 0 && std::abs(top - shaded.height() / 10) <= 2) edgeColumns.push_back(x);
  }
  ASSERT_EQ(edgeColumns.size(), 2u);
  EXPECT_LT(edgeColumns[0], iron);
  EXPECT_GT(edgeColumns[1], iron);

  step(
      "iron's name again", [&] { Drag(table, 1, 0, 1, 0); }, 1, false);
  // A downward drag across all three line rows selects -1, meaning every line.
  step(
      "all lines top-down", [&] { Drag(table, 1, 0, 3, 0); }, -1, true);
  // Stretching the drag onto the Compton row keeps -1, so nothing is redrawn.
  step(
      "down to the Compton row", [&] { Drag(table, 1, 0, 4, 0); }, -1, false);
  // The same rows dragged upward give 0, so the direction of the drag decides the result.
  step(
      "bottom-up", [&] { Drag(table, 4, 0, 1, 0); }, 0, true);
  step(
      "the Compton row", [&] { Drag(table, 4, 0, 4, 0); }, 4, true);
  step(
      "a key moves the selection up a row", [&] { Key(table, Qt::Key_Up); }, 3, true);
  step(
      "a number cell", [&] { Drag(table, 2, 3, 2, 3); }, 0, true);
  // A drag that starts in the name column but ends among the numbers leaves the selection at 0.
  step(
      "a name row into the numbers", [&] { Drag(table, 2, 0, 2, 2); }, 0, false);
  step(
      "copper", [&] { Drag(table, 2, 0, 2, 0); }, 2, true);

  // The corner cell selects and copies the whole table and removes the highlight.
  ui::ClipboardSetText("untouched");
  // The corner click selects rows 0 to 4 and columns 0 to 6 and replaces "untouched" on the
  // clipboard with the whole table.
  step(
      "the corner", [&] { Drag(table, 0, 0, 0, 0); }, 0, true);
  EXPECT_EQ(grid.Row(), 0);
  EXPECT_EQ(grid.Col(), 0);
  EXPECT_EQ(grid.RowSel(), 4);
  EXPECT_EQ(grid.ColSel(), 6);
  EXPECT_EQ(ui::ClipboardText(), RowsText(grid, 0, 4));
  EXPECT_EQ(CountOf(Spectrum(), kGrey), 0);
}

TEST_F(IntensityTableTest, CopyAndPrintTakeTheSelection) {
  EdRoiT& table = Open();
  ui::FlexGrid& grid = *table.RoiGrd;
  grid.SetRow(1);
  grid.SetCol(0);
  grid.SetRowSel(2);
  grid.SetColSel(6);
  const std::string selection = RowsText(grid, 1, 2);
  // The selection must not end in "\r", so the expected print text has exactly one separator
  // before it.
  ASSERT_NE(selection.back(), '\r');

  table.Menus().Action("MnCopy")->trigger();
  EXPECT_EQ(ui::ClipboardText(), selection);

  // Print puts two "\r", a tab, the clock's date, a tab, its time and two more "\r" ahead of the
  // selection.
  const std::string printed = "\r\r\t03-07-2026\t09:05:04\r\r" + selection;
  // The clipboard text is checked in every case, so Print sets it even when the dialog is
  // cancelled or the output fails.
  const struct {
    const char* what;
    bool confirmed;
    const char* file;  // under the test folder
    bool written;
  } cases[] = {
      {"cancelled", false, "cancelled.pdf", false},
      {"confirmed", true, "page.pdf", true},
      {"printer fails", true, "missing-folder/page.pdf", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = dir.file(c.file);
    // Printing to a PDF file lets the result be checked without a real printer.
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(QString::fromStdString(path));
    ui::SetCurrentPrinter(&printer);
    {
      // The inner block ends the scripted dialog before the clipboard and file are checked.
      test::ScriptedUi ui;
      ui.dialogs().ExpectPrintDialog(c.confirmed).WithTitle("Printer Setup");
      table.Menus().Action("MnPrint")->trigger();
    }
    ui::SetCurrentPrinter(nullptr);
    EXPECT_EQ(ui::ClipboardText(), printed);
    EXPECT_EQ(std::filesystem::exists(path), c.written);
    if (c.written) { EXPECT_GT(std::filesystem::file_size(path), 0u); }
  }

  // The page: dark text on white, the shape of a portrait page, longer for a longer text.
  const QImage page = RoiTable_PrintPage(printed);
  ASSERT_FALSE(page.isNull());
  EXPECT_GE(page.height(), page.width());
  EXPECT_GT(CountOf(page, qRgb(0, 0, 0)), 0);
  std::string longer = printed;
  // Two hundred more copies of the selection must make a taller page.
  for (int i = 0; i < 200; ++i) longer += "\r" + selection;
  EXPECT_GT(RoiTable_PrintPage(longer).height(), page.height());
}

TEST_F(IntensityTableTest, ColumnsAndRowsKeepTheirShareOfTheWindow) {
  EdRoiT& table = Open();
  ui::FlexGrid& grid = *table.RoiGrd;
  std::vector<std::int32_t> widths, heights;
  for (int c = 0; c < 7; ++c) widths.push_back(grid.ColWidth(c));
  for (int r = 0; r < 5; ++r) heights.push_back(grid.RowHeight(r));
  EXPECT_EQ(widths[1], 1000) << "nothing changes at the opening size";

  // At double the width every column doubles, within 2 twips, while row heights stay the same.
  table.resize(table.width() * 2, table.height());
  QApplication::processEvents();
  for (int c = 0; c < 7; ++c) EXPECT_NEAR(grid.ColWidth(c), 2 * widths[static_cast<std::size_t>(c)], 2) << c;
  for (int r = 0; r < 5; ++r) EXPECT_NEAR(grid.RowHeight(r), heights[static_cast<std::size_t>(r)], 1) << r;
  EXPECT_EQ(grid.geometry().bottomRight(), table.rect().bottomRight()) << "the grid fills the window below its menu";

  // Halving the width brings the columns back exactly, and tripling the height triples each row.
  table.resize(table.width() / 2, table.height() * 3);
  QApplication::processEvents();
  for (int c = 0; c < 7; ++c) EXPECT_EQ(grid.ColWidth(c), widths[static_cast<std::size_t>(c)]) << c;
  for (int r = 0; r < 5; ++r) EXPECT_NEAR(grid.RowHeight(r), 3 * heights[static_cast<std::size_t>(r)], 2) << r;
}

TEST_F(IntensityTableTest, GetRoiDataRefusesWithoutSpectrumOrLinesElseOpensModally) {
  // Connects the menu commands so that triggering MuGetRoi reaches its handler.
  RoiCommands_Connect(*window);
  const struct {
    const char* what;
    bool loaded;
    std::int16_t lines;
    const char* box;  // null: the table opens
  } cases[] = {
      {"no spectrum", false, 3, "Read PDZ data first"},
      {"no spectrum, no lines", false, 0, "Read PDZ data first"},
      {"no lines", true, 0, "Define Elements first!"},
      {"a spectrum and lines", true, 3, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    gPdzLoaded = c.loaded;
    gNumElementLines = c.lines;
    test::ScriptedUi ui;
    // A message box is scripted only for the refused cases. Without a spectrum the refusal is
    // "Read PDZ data first", whatever the line count.
    if (c.box != nullptr) ui.dialogs().ExpectMsgBox(c.box, ui::kVbOk).WithFlags(ui::kVbOkOnly).WithTitle("Q5KORU");
    bool sawModal = false;
    int rows = 0;
    QTimer closer;
    closer.setSingleShot(true);
    // This runs once the modal loop spins. It records whether the table is the active modal widget
    // owned by the main window, counts its rows and closes it. When the command refuses, no table
    // exists and it returns.
    QObject::connect(&closer, &QTimer::timeout, [&] {
      EdRoiT* table = EdRoiTForm().Peek();
      if (table == nullptr) return;
      sawModal = QApplication::activeModalWidget() == table && table->parentWidget() == window.get();
      rows = table->RoiGrd->Rows();
      table->close();
    });
    closer.start(0);
    // Whatever goes wrong, the test does not hang.
    QTimer::singleShot(5000, [] {
      if (EdRoiT* table = EdRoiTForm().Peek()) table->done(0);
    });
    // trigger blocks in the table's modal loop until the closer timer shuts it.
    window->Menus().Action("MuGetRoi")->trigger();
    EXPECT_FALSE(EdRoiTForm().IsLoaded());
    EXPECT_EQ(sawModal, c.box == nullptr);
    if (c.box == nullptr) { EXPECT_EQ(rows, 5); }
  }
}

TEST_F(IntensityTableTest, EscFromTheGridClosesItAndTheHighlightStays) {
  bool closedFromGrid = false;
  QTimer::singleShot(0, [&] {
    EdRoiT* table = EdRoiTForm().Peek();
    if (table == nullptr) return;
    table->RoiGrd->View()->setFocus();
    // Clicking copper's name first sets the selection to 2, which must survive the close.
    Drag(*table, 2, 0, 2, 0);
    // The Escape press goes to the grid view itself, and visibility is read straight after it, so
    // the close has to happen while the event is handled.
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier, "\x1b");
    QApplication::sendEvent(table->RoiGrd->View(), &press);
    closedFromGrid = !table->isVisible();
  });
  QTimer::singleShot(5000, [] {
    if (EdRoiT* table = EdRoiTForm().Peek()) table->done(0);
  });
  // This blocks in the modal loop, where the zero-delay timer above runs.
  EdRoiT_ShowModal();
  EXPECT_TRUE(closedFromGrid);
  EXPECT_FALSE(EdRoiTForm().IsLoaded());
  EXPECT_TRUE(gShowRoiWindows);
  EXPECT_EQ(gSelectedRoiLine, 2);
}

}  // namespace
}  // namespace q5::viewforms
