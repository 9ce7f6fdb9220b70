// The alloy library: reading the grade table and matching the calculated chemistry against it.
#include <algorithm>
#include <array>
#include <cstdint>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "platform/win32/errors.h"
#include "platform/win32/files.h"
#include "platform/win32/text.h"
#include "spectrum_library/internal/calibration_set.h"
#include "spectrum_library/internal/element_lines.h"
#include "spectrum_library/internal/energy_lookup.h"
#include "spectrum_library/internal/energy_text.h"
#include "spectrum_library/internal/match_state.h"
#include "spectrum_library/match_library.h"
#include "spectrum_library/window_counts.h"

namespace quarnex {

namespace {

// The one library that AlloyLibraryState exposes; ReadAlloyLib replaces it as a whole, only after
// the whole file has been read.
AlloyLibrary gAlloyLibrary;

// Heading texts sit in every second field from field 7, lined up with the minimum/maximum pairs of
// the grade lines: column 2 is heading field 11, and its range is grade fields 11 and 12.
constexpr std::size_t kHeadingLeadFields = 7;
// Index 0 is the heading line.
constexpr std::size_t kFirstGradeLine = 3;  // lines 2 and 3 (indexes 1 and 2) are skipped
constexpr std::size_t kGroupField = 0;
constexpr std::size_t kGroup2Field = 1;
constexpr std::size_t kNameField = 4;
constexpr std::size_t kFurtherField = 5;
constexpr std::size_t kFlagField = 6;
constexpr std::size_t kFirstRangeField = 7;

// The match table has 3 rows of (number, name); the auto-peak table steps the atomic number by 3
// from row to row.
constexpr std::int32_t kMatchRows = 3;
constexpr std::int32_t kMatchColumns = 2;
constexpr std::int32_t kNeighbourStep = 3;

// No quoting is recognised: "a,,b" gives {"a", "", "b"}, an empty line gives one empty field, and
// a trailing comma gives a trailing empty field.
std::vector<std::string_view> SplitFields(std::string_view line) {
  std::vector<std::string_view> fields;
  std::size_t start = 0;
  for (;;) {
    const std::size_t comma = line.find(',', start);
    fields.push_back(line.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start));
    if (comma == std::string_view::npos) return fields;
    start = comma + 1;
  }
}

// Missing fields read as empty, so short lines leave texts empty and ranges as LeadingNumber reads
// an empty text.
std::string_view FieldAt(const std::vector<std::string_view>& fields, std::size_t index) {
  return index < fields.size() ? fields[index] : std::string_view{};
}

// Element of an element-line text, as String2EnergyLine reads it; -1 when it names none.
std::int32_t ElementOf(std::string_view text) { return ParseElementLine(text).z; }

void ReadHeading(const std::vector<std::string_view>& fields, AlloyLibrary& library) {
  for (std::size_t c = 0; c < kAlloyColumns; ++c) {
    AlloyColumn& column = library.columns[c];
    column.text = std::string(FieldAt(fields, kHeadingLeadFields + 2 * c));
    column.z = ElementOf(column.text);
  }
}

// Fills `record` from a grade line; the group texts carry down from `previous` when empty.
void ReadGrade(const std::vector<std::string_view>& fields, const AlloyRecord* previous, AlloyRecord& record) {
  const std::string_view group = FieldAt(fields, kGroupField);
  // The first record, or any line with its own group text, sets both group and groupZ; otherwise
  // both are copied together so they stay consistent.
  if (!group.empty() || previous == nullptr) {
    record.group = std::string(group);
    record.groupZ = ElementOf(group);
  } else {
    record.group = previous->group;
    record.groupZ = previous->groupZ;
  }
  const std::string_view group2 = FieldAt(fields, kGroup2Field);
  // group2 carries down on its own, separately from group.
  record.group2 = !group2.empty() || previous == nullptr ? std::string(group2) : previous->group2;
  record.name = std::string(FieldAt(fields, kNameField));
  record.further = std::string(FieldAt(fields, kFurtherField));
  // Any text starting with '1' counts, so "10" also sets the flag; anything else gives 0.
  record.flag = FieldAt(fields, kFlagField).starts_with('1') ? 1 : 0;
  for (std::size_t p = 0; p < kAlloyColumns; ++p) {
    record.ranges[p].minimum = LeadingNumber(FieldAt(fields, kFirstRangeField + 2 * p));
    record.ranges[p].maximum = LeadingNumber(FieldAt(fields, kFirstRangeField + 2 * p + 1));
  }
}

// Squared distance of a concentration from a range; 0 inside it (bounds included).
double Distance(double value, const AlloyRange& range) {
  // Squaring makes one element far outside its range weigh more than several slightly outside: a
  // value of 5 against 1 to 3 adds 4. A NaN value fails both tests and adds 0.
  if (value < range.minimum) return (range.minimum - value) * (range.minimum - value);
  if (value > range.maximum) return (value - range.maximum) * (value - range.maximum);
  return 0.0;
}

// Column of the alloy library whose heading names element z; -1 when none does.
int ColumnOf(const AlloyLibrary& library, std::int32_t z) {
  // The first matching column wins.
  for (std::size_t c = 0; c < kAlloyColumns; ++c) {
    if (library.columns[c].z == z) return static_cast<int>(c);
  }
  return -1;
}

struct Candidate {
  double score = 0.0;
  std::size_t record = 0;
};

// Grades of the main element z0, best first: each moves ahead only of larger scores, so equal
// scores keep file order (and a score that is not a number stays where it arrived).
std::vector<Candidate> RankGrades(std::int32_t z0) {
  const AlloyLibrary& library = AlloyLibraryState();
  std::vector<Candidate> ranked;
  // A z0 of 0 or below ranks nothing, so ChemistryMatch fills every row with filler.
  if (z0 <= 0) return ranked;
  const CalibrationSet& calibration = Calibration();
  const std::size_t elements =
      std::min(static_cast<std::size_t>(calibration.UsableElements()), calibration.results.size());
  std::vector<int> columns(elements);
  // Columns are looked up once per element rather than once per grade; an element with no column
  // (-1) adds nothing to any score.
  for (std::size_t k = 0; k < elements; ++k) columns[k] = ColumnOf(library, calibration.records[k].z);

  for (std::size_t r = 0; r < library.records.size(); ++r) {
    const AlloyRecord& record = library.records[r];
    // Only grades whose group names the main element are ranked.
    if (record.groupZ != z0) continue;
    double score = 0.0;
    for (std::size_t k = 0; k < elements; ++k) {
      if (columns[k] >= 0) score += Distance(calibration.results[k].concentration, record.ranges[columns[k]]);
    }
    // Scanning from the back stops at the first score not larger: with [1, 3] ranked, a new 3 goes
    // after the existing 3.
    std::size_t at = ranked.size();
    while (at > 0 && ranked[at - 1].score > score) --at;
    ranked.insert(ranked.begin() + static_cast<std::ptrdiff_t>(at), Candidate{score, r});
  }
  return ranked;
}

// A new 3 x 2 array of VARIANTs in *out (cleared first); null when no memory.
VARIANT* NewMatchTable(VARIANT* out) {
  if (out == nullptr) return nullptr;
  VariantClear(out);
  // Each bound is {count, lower bound}: 3 rows and 2 columns, both counted from 0.
  const SAFEARRAYBOUND bounds[2] = {{kMatchRows, 0}, {kMatchColumns, 0}};
  SAFEARRAY* array = SafeArrayCreate(VT_VARIANT, 2, bounds);
  if (array == nullptr) return nullptr;
  out->vt = VT_ARRAY | VT_VARIANT;
  out->parray = array;
  // The caller writes the elements directly through this pointer to the first one.
  return static_cast<VARIANT*>(array->pvData);
}

void PutRow(VARIANT* table, std::int32_t row, double value, std::u16string_view text) {
  // Column-major: the row index runs fastest.
  VARIANT& number = table[row];
  // With 3 rows, column 0 holds the numbers and column 1 the names: row 2's number is element 2
  // and its name is element 5.
  VARIANT& name = table[kMatchRows + row];
  number.vt = VT_R8;
  number.dblVal = value;
  name.vt = VT_BSTR;
  name.bstrVal = q5::oleaut::MakeBstr(text);
}

}  // namespace

AlloyLibrary& AlloyLibraryState() { return gAlloyLibrary; }

}  // namespace quarnex

std::uint32_t ReadAlloyLib(const char* path) {
  using namespace quarnex;
  // Returns 0 or a Win32 error code; when opening fails, OpenRead's code is returned.
  if (path == nullptr || !q5::win32::FileExists(path)) return q5::win32::kErrorPathNotFound;
  std::uint32_t err = 0;
  q5::win32::File file = q5::win32::File::OpenRead(path, err);
  if (!file.IsOpen()) return err;

  AlloyLibrary fresh;
  try {
    q5::win32::LineReader reader(file);
    std::vector<std::string> lines;
    std::string line;
    while (reader.Next(line)) lines.push_back(line);
    // The file is read completely first, so a read error returns with the current library
    // unchanged.
    if (reader.Error() != 0) return reader.Error();

    // The line count is an upper bound on grades; records left unfilled stay default-constructed
    // at the end.
    fresh.records.resize(lines.size());
    // An empty file still succeeds and installs a library with no columns read and no records.
    if (!lines.empty()) ReadHeading(SplitFields(lines[0]), fresh);
    std::size_t filled = 0;
    for (std::size_t i = kFirstGradeLine; i < lines.size(); ++i) {
      const std::vector<std::string_view> fields = SplitFields(lines[i]);
      // A line without a grade name fills no record; the next line fills the same one.
      if (FieldAt(fields, kNameField).empty()) continue;
      // `previous` is the last record filled, so group texts carry down across nameless lines.
      ReadGrade(fields, filled == 0 ? nullptr : &fresh.records[filled - 1], fresh.records[filled]);
      ++filled;
    }
  } catch (const std::bad_alloc&) { return q5::win32::kErrorNotEnoughMemory; }
  AlloyLibraryState() = std::move(fresh);
  return 0;
}

void ChemistryMatch(VARIANT* out) {
  using namespace quarnex;
  const std::vector<Candidate> ranked = RankGrades(static_cast<std::int32_t>(MaxPeak_AtomicNumber_KLine(0)));
  VARIANT* table = NewMatchTable(out);
  if (table == nullptr) return;
  const auto& records = AlloyLibraryState().records;
  // Rows beyond the ranked grades get score 0 and the first record's name, or an empty name when
  // there are no records.
  const std::string firstName = records.empty() ? std::string() : records[0].name;
  for (std::int32_t row = 0; row < kMatchRows; ++row) {
    // With one ranked grade, only row 0 is real and rows 1 and 2 are filler.
    const bool found = static_cast<std::size_t>(row) < ranked.size();
    PutRow(table, row, found ? ranked[row].score : 0.0,
           q5::win32::AnsiToUtf16(found ? records[ranked[row].record].name : firstName));
  }
}

void ChemistryMatch_AutoPeak(VARIANT* out) {
  using namespace quarnex;
  const auto z0 = static_cast<std::int64_t>(MaxPeak_AtomicNumber_KLine(0));
  VARIANT* table = NewMatchTable(out);
  if (table == nullptr) return;
  for (std::int32_t row = 0; row < kMatchRows; ++row) {
    // Rows hold z0, z0 + 3 and z0 + 6, for example 26, 29 and 32. A number EntryOf does not know
    // gets an empty symbol.
    const std::int64_t z = z0 + kNeighbourStep * row;
    const AtomicEntry* entry = EntryOf(z);
    PutRow(table, row, static_cast<double>(z), entry == nullptr ? std::u16string_view{} : SymbolOf(*entry));
  }
}
