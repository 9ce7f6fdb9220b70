/*
 * Keeps a text copy of the simulated controller's writable state in a file. A table of named items
 * pairs a getter, a setter, a value count and an upper bound for each group of TubeState fields.
 * SaveTubeMemory walks that table in order and writes one decimal line per item after a fixed
 * first line. LoadTubeMemory splits the file into lines, checks the first line and feeds every
 * further line through ApplyLine into a copy of the state, so the caller's state changes only when
 * every line is accepted. An item named twice takes the values of its last line.
 */
#include "simulator/tube_memory.h"

#include <charconv>
#include <functional>
#include <span>
#include <string_view>
#include <vector>

#include "platform/win32/files.h"

namespace q5::sim {

namespace {

// LoadTubeMemory demands this exact text as line one and SaveTubeMemory writes it, so changing it
// makes files saved before the change unreadable.
constexpr std::string_view kFirstLine = "Q5KORU simulated tube controller memory 1";
// Files above this size (64 KiB) or of size 0 are refused before anything is read.
constexpr std::uint64_t kMaxFileBytes = 64 * 1024;

// One item of the memory: its name and the values it holds, each up to `limit`.
struct Item {
  std::string_view name;
  // `get` returns `count` values in the file's order, and `set` is only reached with exactly
  // `count` values, each already checked against `limit`, so setters index their span without
  // bounds checks.
  std::vector<std::uint32_t> (*get)(const TubeState&);
  void (*set)(TubeState&, std::span<const std::uint32_t>);
  std::size_t count;
  std::uint32_t limit;
};

template <std::size_t N>
std::vector<std::uint32_t> Values(const std::array<std::uint8_t, N>& bytes) {
  return {bytes.begin(), bytes.end()};
}

template <std::size_t N>
void Store(std::array<std::uint8_t, N>& bytes, std::span<const std::uint32_t> values) {
  // Reads exactly N values; ApplyLine guarantees that, since each array item's count equals its
  // array's size.
  for (std::size_t i = 0; i < N; ++i) bytes[i] = static_cast<std::uint8_t>(values[i]);
}

// Every value a write of the program can change; the firmware bytes come from the options.
const Item kItems[] = {
    {"mode", [](const TubeState& s) { return std::vector<std::uint32_t>{s.mode}; },
     [](TubeState& s, std::span<const std::uint32_t> v) { s.mode = static_cast<std::uint8_t>(v[0]); }, 1, 0xFF},
    {"pulse",
     [](const TubeState& s) {
       return std::vector<std::uint32_t>{s.pulseLength, s.pulsePeriod};
     },
     [](TubeState& s, std::span<const std::uint32_t> v) {
       s.pulseLength = static_cast<std::uint8_t>(v[0]);
       s.pulsePeriod = static_cast<std::uint8_t>(v[1]);
     },
     2, 0xFF},
    {"filterdac", [](const TubeState& s) { return std::vector<std::uint32_t>{s.filterDac}; },
     [](TubeState& s, std::span<const std::uint32_t> v) { s.filterDac = static_cast<std::uint16_t>(v[0]); }, 1, 0x0FFF},
    {"hvsettings", [](const TubeState& s) { return Values(s.hvSetting); },
     [](TubeState& s, std::span<const std::uint32_t> v) { Store(s.hvSetting, v); }, kTubePresets, 0xFF},
    {"cursettings", [](const TubeState& s) { return Values(s.curSetting); },
     [](TubeState& s, std::span<const std::uint32_t> v) { Store(s.curSetting, v); }, kTubePresets, 0xFF},
    {"pulselengths", [](const TubeState& s) { return Values(s.pulseLengths); },
     [](TubeState& s, std::span<const std::uint32_t> v) { Store(s.pulseLengths, v); }, kTubePresets, 0xFF},
    {"filters", [](const TubeState& s) { return Values(s.filters); },
     [](TubeState& s, std::span<const std::uint32_t> v) { Store(s.filters, v); }, kTubePresets, 0xFF},
    {"hvpairs", [](const TubeState& s) { return Values(s.hvPairs); },
     [](TubeState& s, std::span<const std::uint32_t> v) { Store(s.hvPairs, v); }, 2 * kTubePresets, 0xFF},
    {"curpairs", [](const TubeState& s) { return Values(s.curPairs); },
     [](TubeState& s, std::span<const std::uint32_t> v) { Store(s.curPairs, v); }, 2 * kTubePresets, 0xFF},
    {"filterspecs", [](const TubeState& s) { return Values(s.filterSpecs); },
     [](TubeState& s, std::span<const std::uint32_t> v) { Store(s.filterSpecs, v); }, 47, 0xFF},
    {"wheel",
     [](const TubeState& s) {
       return std::vector<std::uint32_t>{s.lightPipeDac, s.incidentAngle, s.takeOffAngle, s.anodeMaterial,
                                         s.berylliumWindow};
     },
     [](TubeState& s, std::span<const std::uint32_t> v) {
       // The wheel item's limit of 0xFFFF covers all five values, so the 12-bit DAC is masked
       // here: 0x1321 is stored as 0x321.
       s.lightPipeDac = static_cast<std::uint16_t>(v[0] & 0x0FFF);
       s.incidentAngle = static_cast<std::uint8_t>(v[1]);
       s.takeOffAngle = static_cast<std::uint8_t>(v[2]);
       s.anodeMaterial = static_cast<std::uint8_t>(v[3]);
       s.berylliumWindow = static_cast<std::uint16_t>(v[4]);
     },
     5, 0xFFFF},
    {"active",
     [](const TubeState& s) {
       return std::vector<std::uint32_t>{s.activeVolt, s.activeCur, s.activeFilter};
     },
     [](TubeState& s, std::span<const std::uint32_t> v) {
       s.activeVolt = static_cast<std::uint8_t>(v[0]);
       s.activeCur = static_cast<std::uint8_t>(v[1]);
       s.activeFilter = static_cast<std::uint8_t>(v[2]);
     },
     3, 0x0F},
};

// Exact, case-sensitive name match; null makes ApplyLine refuse the line.
const Item* FindItem(std::string_view name) {
  for (const Item& item : kItems) {
    if (item.name == name) return &item;
  }
  return nullptr;
}

// A final newline adds no empty line because the loop stops once the text is used up, while blank
// lines in the middle come back empty. One trailing '\r' is dropped from each line, so "a\r\nb\n"
// gives {"a", "b"}.
std::vector<std::string_view> Lines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

// "<name> <v> <v> ..." into the state; false when anything about it is wrong.
bool ApplyLine(std::string_view line, TubeState& state) {
  // With no space the whole line is the name and there are no values; every item holds at least
  // one value, so the count check refuses such a line.
  const std::size_t blank = line.find(' ');
  const Item* item = FindItem(line.substr(0, blank));
  if (item == nullptr) return false;
  std::vector<std::uint32_t> values;
  std::string_view rest = blank == std::string_view::npos ? std::string_view() : line.substr(blank + 1);
  // Values are separated by single spaces: "1  2" yields an empty word that from_chars rejects,
  // while one trailing space leaves `rest` empty and is accepted.
  while (!rest.empty()) {
    const std::size_t next = rest.find(' ');
    const std::string_view word = rest.substr(0, next);
    std::uint32_t value = 0;
    const auto [end, ec] = std::from_chars(word.data(), word.data() + word.size(), value);
    // For an unsigned target from_chars rejects signs, reports overflow as an error, and stops
    // short on text such as "12x"; a value such as 256 for a byte item fails the limit.
    if (ec != std::errc() || end != word.data() + word.size() || value > item->limit) return false;
    values.push_back(value);
    // Stops as soon as one value too many is seen, without parsing the rest of the line.
    if (values.size() > item->count) return false;
    rest = next == std::string_view::npos ? std::string_view() : rest.substr(next + 1);
  }
  if (values.size() != item->count) return false;
  item->set(state, values);
  return true;
}

}  // namespace

bool LoadTubeMemory(const std::string& path, TubeState& into) {
  std::uint32_t err = 0;
  win32::File file = win32::File::OpenRead(path, err);
  std::uint64_t size = 0;
  // The error code is discarded, so a missing, unreadable, empty or oversized file all give the
  // same false.
  if (!file.IsOpen() || file.Size(size) != 0 || size > kMaxFileBytes || size == 0) return false;
  std::string text(static_cast<std::size_t>(size), '\0');
  if (file.ReadAt(0, text.data(), text.size()) != 0) return false;

  const std::vector<std::string_view> lines = Lines(text);
  if (lines.empty() || lines.front() != kFirstLine) return false;
  // Parsing into a copy leaves `into` untouched when a later line fails, and items the file does
  // not name keep their values from `into`.
  TubeState read = into;
  for (std::size_t i = 1; i < lines.size(); ++i) {
    if (lines[i].empty()) continue;
    if (!ApplyLine(lines[i], read)) return false;
  }
  into = read;
  return true;
}

bool SaveTubeMemory(const std::string& path, const TubeState& state) {
  std::string text(kFirstLine);
  text += '\n';
  // Every item is written in table order, so a saved file always names all of them.
  for (const Item& item : kItems) {
    text += item.name;
    for (std::uint32_t value : item.get(state)) {
      text += ' ';
      text += std::to_string(value);
    }
    text += '\n';
  }
  std::uint32_t err = 0;
  win32::ReplacingFile out = win32::ReplacingFile::Create(path, err);
  if (!out.IsOpen()) return false;
  if (out.Output().Write(text.data(), text.size()) != 0) return false;
  // Success needs both a complete Write and a Commit result of 0; a failed Write returns before
  // Commit is called.
  return out.Commit() == 0;
}

}  // namespace q5::sim
