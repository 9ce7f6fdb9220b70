// Sort files (SRZ): the reader, the table's accessors and the grading of a measurement.
//
// Layouts (integers little-endian):
//   versions 12 and 50                         version 51
//   @2  u16 version                            @2  u16 version
//   @10 i16 n   @14 i16 g   @18 i16 base       @4 i16 n  @6 i16 g  @8 i16 base
//   @40 n x (2 bytes, u16 Z, 2 bytes, u16      @10 n x (u16 Z, u16 line index)
//       line kind (12) or index (50))
//   g grades: 4 bytes, 12-byte ANSI name,      g grades: 10-byte text A, 10-byte text B, 40-byte
//       n x (2 bytes, f32 min, 2 bytes,            ANSI name, n x (f64 min, f64 max)
//       f32 max)
//   then the back-scatter part: u16 flag; when not 0 an i32 count m; when m >= 2, m entries of a
//   u32 code and m f64.
#include "spectrum_library/sort_file.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/win32/files.h"
#include "platform/win32/text.h"
#include "spectrum_library/internal/byte_cursor.h"
#include "spectrum_library/internal/conventions.h"
#include "spectrum_library/internal/sort_table.h"
#include "spectrum_library/internal/workspace.h"

namespace quarnex {

namespace {

SortTable gSortTable;

// Older files may end right after the grades: the back-scatter flag and count then read as zero,
// as if the file went on with six zero bytes.
constexpr std::size_t kMissingTailBytes = 6;

constexpr std::size_t kElementListOffset51 = 10;
constexpr std::size_t kElementListOffsetOld = 40;
constexpr std::size_t kCountsOffsetOld = 10;  // n at 10, g at 14, base at 18
constexpr std::size_t kCountStrideOld = 4;

constexpr std::size_t kOldNameBytes = 12;
constexpr std::size_t kOldGradeLeadBytes = 4;
constexpr std::size_t kOldRangeBytes = 12;  // 2 bytes, f32, 2 bytes, f32
constexpr std::size_t kTextBytes51 = 10;
constexpr std::size_t kNameBytes51 = 40;
constexpr std::size_t kRangeBytes51 = 16;

// Line kinds of a version-12 element list.
constexpr std::uint16_t kKindK = 1;
constexpr std::uint16_t kKindL = 2;
constexpr std::int16_t kKa1 = 0;
constexpr std::int16_t kLa1 = 5;
constexpr std::int16_t kLb1 = 7;
constexpr int kMaskBits = 16;

constexpr double kRatioScale = 1000.0;

constexpr std::uint32_t kFieldTextA = 1;
constexpr std::uint32_t kFieldTextB = 2;
constexpr std::uint32_t kFieldName = 3;

// Upper case as the system's wide upper-casing gives it for the characters a Windows-1252 name can
// hold: ASCII, the Latin-1 letters and the few letters of the code page above U+00FF.
char16_t ToUpper(char16_t c) {
  if (c >= u'a' && c <= u'z') return static_cast<char16_t>(c - 0x20);
  if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return static_cast<char16_t>(c - 0x20);
  switch (c) {
    case 0xFF: return 0x178;   // y diaeresis
    case 0x161: return 0x160;  // s caron
    case 0x153: return 0x152;  // oe
    case 0x17E: return 0x17D;  // z caron
    default: return c;
  }
}

// An ANSI text field: up to its first zero byte (and, for the older name field, its first "."),
// converted from the system code page.
std::u16string FieldText(std::string_view bytes, bool cutAtDot) {
  std::size_t end = bytes.find('\0');
  if (end == std::string_view::npos) end = bytes.size();
  if (cutAtDot) {
    const std::size_t dot = bytes.substr(0, end).find('.');
    if (dot != std::string_view::npos) end = dot;
  }
  return q5::win32::AnsiToUtf16(bytes.substr(0, end));
}

std::u16string UpperCase(std::u16string text) {
  for (char16_t& c : text) c = ToUpper(c);
  return text;
}

// Position of z in the L-beta list the program keeps (ReadZELParams), or -1.
int LBetaPosition(std::int16_t z) {
  SAFEARRAY** variable = Workspace().energy.lBetaList;
  const SAFEARRAY* list = variable == nullptr ? nullptr : *variable;
  if (list == nullptr || list->cDims != 1 || list->cbElements != sizeof(std::int16_t) || list->pvData == nullptr)
    return -1;
  const auto* numbers = static_cast<const std::int16_t*>(list->pvData);
  for (std::uint32_t k = 0; k < list->rgsabound[0].cElements; ++k) {
    if (numbers[k] == z) return static_cast<int>(k);
  }
  return -1;
}

// A version-12 line kind: K gives Ka1; L gives La1, or Lb1 for an element at position k of the
// L-beta list with bit k of spectrum A's LBetaMask set. Other values stay.
std::int16_t LineFromKind(std::int16_t z, std::uint16_t kind) {
  if (kind == kKindK) return kKa1;
  if (kind != kKindL) return static_cast<std::int16_t>(kind);
  const int k = LBetaPosition(z);
  const std::uint16_t mask = Workspace().slots[0].header.LBetaMask;
  return k >= 0 && k < kMaskBits && ((mask >> k) & 1u) != 0 ? kLb1 : kLa1;
}

// Reads the whole file, followed by kMissingTailBytes zero bytes. False when it cannot be read.
bool ReadWholeFile(const char* path, std::vector<std::uint8_t>& bytes, std::size_t& fileSize) {
  std::uint32_t err = 0;
  q5::win32::File file = q5::win32::File::OpenRead(path, err);
  if (!file.IsOpen()) return false;
  std::uint64_t size = 0;
  if (file.Size(size) != 0 || size > std::numeric_limits<std::size_t>::max() - kMissingTailBytes) return false;
  fileSize = static_cast<std::size_t>(size);
  try {
    bytes.assign(fileSize + kMissingTailBytes, 0);
  } catch (const std::bad_alloc&) { return false; }
  return fileSize == 0 || file.ReadAt(0, bytes.data(), fileSize) == 0;
}

bool ParseSortFile(std::span<const std::uint8_t> bytes, std::size_t fileSize, SortTable& table,
                   std::uint16_t& lBetaRuleFlag) {
  // Every field up to the end of the grades must come from the file itself.
  ByteCursor cursor(bytes.first(fileSize));
  cursor.Seek(2);
  table.version = cursor.U16();
  const bool v51 = table.version == kSortVersion51;
  if (!v51 && table.version != kSortVersion12 && table.version != kSortVersion50) return false;

  std::int16_t n = 0;
  std::int16_t g = 0;
  if (v51) {
    n = cursor.I16();
    g = cursor.I16();
    table.baseElement = cursor.I16();
    cursor.Seek(kElementListOffset51);
  } else {
    cursor.Seek(kCountsOffsetOld);
    n = cursor.I16();
    cursor.Seek(kCountsOffsetOld + kCountStrideOld);
    g = cursor.I16();
    cursor.Seek(kCountsOffsetOld + 2 * kCountStrideOld);
    table.baseElement = cursor.I16();
    cursor.Seek(kElementListOffsetOld);
  }
  if (cursor.Failed() || n < 0 || g < 1) return false;

  const std::uint64_t elementBytes = static_cast<std::uint64_t>(n) * (v51 ? 4 : 8);
  const std::uint64_t gradeBytes =
      v51 ? 2 * kTextBytes51 + kNameBytes51 + static_cast<std::uint64_t>(n) * kRangeBytes51
          : kOldGradeLeadBytes + kOldNameBytes + static_cast<std::uint64_t>(n) * kOldRangeBytes;
  // Checked before anything is allocated, so counts from a short file never size a table.
  if (!cursor.Has(elementBytes + gradeBytes * static_cast<std::uint64_t>(g))) return false;

  table.elements.resize(static_cast<std::size_t>(n));
  for (ElementLine& element : table.elements) {
    if (v51) {
      element.Z = cursor.I16();
      element.Line = cursor.I16();
    } else {
      cursor.Skip(2);
      element.Z = cursor.I16();
      cursor.Skip(2);
      const std::uint16_t kind = cursor.U16();
      element.Line = table.version == kSortVersion12 ? LineFromKind(element.Z, kind) : static_cast<std::int16_t>(kind);
    }
  }

  table.grades.resize(static_cast<std::size_t>(g));
  for (SortGrade& grade : table.grades) {
    if (v51) {
      grade.textA = FieldText(cursor.Chars(kTextBytes51), false);
      grade.textB = FieldText(cursor.Chars(kTextBytes51), false);
      grade.name = UpperCase(FieldText(cursor.Chars(kNameBytes51), false));
    } else {
      cursor.Skip(kOldGradeLeadBytes);
      grade.name = UpperCase(FieldText(cursor.Chars(kOldNameBytes), true));
    }
    grade.ranges.resize(static_cast<std::size_t>(n));
    for (SortGrade::Range& range : grade.ranges) {
      if (v51) {
        range.minimum = cursor.F64();
        range.maximum = cursor.F64();
      } else {
        cursor.Skip(2);
        range.minimum = cursor.F32();
        cursor.Skip(2);
        range.maximum = cursor.F32();
      }
    }
  }
  if (cursor.Failed()) return false;

  // The back-scatter flag and count may lie in the missing tail; the entries may not.
  ByteCursor tail(bytes, cursor.Position());
  SortBackScatter& bs = table.backScatter;
  bs.flag = tail.U16();
  if (bs.flag != 0) {
    bs.count = tail.I32();
    if (bs.count >= 2) {
      const auto m = static_cast<std::uint64_t>(bs.count);
      const std::uint64_t fileLeft = fileSize > tail.Position() ? fileSize - tail.Position() : 0;
      // Each entry takes at least 12 bytes; checking that first keeps the product below overflow.
      if (m > fileLeft / 12 || m * (4 + 8 * m) > fileLeft) return false;
      bs.codes.resize(static_cast<std::size_t>(m));
      bs.coefficients.resize(static_cast<std::size_t>(m * m));
      for (std::uint64_t e = 0; e < m; ++e) {
        bs.codes[e] = tail.U32();
        for (std::uint64_t i = 0; i < m; ++i) bs.coefficients[e * m + i] = tail.F64();
      }
    }
  }
  if (tail.Failed()) return false;
  lBetaRuleFlag = table.version == kSortVersion12 ? 0xFFFF : 0;
  return true;
}

}  // namespace

SortTable& Sorting() { return gSortTable; }

bool ReadSortFile(const char* path, std::uint16_t& lBetaRuleFlag) {
  SortTable& table = Sorting();
  table.Clear();
  if (path == nullptr) return false;
  std::vector<std::uint8_t> bytes;
  std::size_t fileSize = 0;
  if (!ReadWholeFile(path, bytes, fileSize)) return false;
  SortTable fresh;
  try {
    if (!ParseSortFile(bytes, fileSize, fresh, lBetaRuleFlag)) return false;
  } catch (const std::bad_alloc&) { return false; }
  table = std::move(fresh);
  return true;
}

SortAnswer GradeConcentrations(std::span<const double> concentrations) {
  const SortTable& table = Sorting();
  SortAnswer answer;
  const std::size_t n = table.elements.size();
  if (n == 0 || table.grades.empty() || concentrations.size() < n) return answer;
  if (table.baseElement < 1 || static_cast<std::size_t>(table.baseElement) > n) return answer;
  const std::size_t base = static_cast<std::size_t>(table.baseElement) - 1;
  const double baseValue = concentrations[base];
  // A zero base would make every ratio undefined, and undefined ratios fall inside every range.
  if (!std::isfinite(baseValue) || !(baseValue > 0.0)) return answer;
  std::vector<double> ratios(n);
  for (std::size_t i = 0; i < n; ++i) {
    ratios[i] = concentrations[i] / baseValue * kRatioScale;
    if (i != base && !std::isfinite(ratios[i])) return answer;
  }

  double best = std::numeric_limits<double>::infinity();
  for (std::size_t k = 0; k < table.grades.size(); ++k) {
    const SortGrade& grade = table.grades[k];
    double sum = 0.0;
    int misses = 0;
    for (std::size_t i = 0; i < n; ++i) {
      if (i == base) continue;
      const SortGrade::Range& range = grade.ranges[i];
      if (ratios[i] < range.minimum) {
        sum += (range.minimum - ratios[i]) * (range.minimum - ratios[i]);
        ++misses;
      } else if (ratios[i] > range.maximum) {
        sum += (range.maximum - ratios[i]) * (range.maximum - ratios[i]);
        ++misses;
      }
    }
    if (misses == 0) return SortAnswer{true, 0.0, k};
    if (sum < best) {
      best = sum;
      answer = SortAnswer{true, sum, k};
    }
  }
  return answer;
}

}  // namespace quarnex

namespace {

const quarnex::SortGrade* GradeAt(std::uint64_t index) {
  const auto& grades = quarnex::Sorting().grades;
  return index < grades.size() ? &grades[index] : nullptr;
}

BSTR TextResult(VARIANT* text, std::u16string_view value) {
  return text == nullptr ? nullptr : quarnex::SetText(text, value);
}

}  // namespace

std::uint16_t SRZVersion() { return quarnex::Sorting().version; }

std::uint32_t IsSRZQ5Mode() { return quarnex::Sorting().version >= quarnex::kSortVersion51 ? 1 : 0; }

std::uint16_t SRZNumSamples() { return static_cast<std::uint16_t>(quarnex::Sorting().grades.size()); }

std::uint16_t SRZBaseElemIndex() { return static_cast<std::uint16_t>(quarnex::Sorting().baseElement); }

BSTR SRZChemName(std::uint32_t grade, std::uint32_t field, VARIANT* text) {
  const quarnex::SortGrade* found = grade >= 1 ? GradeAt(grade - 1ull) : nullptr;
  std::u16string_view value;
  if (found != nullptr) {
    if (field == quarnex::kFieldTextA) value = found->textA;
    if (field == quarnex::kFieldTextB) value = found->textB;
    if (field == quarnex::kFieldName) value = found->name;
  }
  return TextResult(text, value);
}

BSTR SRZPDZName(std::uint32_t grade, VARIANT* text) {
  const quarnex::SortGrade* found = GradeAt(grade);
  return TextResult(text, found == nullptr ? std::u16string_view{} : std::u16string_view(found->name));
}

double* SRZRangeWindow(std::uint32_t grade, std::uint32_t element, double* minimum, double* maximum) {
  const quarnex::SortGrade* found = grade >= 1 ? GradeAt(grade - 1ull) : nullptr;
  const bool inside =
      found != nullptr && element >= 1 && element <= found->ranges.size() && minimum != nullptr && maximum != nullptr;
  if (!inside) {
    if (minimum != nullptr) *minimum = 0.0;
    if (maximum != nullptr) *maximum = 0.0;
    return nullptr;
  }
  *minimum = found->ranges[element - 1].minimum;
  *maximum = found->ranges[element - 1].maximum;
  return minimum;
}

void CalcSort(const double* concentrations, VARIANT* score, VARIANT* grade) {
  const std::size_t n = quarnex::Sorting().elements.size();
  const quarnex::SortAnswer answer =
      concentrations == nullptr ? quarnex::SortAnswer{} : quarnex::GradeConcentrations({concentrations, n});
  if (score != nullptr) {
    VariantClear(score);
    score->vt = VT_R8;
    score->dblVal = answer.found ? answer.score : std::numeric_limits<double>::infinity();
  }
  const std::u16string_view name =
      answer.found ? std::u16string_view(quarnex::Sorting().grades[answer.grade].name) : std::u16string_view{};
  TextResult(grade, name);
}
