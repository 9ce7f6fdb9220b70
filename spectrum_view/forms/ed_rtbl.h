// The result table EdRTbl ("Result Table"): the element lines of the list with their intensities
// and, while a calibration is loaded, their concentrations, in one grid. It is shown modally over
// the main window, whose timers keep running; while it is loaded gResultTableOpen is set and the
// acquisition tick refreshes it through RTabLoad.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/ui/flex_grid.h"
#include "platform/ui/form.h"
#include "spectrum_view/forms/table_form.h"

class QAction;

namespace q5::viewforms {

class EdRTbl : public TableForm {
  Q_OBJECT

 public:
  explicit EdRTbl(QWidget* parent = nullptr);

  // Rows for the element lines, the headings, the names, the window's size from the columns, the
  // fractions that later sizes keep, the flag and the concentration series, then RTabLoad.
  void Form_Load();
  // Recomputes the averaged chemistry and refills the intensities and, while "&Conc" is enabled,
  // the concentrations.
  void RTabLoad();
  // Columns and rows keep their fractions of the window's size.
  void Form_Resize() override;
  // The grid's selection to the clipboard (tabs between cells, carriage returns between rows).
  void MCopy_Click();
  // A click on the top-left cell selects the whole table and copies it.
  void RstGrid_Click();
  void Form_Unload();

  ui::FlexGrid* RstGrid = nullptr;
  QAction* MCopy = nullptr;

 private:
  void RTab_ResizeGrid();

  std::vector<double> ColWidthFraction;
  std::vector<double> RowHeightFraction;
};

// The one result table, owned by the main window.
ui::FormSlot<EdRTbl>& EdRTblForm();
// Loads the result table and shows it modally; returns once it is closed (and unloaded).
void EdRTbl_ShowModal();

// The grid's cells of columns c1 to c2 and rows r1 to r2: the cells of a row joined by sep, the
// rows by carriage returns (none after the last). A last column or row beyond the grid is cut to
// the grid's last one; a first column or row before the grid starts at 0; a first row beyond the
// last gives "". Leaves the grid's current cell at (r2, c2).
std::string FlexGrid_GetText(ui::FlexGrid& grid, std::int16_t c1, std::int16_t c2, std::int16_t r1, std::int16_t r2,
                             const std::string& sep);

}  // namespace q5::viewforms
