// Spreadsheet workbooks of text cells, written as Office Open XML files. A workbook is built in
// memory through the calls an automation client makes (sheets, names, cell texts, column fitting)
// and written whole by SaveAs. Which writer makes the workbooks is a seam: the real one writes .xlsx
// files, tests install a recording one.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace q5::workbook {

// The sheet's limits; cells beyond them are left out.
constexpr std::int64_t kMaxRows = 1048576;
constexpr std::int64_t kMaxColumns = 16384;
// The most characters (UTF-16 units) a cell holds.
constexpr std::size_t kMaxCellChars = 32767;
// Column widths in characters of the default font.
constexpr double kDefaultColumnWidth = 8.43;
constexpr double kMaxColumnWidth = 255.0;

// One sheet as built so far: its name, its cells by row and column (1-based) and the widths that
// fitting gave its columns.
struct Sheet {
  std::string name;
  std::map<std::int64_t, std::map<std::int64_t, std::string>> rows;
  std::map<std::int64_t, double> widths;
};

class Workbook {
 public:
  // A new workbook holds one sheet, "Sheet1".
  Workbook();
  virtual ~Workbook() = default;
  Workbook(const Workbook&) = delete;
  Workbook& operator=(const Workbook&) = delete;

  int SheetCount() const { return static_cast<int>(sheets_.size()); }
  // Adds sheets after the last one until there are `count` (more than 255 are not added).
  virtual void EnsureSheets(int count);
  // Sheet `index` (1-based) takes the name; another index changes nothing.
  virtual void SetSheetName(int index, std::string_view name);
  // The cell at `row`, `column` (1-based) of sheet `index` takes the text, made valid UTF-8 and cut
  // to kMaxCellChars (CellText). A cell outside the sheet's limits or of a missing sheet is left
  // out; an empty text empties the cell.
  virtual void SetCellText(int index, std::int64_t row, std::int64_t column, std::string_view text);
  // Columns first to last (1-based, within the limits) of sheet `index` take the width of their
  // longest text as it stands now (ColumnWidthFor).
  virtual void FitColumns(int index, std::int64_t first, std::int64_t last);
  // Writes the workbook to `path` (native bytes): a file already there is replaced only by a
  // complete workbook, and no other file is left behind. Answers 0, or the Win32 code of the
  // failure (3 a missing folder, 5 a folder that refuses the file, 112 a full disk, ...).
  virtual std::uint32_t SaveAs(const std::string& path) = 0;
  // Ends the workbook; later calls change nothing and a later SaveAs answers 6.
  virtual void Close();

  const std::vector<Sheet>& Sheets() const { return sheets_; }
  bool Closed() const { return closed_; }

 private:
  Sheet* SheetAt(int index);

  std::vector<Sheet> sheets_;
  bool closed_ = false;
};

// The text as a cell keeps it: bytes that are not UTF-8 and zero bytes become U+FFFD, and the
// text is cut after kMaxCellChars UTF-16 units (never inside a character).
std::string CellText(std::string_view text);
// The width that fits a text of these characters: its UTF-16 length and a little room, at least
// the default width, at most kMaxColumnWidth.
double ColumnWidthFor(std::string_view cellText);

// Makes a new workbook, or answers null when no workbook writer is available.
using WorkbookFactory = std::function<std::unique_ptr<Workbook>()>;
std::unique_ptr<Workbook> NewWorkbook();
// Installs the factory NewWorkbook uses; an empty one puts the real writer back.
void SetWorkbookFactory(WorkbookFactory factory);

// The real writer (libxlsxwriter).
std::unique_ptr<Workbook> NewXlsxWorkbook();

// Tests: the step that gives the real writer's finished file the target's name, answering as
// ::rename does (0, or -1 with errno set); an empty one puts the system's rename back.
using RenameStep = std::function<int(const char* from, const char* to)>;
void SetXlsxRenameStep(RenameStep step);

}  // namespace q5::workbook
