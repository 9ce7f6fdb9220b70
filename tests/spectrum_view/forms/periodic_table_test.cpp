// The periodic table panel on the real main window, offscreen: its cells from the one data table
// (their places, the hit test, the symbols beside the shipped energy table), its painting, its
// place docked in the main window, and what its clicks, options and buttons do to peak
// identification, the right click's intensity table included.
#include "spectrum_view/forms/ed_ptbl.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "platform/ui/form.h"
#include "platform/ui/line_control.h"
#include "platform/ui/twips.h"
#include "program/variant_text.h"
#include "spectrum_view/periodic_table_cells.h"
#include "tests/spectrum_library/energy_table_fixture.h"
#include "tests/spectrum_view/forms/peak_id_fixture.h"
#include "tests/support/modal_script.h"

namespace q5::test {
namespace {

using namespace q5::core;
using namespace q5::viewforms;
using ui::TwipsToPixels;

using PeriodicTableTest = PeakIdViewTest;

std::string Symbol(std::int16_t z) {
  VARIANT text = Q5_QUARNEX(EnergyTable_Abrev)(static_cast<std::uint32_t>(z));
  std::string symbol = TakeVariantText(text);
  while (!symbol.empty() && symbol.back() == ' ') symbol.pop_back();
  return symbol;
}

TEST_F(PeriodicTableTest, TheDataTableMatchesTheShippedEnergyTable) {
  std::set<int> seen;
  for (const view::PeriodicCell& cell : view::PeriodicTable_Cells()) {
    EXPECT_EQ(Symbol(cell.z), cell.symbol) << cell.z;
    EXPECT_TRUE(seen.insert(cell.z).second) << cell.z << " has one cell";
  }
  EXPECT_EQ(seen.size(), 96u) << "hydrogen to curium";
  EXPECT_EQ(*seen.rbegin(), 96);

  // The eight blocks that follow from it: origins in pixels for cells of 19 x 15, sizes, first element.
  // clang-format off
  const struct {
    double left, top;
    int columns, rows, first;
  } blocks[] = {
      {5, 5, 1, 1, 1},       {17 * 19 + 5, 5, 1, 1, 2},      {5, 15 + 5, 2, 2, 3},        {12 * 19 + 5, 15 + 5, 6, 2, 5},
      {5, 45 + 5, 18, 3, 19}, {5, 6 * 15 + 5, 3, 1, 87}, {4 * 19 + 5, 6 * 15 + 13, 14, 1, 58}, {4 * 19 + 5, 7 * 15 + 13, 7, 1, 90},
  };
  // clang-format on
  const std::vector<view::CellBlock>& made = view::PeriodicTable_Blocks();
  ASSERT_EQ(made.size(), std::size(blocks));
  for (std::size_t b = 0; b < made.size(); ++b) {
    SCOPED_TRACE(b);
    EXPECT_EQ(made[b].Left(19), blocks[b].left);
    EXPECT_EQ(made[b].Top(15), blocks[b].top);
    EXPECT_EQ(made[b].columns, blocks[b].columns);
    EXPECT_EQ(made[b].rows, blocks[b].rows);
    EXPECT_EQ(made[b].ZAt(0, 0), blocks[b].first);
  }
}

// The test font's cells: the widest symbol, "Cm" of the 11-pixel DejaVu Sans, takes 18.4 pixels, so
// a cell is 2 + 19 + 2 = 23 pixels wide, and the panel's scale 23 / 19 against the design's 285 x 225
// twips (19 x 15 pixels): the cell is 15 x 23 / 19 = 18.2 pixels high, 18 whole ones. The forms'
// scale (1.13) alone would cut the symbol.
constexpr double kCellW = 23;
constexpr double kCellH = 18;

TEST_F(PeriodicTableTest, AClickFindsTheElementOfItsCell) {
  EXPECT_EQ(Table().CellWidth(), kCellW);
  EXPECT_EQ(Table().CellHeight(), kCellH);
  EXPECT_DOUBLE_EQ(Table().Scale(), 23.0 / 19.0);
  const struct {
    double x, y;
    int z;  // 0: no cell
    const char* where;
  } clicks[] = {
      {147, 57, 26, "iron"},
      {71, 87, 72, "right of lanthanum: hafnium"},
      {53, 87, 57, "lanthanum"},
      {14, 42, 11, "block 2, second row: sodium"},
      {242, 42, 13, "block 3, second row: aluminium"},
      {24, 20.5, 4, "on the border between lithium and beryllium: the right cell"},
      {24, 34, 4, "beryllium's lower inner edge"},
      {24, 35, 12, "the row below: magnesium"},
      {24.0, 20.0, 0, "block 2's outer top border"},
      {5, 57, 0, "block 4's outer left border"},
      {347, 57, 0, "block 4's outer right border"},
      {14, 20, 0, "between hydrogen and lithium"},
      {100, 30, 0, "the empty room between beryllium and boron"},
      {85, 99, 0, "the gap above the lanthanides"},
      {90, 112, 58, "cerium"},
      {86, 127, 90, "thorium"},
      {205, 127, 96, "curium"},
      {220, 127, 0, "right of curium"},
      {NAN, 57, 0, "no number"},
      {1e300, 57, 0, "far off"},
  };
  for (const auto& c : clicks) {
    const std::optional<view::CellHit> hit = view::PeriodicTable_HitTest(c.x, c.y, 19, 15);
    EXPECT_EQ(hit ? hit->z : 0, c.z) << c.where;
  }
  const std::optional<view::CellHit> fe = view::PeriodicTable_HitTest(147, 57, 19, 15);
  ASSERT_TRUE(fe);
  EXPECT_EQ(fe->left, 5 + 7 * 19);
  EXPECT_EQ(fe->top, 50);
}

TEST_F(PeriodicTableTest, ThePanelIsDockedAtItsPlaceAndKeptInside) {
  Table();
  EXPECT_TRUE(EdPTblForm().IsLoaded());
  EXPECT_TRUE(Table().isHidden());
  Click(window->CmdPTbl);
  EdPTbl& table = Table();
  EXPECT_TRUE(table.isVisible());
  EXPECT_EQ(table.parentWidget(), window->centralWidget());
  EXPECT_EQ(table.pos(), QPoint(TwipsToPixels(3720), TwipsToPixels(2610)));
  EXPECT_EQ(table.windowTitle(), "Select Elements");
  const QLabel* caption = table.findChild<QLabel*>("EdPTblCaption");
  ASSERT_NE(caption, nullptr);
  EXPECT_EQ(caption->text(), "Select Elements");
  // The design's 5295 x 2100 twips at the panel's scale: 353 x 140 pixels x 23 / 19.
  EXPECT_EQ(table.Surface()->size(), QSize(427, 169));

  // clang-format off
  const struct {
    const char* name;
    const char* caption;
    QRect place;
  } controls[] = {
      {"LabName", "", QRect(63, 10, 79, 18)},          {"OptKLM(0)", "K", QRect(148, 10, 38, 16)},
      {"OptKLM(1)", "L", QRect(191, 10, 38, 16)},      {"OptKLM(2)", "M", QRect(235, 10, 38, 16)},
      {"CmdPkID(0)", "&Clear All", QRect(69, 33, 67, 23)}, {"CmdPkID(1)", "&Add", QRect(142, 33, 48, 23)},
      {"CmdPkID(2)", "Z-", QRect(196, 33, 30, 23)},   {"CmdPkID(3)", "Z+", QRect(232, 33, 30, 23)},
      {"cmdOK", "&OK", QRect(17, 140, 50, 24)},
  };
  // clang-format on
  for (const auto& c : controls) {
    QWidget* control = table.Surface()->findChild<QWidget*>(c.name);
    ASSERT_NE(control, nullptr) << c.name;
    EXPECT_EQ(control->geometry(), c.place) << c.name;
    QString text;
    if (auto* b = qobject_cast<QAbstractButton*>(control)) text = b->text();
    if (auto* l = qobject_cast<QLabel*>(control)) text = l->text();
    EXPECT_EQ(text.toStdString(), c.caption) << c.name;
  }
  EXPECT_TRUE(table.OptKLM[0]->isChecked());

  // A smaller main window keeps the whole panel inside its client area.
  window->resize(TwipsToPixels(8000), TwipsToPixels(4000));
  QApplication::processEvents();
  const QRect client = window->centralWidget()->rect();
  EXPECT_TRUE(client.contains(table.geometry())) << "panel " << table.x() << "," << table.y();

  // "&OK", Enter and Escape hide it.
  for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Escape}) {
    EdPTbl_Show();
    table.OptKLM[1]->setFocus();
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(table.OptKLM[1], &press);
    EXPECT_TRUE(table.isHidden()) << key;
  }
  EdPTbl_Show();
  Click(table.cmdOK);
  EXPECT_TRUE(table.isHidden());
}

TEST_F(PeriodicTableTest, ThePaintingShowsARaisedGridWithTheTablesSymbols) {
  ui::PictureBox& surface = *Table().Surface();
  surface.SetRecording(true);
  Table().Form_Paint();
  std::vector<RecordedText> texts = RecordedTexts(surface);
  ASSERT_EQ(texts.size(), 96u) << "every cell: the table reaches past curium";
  EXPECT_EQ(texts[25].text, "Fe");
  EXPECT_EQ(texts[25].x, 5 + 2 + 7 * kCellW);
  EXPECT_EQ(texts[25].y, 5 + 3 * kCellH + 2);
  const QImage picture = surface.Picture();
  // Hydrogen's cell: black outer border, white upper and left inner edges, grey lower and right ones.
  EXPECT_EQ(picture.pixelColor(5, 10), QColor(0, 0, 0));
  EXPECT_EQ(picture.pixelColor(10, 5), QColor(0, 0, 0));
  EXPECT_EQ(picture.pixelColor(6, 10), QColor(255, 255, 255));
  EXPECT_EQ(picture.pixelColor(10, 6), QColor(255, 255, 255));
  EXPECT_EQ(picture.pixelColor(5 + kCellW - 1, 10), QColor(128, 128, 128));
  EXPECT_EQ(picture.pixelColor(10, 5 + kCellH - 1), QColor(128, 128, 128));

  // With a table of 30 elements the cells from gallium on stay empty.
  CurrentFolder folder;
  folder.write(kTableName, TableRows(30, {{26, "26,\"Fe\",\"Iron\",0,6.4,100"}}));
  ASSERT_EQ(Q5_QUARNEX(ReadEnergyTable)(nullptr, nullptr), 0u);
  surface.ClearRecorded();
  Table().Form_Paint();
  texts = RecordedTexts(surface);
  ASSERT_EQ(texts.size(), 30u);
  EXPECT_EQ(texts.back().text, "30");

  // A click there stores the element but shows nothing.
  PressCell(3, 11);  // zinc, 30
  const std::string before = window->TxtPkId->text().toStdString();
  PressCell(3, 12);  // 31, beyond the table
  EXPECT_EQ(gCurrentLine[1].Z, 31);
  EXPECT_EQ(window->TxtPkId->text().toStdString(), before);
}

TEST_F(PeriodicTableTest, ALeftClickMakesTheElementCurrentInTheChosenSeries) {
  Id();
  Click(window->CmdPTbl);
  EdPTbl& table = Table();
  table.Surface()->SetRecording(true);
  Click(table.OptKLM[1]);  // the user chooses L
  PressCell(3, 7);         // iron
  EXPECT_EQ(Text(), "FeLa1");
  EXPECT_EQ(table.LabName->text(), "FeLa1 - 26");
  EXPECT_EQ(VisibleMarkers(), 6) << "iron's L markers";
  // The press drew the cell sunken, the release raised again.
  const std::vector<RecordedLine> lines = RecordedLines(*table.Surface());
  ASSERT_EQ(lines.size(), 8u);
  const double cx = 5 + 7 * kCellW, cy = 5 + 3 * kCellH;
  EXPECT_EQ(lines[0].x1, cx + 1);
  EXPECT_EQ(lines[0].y1, cy + 1);
  EXPECT_EQ(lines[0].x2, cx + kCellW);
  EXPECT_EQ(lines[0].rgb, Rgb(128, 128, 128)) << "pressed: grey above";
  EXPECT_EQ(lines[4].x2, cx + kCellW - 1);
  EXPECT_EQ(lines[4].rgb, Rgb(255, 255, 255)) << "raised: white above";

  Click(table.OptKLM[2]);  // M: iron has none
  EXPECT_EQ(Text(), "FeMa1");
  EXPECT_EQ(VisibleMarkers(), 0);
  Click(table.OptKLM[0]);
  EXPECT_EQ(Text(), "FeKa1");
  EXPECT_EQ(VisibleMarkers(), 4);

  // An empty name empties the label and selects K.
  Click(table.OptKLM[1]);
  UpdateElementName_AtomicNumber("");
  EXPECT_EQ(table.LabName->text(), "");
  EXPECT_TRUE(table.OptKLM[0]->isChecked());
  EXPECT_EQ(Text(), "");
}

TEST_F(PeriodicTableTest, ItsButtonsStopAtBerylliumAndAtTheTablesEnd) {
  EdPTbl& table = Table();
  const std::uint32_t entries = Q5_QUARNEX(EnergyTable_TotalEntries)();
  gCurrentLine[1] = ElementLine{4, 0};
  Click(table.CmdPkID[2]);  // "Z-"
  EXPECT_EQ(gCurrentLine[1].Z, 4);
  gCurrentLine[1] = ElementLine{5, 0};
  Click(table.CmdPkID[2]);
  EXPECT_EQ(gCurrentLine[1].Z, 4);
  EXPECT_EQ(Text(), "BeKa1");
  gCurrentLine[1] = ElementLine{static_cast<std::int16_t>(entries), 0};
  Click(table.CmdPkID[3]);  // "Z+"
  EXPECT_EQ(gCurrentLine[1].Z, static_cast<int>(entries));

  for (std::int16_t z = 1; z <= 3; ++z) {
    gCurrentLine[1] = ElementLine{z, 0};
    Click(table.CmdPkID[1]);  // "&Add"
    EXPECT_EQ(gNumElementLines, 0) << z;
  }
  gCurrentLine[1] = ElementLine{29, 0};
  Click(table.CmdPkID[1]);
  EXPECT_EQ(gNumElementLines, 1);
  EXPECT_EQ(window->CmbEmList->itemText(0), "CuKa1");
  Click(table.CmdPkID[0]);  // "&Clear All"
  EXPECT_EQ(gNumElementLines, 0);
  EXPECT_EQ(window->CmbEmList->count(), 0);
}

TEST_F(PeriodicTableTest, ARightClickShowsTheElementsLinesAndRestoresEverything) {
  gElementLines = {{0, 0}, {26, 0}, {82, 5}};
  gNumElementLines = 2;
  gWindowCounts = {0, 11, 12, 13};
  gIntensities = {0, 21, 22, 23};
  gSelectedRoiLine = 2;
  gShowRoiWindows = true;
  gCurrentLine[1] = ElementLine{26, 0};
  EdPTbl& table = Table();
  table.Surface()->SetRecording(true);

  struct During {
    bool shown = false;
    std::string title;
    std::vector<ElementLine> lines;
    int count = 0;
    bool userList = false;
    int current = 0;
    int selected = 0;
  } during;
  const test::ModalLoopsRun modalLoops;
  QTimer::singleShot(0, [&during] {
    QWidget* modal = QApplication::activeModalWidget();
    during.shown = modal != nullptr;
    if (modal == nullptr) return;
    during.title = modal->windowTitle().toStdString();
    during.lines = gElementLines;
    during.count = gNumElementLines;
    during.userList = gUserElementList;
    during.current = gCurrentLine[1].Z;
    during.selected = gSelectedRoiLine;
    if (auto* dialog = qobject_cast<QDialog*>(modal)) {
      dialog->reject();
    } else {
      modal->close();
    }
  });
  PressCell(3, 10, Qt::RightButton);  // copper

  ASSERT_TRUE(during.shown) << "the intensity table opened modally";
  EXPECT_EQ(during.title, "Intensity Data");
  EXPECT_EQ(during.count, 18);
  ASSERT_EQ(during.lines.size(), 19u);
  for (int k = 0; k < 18; ++k) {
    EXPECT_EQ(during.lines[static_cast<std::size_t>(k) + 1].Z, 29);
    EXPECT_EQ(during.lines[static_cast<std::size_t>(k) + 1].Line, k);
  }
  EXPECT_TRUE(during.userList);
  EXPECT_EQ(during.current, 29);
  EXPECT_EQ(during.selected, 1);

  EXPECT_EQ(gNumElementLines, 2);
  ASSERT_EQ(gElementLines.size(), 3u);
  EXPECT_EQ(gElementLines[1].Z, 26);
  EXPECT_EQ(gElementLines[2].Z, 82);
  EXPECT_EQ(gElementLines[2].Line, 5);
  EXPECT_EQ(gWindowCounts, (std::vector<double>{0, 11, 12, 13}));
  EXPECT_EQ(gIntensities, (std::vector<double>{0, 21, 22, 23}));
  EXPECT_FALSE(gUserElementList);
  EXPECT_EQ(gCurrentLine[1].Z, 26);
  EXPECT_EQ(gCurrentLine[1].Line, 0);
  EXPECT_EQ(gSelectedRoiLine, 2);
  EXPECT_TRUE(gShowRoiWindows);
  // The cell is raised again: the last four lines drawn are the raised edges.
  const std::vector<RecordedLine> lines = RecordedLines(*table.Surface());
  ASSERT_GE(lines.size(), 8u);
  EXPECT_EQ(lines[lines.size() - 4].rgb, Rgb(255, 255, 255));
  EXPECT_EQ(lines[lines.size() - 4].x1, 5 + 10 * kCellW + 1);
}

// Made on its first use, the panel stands where it would stand had it been made as its place began
// to count (as the main window is first on the screen) and kept inside every size of the window since.
TEST_F(PeriodicTableTest, MadeOnItsFirstUseItStandsWhereItWouldHaveStood) {
  const QSize size = window->size();
  const QPoint design(TwipsToPixels(3720), TwipsToPixels(2610));
  std::vector<QPoint> places;
  for (const bool madeAtOnce : {true, false}) {
    SCOPED_TRACE(madeAtOnce ? "made at once" : "made on its first use");
    EdPTbl_Unload();
    window->resize(size);
    QApplication::processEvents();
    if (madeAtOnce) Table();
    EdPTbl_PlaceFromNow();
    EXPECT_EQ(EdPTblForm().IsLoaded(), madeAtOnce);
    // At its least size the window's client area has no room for the panel at its place.
    window->resize(1, 1);
    QApplication::processEvents();
    window->resize(size);
    QApplication::processEvents();
    EXPECT_EQ(EdPTblForm().IsLoaded(), madeAtOnce);
    Click(window->CmdPTbl);
    places.push_back(Table().pos());
  }
  EXPECT_EQ(places[0], places[1]);
  EXPECT_NE(places[0], design) << "pushed inside the least window";
  // Unloaded and made again, it starts at its place.
  EdPTbl_Unload();
  Click(window->CmdPTbl);
  EXPECT_EQ(Table().pos(), design);
}

TEST_F(PeriodicTableTest, UnloadingEndsTheWindowHighlight) {
  Table();
  gShowRoiWindows = true;
  gPeakIDOn = true;
  EdPTbl_Unload();
  EXPECT_FALSE(EdPTblForm().IsLoaded());
  EXPECT_FALSE(gShowRoiWindows);
  EXPECT_FALSE(gPeakIDOn) << "the tool bar is hidden";
  Id();
  Table();
  EdPTbl_Unload();
  EXPECT_TRUE(gPeakIDOn);
}

}  // namespace
}  // namespace q5::test
