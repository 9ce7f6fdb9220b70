/*
 * Shows a flat, row-major vector of strings through a QTableView and keeps the current cell,
 * selection, fixed counts, sizes and alignments itself. FlexGridModel stores nothing: it reads
 * every count and cell from the grid, so each mutator changes the grid's state first and then
 * tells the view. That is a full model reset through StructureChanged, or a smaller dataChanged or
 * viewport repaint. The view's own selection and editing are switched off, and eventFilter on the
 * view and its viewport drives the current cell from the mouse and keys. Sizes are kept in twips
 * and converted to pixels only when they are given to the view.
 */
#include "platform/ui/flex_grid.h"

#include <QAbstractTableModel>
#include <QApplication>
#include <QFontMetrics>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QVBoxLayout>
#include <algorithm>

#include "platform/ui/picture_box.h"
#include "platform/ui/twips.h"

namespace q5::ui {

namespace {
// Room left and right of a heading when a column is sized to it.
constexpr int kHeadingPaddingPixels = 8;
// Room above and below the text in a row of default height.
constexpr int kRowPaddingPixels = 4;

// True when the trimmed text parses as a double, so " 12.5 " counts and "12a" does not; an empty
// cell fails the parse and is aligned as text.
bool LooksNumeric(const std::string& text) {
  bool ok = false;
  QString::fromStdString(text).trimmed().toDouble(&ok);
  return ok;
}
}  // namespace

// The view's window onto the grid's cells; the grid keeps the cells itself.
class FlexGridModel : public QAbstractTableModel {
 public:
  explicit FlexGridModel(FlexGrid* grid) : QAbstractTableModel(grid), grid_(grid) {}

  // A valid parent means a child of a cell; answering 0 for it keeps the table flat.
  int rowCount(const QModelIndex& parent) const override { return parent.isValid() ? 0 : grid_->Rows(); }
  int columnCount(const QModelIndex& parent) const override { return parent.isValid() ? 0 : grid_->Cols(); }

  QVariant data(const QModelIndex& index, int role) const override {
    if (!index.isValid()) return {};
    // Each read goes straight to the grid, so a change to cells_ needs a dataChanged signal only
    // to get the cell repainted.
    if (role == Qt::DisplayRole) return QString::fromStdString(grid_->TextMatrix(index.row(), index.column()));
    if (role == Qt::TextAlignmentRole) { return static_cast<int>(grid_->CellAlignment(index.row(), index.column())); }
    return {};
  }

  Qt::ItemFlags flags(const QModelIndex& index) const override {
    // Enabled only, never selectable or editable, so the view cannot build a selection of its own.
    return index.isValid() ? Qt::ItemIsEnabled : Qt::NoItemFlags;
  }

  // Nothing happens between begin and end because the grid's counts have already changed; the
  // reset makes the view read rowCount and columnCount again.
  void Reset() {
    beginResetModel();
    endResetModel();
  }
  void CellChanged(int row, int col) {
    const QModelIndex i = index(row, col);
    emit dataChanged(i, i);
  }
  // With no rows or columns, index(Rows()-1, ...) would be invalid, so nothing is emitted.
  void AllChanged() {
    if (grid_->Rows() > 0 && grid_->Cols() > 0) {
      emit dataChanged(index(0, 0), index(grid_->Rows() - 1, grid_->Cols() - 1));
    }
  }

 private:
  FlexGrid* grid_;
};

namespace {

// Paints the grid's own selection (which starts at the current cell, unlike the view's) and the
// fixed cells' grey.
class FlexGridDelegate : public QStyledItemDelegate {
 public:
  explicit FlexGridDelegate(FlexGrid* grid) : QStyledItemDelegate(grid), grid_(grid) {}

 protected:
  // Fixed cells get the button brush and never show as selected. The current cell is drawn
  // unselected even inside the selection. In every other case the flag the base class set is
  // cleared.
  void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
    QStyledItemDelegate::initStyleOption(option, index);
    const int r = index.row();
    const int c = index.column();
    const bool current = r == grid_->Row() && c == grid_->Col();
    if (grid_->CellFixed(r, c)) {
      option->backgroundBrush = option->palette.button();
      option->state &= ~QStyle::State_Selected;
    } else if (grid_->CellSelected(r, c) && !current) {
      option->state |= QStyle::State_Selected;
    } else {
      option->state &= ~QStyle::State_Selected;
    }
  }

 private:
  FlexGrid* grid_;
};

}  // namespace

// Headers are hidden and allow zero-size sections, so a width of 0 hides a column. Row heights are
// Fixed, so the user cannot drag them. The viewport filter takes the mouse and the view filter
// takes the keys. Resize must run before StructureChanged because the vectors start empty while
// the counts already say 2 x 2.
FlexGrid::FlexGrid(QWidget* parent) : QWidget(parent) {
  model_ = new FlexGridModel(this);
  view_ = new QTableView(this);
  view_->setModel(model_);
  view_->setItemDelegate(new FlexGridDelegate(this));
  view_->horizontalHeader()->hide();
  view_->verticalHeader()->hide();
  view_->horizontalHeader()->setMinimumSectionSize(0);
  view_->verticalHeader()->setMinimumSectionSize(0);
  view_->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
  view_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  view_->setSelectionMode(QAbstractItemView::NoSelection);
  view_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  view_->setWordWrap(false);
  view_->viewport()->installEventFilter(this);
  view_->installEventFilter(this);
  setFocusProxy(view_);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(view_);
  Resize(rows_, cols_);
  StructureChanged();
}

FlexGrid::~FlexGrid() = default;

// Each dimension is checked alone as well as the product, e.g. 1000 x 1001 = 1,001,000 is refused.
// On refusal nothing changes.
bool FlexGrid::Resize(int rows, int cols) {
  // Each dimension counts on its own too: an empty grid of a billion columns still sizes its arrays.
  if (rows < 0 || cols < 0 || rows > kMaxCells || cols > kMaxCells ||
      static_cast<std::int64_t>(std::max(rows, 1)) * std::max(cols, 1) > kMaxCells)
    return false;
  // Only the overlapping top-left block survives. Going from 3x4 to 2x5, cell (1,2) moves from
  // index 1*4+2=6 to 1*5+2=7.
  std::vector<std::string> next(static_cast<std::size_t>(rows) * static_cast<std::size_t>(cols));
  const int keepRows = std::min(rows, rows_);
  const int keepCols = std::min(cols, cols_);
  for (int r = 0; r < keepRows; ++r) {
    for (int c = 0; c < keepCols; ++c) {
      const std::size_t from =
          static_cast<std::size_t>(r) * static_cast<std::size_t>(cols_) + static_cast<std::size_t>(c);
      if (from < cells_.size()) {
        next[static_cast<std::size_t>(r) * static_cast<std::size_t>(cols) + static_cast<std::size_t>(c)] =
            std::move(cells_[from]);
      }
    }
  }
  cells_ = std::move(next);
  rows_ = rows;
  cols_ = cols;
  // Kept columns and rows keep their values; new ones get -1 (default size) and kGeneral.
  colWidths_.resize(static_cast<std::size_t>(cols), -1);
  rowHeights_.resize(static_cast<std::size_t>(rows), -1);
  colAlign_.resize(static_cast<std::size_t>(cols), kGeneral);
  fixedRows_ = std::min(fixedRows_, rows_);
  fixedCols_ = std::min(fixedCols_, cols_);
  // With an empty grid the last index is still 0, so row_ and col_ become 0; InGrid then treats
  // that cell as outside the grid.
  const int lastRow = std::max(0, rows_ - 1);
  const int lastCol = std::max(0, cols_ - 1);
  row_ = std::min(row_, lastRow);
  col_ = std::min(col_, lastCol);
  rowSel_ = std::min(rowSel_, lastRow);
  colSel_ = std::min(colSel_, lastCol);
  return true;
}

// An unchanged count skips the model reset. A refused size leaves everything as it was.
void FlexGrid::SetRows(int rows) {
  if (rows == rows_) return;
  if (Resize(rows, cols_)) StructureChanged();
}

void FlexGrid::SetCols(int cols) {
  if (cols == cols_) return;
  if (Resize(rows_, cols)) StructureChanged();
}

// Zero is always accepted. With 2 rows, 1 fixed row is allowed and 2 is refused. Only a repaint is
// needed because the delegate reads the fixed counts each time it paints.
void FlexGrid::SetFixedRows(int rows) {
  // At least one row stays scrollable, as the grid's current cell must lie outside the fixed ones.
  if (rows < 0 || (rows > 0 && rows >= rows_)) return;
  fixedRows_ = rows;
  view_->viewport()->update();
}

void FlexGrid::SetFixedCols(int cols) {
  if (cols < 0 || (cols > 0 && cols >= cols_)) return;
  fixedCols_ = cols;
  view_->viewport()->update();
}

std::string FlexGrid::TextMatrix(int row, int col) const {
  if (!InGrid(row, col)) return {};
  return cells_[static_cast<std::size_t>(row) * static_cast<std::size_t>(cols_) + static_cast<std::size_t>(col)];
}

void FlexGrid::SetTextMatrix(int row, int col, const std::string& text) {
  if (!InGrid(row, col)) return;
  cells_[static_cast<std::size_t>(row) * static_cast<std::size_t>(cols_) + static_cast<std::size_t>(col)] = text;
  model_->CellChanged(row, col);
}

// The selection collapses onto (row, col_). So Row 3 followed by RowSel 5 selects rows 3 to 5, but
// the other order loses RowSel.
void FlexGrid::SetRow(int row) {
  if (row < 0 || row >= rows_) return;
  row_ = row;
  rowSel_ = row;
  colSel_ = col_;
  SelectionChanged();
}

void FlexGrid::SetCol(int col) {
  if (col < 0 || col >= cols_) return;
  col_ = col;
  colSel_ = col;
  rowSel_ = row_;
  SelectionChanged();
}

void FlexGrid::SetRowSel(int row) {
  if (row < 0 || row >= rows_) return;
  rowSel_ = row;
  SelectionChanged();
}

void FlexGrid::SetColSel(int col) {
  if (col < 0 || col >= cols_) return;
  colSel_ = col;
  SelectionChanged();
}

// The corners may lie either way round: with row_=4 and rowSel_=2, rows 2 to 4 are selected.
bool FlexGrid::CellSelected(int row, int col) const {
  if (!InGrid(row, col)) return false;
  return row >= std::min(row_, rowSel_) && row <= std::max(row_, rowSel_) && col >= std::min(col_, colSel_) &&
         col <= std::max(col_, colSel_);
}

// If either corner lies outside the grid (e.g. an empty grid), the answer is "". Selecting cells a
// b / c d gives "a\tb\rc\td".
std::string FlexGrid::Clip() const {
  if (!InGrid(row_, col_) || !InGrid(rowSel_, colSel_)) return {};
  const int r1 = std::min(row_, rowSel_);
  const int r2 = std::max(row_, rowSel_);
  const int c1 = std::min(col_, colSel_);
  const int c2 = std::max(col_, colSel_);
  std::string clip;
  for (int r = r1; r <= r2; ++r) {
    for (int c = c1; c <= c2; ++c) {
      clip += TextMatrix(r, c);
      if (c < c2) clip += '\t';
    }
    if (r < r2) clip += '\r';
  }
  return clip;
}

// For example, "<Name|>Qty;|A|B" gives the columns "<Name" and ">Qty" and the row fields "", "A"
// and "B", which makes a 2 x 3 grid.
void FlexGrid::SetFormatString(const std::string& format) {
  const QString all = QString::fromStdString(format);
  const qsizetype semicolon = all.indexOf(';');
  const QString columnPart = semicolon < 0 ? all : all.left(semicolon);
  const bool hasRowPart = semicolon >= 0;
  // Splitting an empty string would still yield one empty field, so an empty column part is
  // treated as no columns and leaves Cols alone.
  const QStringList columns = columnPart.isEmpty() ? QStringList() : columnPart.split('|');
  const QStringList rowTexts = hasRowPart ? all.mid(semicolon + 1).split('|') : QStringList();

  const int newCols = columns.isEmpty() ? cols_ : static_cast<int>(columns.size());
  int newRows = hasRowPart ? static_cast<int>(rowTexts.size()) : rows_;
  // The headings need a row to stand in.
  if (!columns.isEmpty()) newRows = std::max(newRows, 1);
  // A refused size leaves the grid and the stored format string untouched.
  if (!Resize(newRows, newCols)) return;
  formatString_ = format;

  for (int c = 0; c < static_cast<int>(columns.size()); ++c) {
    QString heading = columns[c];
    // A column without a mark takes the default alignment again.
    colAlign_[static_cast<std::size_t>(c)] = kGeneral;
    if (!heading.isEmpty()) {
      const QChar mark = heading.front();
      std::int16_t align = -1;
      if (mark == '<') align = kLeftCenter;
      if (mark == '^') align = kCenterCenter;
      if (mark == '>') align = kRightCenter;
      if (align >= 0) {
        colAlign_[static_cast<std::size_t>(c)] = align;
        heading.remove(0, 1);
      }
    }
    // Row 0 starts at index 0, so index c is row 0's cell in column c; the guard above ensures
    // that row exists.
    cells_[static_cast<std::size_t>(c)] = heading.toStdString();
    colWidths_[static_cast<std::size_t>(c)] = HeadingWidth(cells_[static_cast<std::size_t>(c)]);
  }
  // With no columns, cells_ is empty and there is no column 0 to write to.
  if (cols_ > 0) {
    for (int r = 0; r < static_cast<int>(rowTexts.size()); ++r) {
      // An empty first field leaves the corner heading as the column part set it.
      if (r == 0 && rowTexts[0].isEmpty()) continue;
      cells_[static_cast<std::size_t>(r) * static_cast<std::size_t>(cols_)] = rowTexts[r].toStdString();
    }
  }
  StructureChanged();
}

// The text's width in the view's font plus 8 pixels of padding, converted to twips.
std::int32_t FlexGrid::HeadingWidth(const std::string& heading) const {
  const QFontMetrics metrics(view_->font());
  return static_cast<std::int32_t>(
      PixelsToTwips(metrics.horizontalAdvance(QString::fromStdString(heading)) + kHeadingPaddingPixels));
}

// Computed on each call, so the default height follows the view's current font.
std::int32_t FlexGrid::DefaultRowHeight() const {
  return static_cast<std::int32_t>(PixelsToTwips(QFontMetrics(view_->font()).height() + kRowPaddingPixels));
}

std::int32_t FlexGrid::ColWidth(int col) const {
  if (col < 0 || col >= cols_) return 0;
  const std::int32_t w = colWidths_[static_cast<std::size_t>(col)];
  return w < 0 ? kDefaultColWidth : w;
}

// -1 is accepted and stores the default again; the view gets the resolved width in pixels.
void FlexGrid::SetColWidth(int col, std::int32_t twips) {
  if (col < 0 || col >= cols_ || twips < -1) return;
  colWidths_[static_cast<std::size_t>(col)] = twips;
  view_->setColumnWidth(col, TwipsToPixels(ColWidth(col)));
}

std::int32_t FlexGrid::RowHeight(int row) const {
  if (row < 0 || row >= rows_) return 0;
  const std::int32_t h = rowHeights_[static_cast<std::size_t>(row)];
  return h < 0 ? DefaultRowHeight() : h;
}

void FlexGrid::SetRowHeight(int row, std::int32_t twips) {
  if (row < 0 || row >= rows_ || twips < -1) return;
  rowHeights_[static_cast<std::size_t>(row)] = twips;
  view_->setRowHeight(row, TwipsToPixels(RowHeight(row)));
}

std::int16_t FlexGrid::ColAlignment(int col) const {
  if (col < 0 || col >= cols_) return 0;
  return colAlign_[static_cast<std::size_t>(col)];
}

// Only 0 to 9 are accepted. Every cell is signalled because the model reads the alignment per
// cell.
void FlexGrid::SetColAlignment(int col, std::int16_t alignment) {
  if (col < 0 || col >= cols_ || alignment < kLeftTop || alignment > kGeneral) return;
  colAlign_[static_cast<std::size_t>(col)] = alignment;
  model_->AllChanged();
}

// kGeneral is resolved first, so a is 0 to 8: a/3 picks the horizontal part and a%3 the vertical
// one. For example, kRightCenter (7) gives Right and VCenter.
Qt::Alignment FlexGrid::CellAlignment(int row, int col) const {
  std::int16_t a = ColAlignment(col);
  if (a == kGeneral) a = LooksNumeric(TextMatrix(row, col)) ? kRightCenter : kLeftCenter;
  static constexpr Qt::Alignment kHorizontal[] = {Qt::AlignLeft, Qt::AlignHCenter, Qt::AlignRight};
  static constexpr Qt::Alignment kVertical[] = {Qt::AlignTop, Qt::AlignVCenter, Qt::AlignBottom};
  return kHorizontal[a / 3] | kVertical[a % 3];
}

void FlexGrid::Clear() {
  for (std::string& cell : cells_) cell.clear();
  model_->AllChanged();
}

// The reset comes first so that the view has its new sections before widths and heights are
// applied to them.
void FlexGrid::StructureChanged() {
  model_->Reset();
  ApplySizes();
  SelectionChanged();
}

void FlexGrid::ApplySizes() {
  for (int c = 0; c < cols_; ++c) view_->setColumnWidth(c, TwipsToPixels(ColWidth(c)));
  for (int r = 0; r < rows_; ++r) view_->setRowHeight(r, TwipsToPixels(RowHeight(r)));
}

// NoUpdate moves only the view's current index, which is used for focus and scrolling, and selects
// nothing.
void FlexGrid::SelectionChanged() {
  if (InGrid(row_, col_)) {
    view_->selectionModel()->setCurrentIndex(model_->index(row_, col_), QItemSelectionModel::NoUpdate);
  }
  view_->viewport()->update();
}

// firstRow and firstCol are the first non-fixed row and column, capped at the last one. A page is
// the number of default-height rows that fit the viewport: 300 px with 20 px rows gives 15. Home
// and End move only the column. An unhandled key returns false so the view still gets it. On an
// empty grid a handled key is swallowed without any change.
bool FlexGrid::MoveByKey(int qtKey, bool extend) {
  const int firstRow = std::min(fixedRows_, std::max(0, rows_ - 1));
  const int firstCol = std::min(fixedCols_, std::max(0, cols_ - 1));
  int r = extend ? rowSel_ : row_;
  int c = extend ? colSel_ : col_;
  const int page = std::max(1, view_->viewport()->height() / std::max(1, TwipsToPixels(DefaultRowHeight())));
  switch (qtKey) {
    case Qt::Key_Left: --c; break;
    case Qt::Key_Right: ++c; break;
    case Qt::Key_Up: --r; break;
    case Qt::Key_Down: ++r; break;
    case Qt::Key_Home: c = firstCol; break;
    case Qt::Key_End: c = cols_ - 1; break;
    case Qt::Key_PageUp: r -= page; break;
    case Qt::Key_PageDown: r += page; break;
    default: return false;
  }
  if (rows_ == 0 || cols_ == 0) return true;
  r = std::clamp(r, firstRow, rows_ - 1);
  c = std::clamp(c, firstCol, cols_ - 1);
  if (extend) {
    rowSel_ = r;
    colSel_ = c;
  } else {
    row_ = rowSel_ = r;
    col_ = colSel_ = c;
  }
  SelectionChanged();
  view_->scrollTo(model_->index(r, c));
  return true;
}

// Every mouse event on the viewport is consumed, so the view's own click handling never runs. A
// press on a fixed cell or outside any cell still starts a drag, and the release then emits Click.
bool FlexGrid::eventFilter(QObject* watched, QEvent* event) {
  if (watched == view_->viewport()) {
    switch (event->type()) {
      case QEvent::MouseButtonPress:
      case QEvent::MouseButtonDblClick: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        view_->setFocus(Qt::MouseFocusReason);
        if (mouse->button() != Qt::LeftButton) return true;
        const QModelIndex at = view_->indexAt(mouse->position().toPoint());
        dragging_ = true;
        if (at.isValid() && !CellFixed(at.row(), at.column())) {
          if (mouse->modifiers() & Qt::ShiftModifier) {
            rowSel_ = at.row();
            colSel_ = at.column();
          } else {
            row_ = rowSel_ = at.row();
            col_ = colSel_ = at.column();
          }
          SelectionChanged();
        }
        return true;
      }
      case QEvent::MouseMove: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        // Moves without a press go to the view. The selection is only updated when the cell under
        // the pointer changes, not on every pixel.
        if (!dragging_) return false;
        const QModelIndex at = view_->indexAt(mouse->position().toPoint());
        if (at.isValid() && !CellFixed(at.row(), at.column()) && (at.row() != rowSel_ || at.column() != colSel_)) {
          rowSel_ = at.row();
          colSel_ = at.column();
          SelectionChanged();
        }
        return true;
      }
      case QEvent::MouseButtonRelease: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::LeftButton && dragging_) {
          dragging_ = false;
          emit Click();
        }
        return true;
      }
      default: return false;
    }
  }
  // KeyPress returns MoveByKey's result, so keys it does not handle (letters, Tab) go on to the
  // view. Auto-repeated releases are skipped, so a held key gives a single KeyUp.
  if (watched == view_) {
    if (event->type() == QEvent::KeyPress) {
      auto* key = static_cast<QKeyEvent*>(event);
      return MoveByKey(key->key(), (key->modifiers() & Qt::ShiftModifier) != 0);
    }
    if (event->type() == QEvent::KeyRelease) {
      auto* key = static_cast<QKeyEvent*>(event);
      if (!key->isAutoRepeat())
        emit KeyUp(PictureBox::VbKeyCode(key->key()), PictureBox::VbShiftState(key->modifiers()));
      return false;
    }
  }
  return QWidget::eventFilter(watched, event);
}

}  // namespace q5::ui
