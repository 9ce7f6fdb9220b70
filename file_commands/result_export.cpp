#include "file_commands/result_export.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <string_view>
#include <utility>

#include "file_commands/click_beep.h"
#include "platform/oleaut/oleaut.h"
#include "platform/ui/sound.h"
#include "platform/vbrt/numbers.h"
#include "platform/vbrt/paths.h"
#include "platform/win32/errors.h"
#include "platform/win32/files.h"
#include "platform/win32/text.h"
#include "program/globals.h"
#include "program/library_binder.h"
#include "program/main_form.h"
#include "program/version.h"
#include "spectrum_library/text_spectrum.h"
#include "spectrum_view/result_table.h"
#include "spectrum_view/view_services.h"
#include "spectrum_view/window_counts.h"

namespace q5::files {

namespace {

using namespace q5::core;

constexpr std::string_view kCsvExtension = ".CSV";
constexpr int kTableDecimals = 10;
// The grid's rows beyond the element lines that still go into the file.
constexpr int kExtraTableRows = 2;

constexpr char kSheetName[] = "CFZ";
constexpr std::int64_t kFitFirstColumn = 1;   // A
constexpr std::int64_t kFitLastColumn = 256;  // IV
constexpr char kWorkbookExtension[] = ".xlsx";
constexpr char kStatusPanel[] = "SampleName";

bool ConcEnabled() {
  const MainForm* form = CurrentMainForm();
  return form != nullptr && form->MenuEnabled("M1Conc");
}

std::string UpperAscii(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

// ---- CSV ----------------------------------------------------------------------------------------

ResultTableSource& Source() {
  static ResultTableSource source;
  return source;
}

ResultTableCell TextCell(std::string text) { return {std::move(text), false, 0.0}; }
ResultTableCell NumberCell(const std::vector<double>& values, int i) {
  if (i < 0 || static_cast<std::size_t>(i) >= values.size()) return TextCell({});
  return {{}, true, values[static_cast<std::size_t>(i)]};
}

// A table cell in the file: numbers with a point, no grouping and 10 decimals whatever the regional
// settings (the table on screen shows them regionally, and a regional comma would split the field);
// a text holding a comma or a quote is quoted, its quotes doubled.
std::string CsvCell(const ResultTableCell& cell) {
  if (cell.isNumber) return std::isfinite(cell.value) ? vbrt::FixedTextInvariant(cell.value, kTableDecimals) : "";
  if (cell.text.find_first_of(",\"") == std::string::npos) return cell.text;
  std::string quoted = "\"";
  for (const char c : cell.text) {
    quoted.push_back(c);
    if (c == '"') quoted.push_back('"');
  }
  quoted.push_back('"');
  return quoted;
}

// Rows 0 to the smaller of the last row and the element lines + 2; cells joined by ",", rows by CR.
std::string TableText(const ResultTableRows& rows) {
  const int lines = std::max<int>(0, gNumElementLines);
  const int last = std::min<int>(static_cast<int>(rows.size()) - 1, lines + kExtraTableRows);
  std::string text;
  for (int r = 0; r <= last; ++r) {
    const auto& cells = rows[static_cast<std::size_t>(r)];
    for (std::size_t c = 0; c < cells.size(); ++c) {
      if (c > 0) text.push_back(',');
      text += CsvCell(cells[c]);
    }
    if (r < last) text.push_back('\r');
  }
  return text;
}

// The library's CSV text of spectrum A, with the header block when a spectrum is loaded, appended
// to `bytes` in the code page.
bool SpectrumText(const std::string& label, std::string& bytes) {
  const std::u16string wide = win32::Utf8ToUtf16(label);
  VARIANT labelValue;
  VariantInit(&labelValue);
  labelValue.vt = VT_BSTR;
  labelValue.bstrVal = SysAllocStringLen(wide.data(), static_cast<std::uint32_t>(wide.size()));
  VARIANT out;
  VariantInit(&out);
  const BSTR answer = Q5_QUARNEX(PDZ2CSV)(gPdzLoaded ? -1 : 0, &labelValue, &out);
  const bool built = answer != nullptr && out.vt == VT_BSTR;
  if (built) win32::Utf16ToAnsiAppend(std::u16string_view(out.bstrVal, SysStringLen(out.bstrVal)), bytes);
  VariantClear(&out);
  VariantClear(&labelValue);
  return built;
}

// ---- Workbook -----------------------------------------------------------------------------------

std::vector<std::string> SplitLines(std::string_view text) {
  std::vector<std::string> lines;
  std::size_t at = 0;
  for (;;) {
    const std::size_t end = text.find("\r\n", at);
    lines.emplace_back(text.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at));
    if (end == std::string_view::npos) return lines;
    at = end + 2;
  }
}

std::string JoinLines(const std::vector<std::string>& lines) {
  std::string text;
  for (std::size_t k = 0; k < lines.size(); ++k) {
    if (k > 0) text += "\r\n";
    text += lines[k];
  }
  return text;
}

// The last workbook written: where, in which sequence, and the lines its rows hold.
struct WrittenWorkbook {
  bool any = false;
  std::string path;
  bool seqMode = false;
  std::int32_t seqNumber = 0;
  std::vector<std::string> lines;
};

WrittenWorkbook& LastWritten() {
  static WrittenWorkbook last;
  return last;
}

// A sequence keeps its base name, so each of its exports would replace the workbook of the one
// before: the rows written then stay, and the new lines go below them. A sequence started anew
// counts its runs from the start again.
bool ContinuesLastWorkbook(const std::string& path) {
  const WrittenWorkbook& last = LastWritten();
  return last.any && gSeqMode && last.seqMode && last.path == path && gSeqNumber >= last.seqNumber;
}

void WorkbookFailure_Show(const std::string& path) {
  MainForm* form = CurrentMainForm();
  if (form == nullptr) return;
  const std::size_t slash = path.rfind('/');
  form->UpdateStatusBar2_Set(kStatusPanel, "Not saved: " + path.substr(slash == std::string::npos ? 0 : slash + 1));
}

}  // namespace

// ---- CSV ----------------------------------------------------------------------------------------

ResultTableRows ResultTable_LoadAndUnload() {
  if (const ResultTableSource& source = Source()) return source();
  // Loading the table starts its series of results afresh and fills it; a table already loaded
  // keeps what it shows.
  if (!gResultTableOpen) {
    gResultTableOpen = true;
    gChemRingCount = 0;
    gChemRingSlot = 0;
    view::Chemistry_CalcAveraged();
  }
  const bool conc = ConcEnabled();
  const int lines = std::max<int>(0, gNumElementLines);
  ResultTableRows rows;
  rows.reserve(static_cast<std::size_t>(lines) + 1);
  std::vector<ResultTableCell> headings;
  for (std::string& heading : view::ResultTable_Headings()) headings.push_back(TextCell(std::move(heading)));
  rows.push_back(std::move(headings));
  for (int i = 1; i <= lines; ++i) {
    rows.push_back({TextCell(view::EnergyLine_Name(i, gElementLines)), NumberCell(gIntensities, i),
                    conc ? NumberCell(gConcentrations, i) : TextCell({})});
  }
  gResultTableOpen = false;
  if (MainForm* form = CurrentMainForm()) form->UnloadWindow("EdRTbl");
  return rows;
}

void SetResultTableSource(ResultTableSource source) { Source() = std::move(source); }

std::int32_t Csv_SaveResults_Resolved() {
  const std::string name = gFileName;
  if (name.size() < kCsvExtension.size() ||
      UpperAscii(std::string_view(name).substr(name.size() - kCsvExtension.size())) != kCsvExtension) {
    return 0;
  }
  const std::size_t slash = name.rfind('/');
  const std::string file = slash == std::string::npos ? name : name.substr(slash + 1);
  const std::string label =
      file.substr(0, file.size() >= kCsvExtension.size() ? file.size() - kCsvExtension.size() : 0);

  std::uint32_t code = win32::kErrorSuccess;
  win32::ReplacingFile out = win32::ReplacingFile::Create(name, code);
  if (code != win32::kErrorSuccess) return static_cast<std::int32_t>(code);

  // The file's bytes are built in a buffer kept from one file to the next: a group conversion
  // writes one file after another, each as large as the one before.
  static std::string bytes;
  bytes.clear();
  win32::Utf16ToAnsiAppend(win32::Utf8ToUtf16(std::string(kCompanyName) + " " + kProductName + " Spectrum \r"), bytes);
  if (!SpectrumText(label, bytes)) return static_cast<std::int32_t>(win32::kErrorNotEnoughMemory);
  if (ConcEnabled()) {
    bytes += '\r';
    win32::Utf16ToAnsiAppend(win32::Utf8ToUtf16(TableText(ResultTable_LoadAndUnload())), bytes);
  }
  bytes += "\r\n";
  code = out.Output().Write(bytes.data(), bytes.size());
  if (code == win32::kErrorSuccess) code = out.Commit();
  if (code != win32::kErrorSuccess) return static_cast<std::int32_t>(code);

  if (gWarningBeep == 1 && !gAutoTrigger) ClickBeep_Play();
  return 0;
}

// ---- Workbook -----------------------------------------------------------------------------------

void Excel_FillSheet(workbook::Workbook& wb, std::int16_t sheetIndex, std::int16_t rowOffset,
                     const std::string& sheetName, std::string& text) {
  wb.EnsureSheets(sheetIndex);
  wb.SetSheetName(sheetIndex, sheetName);
  const std::vector<std::string> lines = SplitLines(text);
  text.clear();
  for (std::size_t k = 0; k < lines.size(); ++k) {
    const std::string_view line = lines[k];
    const std::int64_t row = std::int64_t{rowOffset} + static_cast<std::int64_t>(k) + 1;
    std::int64_t column = 1;
    std::size_t at = 0;
    for (;;) {
      const std::size_t tab = line.find('\t', at);
      const std::string_view field = line.substr(at, tab == std::string_view::npos ? std::string_view::npos : tab - at);
      if (!field.empty()) wb.SetCellText(sheetIndex, row, column, field);
      if (tab == std::string_view::npos) break;
      at = tab + 1;
      ++column;
    }
  }
}

bool ResultLines_Export() {
  if (gResultLines.empty()) return false;
  std::unique_ptr<workbook::Workbook> wb = workbook::NewWorkbook();
  if (wb == nullptr) return false;

  // The name as planned, as the run's other files are saved: a save never reads its folder, so it
  // takes the same time beside ten files or ten thousand.
  const std::string path = gDataFolder + gSampleName + kWorkbookExtension;
  std::vector<std::string> lines;
  std::vector<std::string> added = SplitLines(gResultLines);
  if (ContinuesLastWorkbook(path)) {
    lines = LastWritten().lines;
    // A text without a header starts with an empty line; below earlier rows it would leave a gap.
    if (!added.empty() && added.front().empty()) added.erase(added.begin());
  }
  lines.insert(lines.end(), std::make_move_iterator(added.begin()), std::make_move_iterator(added.end()));

  // The collected lines are emptied only once the workbook holds them.
  std::string text = JoinLines(lines);
  Excel_FillSheet(*wb, 1, 0, kSheetName, text);
  wb->FitColumns(1, kFitFirstColumn, kFitLastColumn);
  const std::uint32_t code = wb->SaveAs(path);
  wb->Close();
  if (code != win32::kErrorSuccess) {
    WorkbookFailure_Show(path);
    return false;
  }
  gResultLines.clear();
  LastWritten() = {true, path, gSeqMode, gSeqNumber, std::move(lines)};
  return true;
}

}  // namespace q5::files
