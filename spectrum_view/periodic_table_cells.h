// The cells of the periodic table panel, laid out from one table: each cell is an element with its
// grid row and column (and the drop of the two bottom rows, which stand apart from the grid). The
// blocks of cells the panel draws and hit-tests follow from the table: a block is a rectangle of
// cells whose rows run over the same columns one below the other. Free of any control: sizes are in
// the panel's pixels, with W and H the width and height of one cell.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace q5::view {

struct PeriodicCell {
  std::int16_t z;
  const char* symbol;   // the element's symbol, as the energy table names it
  std::int16_t row;     // grid row, 0 at the top
  std::int16_t column;  // grid column, 0 at the left
  std::int16_t drop;    // pixels the cell stands below its grid row
};

// A rectangle of cells: its top-left cell's grid row and column, its size in cells and its drop,
// and the atomic numbers of its cells along the rows.
struct CellBlock {
  int row = 0;
  int column = 0;
  int rows = 0;
  int columns = 0;
  int drop = 0;
  std::vector<std::int16_t> z;  // rows x columns, row by row

  // The block's outer left and top edges in pixels.
  double Left(double cellWidth) const;
  double Top(double cellHeight) const;
  std::int16_t ZAt(int r, int c) const { return z[static_cast<std::size_t>(r * columns + c)]; }
};

// The grid's distance from the panel's top-left corner, in pixels.
inline constexpr double kCellMargin = 5.0;

// Every cell of the panel, row by row.
std::span<const PeriodicCell> PeriodicTable_Cells();
// The blocks, the top-left one first (by grid row, then column).
const std::vector<CellBlock>& PeriodicTable_Blocks();

// The cell under (x, y), in pixels: a point strictly inside a block's outer border (its inner cell
// borders belong to the cells). The cell's column is (x - left) \ W, each rounded to a whole
// number first, and its row likewise. nullopt outside every block and on a block's outer border.
struct CellHit {
  std::int16_t z = 0;
  double left = 0.0;  // the cell's top-left corner, in pixels
  double top = 0.0;
};
std::optional<CellHit> PeriodicTable_HitTest(double x, double y, double cellWidth, double cellHeight);

}  // namespace q5::view
