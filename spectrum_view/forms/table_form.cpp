/*
 * The shared base of the two table windows. The constructor names the window and makes its menu
 * bar first. Every resize passes the new size to the derived class's Form_Resize, whose grid
 * fitting can use FitGrid. Every key goes through KeyToForm to Form_KeyPress, where Esc unloads
 * the window.
 */
#include "spectrum_view/forms/table_form.h"

#include <QKeyEvent>
#include <QMenuBar>
#include <QResizeEvent>

#include <algorithm>
#include <cstdint>
#include <string>

#include "platform/vbrt/rounding.h"

namespace q5::viewforms {

namespace {

// Rounds half to even and saturates at the int32 range, so an oversized product keeps the extreme
// value instead of wrapping; 1500.5 becomes 1500 and 1501.5 becomes 1502.
std::int32_t Twips(double value) { return vbrt::SaturatingCast<std::int32_t>(vbrt::RoundHalfEven(value)); }

}  // namespace

TableForm::TableForm(QWidget* parent, const char* name, const char* caption) : ui::ModalForm(parent) {
  setObjectName(name);
  setWindowTitle(caption);
  menuBar_ = new QMenuBar(this);
  // A window named "EdRoiT" gets a menu bar named "EdRoiTMenu".
  menuBar_->setObjectName(QString::fromLatin1(name) + QStringLiteral("Menu"));
}

void TableForm::Form_KeyPress(int keyAscii) {
  if (keyAscii == kKeyEscape) Unload();
}

void TableForm::FitGrid(ui::FlexGrid& grid, double widthTwips, double heightTwips, const std::vector<double>& colShares,
                        const std::vector<double>& rowShares) {
  // Only the smaller count is set. With 5 columns and 3 shares, columns 3 and 4 keep their widths;
  // with a 6000-twip window, a share of 0.25 gives 1500 twips.
  const int cols = std::min<int>(grid.Cols(), static_cast<int>(colShares.size()));
  for (int c = 0; c < cols; ++c) grid.SetColWidth(c, Twips(widthTwips * colShares[static_cast<std::size_t>(c)]));
  const int rows = std::min<int>(grid.Rows(), static_cast<int>(rowShares.size()));
  for (int r = 0; r < rows; ++r) grid.SetRowHeight(r, Twips(heightTwips * rowShares[static_cast<std::size_t>(r)]));
  // The menu bar takes its preferred height across the full width; a window shorter than the menu
  // bar leaves the grid at height 0 rather than negative.
  const int menuHeight = menuBar_->sizeHint().height();
  menuBar_->setGeometry(0, 0, width(), menuHeight);
  grid.setGeometry(0, menuHeight, width(), std::max(0, height() - menuHeight));
}

bool TableForm::KeyToForm(const QKeyEvent& key) {
  if (key.key() == Qt::Key_Escape) {
    Form_KeyPress(kKeyEscape);
    return true;
  }
  const QString text = key.text();
  // Keys without text (arrows, function keys) and multi-character text are dropped; the value
  // passed is the character's UTF-16 code unit.
  if (text.size() == 1) Form_KeyPress(text.front().unicode());
  return false;
}

void TableForm::resizeEvent(QResizeEvent* event) {
  ui::ModalForm::resizeEvent(event);
  Form_Resize();
}

void TableForm::keyPressEvent(QKeyEvent* event) {
  // The base handler is never called, so no default key handling of the form runs and only
  // Form_KeyPress's Unload closes it.
  event->accept();
  KeyToForm(*event);
}

}  // namespace q5::viewforms
