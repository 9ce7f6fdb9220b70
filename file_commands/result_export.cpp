#include "file_commands/result_export.h"

namespace q5::files {

// Not written yet: the files commands bring the CSV writer and the workbook.
std::int32_t Csv_SaveResults() { return 0; }
bool ResultLines_Export() { return false; }

}  // namespace q5::files
