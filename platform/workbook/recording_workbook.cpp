/*
 * Wraps the base Workbook so that each call first appends a text line to the shared WorkbookRecord
 * and then does the base class's work; the sheets kept therefore match what a real workbook would
 * hold. SaveAs writes no file: it copies the sheets into the record's saves, or answers a
 * configured failure code. InstallRecordingWorkbooks hands NewWorkbook a factory that captures the
 * record.
 */
#include "platform/workbook/recording_workbook.h"

#include <utility>

#include "platform/win32/errors.h"

namespace q5::workbook {

namespace {

class RecordingWorkbook final : public Workbook {
 public:
  explicit RecordingWorkbook(std::shared_ptr<WorkbookRecord> record) : record_(std::move(record)) {
    record_->calls.push_back("new");
  }

  void EnsureSheets(int count) override {
    record_->calls.push_back("sheets " + std::to_string(count));
    Workbook::EnsureSheets(count);
  }
  void SetSheetName(int index, std::string_view name) override {
    record_->calls.push_back("name " + std::to_string(index) + " " + std::string(name));
    Workbook::SetSheetName(index, name);
  }
  void SetCellText(int index, std::int64_t row, std::int64_t column, std::string_view text) override {
    record_->calls.push_back("cell " + std::to_string(index) + " " + std::to_string(row) + " " +
                             std::to_string(column) + " " + std::string(text));
    Workbook::SetCellText(index, row, column, text);
  }
  void FitColumns(int index, std::int64_t first, std::int64_t last) override {
    record_->calls.push_back("fit " + std::to_string(index) + " " + std::to_string(first) + " " + std::to_string(last));
    Workbook::FitColumns(index, first, last);
  }
  std::uint32_t SaveAs(const std::string& path) override {
    record_->calls.push_back("save " + path);
    // The call is logged before any check. A closed workbook answers the invalid-handle code even
    // when saveFailure is set, because the closed check comes first.
    if (Closed()) return win32::kErrorInvalidHandle;
    if (record_->saveFailure != 0) return record_->saveFailure;
    record_->saves.push_back({path, Sheets()});
    return win32::kErrorSuccess;
  }
  void Close() override {
    record_->calls.push_back("close");
    Workbook::Close();
  }

 private:
  std::shared_ptr<WorkbookRecord> record_;
};

}  // namespace

std::shared_ptr<WorkbookRecord> InstallRecordingWorkbooks() {
  auto record = std::make_shared<WorkbookRecord>();
  // The lambda holds its own shared_ptr, so the record lives while the factory is installed.
  // Because unavailable is read on every call, a test may toggle it after installing.
  SetWorkbookFactory([record]() -> std::unique_ptr<Workbook> {
    if (record->unavailable) {
      record->calls.push_back("unavailable");
      return nullptr;
    }
    return std::make_unique<RecordingWorkbook>(record);
  });
  return record;
}

}  // namespace q5::workbook
