/*
 * Holds the panel's element cells in one constant table and derives from it the rectangular blocks
 * the panel draws and hit-tests. MakeBlocks sorts the cells and joins neighbouring columns of a
 * row into runs. It then stacks each run onto the block whose last row lies right above it over
 * the same columns. The hit test walks those blocks in order and returns the atomic number and
 * top-left corner of the cell under a point.
 */
#include "spectrum_view/periodic_table_cells.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "platform/vbrt/rounding.h"

namespace q5::view {

namespace {

// The bottom two rows (the lanthanides and actinides) stand this many pixels below the grid.
constexpr std::int16_t kApart = 8;

// clang-format off
constexpr PeriodicCell kCells[] = {
    {1, "H", 0, 0, 0}, {2, "He", 0, 17, 0},
    {3, "Li", 1, 0, 0}, {4, "Be", 1, 1, 0}, {5, "B", 1, 12, 0}, {6, "C", 1, 13, 0}, {7, "N", 1, 14, 0},
    {8, "O", 1, 15, 0}, {9, "F", 1, 16, 0}, {10, "Ne", 1, 17, 0},
    {11, "Na", 2, 0, 0}, {12, "Mg", 2, 1, 0}, {13, "Al", 2, 12, 0}, {14, "Si", 2, 13, 0}, {15, "P", 2, 14, 0},
    {16, "S", 2, 15, 0}, {17, "Cl", 2, 16, 0}, {18, "Ar", 2, 17, 0},
    {19, "K", 3, 0, 0}, {20, "Ca", 3, 1, 0}, {21, "Sc", 3, 2, 0}, {22, "Ti", 3, 3, 0}, {23, "V", 3, 4, 0},
    {24, "Cr", 3, 5, 0}, {25, "Mn", 3, 6, 0}, {26, "Fe", 3, 7, 0}, {27, "Co", 3, 8, 0}, {28, "Ni", 3, 9, 0},
    {29, "Cu", 3, 10, 0}, {30, "Zn", 3, 11, 0}, {31, "Ga", 3, 12, 0}, {32, "Ge", 3, 13, 0},
    {33, "As", 3, 14, 0}, {34, "Se", 3, 15, 0}, {35, "Br", 3, 16, 0}, {36, "Kr", 3, 17, 0},
    {37, "Rb", 4, 0, 0}, {38, "Sr", 4, 1, 0}, {39, "Y", 4, 2, 0}, {40, "Zr", 4, 3, 0}, {41, "Nb", 4, 4, 0},
    {42, "Mo", 4, 5, 0}, {43, "Tc", 4, 6, 0}, {44, "Ru", 4, 7, 0}, {45, "Rh", 4, 8, 0}, {46, "Pd", 4, 9, 0},
    {47, "Ag", 4, 10, 0}, {48, "Cd", 4, 11, 0}, {49, "In", 4, 12, 0}, {50, "Sn", 4, 13, 0},
    {51, "Sb", 4, 14, 0}, {52, "Te", 4, 15, 0}, {53, "I", 4, 16, 0}, {54, "Xe", 4, 17, 0},
    {55, "Cs", 5, 0, 0}, {56, "Ba", 5, 1, 0}, {57, "La", 5, 2, 0}, {72, "Hf", 5, 3, 0}, {73, "Ta", 5, 4, 0},
    {74, "W", 5, 5, 0}, {75, "Re", 5, 6, 0}, {76, "Os", 5, 7, 0}, {77, "Ir", 5, 8, 0}, {78, "Pt", 5, 9, 0},
    {79, "Au", 5, 10, 0}, {80, "Hg", 5, 11, 0}, {81, "Tl", 5, 12, 0}, {82, "Pb", 5, 13, 0},
    {83, "Bi", 5, 14, 0}, {84, "Po", 5, 15, 0}, {85, "At", 5, 16, 0}, {86, "Rn", 5, 17, 0},
    {87, "Fr", 6, 0, 0}, {88, "Ra", 6, 1, 0}, {89, "Ac", 6, 2, 0},
    {58, "Ce", 6, 4, kApart}, {59, "Pr", 6, 5, kApart}, {60, "Nd", 6, 6, kApart}, {61, "Pm", 6, 7, kApart}, {62, "Sm", 6, 8, kApart},
    {63, "Eu", 6, 9, kApart}, {64, "Gd", 6, 10, kApart}, {65, "Tb", 6, 11, kApart}, {66, "Dy", 6, 12, kApart},
    {67, "Ho", 6, 13, kApart}, {68, "Er", 6, 14, kApart}, {69, "Tm", 6, 15, kApart}, {70, "Yb", 6, 16, kApart},
    {71, "Lu", 6, 17, kApart},
    {90, "Th", 7, 4, kApart}, {91, "Pa", 7, 5, kApart}, {92, "U", 7, 6, kApart}, {93, "Np", 7, 7, kApart}, {94, "Pu", 7, 8, kApart},
    {95, "Am", 7, 9, kApart}, {96, "Cm", 7, 10, kApart},
};
// clang-format on

// A row's run of side-by-side cells.
struct Run {
  // One row's cells at one drop, from column first to column last inclusive.
  int row, drop, first, last;
};

std::vector<CellBlock> MakeBlocks() {
  std::vector<const PeriodicCell*> cells;
  for (const PeriodicCell& c : kCells) cells.push_back(&c);
  std::sort(cells.begin(), cells.end(), [](const PeriodicCell* a, const PeriodicCell* b) {
    // Sorting by row, then column, then drop hands the loop below each row's cells left to right;
    // in row 6, Ac (column 2) is followed by the dropped Ce (column 4), which ends the run.
    return std::array{a->row, a->column, a->drop} < std::array{b->row, b->column, b->drop};
  });
  std::vector<Run> runs;
  for (const PeriodicCell* c : cells) {
    // Only a cell in the same row and drop and in the very next column extends a run; He in column
    // 17 after H in column 0 starts a run of its own.
    if (!runs.empty() && runs.back().row == c->row && runs.back().drop == c->drop &&
        runs.back().last + 1 == c->column) {
      runs.back().last = c->column;
    } else {
      runs.push_back({c->row, c->drop, c->column, c->column});
    }
  }
  // A run right below a block's last row over the same columns continues the block.
  std::vector<CellBlock> blocks;
  for (const Run& run : runs) {
    // Example: the Na–Mg run (row 2, columns 0 to 1) continues the Li–Be block (row 1, one row,
    // same columns), while the Th–Cm run (columns 4 to 10) matches no block because the Ce–Lu
    // block spans columns 4 to 17.
    auto below = std::find_if(blocks.begin(), blocks.end(), [&run](const CellBlock& b) {
      return b.row + b.rows == run.row && b.drop == run.drop && b.column == run.first &&
             b.column + b.columns - 1 == run.last;
    });
    if (below == blocks.end()) {
      // A new block starts at zero rows, and the increment below counts this run as its first row.
      blocks.push_back({run.row, run.first, 0, run.last - run.first + 1, run.drop, {}});
      below = blocks.end() - 1;
    }
    ++below->rows;
    // The cells are scanned again in sorted order, so this run's atomic numbers are appended left
    // to right and z stays row by row as ZAt reads it.
    for (const PeriodicCell* c : cells) {
      if (c->row == run.row && c->drop == run.drop && c->column >= run.first && c->column <= run.last) {
        below->z.push_back(c->z);
      }
    }
  }
  return blocks;
}

}  // namespace

double CellBlock::Left(double cellWidth) const { return kCellMargin + column * cellWidth; }
double CellBlock::Top(double cellHeight) const { return kCellMargin + row * cellHeight + drop; }

std::span<const PeriodicCell> PeriodicTable_Cells() { return kCells; }

const std::vector<CellBlock>& PeriodicTable_Blocks() {
  // Built once, on the first call, and shared by every later call.
  static const std::vector<CellBlock> blocks = MakeBlocks();
  return blocks;
}

std::optional<CellHit> PeriodicTable_HitTest(double x, double y, double cellWidth, double cellHeight) {
  const double w = vbrt::RoundHalfEven(cellWidth);
  const double h = vbrt::RoundHalfEven(cellHeight);
  // Points that are not finite and cell sizes that round below one pixel (NaN included) give no
  // hit, which also keeps the divisions below away from zero.
  if (!std::isfinite(x) || !std::isfinite(y) || !(w >= 1.0) || !(h >= 1.0)) return std::nullopt;
  for (const CellBlock& block : PeriodicTable_Blocks()) {
    const double left = block.Left(cellWidth);
    const double top = block.Top(cellHeight);
    // The border test uses the unrounded size. Example: left 5, cellWidth 20.4 (W 20), two
    // columns: x 44.9 is inside (under 45.8), its distance 39.9 rounds to 40, and 40 / 20 = 2 is
    // clamped to column 1.
    if (!(left < x && x < left + block.columns * cellWidth && top < y && y < top + block.rows * cellHeight)) continue;
    // The rounded distances can reach the far border's cell count; the last cell takes them.
    const int column = std::min(static_cast<int>(vbrt::RoundHalfEven(x - left) / w), block.columns - 1);
    const int row = std::min(static_cast<int>(vbrt::RoundHalfEven(y - top) / h), block.rows - 1);
    // The corner uses the unrounded size again, so column 1 in that example reports left 5 + 20.4
    // = 25.4.
    return CellHit{block.ZAt(row, column), left + column * cellWidth, top + row * cellHeight};
  }
  return std::nullopt;
}

}  // namespace q5::view
