// A flex grid as the program's tables use it: a rectangle of text cells addressed by row and
// column from 0 (fixed rows and columns included), a current cell and a rectangular selection that
// starts at it, column widths and row heights in twips, and a heading string that sets up the
// columns in one go.
//
// Indexes outside the grid are never an error: reading answers "" (or 0 for sizes), writing is
// ignored. The grid holds at most kMaxCells cells; a size beyond that is ignored as well.
#pragma once

#include <QWidget>
#include <cstdint>
#include <string>
#include <vector>

class QTableView;

namespace q5::ui {

class FlexGridModel;

class FlexGrid : public QWidget {
  Q_OBJECT

 public:
  // Cell alignments by the system's numbers; kGeneral puts numbers right and other texts left.
  // clang-format off
  enum Alignment : std::int16_t {
    kLeftTop = 0, kLeftCenter = 1, kLeftBottom = 2,
    kCenterTop = 3, kCenterCenter = 4, kCenterBottom = 5,
    kRightTop = 6, kRightCenter = 7, kRightBottom = 8,
    kGeneral = 9,
  };
  // clang-format on
  static constexpr std::int64_t kMaxCells = 1'000'000;
  static constexpr std::int32_t kDefaultColWidth = 960;  // twips

  explicit FlexGrid(QWidget* parent = nullptr);
  ~FlexGrid() override;

  int Rows() const { return rows_; }
  void SetRows(int rows);
  int Cols() const { return cols_; }
  void SetCols(int cols);
  // Fixed rows and columns (grey, not selectable with the mouse); at most Rows and Cols.
  int FixedRows() const { return fixedRows_; }
  void SetFixedRows(int rows);
  int FixedCols() const { return fixedCols_; }
  void SetFixedCols(int cols);

  std::string TextMatrix(int row, int col) const;
  void SetTextMatrix(int row, int col, const std::string& text);

  // The current cell. Setting Row or Col also collapses the selection onto the new current cell,
  // so RowSel/ColSel are set after them.
  int Row() const { return row_; }
  void SetRow(int row);
  int Col() const { return col_; }
  void SetCol(int col);
  // The selection's far corner; the selection spans from the current cell to it.
  int RowSel() const { return rowSel_; }
  void SetRowSel(int row);
  int ColSel() const { return colSel_; }
  void SetColSel(int col);

  // The current cell's text.
  std::string Text() const { return TextMatrix(row_, col_); }
  void SetText(const std::string& text) { SetTextMatrix(row_, col_, text); }

  // The selection as text: the cells of a row joined by tabs, the rows by carriage returns, with
  // none after the last row.
  std::string Clip() const;

  // Columns separated by "|"; a leading "<", "^" or ">" aligns the column left, centred or right;
  // the texts become row 0's headings and each column is sized to its heading. After ";" the
  // fields are the texts of column 0 for rows 0, 1, 2, ... (an empty first field leaves the corner
  // cell as the column part set it). The column part sets Cols; a row part sets Rows; without one
  // the rows stay as they are.
  std::string FormatString() const { return formatString_; }
  void SetFormatString(const std::string& format);
  // The width in twips that the heading string gives a column headed by `heading` (its alignment
  // mark already taken off). Code that sets headings cell by cell sizes columns with it, so that
  // both ways give the same widths.
  std::int32_t HeadingWidth(const std::string& heading) const;

  // Sizes in twips. A width or height of -1 returns the column or row to its default size.
  std::int32_t ColWidth(int col) const;
  void SetColWidth(int col, std::int32_t twips);
  std::int32_t RowHeight(int row) const;
  void SetRowHeight(int row, std::int32_t twips);

  std::int16_t ColAlignment(int col) const;
  void SetColAlignment(int col, std::int16_t alignment);

  // Empties every cell; sizes, alignments and the current cell stay.
  void Clear();

  // For painting and tests: whether the cell lies in the selection.
  bool CellSelected(int row, int col) const;
  bool CellFixed(int row, int col) const { return row < fixedRows_ || col < fixedCols_; }
  // The alignment a cell's text is drawn with (kGeneral resolved).
  Qt::Alignment CellAlignment(int row, int col) const;
  QTableView* View() const { return view_; }

 signals:
  // A left click in the grid, after the current cell and selection have followed it.
  void Click();
  // A key let go while the grid has the focus, with the system's key code and shift state.
  void KeyUp(int keyCode, int shift);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  bool InGrid(int row, int col) const { return row >= 0 && row < rows_ && col >= 0 && col < cols_; }
  bool Resize(int rows, int cols);
  void StructureChanged();
  void SelectionChanged();
  void ApplySizes();
  std::int32_t DefaultRowHeight() const;
  // Moves the current cell by the key (arrows, Home, End, pages); shift extends the selection.
  bool MoveByKey(int qtKey, bool extend);

  QTableView* view_ = nullptr;
  FlexGridModel* model_ = nullptr;
  int rows_ = 2;
  int cols_ = 2;
  int fixedRows_ = 1;
  int fixedCols_ = 1;
  int row_ = 1;
  int col_ = 1;
  int rowSel_ = 1;
  int colSel_ = 1;
  bool dragging_ = false;
  std::vector<std::string> cells_;        // rows_ x cols_, row by row
  std::vector<std::int32_t> colWidths_;   // twips; -1 default
  std::vector<std::int32_t> rowHeights_;  // twips; -1 default
  std::vector<std::int16_t> colAlign_;
  std::string formatString_;
};

}  // namespace q5::ui
