/*
 * Holds the in-memory model that every writer shares: a Workbook keeps a vector of sheets, each a
 * sparse map from rows to columns to text, plus fitted widths. Mutators reach a sheet through
 * SheetAt, which yields null for a closed workbook or a bad index. Cell texts and sheet names pass
 * through CellText. FitColumns derives widths with ColumnWidthFor. NewWorkbook uses the installed
 * process-wide factory, or NewXlsxWorkbook when none is installed.
 */
#include "platform/workbook/workbook.h"

#include <algorithm>
#include <utility>

namespace q5::workbook {

namespace {

// A workbook never needs more sheets than this; a larger request is a damaged index.
constexpr int kMaxSheets = 255;
// Room beside the longest text, in characters.
constexpr double kWidthPadding = 1.0;

// The UTF-8 bytes of U+FFFD.
constexpr char kReplacement[] = "\xEF\xBF\xBD";

// Length of the UTF-8 sequence starting at text[at], or 0 when the bytes there are no valid one
// (overlong forms, surrogates and values above U+10FFFF are not valid).
std::size_t SequenceLength(std::string_view text, std::size_t at) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(at);
  if (lead < 0x80) return 1;
  std::size_t length = 0;
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  // A sequence cut off by the end of the text counts as invalid.
  if (at + length > text.size()) return 0;
  // Only the second byte has a narrowed range: E0 needs A0 to BF (no overlong forms), ED needs 80
  // to 9F (no surrogates), F0 needs 90 to BF, and F4 needs 80 to 8F.
  if (byte(at + 1) < low || byte(at + 1) > high) return 0;
  for (std::size_t i = 2; i < length; ++i) {
    if (byte(at + i) < 0x80 || byte(at + i) > 0xBF) return 0;
  }
  return length;
}

// UTF-16 units of valid UTF-8 text.
std::size_t Utf16Length(std::string_view text) {
  std::size_t units = 0;
  for (const char c : text) {
    const auto b = static_cast<unsigned char>(c);
    // Each non-continuation byte counts one unit, and a four-byte lead counts two (a surrogate
    // pair). Example: "é" plus an emoji, C3 A9 F0 9F 98 80, gives 1 + 2 = 3. The input must
    // already be valid UTF-8.
    if ((b & 0xC0) != 0x80) units += b >= 0xF0 ? 2 : 1;
  }
  return units;
}

}  // namespace

std::string CellText(std::string_view text) {
  std::string out;
  out.reserve(std::min(text.size(), kMaxCellChars * 3));
  std::size_t units = 0;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t length = SequenceLength(text, at);
    // A zero byte is treated as invalid, so it becomes U+FFFD as well.
    const bool valid = length != 0 && text[at] != '\0';
    const std::size_t needs = valid && length == 4 ? 2 : 1;
    // The loop stops before a character that would pass the limit, so a pair is never split.
    // Example: with 32766 units used, a four-byte character needing 2 ends the text at 32766.
    if (units + needs > kMaxCellChars) break;
    units += needs;
    if (valid) {
      out.append(text.substr(at, length));
    } else {
      out.append(kReplacement);
      // Only one byte is skipped, so the next byte is examined afresh; every bad byte gets its own
      // replacement.
      length = 1;
    }
    at += length;
  }
  return out;
}

double ColumnWidthFor(std::string_view cellText) {
  const double chars = static_cast<double>(Utf16Length(cellText));
  // Example: "abc" gives 3 + 1 = 4, which is clamped up to 8.43; a 300-character text is clamped
  // down to 255.
  return std::clamp(chars + kWidthPadding, kDefaultColumnWidth, kMaxColumnWidth);
}

Workbook::Workbook() { sheets_.push_back(Sheet{"Sheet1", {}, {}}); }

Sheet* Workbook::SheetAt(int index) {
  if (closed_ || index < 1 || index > SheetCount()) return nullptr;
  return &sheets_[static_cast<std::size_t>(index - 1)];
}

void Workbook::EnsureSheets(int count) {
  if (closed_) return;
  count = std::min(count, kMaxSheets);
  while (SheetCount() < count) sheets_.push_back(Sheet{"Sheet" + std::to_string(SheetCount() + 1), {}, {}});
}

void Workbook::SetSheetName(int index, std::string_view name) {
  if (Sheet* sheet = SheetAt(index)) sheet->name = CellText(name);
}

void Workbook::SetCellText(int index, std::int64_t row, std::int64_t column, std::string_view text) {
  Sheet* sheet = SheetAt(index);
  if (sheet == nullptr || row < 1 || row > kMaxRows || column < 1 || column > kMaxColumns) return;
  if (text.empty()) {
    const auto found = sheet->rows.find(row);
    if (found == sheet->rows.end()) return;
    found->second.erase(column);
    // A row left without cells is removed, so fitting and writers never meet empty rows.
    if (found->second.empty()) sheet->rows.erase(found);
    return;
  }
  sheet->rows[row][column] = CellText(text);
}

void Workbook::FitColumns(int index, std::int64_t first, std::int64_t last) {
  Sheet* sheet = SheetAt(index);
  if (sheet == nullptr) return;
  first = std::max<std::int64_t>(first, 1);
  last = std::min<std::int64_t>(last, kMaxColumns);
  if (first > last) return;
  std::map<std::int64_t, double> fitted;
  for (const auto& [row, cells] : sheet->rows) {
    for (auto cell = cells.lower_bound(first); cell != cells.end() && cell->first <= last; ++cell) {
      double& width = fitted[cell->first];
      width = std::max(width, ColumnWidthFor(cell->second));
    }
  }
  // A column without text goes back to the default width.
  for (auto it = sheet->widths.lower_bound(first); it != sheet->widths.end() && it->first <= last;) {
    it = sheet->widths.erase(it);
  }
  for (const auto& [column, width] : fitted) {
    if (width > kDefaultColumnWidth) sheet->widths[column] = width;
  }
}

void Workbook::Close() { closed_ = true; }

namespace {

WorkbookFactory& Factory() {
  static WorkbookFactory factory;
  return factory;
}

}  // namespace

std::unique_ptr<Workbook> NewWorkbook() {
  const WorkbookFactory& factory = Factory();
  return factory ? factory() : NewXlsxWorkbook();
}

void SetWorkbookFactory(WorkbookFactory factory) { Factory() = std::move(factory); }

}  // namespace q5::workbook
