#include "spectrum_view/forms/ed_rtbl.h"

#include <QAction>
#include <QCloseEvent>
#include <QMenuBar>
#include <QTableView>

#include <algorithm>
#include <array>

#include "platform/ui/clipboard.h"
#include "platform/ui/twips.h"
#include "program/globals.h"
#include "program/main_form.h"
#include "spectrum_view/forms/view_controls.h"
#include "spectrum_view/result_table.h"
#include "spectrum_view/view_services.h"
#include "spectrum_view/window_counts.h"

namespace q5::viewforms {

using namespace q5::core;

namespace {

using ui::PixelsToTwips;
using ui::TwipsToPixels;

constexpr char kCaption[] = "Result Table";
constexpr int kColumns = 3;
// Room the window keeps beside and below the grid's columns and rows.
constexpr int kMarginTwips = 150;
// Rows of heading height the window keeps for its caption, menu and frame.
constexpr int kExtraRows = 3;

bool ConcEnabled() {
  const MainForm* form = CurrentMainForm();
  return form != nullptr && form->MenuEnabled("M1Conc");
}

// An entry of a program-wide array numbered from 1; one the array does not hold shows empty.
std::string EntryText(const std::vector<double>& values, int i) {
  if (i < 0 || static_cast<std::size_t>(i) >= values.size()) return {};
  return view::ResultTable_NumberText(values[static_cast<std::size_t>(i)]);
}

}  // namespace

EdRTbl::EdRTbl(QWidget* parent) : TableForm(parent, "EdRTbl", kCaption) {
  MCopy = MenuBar()->addAction("&Copy");
  MCopy->setObjectName("MCopy");
  connect(MCopy, &QAction::triggered, this, [this] { MCopy_Click(); });
  RstGrid = new ui::FlexGrid(this);
  RstGrid->setObjectName("RstGrid");
  // The table has no fixed column; its fixed heading row is made ordinary at load.
  RstGrid->SetFixedCols(0);
  // The table takes the keys: a reader names it by the window's caption.
  RstGrid->View()->setAccessibleName(kCaption);
  connect(RstGrid, &ui::FlexGrid::Click, this, [this] { RstGrid_Click(); });
}

void EdRTbl::Form_Load() {
  const int lines = std::max<int>(0, gNumElementLines);
  RstGrid->SetRows(lines + 1);
  RstGrid->SetCols(kColumns);
  // Headings go into the cells as they stand: a slot name such as "a|b" or ">x" is a name, not a
  // layout. Each column is as wide as the heading string would make it.
  const std::array<std::string, kColumns> headings = view::ResultTable_Headings();
  for (int c = 0; c < kColumns; ++c) {
    RstGrid->SetTextMatrix(0, c, headings[static_cast<std::size_t>(c)]);
    RstGrid->SetColWidth(c, RstGrid->HeadingWidth(headings[static_cast<std::size_t>(c)]));
    RstGrid->SetColAlignment(c, ui::FlexGrid::kGeneral);
  }
  RstGrid->SetColAlignment(2, ui::FlexGrid::kRightCenter);
  RstGrid->SetFixedRows(0);
  const int rows = RstGrid->Rows();
  for (int i = 1; i < rows; ++i) RstGrid->SetTextMatrix(i, 0, view::EnergyLine_Name(i, gElementLines));
  // The names column also as wide as its longest line name: the names show whole at the first open.
  for (int i = 1; i < rows; ++i)
    RstGrid->SetColWidth(0, std::max(RstGrid->ColWidth(0), RstGrid->HeadingWidth(RstGrid->TextMatrix(i, 0))));

  double width = kMarginTwips;
  for (int c = 0; c < RstGrid->Cols(); ++c) width += RstGrid->ColWidth(c);
  const double height = static_cast<double>(RstGrid->RowHeight(0)) * (rows + kExtraRows) + kMarginTwips;
  ColWidthFraction.assign(static_cast<std::size_t>(RstGrid->Cols()), 0.0);
  for (int c = 0; c < RstGrid->Cols(); ++c)
    ColWidthFraction[static_cast<std::size_t>(c)] = RstGrid->ColWidth(c) / width;
  RowHeightFraction.assign(static_cast<std::size_t>(rows), 0.0);
  for (int r = 0; r < rows; ++r) RowHeightFraction[static_cast<std::size_t>(r)] = RstGrid->RowHeight(r) / height;
  resize(TwipsToPixels(width), TwipsToPixels(height));
  // A hidden window gets its resize event only when shown; the new size applies now.
  Form_Resize();

  gResultTableOpen = true;
  gChemRingCount = 0;
  gChemRingSlot = 0;
  RTabLoad();
}

void EdRTbl::RTabLoad() {
  view::Chemistry_CalcAveraged();
  const bool conc = ConcEnabled();
  const int last = std::min<int>(gNumElementLines, RstGrid->Rows() - 1);
  for (int i = 1; i <= last; ++i) {
    RstGrid->SetTextMatrix(i, 1, EntryText(gIntensities, i));
    if (conc) RstGrid->SetTextMatrix(i, 2, EntryText(gConcentrations, i));
  }
}

void EdRTbl::Form_Resize() { RTab_ResizeGrid(); }

void EdRTbl::RTab_ResizeGrid() {
  FitGrid(*RstGrid, PixelsToTwips(width()), PixelsToTwips(height()), ColWidthFraction, RowHeightFraction);
}

void EdRTbl::MCopy_Click() {
  ui::ClipboardClear();
  ui::ClipboardSetText(RstGrid->Clip());
}

void EdRTbl::RstGrid_Click() {
  if (RstGrid->Row() != 0 || RstGrid->Col() != 0) return;
  RstGrid->SetRow(0);
  RstGrid->SetCol(0);
  RstGrid->SetRowSel(RstGrid->Rows() - 1);
  RstGrid->SetColSel(RstGrid->Cols() - 1);
  MCopy_Click();
}

void EdRTbl::Form_Unload() {
  ColWidthFraction.clear();
  RowHeightFraction.clear();
  gResultTableOpen = false;
}

ui::FormSlot<EdRTbl>& EdRTblForm() {
  return ui::SingleFormSlot<EdRTbl>("EdRTbl", {}, &EdRTbl::Form_Unload,
                                    [] { return std::make_unique<EdRTbl>(ViewOwner()); });
}

void EdRTbl_ShowModal() { ui::ShowModalThenUnload(EdRTblForm(), ViewOwner()); }

std::string FlexGrid_GetText(ui::FlexGrid& grid, std::int16_t c1, std::int16_t c2, std::int16_t r1, std::int16_t r2,
                             const std::string& sep) {
  const int lastCol = std::min<int>(c2, grid.Cols() - 1);
  const int lastRow = std::min<int>(r2, grid.Rows() - 1);
  const int firstCol = std::max<int>(c1, 0);
  const int firstRow = std::max<int>(r1, 0);
  std::string text;
  if (firstRow > lastRow) return text;
  for (int r = firstRow; r <= lastRow; ++r) {
    for (int c = firstCol; c <= lastCol; ++c) {
      text += grid.TextMatrix(r, c);
      if (c < lastCol) text += sep;
    }
    if (r < lastRow) text += '\r';
  }
  grid.SetRow(lastRow);
  if (firstCol <= lastCol) grid.SetCol(lastCol);
  return text;
}

}  // namespace q5::viewforms
