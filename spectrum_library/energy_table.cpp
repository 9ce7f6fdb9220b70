// The energy table: reading ZELEnergyTableRevision.csv into the library's own table
// (ReadEnergyTable) or a caller's (ReadEnergy), adopting a caller's table (LoadAtomicTBLPTR), the
// bounds-checked lookups and getters, and the number reading the table and parameter files share.
//
// File: one row per line (the platform's line rules: LF ends a line, CR dropped, 1023 bytes kept, an
// empty line ends the file), fields split at commas. "Version,a,b,c" switches every later element row
// to four fields per line; a row starting "atomic#" is a heading; every other row is an element row
// stored in the next entry, whatever Z it names.
#include "spectrum_library/energy_table.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "platform/vbrt/paths.h"
#include "platform/win32/alloc.h"
#include "platform/win32/errors.h"
#include "platform/win32/files.h"
#include "platform/win32/system.h"
#include "platform/win32/text.h"
#include "spectrum_library/internal/conventions.h"
#include "spectrum_library/internal/energy_lookup.h"
#include "spectrum_library/internal/energy_text.h"
#include "spectrum_library/internal/windows.h"
#include "spectrum_library/internal/workspace.h"

namespace quarnex {

namespace {

std::u16string_view TextOf(const VARIANT& value) {
  return value.vt == VT_BSTR ? q5::oleaut::View(value.bstrVal) : std::u16string_view{};
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view SkipBlanks(std::string_view field) {
  while (!field.empty() && IsBlank(field.front())) field.remove_prefix(1);
  return field;
}

VARIANT TextVariant(std::u16string_view text) {
  VARIANT result;
  VariantInit(&result);
  result.vt = VT_BSTR;
  result.bstrVal = q5::oleaut::MakeBstr(text);
  return result;
}

const EmissionLine kNoLine{};

}  // namespace

AtomicEntry* EntryOf(std::int64_t z) {
  if (AtomicArray == nullptr || z < 1 || z > static_cast<std::int64_t>(dwAtomicEntries_Count)) return nullptr;
  return &AtomicArray[z];
}

EmissionLine* LineOf(std::int64_t z, std::int64_t line) {
  AtomicEntry* entry = EntryOf(z);
  if (entry == nullptr || line < 0 || line >= kLineCount) return nullptr;
  return &entry->Lines[line];
}

double LineEnergy(std::int64_t z, std::int64_t line) {
  const EmissionLine* found = LineOf(z, line);
  return found == nullptr ? 0.0 : found->Energy;
}

std::u16string_view SymbolOf(const AtomicEntry& entry) { return TextOf(entry.Symbol); }
std::u16string_view NameOf(const AtomicEntry& entry) { return TextOf(entry.Name); }

double LeadingNumber(std::string_view field) {
  field = SkipBlanks(field);
  // from_chars takes a minus sign but no plus sign.
  if (!field.empty() && field.front() == '+') {
    field.remove_prefix(1);
    if (!field.empty() && field.front() == '-') return 0.0;
  }
  double value = 0.0;
  const auto result = std::from_chars(field.data(), field.data() + field.size(), value);
  if (result.ec != std::errc() || !std::isfinite(value)) return 0.0;
  return value;
}

std::int64_t LeadingInteger(std::string_view field) {
  field = SkipBlanks(field);
  bool negative = false;
  if (!field.empty() && (field.front() == '+' || field.front() == '-')) {
    negative = field.front() == '-';
    field.remove_prefix(1);
  }
  std::uint64_t magnitude = 0;
  const auto result = std::from_chars(field.data(), field.data() + field.size(), magnitude);
  if (result.ec == std::errc::invalid_argument) return 0;
  constexpr std::uint64_t kMaxMagnitude = std::numeric_limits<std::int64_t>::max();
  if (result.ec == std::errc::result_out_of_range || magnitude > kMaxMagnitude) {
    return negative ? std::numeric_limits<std::int64_t>::min() : std::numeric_limits<std::int64_t>::max();
  }
  const auto value = static_cast<std::int64_t>(magnitude);
  return negative ? -value : value;
}

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

namespace {

using q5::win32::File;
using q5::win32::LineReader;

constexpr char kTableFileName[] = "ZELEnergyTableRevision.csv";
constexpr std::uint32_t kErrorAllocation = 0xFFFE;
constexpr std::uint32_t kErrorNoFile = 3;  // ReadEnergy: the file is missing or cannot be read
constexpr std::uint16_t kMLinesPresent = 0xFFFF;
constexpr double kEvPerKeV = 1000.0;
constexpr int kFirstLineField = 4;  // Z, symbol, name, column 4, then the lines

// A table the library allocated and no longer has in force, because a caller's table replaced it.
// A caller's copy of it shares its symbol and name texts, so it is kept until the next load or
// unload rather than freed at once.
struct ParkedTable {
  AtomicEntry* entries = nullptr;
  std::size_t capacity = 0;

  void Free() {
    if (entries == nullptr) return;
    for (std::size_t i = 0; i < capacity; ++i) {
      VariantClear(&entries[i].Symbol);
      VariantClear(&entries[i].Name);
    }
    q5::win32::Free(entries);
    entries = nullptr;
    capacity = 0;
  }
  ~ParkedTable() { Free(); }
};

ParkedTable gParked;

struct ParseOutcome {
  std::uint32_t rows = 0;
  std::uint16_t mLinesFlag = 0;
  std::uint32_t error = 0;  // read error of the file, 0 when it was read to its end
};

// Splits a row at commas; an empty row is one empty field.
class Fields {
 public:
  explicit Fields(std::string_view row) : rest_(row) {}
  bool Next(std::string_view& field) {
    if (done_) return false;
    const std::size_t comma = rest_.find(',');
    field = rest_.substr(0, comma);
    if (comma == std::string_view::npos) {
      done_ = true;
    } else {
      rest_.remove_prefix(comma + 1);
    }
    return true;
  }

 private:
  std::string_view rest_;
  bool done_ = false;
};

// The symbol or name of a field: the text between the first double quote and the next one (or the
// end of the field); a field without quotes as it stands.
std::string_view QuotedText(std::string_view field) {
  const std::size_t open = field.find('"');
  if (open == std::string_view::npos) return field;
  field.remove_prefix(open + 1);
  return field.substr(0, field.find('"'));
}

void StoreText(VARIANT& target, std::string_view ansi) {
  VariantClear(&target);
  target.vt = VT_BSTR;
  target.bstrVal = q5::oleaut::MakeBstr(q5::win32::AnsiToUtf16(ansi));
}

// keV from the file to eV; a value too large to be one becomes 0.
double ElectronVolts(std::string_view field) {
  const double ev = LeadingNumber(field) * kEvPerKeV;
  return std::isfinite(ev) ? ev : 0.0;
}

float Column4(std::string_view field) {
  constexpr double kMax = std::numeric_limits<float>::max();
  const double value = LeadingNumber(field);
  return static_cast<float>(value > kMax ? kMax : (value < -kMax ? -kMax : value));
}

std::uint16_t StoredZ(std::string_view field) {
  const std::int64_t z = LeadingInteger(field);
  constexpr std::int64_t kMax = std::numeric_limits<std::uint16_t>::max();
  return static_cast<std::uint16_t>(z < 0 ? 0 : (z > kMax ? kMax : z));
}

void StoreElementRow(std::string_view row, int fieldsPerLine, AtomicEntry& entry) {
  Fields fields(row);
  std::string_view field;
  for (int index = 0; fields.Next(field); ++index) {
    if (index == 0) {
      entry.Z = StoredZ(field);
    } else if (index == 1) {
      StoreText(entry.Symbol, QuotedText(field));
    } else if (index == 2) {
      StoreText(entry.Name, QuotedText(field));
    } else if (index == 3) {
      entry.Column4 = Column4(field);
    } else {
      const int group = (index - kFirstLineField) / fieldsPerLine;
      if (group >= kLineCount) break;  // a row with more than 18 lines: the rest is not read
      EmissionLine& line = entry.Lines[group];
      switch ((index - kFirstLineField) % fieldsPerLine) {
        case 0:
          line.Energy = ElectronVolts(field);
          line.WidthLow = 0.0;
          line.WidthHigh = 0.0;
          break;
        case 1:
          if (fieldsPerLine == 2) {
            line.Intensity = LeadingNumber(field);
          } else {
            line.WidthLow = ElectronVolts(field);
          }
          break;
        case 2: line.WidthHigh = ElectronVolts(field); break;
        default: line.Intensity = LeadingNumber(field); break;
      }
    }
  }
}

// 0 for a version row 1, 0, 0 (missing numbers read 0, numbers after the third are ignored), else
// 0xFFFF.
std::uint16_t VersionVerdict(std::string_view row) {
  Fields fields(row);
  std::string_view field;
  fields.Next(field);  // "Version"
  std::int64_t numbers[3] = {0, 0, 0};
  for (std::int64_t& number : numbers) {
    if (!fields.Next(field)) break;
    number = LeadingInteger(field);
  }
  return numbers[0] == 1 && numbers[1] == 0 && numbers[2] == 0 ? 0 : kMLinesPresent;
}

// Parses every row into entries 1 to capacity - 1 (rows beyond are dropped). With clearEntries each
// entry is zeroed before its row is stored (a caller's table may hold anything); the library's own
// table comes zeroed.
ParseOutcome ParseTable(LineReader& reader, AtomicEntry* entries, std::size_t capacity, bool clearEntries) {
  ParseOutcome outcome;
  int fieldsPerLine = 2;
  std::string row;
  while (reader.Next(row)) {
    const std::string_view first = std::string_view(row).substr(0, row.find(','));
    if (EqualsIgnoringCase(first, "Version")) {
      outcome.mLinesFlag = VersionVerdict(row);
      fieldsPerLine = 4;
      continue;
    }
    if (EqualsIgnoringCase(first, "atomic#")) continue;
    if (outcome.rows + 1 >= capacity) continue;
    AtomicEntry& entry = entries[outcome.rows + 1];
    if (clearEntries) std::memset(static_cast<void*>(&entry), 0, sizeof entry);
    StoreElementRow(row, fieldsPerLine, entry);
    ++outcome.rows;
  }
  outcome.error = reader.Error();
  return outcome;
}

// A path for a message: UTF-8 when it is valid UTF-8, else byte by byte in the ANSI code page, so no
// byte of it is lost.
std::u16string PathText(const std::string& path) {
  std::u16string text = q5::win32::Utf8ToUtf16(path);
  const bool replaced = text.find(u'\uFFFD') != std::u16string::npos;
  if (replaced && path.find("\xEF\xBF\xBD") == std::string::npos) return q5::win32::AnsiToUtf16(path);
  return text;
}

std::u16string DecimalText(std::uint32_t code) {
  // The code as a signed 32-bit number, as the message has always shown it.
  char digits[16];
  const auto result = std::to_chars(digits, digits + sizeof digits, static_cast<std::int32_t>(code));
  return q5::win32::AnsiToUtf16(std::string_view(digits, static_cast<std::size_t>(result.ptr - digits)));
}

// Every failure leaves no table in force, so nothing can read a freed or half-read one.
std::uint32_t FailTableLoad(std::uint32_t code, const std::string& path, VARIANT* message, VARIANT* systemMessage) {
  gParked.Free();
  ReleaseEnergyTable();
  Workspace().energy.mLinesFlag = 0;
  if (code == 0) code = q5::win32::kErrorFileNotFound;
  if (message != nullptr) {
    if (code == kErrorAllocation) {
      SetText(message, u"Error allocating memory");
    } else {
      SetText(message, u"Error (" + DecimalText(code) + u") reading " + PathText(path));
    }
  }
  SystemMessageText(code, systemMessage);
  return code;
}

void EmptySlotA() {
  Slot& slot = Workspace().slots[0];
  slot.header = PDZ_Header{};
  slot.extended = PDZ_ExtendedHeader{};
}

// The library's own table in force leaves for the parking place instead of being freed.
void ParkOwnTable() {
  EnergyTableState& state = Workspace().energy;
  if (AtomicArray != nullptr && state.ownsTable) {
    gParked.Free();
    gParked.entries = AtomicArray;
    gParked.capacity = state.capacity;
    state.ownsTable = false;
  }
  ReleaseEnergyTable();
}

}  // namespace

}  // namespace quarnex

using quarnex::LineOf;
using quarnex::ReleaseEnergyTable;
using quarnex::Workspace;

AtomicEntry* EnergyTablePointer() { return AtomicArray; }

std::uint32_t EnergyTable_TotalEntries() { return dwAtomicEntries_Count; }

std::uint16_t IsMLines() { return quarnex::Workspace().energy.mLinesFlag; }

VARIANT EnergyTable_Abrev(std::uint32_t z) {
  const AtomicEntry* entry = quarnex::EntryOf(z);
  return quarnex::TextVariant(entry == nullptr ? std::u16string_view{} : quarnex::SymbolOf(*entry));
}

VARIANT EnergyTable_Desc(std::uint32_t z) {
  const AtomicEntry* entry = quarnex::EntryOf(z);
  return quarnex::TextVariant(entry == nullptr ? std::u16string_view{} : quarnex::NameOf(*entry));
}

namespace {

const EmissionLine& LineOrNone(std::uint32_t z, std::uint32_t line) {
  const EmissionLine* found = LineOf(z, line);
  return found == nullptr ? quarnex::kNoLine : *found;
}

}  // namespace

double EnergyTable_dblEnergy(std::uint32_t z, std::uint32_t line) { return LineOrNone(z, line).Energy; }
double EnergyTable_dblIntensity(std::uint32_t z, std::uint32_t line) { return LineOrNone(z, line).Intensity; }
double EnergyTable_dblStart(std::uint32_t z, std::uint32_t line) { return LineOrNone(z, line).dblStart; }
double EnergyTable_dblEnd(std::uint32_t z, std::uint32_t line) { return LineOrNone(z, line).dblEnd; }
double EnergyTable_dblCenter(std::uint32_t z, std::uint32_t line) { return LineOrNone(z, line).dblCenter; }
std::int32_t EnergyTable_iStart(std::uint32_t z, std::uint32_t line) { return LineOrNone(z, line).iStart; }
std::int32_t EnergyTable_iEnd(std::uint32_t z, std::uint32_t line) { return LineOrNone(z, line).iEnd; }
std::int32_t EnergyTable_iCenter(std::uint32_t z, std::uint32_t line) { return LineOrNone(z, line).iCenter; }

std::uint32_t ReadEnergyTable(VARIANT* message, VARIANT* systemMessage) {
  quarnex::EmptySlotA();
  std::string path = q5::vbrt::JoinPath(q5::win32::CurrentDirectory(), quarnex::kTableFileName);
  if (!q5::win32::FileExists(path)) {
    path = q5::vbrt::JoinPath(q5::win32::SystemDirectory(), quarnex::kTableFileName);
  }
  std::uint32_t err = 0;
  q5::win32::File file = q5::win32::File::OpenRead(path, err);
  if (!file.IsOpen()) return quarnex::FailTableLoad(err, path, message, systemMessage);

  // First pass: one entry per line (the rows can only be fewer), plus the empty entry 0.
  std::size_t lines = 0;
  {
    q5::win32::LineReader counter(file);
    std::string row;
    while (counter.Next(row)) ++lines;
    if (counter.Error() != 0) return quarnex::FailTableLoad(counter.Error(), path, message, systemMessage);
  }
  quarnex::gParked.Free();
  ReleaseEnergyTable();
  const std::size_t capacity = lines + 1;
  void* block =
      capacity > SIZE_MAX / sizeof(AtomicEntry) ? nullptr : q5::win32::AllocateZeroed(capacity * sizeof(AtomicEntry));
  if (block == nullptr) return quarnex::FailTableLoad(quarnex::kErrorAllocation, path, message, systemMessage);
  quarnex::EnergyTableState& state = Workspace().energy;
  AtomicArray = static_cast<AtomicEntry*>(block);
  state.capacity = capacity;
  state.ownsTable = true;

  if (const std::uint32_t seekError = file.Seek(0); seekError != 0) {
    return quarnex::FailTableLoad(seekError, path, message, systemMessage);
  }
  q5::win32::LineReader reader(file);
  const quarnex::ParseOutcome outcome = quarnex::ParseTable(reader, AtomicArray, capacity, false);
  if (outcome.error != 0) return quarnex::FailTableLoad(outcome.error, path, message, systemMessage);
  dwAtomicEntries_Count = outcome.rows;
  state.mLinesFlag = outcome.mLinesFlag;
  Workspace().windowsStale = true;
  quarnex::WindowsBasis_Forget();
  return 0;
}

std::uint32_t ReadEnergy(const char* path, AtomicEntry* table, std::uint32_t capacity) {
  quarnex::EmptySlotA();
  quarnex::EnergyTableState& state = Workspace().energy;
  const bool ownTable = table != nullptr && state.ownsTable && table == AtomicArray;
  if (path == nullptr || table == nullptr || capacity == 0 || ownTable || table == quarnex::gParked.entries) {
    return q5::win32::kErrorInvalidParameter;
  }
  std::uint32_t err = 0;
  q5::win32::File file = q5::win32::File::OpenRead(path, err);
  if (!file.IsOpen()) return quarnex::kErrorNoFile;
  std::memset(static_cast<void*>(&table[0]), 0, sizeof(AtomicEntry));
  q5::win32::LineReader reader(file);
  const quarnex::ParseOutcome outcome = quarnex::ParseTable(reader, table, capacity, true);
  if (outcome.error != 0) return quarnex::kErrorNoFile;

  quarnex::ParkOwnTable();
  AtomicArray = table;
  dwAtomicEntries_Count = outcome.rows;
  state.capacity = capacity;
  state.ownsTable = false;
  state.mLinesFlag = outcome.mLinesFlag;
  Workspace().windowsStale = true;
  quarnex::WindowsBasis_Forget();
  return 0;
}

void LoadAtomicTBLPTR(AtomicEntry* table, std::uint32_t capacity) {
  quarnex::EnergyTableState& state = Workspace().energy;
  quarnex::WindowsBasis_Forget();
  const std::uint32_t count = dwAtomicEntries_Count;
  auto fit = [count](std::size_t entries) {
    return entries == 0 ? 0u : static_cast<std::uint32_t>(std::min<std::size_t>(count, entries - 1));
  };
  if (table != nullptr && table == AtomicArray) {
    // The table already in force: only the count can change. The library's own table keeps the
    // size it was allocated with.
    if (!state.ownsTable) state.capacity = capacity;
    dwAtomicEntries_Count = fit(std::min<std::size_t>(capacity, state.capacity));
    return;
  }
  if (table != nullptr && table == quarnex::gParked.entries) {
    // The library's own table handed back: it is the library's to free again.
    const std::size_t ownCapacity = quarnex::gParked.capacity;
    quarnex::gParked.entries = nullptr;
    quarnex::gParked.capacity = 0;
    ReleaseEnergyTable();
    AtomicArray = table;
    state.capacity = ownCapacity;
    state.ownsTable = true;
    dwAtomicEntries_Count = fit(std::min<std::size_t>(capacity, ownCapacity));
    return;
  }
  quarnex::ParkOwnTable();
  if (table == nullptr) return;
  AtomicArray = table;
  state.capacity = capacity;
  state.ownsTable = false;
  dwAtomicEntries_Count = fit(capacity);
}
