// The texts of the result table: the headings of row 0 and the number text of a cell.
#pragma once

#include <array>
#include <string>

namespace q5::view {

// Row 0 of the result table, one text per column: the current slot's name, the date and time of
// the clock in force as "MM-DD-YYYY HH:MM:SS", and "Concentration (" with the calibration's base
// name and ")" while "&Conc" is enabled, else 20 blanks (which keep the column that wide). The
// texts go into the cells as they stand; none of them is read as a heading format.
std::array<std::string, 3> ResultTable_Headings();

// A cell's number: 10 decimals, a digit before the decimal separator whatever the regional
// settings say of a leading zero, the regional separator and grouping. A value that is not a
// finite number gives "".
std::string ResultTable_NumberText(double value);

}  // namespace q5::view
