// The chemistry: concentrations and sigma values from the calibration's equations.
#include "spectrum_library/chemistry.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <new>
#include <span>
#include <vector>

#include "spectrum_library/internal/calibration_set.h"

namespace quarnex {

namespace {

// Raised intensity i of a work-table line; a table not yet through the intensities holds none
// and reads as zero.
double Raised(const WindowWorkRecord& line, std::size_t i) { return i < line.raised.size() ? line.raised[i] : 0.0; }

// The equation of one element over intensities value(j), j = 0..n-1, and its own intensity `own`.
template <typename Value>
double Evaluate(const EquationRecord& record, std::size_t n, double own, Value value) {
  const auto& c = record.coefficients;
  // The coefficients need at least 2n + 1 values. With n = 2: c[4] + (c[0] x own + c[2]) x v0 +
  // (c[1] x own + c[3]) x v1.
  double sum = c[2 * n];
  for (std::size_t j = 0; j < n; ++j) sum += (c[j] * own + c[n + j]) * value(j);
  return sum;
}

}  // namespace

}  // namespace quarnex

std::uint32_t CalcChemistry(std::uint32_t /*unused*/, double* out) {
  using namespace quarnex;
  CalibrationSet& set = Calibration();
  // A negative element count is treated as 0, giving no results and a return of 0.
  const std::size_t n = set.elementCount > 0 ? static_cast<std::size_t>(set.elementCount) : 0;
  std::vector<ChemistryResult> results;
  try {
    results.assign(n, ChemistryResult{});
  } catch (const std::bad_alloc&) { results.clear(); }
  const bool computable = results.size() == n && n <= static_cast<std::size_t>(kMaxChemistryElements) &&
                          set.records.size() >= n && set.windows.size() >= n;
  if (!computable) {
    // out still receives n zeros, so the caller's buffer must hold n values even on this path.
    if (out != nullptr) std::fill(out, out + n, 0.0);
    set.results = std::move(results);
    return 0;
  }

  const std::span<const WindowWorkRecord> lines(set.windows.data(), n);
  for (std::size_t k = 0; k < n; ++k) {
    const EquationRecord& record = set.records[k];
    const double concentration =
        Evaluate(record, n, lines[k].intensity, [&](std::size_t j) { return lines[j].intensity; });
    double squares = 0.0;
    // The loop runs n times whatever a line's raised vector holds, since Raised reads missing
    // values as 0.
    for (std::size_t i = 0; i < n; ++i) {
      const double raised =
          Evaluate(record, n, Raised(lines[k], i), [&](std::size_t j) { return Raised(lines[j], i); });
      squares += (concentration - raised) * (concentration - raised);
    }
    results[k] = ChemistryResult{concentration, std::sqrt(squares)};
    if (out != nullptr) out[k] = concentration;
  }
  set.results = std::move(results);
  return static_cast<std::uint32_t>(n);
}

void ChemistrySigmaValues(VARIANT* out) {
  using namespace quarnex;
  if (out == nullptr) return;
  const CalibrationSet& set = Calibration();
  const std::size_t n = set.elementCount > 0 ? static_cast<std::size_t>(set.elementCount) : 0;
  // Clearing first frees what out held before it is overwritten.
  VariantClear(out);
  VariantInit(out);
  SAFEARRAY* array = SafeArrayCreateVector(VT_R8, 0, static_cast<std::uint32_t>(n));
  if (array == nullptr) return;
  auto* values = static_cast<double*>(array->pvData);
  // After a CalcChemistry that stored fewer results than n, the missing sigmas read as 0.
  for (std::size_t k = 0; k < n; ++k) values[k] = k < set.results.size() ? set.results[k].sigma : 0.0;
  out->vt = static_cast<VARTYPE>(VT_ARRAY | VT_R8);
  out->parray = array;
}
