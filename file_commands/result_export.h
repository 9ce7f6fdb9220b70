// The measurement's result outputs that the files commands own: the CSV results file and the
// workbook of collected result lines.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/workbook/workbook.h"

namespace q5::files {

// Writes the current results as CSV to gFileName, that name exactly: a caller that wants another
// case of the name to be the file replaced resolves it first (vbrt::ResolveFileIgnoringCase), so a
// save never looks through its folder. The file holds the title line, the library's CSV text of
// spectrum A and, while "&Conc" is enabled, the result table; bytes in the ANSI code page. A name not
// ending in ".csv" (any case) writes nothing and answers 0. Answers 0 when written, else the Win32
// code of the failing step (the file that was there stays as it was). After a written file the click
// sounds when the warning beep is on and the automatic trigger off.
std::int32_t Csv_SaveResults_Resolved();

// A cell of the result table as the CSV file takes it: a text, or a number.
struct ResultTableCell {
  std::string text;
  bool isNumber = false;
  double value = 0.0;
};
using ResultTableRows = std::vector<std::vector<ResultTableCell>>;

// The result table the CSV file reads: loads the table (when it is not loaded), answers its grid
// row by row, and unloads it again, which also closes it when it was open. The program's own source
// fills the table as its window does (headings, element-line names, intensities and, while "&Conc"
// is enabled, concentrations of the averaged chemistry) and unloads the window "EdRTbl".
using ResultTableSource = std::function<ResultTableRows()>;
ResultTableRows ResultTable_LoadAndUnload();
// Tests: the source the CSV file reads; an empty one puts the program's own back.
void SetResultTableSource(ResultTableSource source);

// Fills sheet `sheetIndex` (1-based; sheets are added after the last until there are that many) of
// `wb` from `text`: the sheet takes the name, line k of the text (split at CR LF) goes to row
// rowOffset + k + 1 and its field m (split at tabs) to column m + 1, as text. Empties `text`.
void Excel_FillSheet(workbook::Workbook& wb, std::int16_t sheetIndex, std::int16_t rowOffset,
                     const std::string& sheetName, std::string& text);

// Writes gResultLines to the workbook gDataFolder & gSampleName & ".xlsx", one sheet "CFZ", columns A
// to IV fitted, and empties them; True when the workbook was saved. Nothing happens while there are no
// lines. Without a workbook writer, or when the save fails, the lines stay for the next export (a
// failed save shows a note in the status bar). An export to the path of the previous export while
// sequence mode stays on writes that export's rows again with the new lines below them, so one
// sequence keeps all its lines in one workbook. The name is taken as it stands (the folder is not read
// for another case of it).
bool ResultLines_Export();

}  // namespace q5::files
