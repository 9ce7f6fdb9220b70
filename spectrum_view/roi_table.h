// The texts of the intensity table: its headings, the window rows of the element lines and of the
// Compton window, the normalised intensities of the ratio column, which click highlights which
// windows, and the heading of a printed copy.
//
// N is gNumElementLines (0 when negative). Rows 1..N are the element lines, row N + 1 the Compton
// window; entry i of gWindowCounts and gIntensities belongs to row i. An entry the arrays do not hold
// shows an empty cell.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace q5::view {

inline constexpr int kRoiColumns = 7;
inline constexpr int kRoiRatioColumn = 6;
// Characters of each column's number field; the name column is not padded.
inline constexpr std::array<std::int16_t, kRoiColumns> kRoiCellChars = {0, 9, 9, 12, 12, 14, 9};
inline constexpr char kComptonRowName[] = "CMPT";

// The rows of element lines, N.
int RoiTable_Lines();

// Row 0: the current slot's name, "Energy1", "Energy2", "Chan-Start", "Chan-End", "Chan-Counts" and
// an empty ratio heading. The texts are cell contents as they stand, never a heading format.
std::array<std::string, kRoiColumns> RoiTable_Headings();

// The text flush right in a field of `chars` characters; a longer text keeps its leftmost `chars`
// characters. Characters are counted as the system counts them (UTF-16 units), so a regional
// separator outside ASCII is one. A field of 0 or fewer characters is empty.
std::string RoiTable_CellText(const std::string& text, int chars);

// Columns 0 to 5 of row i (1..N + 1): the name (the element line's or "CMPT"); the window's start
// and end energy in keV, "##0.0000"; its start and end channel less spectrum A's start channel,
// "###0.0000"; the window counts, "########0.00"; numbers in their fields. The element lines' windows
// are the library's, the Compton window the current slot's Compton_Start to Compton_End, and the
// energies follow the library's (spectrum A's) calibration.
std::array<std::string, kRoiColumns - 1> RoiTable_RowTexts(int row);

// The ratio column of the current slot's ratio mode: gIntensities := gWindowCounts with entries
// 1..N normalised by the library, and the heading and texts of rows 1..N (cells[i] for row i,
// cells[0] unused): each value with 14 decimals by the regional rules, cut to its 9-character field.
// A mode other than 0, 1 or 2 has no heading (the library then answers zeros).
struct RoiRatioColumn {
  std::string heading;
  std::vector<std::string> cells;
};
RoiRatioColumn RoiTable_Ratio();

// What a click in the table selects, from the cell the selection started at (row, col) and its far
// end (rowSel, colSel). Only a selection within the name column highlights: from row 0 the whole
// table is selected and copied (and nothing highlighted); one row r highlights its window (r, N + 1
// the Compton window); rows 1 down to N or N + 1 highlight every element line's window (-1). Any
// other selection highlights nothing (0), as does a row whose number does not fit 16 bits.
struct RoiSelection {
  bool wholeTable = false;
  std::int16_t line = 0;
};
RoiSelection RoiTable_Selection(int row, int col, int rowSel, int colSel);

// The heading of a printed copy: two carriage returns, a tab, the date "MM-DD-YYYY", a tab, the time
// "HH:MM:SS" (24-hour, the regional time separator) and two carriage returns, by the clock in force.
std::string RoiTable_PrintHeading();

}  // namespace q5::view
