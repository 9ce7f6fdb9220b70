// The test writer: workbooks that record the calls made on them and keep what each save would have
// written, and a factory that can say no workbook writer is available or make the saves fail.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/workbook/workbook.h"

namespace q5::workbook {

struct RecordedSave {
  std::string path;
  std::vector<Sheet> sheets;
};

// What the recording workbooks of one factory saw, shared by all of them.
struct WorkbookRecord {
  // NewWorkbook answers null while set (no workbook writer).
  bool unavailable = false;
  // Saves answer this code and keep nothing while it is not 0.
  std::uint32_t saveFailure = 0;
  // Every call in order: "new", "sheets 1", "name 1 CFZ", "cell 1 2 3 text", "fit 1 1 256",
  // "save <path>", "close"; "unavailable" for a refused NewWorkbook.
  std::vector<std::string> calls;
  // The workbooks saved, in order.
  std::vector<RecordedSave> saves;
};

// Installs recording workbooks as the factory NewWorkbook uses; the record lives as long as the
// returned pointer and the factory. SetWorkbookFactory({}) puts the real writer back.
std::shared_ptr<WorkbookRecord> InstallRecordingWorkbooks();

}  // namespace q5::workbook
