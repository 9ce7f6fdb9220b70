// The loaded sort file of the workspace: element lines, grades with a range per element, and the
// back-scatter part kept with them. One instance per process, reached through Sorting(). Internal to
// the library.
//
// ReadCoef (calibration files) reads a sort file through ReadSortFile and answers the element
// codes from the table as it does for a calibration.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "spectrum_library/records.h"

namespace quarnex {

// Sort-file versions the reader accepts.
inline constexpr std::uint16_t kSortVersion12 = 12;
inline constexpr std::uint16_t kSortVersion50 = 50;
inline constexpr std::uint16_t kSortVersion51 = 51;

struct SortGrade {
  // Texts A and B (version 51 only, at most 10 characters each) and the grade name, upper case.
  std::u16string textA;
  std::u16string textB;
  std::u16string name;
  // One range per element, in element order: concentration ratio to the base element x 1000.
  struct Range {
    double minimum = 0.0;
    double maximum = 0.0;
  };
  std::vector<Range> ranges;
};

// The back-scatter part of a sort file: read and kept, used by nothing.
struct SortBackScatter {
  std::uint16_t flag = 0;
  std::int32_t count = -1;  // the file's entry count; -1 when the file has none
  std::vector<std::uint32_t> codes;
  std::vector<double> coefficients;  // count x count, entry by entry
};

struct SortTable {
  std::uint16_t version = 0;
  // Position (from 1) of the base element in the element list, as the file gives it; CalcSort
  // checks it against the list.
  std::int16_t baseElement = 0;
  std::vector<ElementLine> elements;  // element count n = elements.size()
  std::vector<SortGrade> grades;      // grade count g = grades.size()
  SortBackScatter backScatter;

  bool Empty() const { return elements.empty() && grades.empty(); }
  void Clear() { *this = SortTable{}; }
};

// The process's sort table.
SortTable& Sorting();

// Reads the sort file at `path` (native bytes) into the table, replacing it. On success answers
// true and sets lBetaRuleFlag (0xFFFF for version 12, 0 for 50 and 51). On any failure (missing or
// unreadable file, unknown version, a count below 0, no grades, a file that ends inside the
// element list or the grades, a back-scatter part that runs past the end, no memory) the table is
// left empty (version 0) and lBetaRuleFlag unchanged.
bool ReadSortFile(const char* path, std::uint16_t& lBetaRuleFlag);

// Result of grading a set of concentrations.
struct SortAnswer {
  bool found = false;     // false: no grade can be named (score +infinity, empty name)
  double score = 0.0;     // 0 for a grade whose ranges hold every ratio, else the smallest miss
  std::size_t grade = 0;  // index into grades when found
};

// Grades the first n concentrations (n = element count) against the loaded table. Answers no
// grade when the caller gives fewer values than elements, no table is loaded, the base position
// lies outside the element list, the base concentration is not above 0 or any ratio is not
// finite.
SortAnswer GradeConcentrations(std::span<const double> concentrations);

}  // namespace quarnex
