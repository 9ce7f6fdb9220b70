// Element lines: reading and writing their text form, the weighted line energy, and the lists of
// element lines in the parameter file ZELParam.ini with the L-beta rule they feed.
//
// ZELParam.ini:
//   "L Beta Lines"      heading, any case, quotes included; without it the first line is skipped
//   n                   0 to 118
//   n atomic numbers    one per line
//   any text            skipped
//   m                   1 to 99
//   m gain lines        Z 0 to 98 followed by letters: L anywhere -> La1, B anywhere -> + 2
#include "spectrum_library/element_lines.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <string>
#include <vector>

#include "platform/win32/files.h"
#include "platform/win32/text.h"
#include "spectrum_library/energy_table.h"
#include "spectrum_library/internal/conventions.h"
#include "spectrum_library/internal/element_lines.h"
#include "spectrum_library/internal/energy_lookup.h"
#include "spectrum_library/internal/energy_text.h"
#include "spectrum_library/internal/workspace.h"

namespace quarnex {

namespace {

constexpr std::u16string_view kLineNames[kLineCount] = {u"Ka1", u"Ka2", u"Kb1", u"Kb2", u"Kb3", u"La1",
                                                        u"La2", u"Lb1", u"Lb2", u"Lb3", u"Lb4", u"Lg1",
                                                        u"Lg2", u"Lg3", u"Ll1", u"Ma1", u"Ma2", u"Mb1"};

constexpr std::int32_t kKa1 = 0;
constexpr std::int32_t kLa1 = 5;
constexpr std::int32_t kLb1 = 7;
constexpr std::int32_t kMa1 = 15;
constexpr std::int32_t kBetaStep = 2;  // a "b" after the series letter: Ka1 -> Kb1, La1 -> Lb1, Ma1 -> Mb1
constexpr std::int32_t kFirstLLine = 5;
constexpr std::int32_t kLastLLine = 14;
constexpr int kMaskBits = 16;
constexpr std::size_t kLineNameLength = 3;
constexpr std::size_t kSymbolAndLineLength = 5;

// Case folding for symbols and line names: ASCII and the Latin-1 letters.
char16_t Fold(char16_t c) {
  if ((c >= u'A' && c <= u'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7)) return static_cast<char16_t>(c + 0x20);
  return c;
}

bool SameIgnoringCase(std::u16string_view a, std::u16string_view b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char16_t x, char16_t y) { return Fold(x) == Fold(y); });
}

// The first element whose symbol is the given text, or -1.
std::int32_t FindSymbol(std::u16string_view symbol) {
  for (std::uint32_t z = 1; z <= dwAtomicEntries_Count; ++z) {
    if (SameIgnoringCase(SymbolOf(AtomicArray[z]), symbol)) return static_cast<std::int32_t>(z);
  }
  return -1;
}

std::u16string SymbolText(std::int64_t z) {
  const AtomicEntry* entry = EntryOf(z);
  return entry == nullptr ? std::u16string(u"??") : std::u16string(SymbolOf(*entry));
}

std::u16string LineText(std::int64_t line) {
  const std::u16string_view name = LineName(line);
  return name.empty() ? std::u16string(u"???") : std::u16string(name);
}

// ---- Parameter file ----

constexpr std::uint16_t kSuccess = 0xFFFF;
constexpr std::uint16_t kFailure = 0;
constexpr std::string_view kHeading = "\"L Beta Lines\"";
// The list holds atomic numbers; more entries than elements cannot be meant.
constexpr std::int64_t kMaxLBetaCount = 118;
constexpr std::int64_t kMaxGainLines = 99;
constexpr std::int64_t kMaxGainZ = 98;
constexpr std::int16_t kDefaultLBetaList[] = {82, 74, 81, 83, 73, 72, 77, 78};

std::int16_t SaturatedI16(std::int64_t value) {
  return static_cast<std::int16_t>(value < INT16_MIN ? INT16_MIN : (value > INT16_MAX ? INT16_MAX : value));
}

bool Contains(std::string_view line, char upper) {
  return line.find(upper) != std::string_view::npos ||
         line.find(static_cast<char>(upper - 'A' + 'a')) != std::string_view::npos;
}

// Puts a new i16 list of `count` elements into the caller's variable, destroying the array it held.
// Null when the array cannot be made or the old one cannot be destroyed (it is locked); the
// variable then keeps its array.
SAFEARRAY* ReplaceList(SAFEARRAY** variable, std::size_t count) {
  SAFEARRAY* fresh = SafeArrayCreateVector(VT_I2, 0, static_cast<std::uint32_t>(count));
  if (fresh == nullptr) return nullptr;
  if (SafeArrayDestroy(*variable) != S_OK) {
    SafeArrayDestroy(fresh);
    return nullptr;
  }
  *variable = fresh;
  return fresh;
}

}  // namespace

std::u16string_view LineName(std::int64_t line) {
  return line >= 0 && line < kLineCount ? kLineNames[line] : std::u16string_view{};
}

ParsedElementLine ParseElementLine(std::u16string_view text) {
  ParsedElementLine parsed;
  const std::size_t length = text.size();
  const std::size_t symbolLength = length == 1 || (length >= 2 && text[1] == u' ') ? 1 : 2;
  if (length < symbolLength) return parsed;
  const std::int32_t z = FindSymbol(text.substr(0, symbolLength));
  if (z < 0) return parsed;
  parsed.z = z;

  if (length == kSymbolAndLineLength) {
    const std::u16string_view name = text.substr(2, kLineNameLength);
    for (std::int32_t line = 0; line < kLineCount; ++line) {
      if (SameIgnoringCase(name, kLineNames[line])) {
        parsed.line = line;
        parsed.result = 0;
        break;
      }
    }
    return parsed;
  }

  std::size_t pos = 2;
  if (length >= 3) {
    while (pos < length && text[pos] == u' ') ++pos;
  }
  std::int32_t line = kKa1;
  if (pos < length) {
    switch (Fold(text[pos])) {
      case u'k': line = kKa1; break;
      case u'l': line = kLa1; break;
      case u'm': line = kMa1; break;
      default: return parsed;
    }
    if (pos + 1 < length && Fold(text[pos + 1]) == u'b') line += kBetaStep;
  }
  parsed.line = line;
  parsed.result = 0;
  return parsed;
}

ParsedElementLine ParseElementLine(std::string_view text) {
  return ParseElementLine(std::u16string_view(q5::win32::AnsiToUtf16(text)));
}

}  // namespace quarnex

std::int16_t String2EnergyLine(const void* text, std::int32_t* z, std::int32_t* line) {
  // The text is ANSI or UTF-16, and only its bytes tell. A zero first byte is an empty text either
  // way (or a UTF-16 character that is no symbol). A zero second byte is the only sign of UTF-16
  // text, but a one-character ANSI text looks the same and ends right there, so only the first
  // character is read; it is the same character in both readings.
  quarnex::ParsedElementLine parsed;
  const auto* bytes = static_cast<const unsigned char*>(text);
  if (bytes != nullptr && bytes[0] != 0) {
    const char* ansi = static_cast<const char*>(text);
    parsed = quarnex::ParseElementLine(bytes[1] == 0 ? std::string_view(ansi, 1) : std::string_view(ansi));
  }
  if (z != nullptr) *z = parsed.z;
  if (line != nullptr) *line = parsed.line;
  return parsed.result;
}

void EnergyLinetoString(std::int16_t z, std::int16_t line, VARIANT* text) {
  std::u16string result = quarnex::SymbolText(z);
  if (result.size() == 1) result += u' ';
  result += quarnex::LineText(line);
  if (text != nullptr) quarnex::SetText(text, result);
}

BSTR EnergyLine2String(const ElementLine* pairs, std::uint32_t index, VARIANT* text) {
  std::u16string result = u"?????";
  if (pairs != nullptr && index >= 1) {
    const ElementLine& pair = pairs[index - 1];
    result = quarnex::SymbolText(pair.Z);
    if (result.size() < 2) result.resize(2, u' ');
    result += quarnex::LineText(pair.Line);
  }
  return text == nullptr ? nullptr : quarnex::SetText(text, result);
}

namespace {

std::uint64_t ElementCount(const SAFEARRAY& array) {
  std::uint64_t count = array.cDims == 0 ? 0 : 1;
  for (std::uint16_t d = 0; d < array.cDims; ++d) count *= array.rgsabound[d].cElements;
  return count;
}

}  // namespace

HRESULT LBeta_Line_Check(SAFEARRAY** pairs, std::int16_t mask) {
  SAFEARRAY* lines = pairs == nullptr ? nullptr : *pairs;
  HRESULT result = SafeArrayLock(lines);
  if (result != S_OK) return result;
  SAFEARRAY** listVariable = quarnex::Workspace().energy.lBetaList;
  SAFEARRAY* list = listVariable == nullptr ? nullptr : *listVariable;
  result = SafeArrayLock(list);
  if (result != S_OK) {
    SafeArrayUnlock(lines);
    return result;
  }

  if (lines->cbElements != sizeof(ElementLine) || list->cbElements != sizeof(std::int16_t)) {
    result = E_INVALIDARG;
  } else {
    auto* pair = static_cast<ElementLine*>(lines->pvData);
    const auto* numbers = static_cast<const std::int16_t*>(list->pvData);
    const std::uint64_t pairCount = ElementCount(*lines);
    const std::uint64_t listCount = ElementCount(*list);
    const auto maskBits = static_cast<std::uint16_t>(mask);
    for (std::uint64_t i = 0; i < pairCount; ++i, ++pair) {
      if (pair->Line < quarnex::kFirstLLine || pair->Line > quarnex::kLastLLine) continue;
      for (std::uint64_t k = 0; k < listCount; ++k) {
        if (numbers[k] != pair->Z) continue;
        const bool beta = k < quarnex::kMaskBits && ((maskBits >> k) & 1u) != 0;
        pair->Line = static_cast<std::int16_t>(beta ? quarnex::kLb1 : quarnex::kLa1);
        break;
      }
    }
  }
  const HRESULT listUnlock = SafeArrayUnlock(list);
  const HRESULT linesUnlock = SafeArrayUnlock(lines);
  if (result != S_OK) return result;
  return listUnlock != S_OK ? listUnlock : linesUnlock;
}

double CalcWeightedAverage(std::int16_t z, std::uint16_t line) {
  const AtomicEntry* entry = quarnex::EntryOf(z);
  if (entry == nullptr || line >= kLineCount) return 0.0;
  const int count = line == 0 ? 2 : 5;
  const int last = std::min(line + count - 1, kLineCount - 1);
  double weighted = 0.0;
  double intensity = 0.0;
  for (int i = line; i <= last; ++i) {
    weighted += entry->Lines[i].Energy * entry->Lines[i].Intensity;
    intensity += entry->Lines[i].Intensity;
  }
  if (intensity == 0.0) return 0.0;
  const double average = weighted / intensity;
  return std::isfinite(average) ? average : 0.0;
}

std::uint16_t ReadZELParams(const char* path, SAFEARRAY** lBetaList, ElementLine* gainTable) {
  using namespace quarnex;
  EnergyTableState& state = Workspace().energy;
  if (AtomicArray == nullptr || dwAtomicEntries_Count == 0 || gainTable == nullptr) return kFailure;
  state.lBetaList = lBetaList;
  state.gainLines.clear();
  state.gainLineEnergies.clear();
  if (path == nullptr) return kFailure;
  std::uint32_t err = 0;
  q5::win32::File file = q5::win32::File::OpenRead(path, err);
  if (!file.IsOpen()) return kFailure;
  q5::win32::LineReader reader(file);
  std::string line;

  const bool haveFirst = reader.Next(line);
  if (haveFirst && EqualsIgnoringCase(line, kHeading)) {
    if (!reader.Next(line)) return kFailure;
    const std::int64_t count = LeadingInteger(line);
    if (count < 0 || count > kMaxLBetaCount) return kFailure;
    std::int16_t* numbers = nullptr;
    if (lBetaList != nullptr) {
      SAFEARRAY* list = ReplaceList(lBetaList, static_cast<std::size_t>(count));
      if (list == nullptr) return kFailure;
      numbers = static_cast<std::int16_t*>(list->pvData);
    }
    for (std::int64_t k = 0; k < count; ++k) {
      // A short list is kept as far as it goes, the rest zero, and ends the reading successfully.
      if (!reader.Next(line)) return kSuccess;
      if (numbers != nullptr) numbers[k] = SaturatedI16(LeadingInteger(line));
    }
    if (!reader.Next(line)) return kFailure;  // the skipped line
  } else {
    if (lBetaList != nullptr) {
      SAFEARRAY* list = ReplaceList(lBetaList, std::size(kDefaultLBetaList));
      if (list == nullptr) return kFailure;
      auto* numbers = static_cast<std::int16_t*>(list->pvData);
      std::copy(std::begin(kDefaultLBetaList), std::end(kDefaultLBetaList), numbers);
    }
    if (!haveFirst) return kFailure;  // the first line was the skipped line
  }

  if (!reader.Next(line)) return kFailure;
  const std::int64_t count = LeadingInteger(line);
  if (count < 1 || count > kMaxGainLines) return kFailure;
  std::vector<ElementLine> gainLines;
  std::vector<double> energies;
  for (std::int64_t k = 1; k <= count; ++k) {
    if (!reader.Next(line)) return kFailure;
    const std::int64_t z = LeadingInteger(line);
    if (z < 0 || z > kMaxGainZ) return kFailure;
    auto index = static_cast<std::int16_t>(Contains(line, 'L') ? kLa1 : kKa1);
    if (Contains(line, 'B')) index += kBetaStep;
    const ElementLine pair{static_cast<std::int16_t>(z), index};
    gainTable[k] = pair;
    gainLines.push_back(pair);
    // An element the table does not hold has weighted energy 0.
    energies.push_back(CalcWeightedAverage(pair.Z, static_cast<std::uint16_t>(pair.Line)));
  }
  state.gainLines = std::move(gainLines);
  state.gainLineEnergies = std::move(energies);
  return kSuccess;
}
