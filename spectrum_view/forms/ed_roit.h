// The intensity table EdRoiT ("Intensity Data"): the energy window of every element line of the
// list and of the Compton window, with its energies, channels, counts and, while the list is the
// user's, its intensity normalised by the current slot's ratio mode. A click in the name column
// highlights windows on the spectrum picture. It is shown modally over the main window, whose timers
// keep running; nothing of it outlives its closing but the highlight.
#pragma once

#include <QImage>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/flex_grid.h"
#include "platform/ui/form.h"
#include "platform/ui/menu_table.h"
#include "spectrum_view/forms/table_form.h"

namespace q5::viewforms {

class EdRoiT : public TableForm {
  Q_OBJECT

 public:
  explicit EdRoiT(QWidget* parent = nullptr);
  ~EdRoiT() override;

  // The check mark of the current ratio mode, the "Ratio Mode" menu while the list is the user's,
  // the window counts, the rows and headings, the widths and the window's size, the shares that later
  // sizes keep, then RoiTable_Fill.
  void Form_Load();
  // Rows 1..N + 1, then RoiTable_FillRatio.
  void RoiTable_Fill();
  // While the list is the user's: the ratio heading and the normalised intensities of rows 1..N.
  void RoiTable_FillRatio();
  // The text flush right in a field of `width` characters (its leftmost ones when longer) as the
  // whole content of the cell.
  void RoiGrid_SetCell(std::int16_t row, std::int16_t col, const std::string& text, std::int16_t width);
  // The current slot takes ratio mode `index` (pushed to the library), the check mark moves to it and
  // the ratio column is filled again; the spectrum is not redrawn.
  void RatioMode_Click(std::int16_t index);
  // The highlight the selection asks for; the spectrum is redrawn when it changed.
  void RoiGrd_Click();
  void RoiGrd_KeyUp(int keyCode, int shift);
  // The selection to the clipboard (tabs between cells, carriage returns between rows).
  void MnCopy_Click();
  // The selection with a dated heading to the clipboard, then, once the print dialog is confirmed,
  // on a page. Nothing is reported when printing fails.
  void MnPrint_Click();
  void Form_Resize() override;
  void Form_Unload();

  ui::FlexGrid* RoiGrd = nullptr;
  ui::MenuTable& Menus() { return *menus_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void RoiGrid_Resize();
  // The window's size in twips: as computed at opening while the window has its opening size in
  // pixels (so that nothing moves then), else from its pixels.
  double WidthTwips() const;
  double HeightTwips() const;

  std::unique_ptr<ui::MenuTable> menus_;
  std::vector<double> ColWidthShare;
  std::vector<double> RowHeightShare;
  QSize openedPixels_;
  double openedWidthTwips_ = 0.0;
  double openedHeightTwips_ = 0.0;
};

// The one intensity table, owned by the main window.
ui::FormSlot<EdRoiT>& EdRoiTForm();
// Loads the table for the element-line list in place and shows it modally; returns once it is closed
// (and unloaded).
void EdRoiT_ShowModal();

// The page a printed copy shows: the text in a fixed-pitch font on white, a cell at each tab stop of
// its line's column, one line for each carriage return, on a picture of a portrait page's shape.
QImage RoiTable_PrintPage(const std::string& text);

}  // namespace q5::viewforms
