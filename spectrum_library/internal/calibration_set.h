// The loaded calibration of the workspace: what a calibration (CFZ) file holds, the window work
// table that window counts and intensities fill for the chemistry, the back-scatter list and the
// chemistry results. One instance per process, reached through Calibration(); it is built when the
// library is loaded and destroyed when it is unloaded. Internal to the library.
//
// Two areas share it: the calibration files and chemistry (calibration_file.h) own the file
// fields, the equation records and the results; window counts, intensities and the back-scatter
// correction own the window work table and the back-scatter index array. Both read everything.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "spectrum_library/records.h"

namespace quarnex {

// Coefficients per equation record; an equation over n lines uses 2n + 1 of them, so a calibration
// can be evaluated for at most kMaxChemistryElements elements.
inline constexpr int kCoefficientCount = 49;
inline constexpr int kMaxChemistryElements = (kCoefficientCount - 1) / 2;  // 24

// Normaliser kinds of a calibration's equations, and the texts that name them.
inline constexpr std::int16_t kNormaliserTime = 0;     // "TIME"
inline constexpr std::int16_t kNormaliserCompton = 1;  // "COMPTON"
inline constexpr std::int16_t kNormaliserOther = 2;    // "ROI" or any other text

// L-beta rule flag answered by ReadCoef: the file's L-line kinds were resolved through the L-beta
// list (calibration version 101, sort version 12), or the file names its lines itself.
inline constexpr std::uint16_t kLBetaRuleApplied = 0xFFFF;
inline constexpr std::uint16_t kLBetaRuleNone = 0;

// One analysed element: its line and the equation that turns the intensities of all lines into its
// concentration. For n elements, coefficients[j] (j < n) and coefficients[n + j] are the quadratic
// and linear weights of line j's intensity and coefficients[2n] is the constant; the rest are zero.
struct EquationRecord {
  std::uint16_t z = 0;     // atomic number
  std::uint16_t line = 0;  // line index 0 (Ka1) to 17, the ElementLine pair with z
  std::string text;        // normaliser text (Windows-1252); empty when none was stored
  std::array<double, kCoefficientCount> coefficients{};
};

// One back-scatter entry: the element it corrects and its row of the matrix, one coefficient per
// entry of the list (row.size() == entry count).
struct BackScatterEntry {
  std::uint16_t z = 0;
  std::uint16_t kept = 0;  // second u16 of the file's entry, written back unchanged
  std::vector<double> row;
};

// One line of the last window-count call, in call order.
struct WindowWorkRecord {
  double counts = 0.0;     // window counts N of the line
  double intensity = 0.0;  // N / normaliser, set by the intensity calculation
  // raised[i]: the line's intensity when line i's counts are raised by one standard deviation;
  // sized by the intensity calculation to the number of lines of the table.
  std::vector<double> raised;
};

// Concentration and its uncertainty of one element, from the last chemistry calculation.
struct ChemistryResult {
  double concentration = 0.0;
  double sigma = 0.0;
};

struct CalibrationSet {
  // ---- file fields (calibration files) ----
  // 0 while nothing was read; 101, 150 or 152 after a read (a 151 file is held as 152); set to 152
  // by LoadComptonLines and to the written version by the writer. A failed read keeps the version it
  // read, so IsCFZQ5Mode may stay 1 after a failed version-152 read.
  std::uint16_t version = 0;
  // Number of elements (equation records in use). Never above records.size().
  std::int16_t elementCount = 0;
  // kNormaliserTime / kNormaliserCompton / kNormaliserOther: follows the last file read or the
  // last equation text stored.
  std::int16_t normaliserKind = kNormaliserTime;
  // Compton window in eV: from a version-152 file, otherwise slot A's header window when a file
  // is read; set by LoadComptonLines. Kept by Clear().
  double comptonStart = 0.0;
  double comptonEnd = 0.0;
  // Tube record of a version-152 file; zero for every other version and after Clear().
  XRayTubeSettings tubeBlock{};
  // The equation records. A read allocates exactly elementCount records; Update_LocalBS allocates
  // elementCount + 1, so always bound loops by elementCount AND records.size().
  std::vector<EquationRecord> records;

  // ---- back-scatter list (read from the file) ----
  // The file's back-scatter flag (0: no matrix).
  std::uint16_t backScatterFlag = 0;
  // The entries actually read; the list's entry COUNT is backScatter.size() (0 when none). A file
  // holds a list only for 2 or more entries; each row has backScatter.size() coefficients.
  std::vector<BackScatterEntry> backScatter;

  // ---- back-scatter correction state (window counts and back-scatter correction) ----
  // The list is in force for the correction (set by Update_RawWithBSMatrix when the list holds
  // entries). Cleared by Clear().
  bool backScatterInForce = false;
  // backScatterIndex[m]: position in the caller's line array of the line matched to entry m, or -1
  // for an entry that matched no line. Empty until the correction builds it; freed by Clear().
  std::vector<std::int32_t> backScatterIndex;

  // ---- window work table (window counts and intensities) ----
  // One record per line of the last window-count call, replaced by every such call; the chemistry
  // reads counts, intensity and raised of its first elementCount records.
  std::vector<WindowWorkRecord> windows;

  // ---- chemistry ----
  // L-beta rule flag of the last ReadCoef (kLBetaRuleApplied or kLBetaRuleNone).
  std::uint16_t lBetaRuleFlag = kLBetaRuleNone;
  // One entry per element of the last chemistry calculation; lives until the next one.
  std::vector<ChemistryResult> results;

  // Frees the equation records, the back-scatter list and the index array; element count 0,
  // back-scatter flag 0, list not in force, tube block zero. The version, the normaliser kind, the
  // Compton window, the window work table and the results stay.
  void Clear() {
    records.clear();
    records.shrink_to_fit();
    elementCount = 0;
    backScatterFlag = 0;
    backScatter.clear();
    backScatter.shrink_to_fit();
    backScatterInForce = false;
    backScatterIndex.clear();
    backScatterIndex.shrink_to_fit();
    tubeBlock = XRayTubeSettings{};
  }

  // Number of equation records that may be read: elementCount bounded by the records held.
  int UsableElements() const {
    const int n = elementCount < 0 ? 0 : elementCount;
    return n < static_cast<int>(records.size()) ? n : static_cast<int>(records.size());
  }
};

// The process's calibration set (defined with the calibration files).
CalibrationSet& Calibration();

}  // namespace quarnex
