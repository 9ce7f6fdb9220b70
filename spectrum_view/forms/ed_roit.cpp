#include "spectrum_view/forms/ed_roit.h"

#include <QCloseEvent>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QMenuBar>
#include <QPainter>
#include <QScreen>
#include <QStringList>
#include <QTableView>

#include <algorithm>
#include <array>
#include <cmath>
#include <exception>

#include "platform/ui/clipboard.h"
#include "platform/ui/printer.h"
#include "platform/ui/twips.h"
#include "program/globals.h"
#include "program/library_binder.h"
#include "program/main_form.h"
#include "spectrum_library/header_records.h"
#include "spectrum_view/forms/view_controls.h"
#include "spectrum_view/roi_table.h"
#include "spectrum_view/window_counts.h"

namespace q5::viewforms {

using namespace q5::core;

namespace {

using ui::PixelsToTwips;
using ui::TwipsToPixels;

constexpr char kCaption[] = "Intensity Data";
constexpr int kRatioModes = 3;  // 0 Time, 1 Compton, 2 ROI
// Widths at opening of the energy columns and of the channel, count and ratio columns.
constexpr std::int32_t kEnergyColTwips = 1000;
constexpr std::int32_t kOtherColTwips = 1200;
// Room the window keeps beside and below the grid's columns and rows.
constexpr double kMarginTwips = 150;
// Rows of heading height the window keeps for its caption, menu and frame.
constexpr int kExtraRows = 3;

constexpr ui::MenuEntry kMenu[] = {
    {.name = "MnCopy", .caption = "Copy"},
    {.name = "MnPrint", .caption = "Print"},
    {.name = "MnRatioMode", .caption = "Ratio Mode"},
    {.name = "RatioMode", .caption = "Time", .parent = "MnRatioMode", .index = 0, .checkable = true},
    {.name = "RatioMode", .caption = "Compton", .parent = "MnRatioMode", .index = 1, .checkable = true},
    {.name = "RatioMode", .caption = "ROI", .parent = "MnRatioMode", .index = 2, .checkable = true},
};

// The printed page: a fixed-pitch font of this many pixels on a picture at least this many
// characters wide (a small selection does not fill the page in giant letters) and of a portrait
// page's shape; a text beyond two pages of 300 dots per inch is cut off.
constexpr int kPageFontPixels = 16;
constexpr int kPageMinChars = 100;
constexpr int kPageMarginChars = 4;
constexpr int kPageColumnGapChars = 2;
constexpr double kPageShape = 1.4142;
constexpr int kPageMaxWidth = 2480;
constexpr int kPageMaxHeight = 7016;

std::uint32_t CurrentSlot() { return gSpecIndex == 1 ? 1 : 0; }

std::string RatioItem(int index) { return ui::MenuTable::ItemName("RatioMode", index); }

}  // namespace

EdRoiT::EdRoiT(QWidget* parent) : TableForm(parent, "EdRoiT", kCaption) {
  menus_ = std::make_unique<ui::MenuTable>(*MenuBar(), kMenu);
  menus_->SetHandler("MnCopy", [this] { MnCopy_Click(); });
  menus_->SetHandler("MnPrint", [this] { MnPrint_Click(); });
  for (int i = 0; i < kRatioModes; ++i)
    menus_->SetHandler(RatioItem(i), [this, i] { RatioMode_Click(static_cast<std::int16_t>(i)); });

  RoiGrd = new ui::FlexGrid(this);
  RoiGrd->setObjectName("RoiGrd");
  // The table takes the keys: a reader names it by the window's caption.
  RoiGrd->View()->setAccessibleName(kCaption);
  RoiGrd->SetFixedRows(0);
  RoiGrd->SetFixedCols(0);
  connect(RoiGrd, &ui::FlexGrid::Click, this, [this] { RoiGrd_Click(); });
  connect(RoiGrd, &ui::FlexGrid::KeyUp, this, [this](int keyCode, int shift) { RoiGrd_KeyUp(keyCode, shift); });
  // The window sees the keys before its grid does (Esc closes it whatever has the focus).
  RoiGrd->View()->installEventFilter(this);
}

// The menu table goes before the menu bar it refers to.
EdRoiT::~EdRoiT() { menus_.reset(); }

void EdRoiT::Form_Load() {
  const std::int16_t mode = gPDZHeader[CurrentSlot()].IntensityRatioMode;
  // A mode the menu does not offer (a stored spectrum may carry one) checks no item.
  for (int i = 0; i < kRatioModes; ++i) menus_->SetChecked(RatioItem(i), i == mode);
  menus_->SetVisible("MnRatioMode", !gUserElementList);
  view::Intensities_Calc();

  const int lines = view::RoiTable_Lines();
  RoiGrd->SetRows(lines + 2);
  RoiGrd->SetCols(view::kRoiColumns);
  // Headings go into the cells as they stand: a slot name such as "a|b" or ">x" is a name, not a
  // layout. The ratio heading stays empty until the ratio column is filled.
  const std::array<std::string, view::kRoiColumns> headings = view::RoiTable_Headings();
  for (int c = 0; c < view::kRoiColumns; ++c) {
    RoiGrd->SetTextMatrix(0, c, headings[static_cast<std::size_t>(c)]);
    RoiGrd->SetColAlignment(c, c == 0 ? ui::FlexGrid::kLeftCenter : ui::FlexGrid::kRightCenter);
  }
  RoiGrd->SetFixedRows(0);
  RoiGrd->SetFixedCols(0);

  RoiTable_Fill();
  // Each column as wide as its design or its widest text, whichever is more: the texts show whole
  // at the first open.
  RoiGrd->SetColWidth(0, RoiGrd->HeadingWidth(headings[0]));
  for (int c = 1; c < view::kRoiColumns; ++c) RoiGrd->SetColWidth(c, c <= 2 ? kEnergyColTwips : kOtherColTwips);
  for (int c = 0; c < view::kRoiColumns; ++c) {
    std::int32_t widest = RoiGrd->ColWidth(c);
    for (int r = 0; r < RoiGrd->Rows(); ++r) widest = std::max(widest, RoiGrd->HeadingWidth(RoiGrd->TextMatrix(r, c)));
    RoiGrd->SetColWidth(c, widest);
  }
  const int rows = RoiGrd->Rows();
  double width = kMarginTwips;
  for (int c = 0; c < RoiGrd->Cols(); ++c) width += RoiGrd->ColWidth(c);
  const double height = static_cast<double>(RoiGrd->RowHeight(0)) * (rows + kExtraRows) + kMarginTwips;
  ColWidthShare.assign(static_cast<std::size_t>(RoiGrd->Cols()), 0.0);
  for (int c = 0; c < RoiGrd->Cols(); ++c) ColWidthShare[static_cast<std::size_t>(c)] = RoiGrd->ColWidth(c) / width;
  RowHeightShare.assign(static_cast<std::size_t>(rows), 0.0);
  for (int r = 0; r < rows; ++r) RowHeightShare[static_cast<std::size_t>(r)] = RoiGrd->RowHeight(r) / height;

  openedWidthTwips_ = width;
  openedHeightTwips_ = height;
  openedPixels_ = QSize(TwipsToPixels(width), TwipsToPixels(height));
  // No window is larger than the screen: a long list gets the screen's height and its rows shrink
  // in proportion, as every later resize does.
  QSize size = openedPixels_;
  const QScreen* screen = parentWidget() != nullptr ? parentWidget()->screen() : this->screen();
  if (screen != nullptr) size = size.boundedTo(screen->availableGeometry().size());
  resize(size);
  // A hidden window gets its resize event only when shown; the new size applies now.
  Form_Resize();
}

void EdRoiT::RoiTable_Fill() {
  const int last = view::RoiTable_Lines() + 1;
  for (int i = 1; i <= last; ++i) {
    const std::array<std::string, view::kRoiColumns - 1> texts = view::RoiTable_RowTexts(i);
    // The texts come in their fields already.
    for (int c = 0; c < view::kRoiColumns - 1; ++c) RoiGrd->SetTextMatrix(i, c, texts[static_cast<std::size_t>(c)]);
  }
  RoiTable_FillRatio();
}

void EdRoiT::RoiTable_FillRatio() {
  // The periodic table's list of one element's lines is nobody's measurement: nothing normalised.
  if (gUserElementList) return;
  const view::RoiRatioColumn column = view::RoiTable_Ratio();
  RoiGrd->SetTextMatrix(0, view::kRoiRatioColumn, column.heading);
  for (std::size_t i = 1; i < column.cells.size(); ++i)
    RoiGrd->SetTextMatrix(static_cast<int>(i), view::kRoiRatioColumn, column.cells[i]);
}

void EdRoiT::RoiGrid_SetCell(std::int16_t row, std::int16_t col, const std::string& text, std::int16_t width) {
  RoiGrd->SetTextMatrix(row, col, view::RoiTable_CellText(text, width));
}

void EdRoiT::RatioMode_Click(std::int16_t index) {
  const std::uint32_t slot = CurrentSlot();
  gPDZHeader[slot].IntensityRatioMode = index;
  Q5_QUARNEX(PDZ_Header_Update)(slot, &gPDZHeader[slot]);
  for (int i = 0; i < kRatioModes; ++i) menus_->SetChecked(RatioItem(i), i == index);
  RoiTable_FillRatio();
}

void EdRoiT::RoiGrd_Click() {
  const std::int16_t before = gSelectedRoiLine;
  gSelectedRoiLine = 0;
  gShowRoiWindows = true;
  const view::RoiSelection selection =
      view::RoiTable_Selection(RoiGrd->Row(), RoiGrd->Col(), RoiGrd->RowSel(), RoiGrd->ColSel());
  if (selection.wholeTable) {
    RoiGrd->SetRow(0);
    RoiGrd->SetCol(0);
    RoiGrd->SetRowSel(RoiGrd->Rows() - 1);
    RoiGrd->SetColSel(RoiGrd->Cols() - 1);
    MnCopy_Click();
  }
  gSelectedRoiLine = selection.line;
  if (gSelectedRoiLine == before) return;
  if (MainForm* form = CurrentMainForm()) form->EdsSpect();
}

void EdRoiT::RoiGrd_KeyUp(int, int) { RoiGrd_Click(); }

void EdRoiT::MnCopy_Click() {
  ui::ClipboardClear();
  ui::ClipboardSetText(RoiGrd->Clip());
}

void EdRoiT::MnPrint_Click() {
  const std::string text = view::RoiTable_PrintHeading() + RoiGrd->Clip();
  ui::ClipboardClear();
  ui::ClipboardSetText(text);
  // From here on nothing is reported: a cancelled dialog, a missing printer or a failed print
  // leave the text on the clipboard and nothing more.
  try {
    ui::PrintService printer;
    if (!printer.ShowPrintDialog(ui::kPrintDialogTitle)) return;
    printer.PrintPictureFitPage(RoiTable_PrintPage(text));
    printer.EndDoc();
  } catch (const std::exception&) {}
}

void EdRoiT::Form_Resize() { RoiGrid_Resize(); }

double EdRoiT::WidthTwips() const {
  return width() == openedPixels_.width() ? openedWidthTwips_ : PixelsToTwips(width());
}

double EdRoiT::HeightTwips() const {
  return height() == openedPixels_.height() ? openedHeightTwips_ : PixelsToTwips(height());
}

void EdRoiT::RoiGrid_Resize() { FitGrid(*RoiGrd, WidthTwips(), HeightTwips(), ColWidthShare, RowHeightShare); }

void EdRoiT::Form_Unload() {
  ColWidthShare.clear();
  RowHeightShare.clear();
}

bool EdRoiT::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress && RoiGrd != nullptr && watched == RoiGrd->View()) {
    if (KeyToForm(*static_cast<QKeyEvent*>(event))) return true;
  }
  return ui::ModalForm::eventFilter(watched, event);
}

ui::FormSlot<EdRoiT>& EdRoiTForm() {
  return ui::SingleFormSlot<EdRoiT>("EdRoiT", {}, &EdRoiT::Form_Unload,
                                    [] { return std::make_unique<EdRoiT>(ViewOwner()); });
}

void EdRoiT_ShowModal() { ui::ShowModalThenUnload(EdRoiTForm(), ViewOwner()); }

QImage RoiTable_PrintPage(const std::string& text) {
  QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  font.setPixelSize(kPageFontPixels);
  const QFontMetrics metrics(font);
  const int charWidth = std::max(1, metrics.horizontalAdvance(QLatin1Char('0')));
  const int lineHeight = std::max(1, metrics.lineSpacing());
  const int margin = kPageMarginChars * charWidth;

  // Each cell starts at its column's tab stop, as far right as the widest cell before it needs.
  std::vector<QStringList> lines;
  for (const QString& line : QString::fromStdString(text).split(QLatin1Char('\r'))) lines.push_back(line.split('\t'));
  std::vector<int> columnWidths;
  for (const QStringList& cells : lines) {
    if (columnWidths.size() < static_cast<std::size_t>(cells.size()))
      columnWidths.resize(static_cast<std::size_t>(cells.size()), 0);
    for (qsizetype c = 0; c < cells.size(); ++c) {
      const int cell = metrics.horizontalAdvance(cells[c]) + kPageColumnGapChars * charWidth;
      int& widest = columnWidths[static_cast<std::size_t>(c)];
      widest = std::min(std::max(widest, cell), kPageMaxWidth);
    }
  }
  std::vector<int> stops(columnWidths.size(), margin);
  for (std::size_t c = 1; c < stops.size(); ++c) stops[c] = std::min(stops[c - 1] + columnWidths[c - 1], kPageMaxWidth);
  const int contentWidth = stops.empty() ? margin : stops.back() + columnWidths.back();
  const std::int64_t contentHeight = 2 * std::int64_t{margin} + static_cast<std::int64_t>(lines.size()) * lineHeight;

  const int pageWidth = std::clamp(std::max(contentWidth + margin, kPageMinChars * charWidth), 1, kPageMaxWidth);
  const auto shaped = static_cast<std::int64_t>(std::lround(pageWidth * kPageShape));
  const int pageHeight = static_cast<int>(std::clamp<std::int64_t>(std::max(contentHeight, shaped), 1, kPageMaxHeight));
  QImage page(pageWidth, pageHeight, QImage::Format_RGB32);
  if (page.isNull()) return page;
  page.fill(Qt::white);
  QPainter painter(&page);
  painter.setFont(font);
  painter.setPen(Qt::black);
  int y = margin + metrics.ascent();
  for (const QStringList& cells : lines) {
    if (y - metrics.ascent() >= pageHeight) break;
    for (qsizetype c = 0; c < cells.size(); ++c) painter.drawText(stops[static_cast<std::size_t>(c)], y, cells[c]);
    y += lineHeight;
  }
  return page;
}

}  // namespace q5::viewforms
