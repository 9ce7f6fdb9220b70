// The writer module: the sheets of a workbook written as one .xlsx file by libxlsxwriter. The
// program loads it on its first workbook, so the library is not loaded at start.
#include "platform/workbook/xlsx_writer.h"

#include <xlsxwriter.h>

#include <cerrno>
#include <span>

#include "platform/win32/errors.h"

namespace q5::workbook {

namespace {

// The code for a close the library reports as failed: what the system said, else a full disk
// (the library's write and zip errors are failed writes of the file).
std::uint32_t CloseFailure(lxw_error error, int err) {
  if (error == LXW_ERROR_MEMORY_MALLOC_FAILED) return win32::kErrorNotEnoughMemory;
  if (err != 0) return win32::ErrorFromErrno(err);
  return win32::kErrorDiskFull;
}

std::uint32_t Write(const Sheet* sheets, std::size_t count, const char* file) {
  lxw_workbook* book = workbook_new(file);
  if (book == nullptr) return win32::kErrorNotEnoughMemory;
  for (const Sheet& sheet : std::span(sheets, count)) {
    // A name the format does not take (too long, or with []:*?/\) leaves the sheet its default.
    lxw_worksheet* page = nullptr;
    if (workbook_validate_sheet_name(book, sheet.name.c_str()) == LXW_NO_ERROR) {
      page = workbook_add_worksheet(book, sheet.name.c_str());
    }
    if (page == nullptr) page = workbook_add_worksheet(book, nullptr);
    if (page == nullptr) break;
    for (const auto& [column, width] : sheet.widths) {
      const auto at = static_cast<lxw_col_t>(column - 1);
      worksheet_set_column(page, at, at, width, nullptr);
    }
    for (const auto& [row, cells] : sheet.rows) {
      for (const auto& [column, text] : cells) {
        worksheet_write_string(page, static_cast<lxw_row_t>(row - 1), static_cast<lxw_col_t>(column - 1), text.c_str(),
                               nullptr);
      }
    }
  }
  errno = 0;
  const lxw_error error = workbook_close(book);
  const int err = errno;
  if (error != LXW_NO_ERROR) return CloseFailure(error, err);
  return win32::kErrorSuccess;
}

}  // namespace

}  // namespace q5::workbook

extern "C" __attribute__((visibility("default"))) std::uint32_t q5_xlsx_write(const q5::workbook::Sheet* sheets,
                                                                              std::size_t count, const char* file) {
  return q5::workbook::Write(sheets, count, file);
}
