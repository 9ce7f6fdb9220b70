// The back-scatter matrix correction of the intensities, the lookup of a line's position in that
// correction, and the sum over the calibration's elements.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "spectrum_library/element_lines.h"
#include "spectrum_library/internal/calibration_set.h"
#include "spectrum_library/internal/window_counts.h"
#include "spectrum_library/window_counts.h"

namespace quarnex {

namespace {

constexpr std::int16_t kFound = 0;
constexpr std::int16_t kNotFound = -1;
constexpr std::int32_t kUnmatched = -1;

}  // namespace

double SumElemRange(std::span<const double> values) {
  const std::size_t k = std::min(static_cast<std::size_t>(Calibration().UsableElements()), values.size());
  double sum = 0.0;
  for (std::size_t i = 0; i < k; ++i) sum += values[i];
  return sum;
}

void UpdateRawWithBSMatrix(std::span<const ElementLine> lines, std::span<double> values) {
  CalibrationSet& calibration = Calibration();
  const std::vector<BackScatterEntry>& entries = calibration.backScatter;
  calibration.backScatterInForce = !entries.empty();
  if (entries.empty()) return;

  std::vector<std::int32_t>& index = calibration.backScatterIndex;
  index.assign(entries.size(), kUnmatched);
  const std::size_t n = std::min({static_cast<std::size_t>(calibration.UsableElements()), lines.size(), values.size()});
  // Only a match advances the cursor, so the list must name its elements in the order of the lines.
  std::vector<double> old(entries.size(), 0.0);
  std::size_t matched = 0;
  for (std::size_t j = 0; j < n && matched < entries.size(); ++j) {
    if (entries[matched].z != static_cast<std::uint16_t>(lines[j].Z)) continue;
    old[matched] = values[j];
    index[matched] = static_cast<std::int32_t>(j);
    ++matched;
  }
  for (std::size_t m = 0; m < matched; ++m) {
    double corrected = 0.0;
    for (std::size_t i = 0; i < matched; ++i) {
      const std::vector<double>& row = entries[i].row;
      if (m < row.size()) corrected += row[m] * old[i];
    }
    values[static_cast<std::size_t>(index[m])] = corrected;
  }
}

}  // namespace quarnex

std::int16_t BSCounts(std::int32_t* index, const void* text) {
  using namespace quarnex;
  std::int32_t z = -1;
  std::int32_t line = -1;
  if (text == nullptr || String2EnergyLine(text, &z, &line) != 0) return kNotFound;
  const CalibrationSet& calibration = Calibration();
  const std::vector<BackScatterEntry>& entries = calibration.backScatter;
  // The index array exists only once the correction has matched the list to the lines.
  if (!calibration.backScatterInForce || calibration.backScatterIndex.size() != entries.size()) return kNotFound;
  for (std::size_t m = 0; m < entries.size(); ++m) {
    if (entries[m].z != z) continue;
    const std::int32_t position = calibration.backScatterIndex[m];
    if (position == kUnmatched) return kNotFound;
    if (index != nullptr) *index = position;
    return kFound;
  }
  return kNotFound;
}

namespace {

// The calibration's element count, or the caller's count when that is smaller.
std::size_t WalkedEntries(std::int32_t callerCount) {
  const std::int32_t elements = quarnex::Calibration().UsableElements();
  return static_cast<std::size_t>(std::max(0, std::min(elements, callerCount)));
}

}  // namespace

double SumElemRange(const double* values) { return SumElemRange_Counted(INT16_MAX, values); }

double SumElemRange_Counted(std::int16_t count, const double* values) {
  if (values == nullptr) return 0.0;
  return quarnex::SumElemRange(std::span<const double>(values, WalkedEntries(count)));
}

void Update_RawWithBSMatrix(const ElementLine* lines, double* values) {
  Update_RawWithBSMatrix_Counted(INT16_MAX, lines, values);
}

void Update_RawWithBSMatrix_Counted(std::int16_t count, const ElementLine* lines, double* values) {
  if (lines == nullptr || values == nullptr) {
    // Nothing to match, but whether a list is loaded still decides whether it is in force.
    quarnex::UpdateRawWithBSMatrix({}, {});
    return;
  }
  const std::size_t n = WalkedEntries(count);
  quarnex::UpdateRawWithBSMatrix(std::span<const ElementLine>(lines, n), std::span<double>(values, n));
}
