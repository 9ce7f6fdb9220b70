// The two reference libraries of the workspace: the spectrum-match library (a PMZ file with the
// ranking work area of the match) and the alloy library (grades with concentration ranges). One
// instance of each per process, reached through MatchLibraryState() and AlloyLibraryState().
// Internal to the library.
#pragma once

#include <array>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace quarnex {

// Number of ranking texts the match keeps, and the highest position a spectrum may name (the slot
// holds 16384 counts).
inline constexpr std::size_t kRankingTexts = 3;
inline constexpr std::uint32_t kMatchMaxChannel = 16384;

// The reference spectra's values: one block of record count x (e - s + 1) floats, allocated as the
// system's tables are (so a failure can be injected and answered).
struct FloatBlockDeleter {
  void operator()(float* block) const;
};
using FloatBlock = std::unique_ptr<float[], FloatBlockDeleter>;

struct MatchRecord {
  std::uint16_t kept0 = 0;  // the record's leading u16 and u32, written 0
  std::uint32_t kept2 = 0;
  std::string name;  // reference name (Windows-1252), at most 33 bytes
};

struct MatchLibrary {
  // Header fields of the file.
  std::uint16_t firstWord = 0;
  std::uint32_t channelCount = 0;
  std::uint16_t startChannel = 0;  // s, from 1
  std::uint16_t endChannel = 0;    // e, s <= e <= kMatchMaxChannel in a loaded library
  std::uint32_t lastWord = 0;
  std::vector<MatchRecord> records;
  FloatBlock values;  // record r's value of channel s + i at r * (e - s + 1) + i
  bool loaded = false;
  // Work area of the last match.
  std::vector<double> scores;
  std::array<std::u16string, kRankingTexts> rankingTexts;

  std::size_t Width() const { return loaded ? static_cast<std::size_t>(endChannel - startChannel + 1) : 0; }
  const float* Values(std::size_t record) const { return values.get() + record * Width(); }
  void Clear() { *this = MatchLibrary{}; }
};

inline constexpr std::size_t kAlloyColumns = 31;

struct AlloyRange {
  double minimum = 0.0;
  double maximum = 0.0;
};

// One grade of the alloy library. Texts are Windows-1252 bytes as the file holds them.
struct AlloyRecord {
  std::string group;
  std::int32_t groupZ = 0;  // element the group text names; -1 when it names none
  std::string group2;
  std::string name;
  std::string further;
  std::int16_t flag = 0;  // 1 when the flag field starts with "1"
  std::array<AlloyRange, kAlloyColumns> ranges{};
};

struct AlloyColumn {
  std::string text;     // element-line text of the heading row
  std::int32_t z = -1;  // its element; -1 when it names none
};

struct AlloyLibrary {
  // One record per line of the file; the lines that hold no grade (headings, lines without a grade
  // name) leave zeroed records at the end.
  std::vector<AlloyRecord> records;
  std::array<AlloyColumn, kAlloyColumns> columns{};
};

MatchLibrary& MatchLibraryState();
AlloyLibrary& AlloyLibraryState();

// Reads a PMZ file into the match library (the typed forms of ReadPMZ): the path in native bytes,
// or in UTF-16. Answers 0, 3 for a missing file, 0xFFFE when memory runs out, 38 when the file
// ends inside its header or records, 13 for start and end channels outside 1 <= s <= e <= 16384,
// or the system error of the open or read. On failure the library is empty and not loaded.
std::uint32_t ReadMatchLibrary(std::string_view path);
std::uint32_t ReadMatchLibrary(std::u16string_view path);

}  // namespace quarnex
