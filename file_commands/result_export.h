// The measurement's result outputs that the files commands own: the CSV results file and the
// workbook of collected result lines.
#pragma once

#include <cstdint>

namespace q5::files {

// Writes the current results as CSV to gFileName. Answers 0 when written, else an error code.
std::int32_t Csv_SaveResults();

// Writes gResultLines to the workbook gDataFolder & gSampleName & ".xlsx" and empties them; True
// when the workbook was saved. Without a workbook writer the lines stay and the answer is False.
bool ResultLines_Export();

}  // namespace q5::files
