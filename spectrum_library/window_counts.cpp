// Window counts, intensities and Compton counts. The window work table they fill lives in the
// calibration set, where the chemistry reads it.
#include "spectrum_library/window_counts.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <span>
#include <vector>

#include "spectrum_library/internal/calibration_set.h"
#include "spectrum_library/internal/energy_calibration.h"
#include "spectrum_library/internal/energy_lookup.h"
#include "spectrum_library/internal/window_counts.h"
#include "spectrum_library/internal/workspace.h"

namespace quarnex {

namespace {

constexpr std::int16_t kRatioTime = 0;
constexpr std::int16_t kRatioCompton = 1;
constexpr std::int16_t kRatioSumOfWindows = 2;
constexpr std::uint16_t kCalibrationQ5Version = 152;
// Compton counts are kept in hundreds.
constexpr double kComptonScale = 0.01;
// Weight of sqrt(T) in the Compton denominator of the raised intensities.
constexpr double kComptonSigmaWeight = 0.01;
// Raised intensities exist only for the chemistry's uncertainty, and the chemistry evaluates at most
// kMaxChemistryElements elements, each over the lines of the same positions. So they are kept for
// that many lines, each row with that many entries: every value the chemistry can read is there,
// the matrix stays small whatever count a caller passes, and the refresh of a long line list does
// not pay for values nobody reads.
constexpr std::size_t kRaisedLines = kMaxChemistryElements;

// A slot's counts as SpecAddress hands them out for that slot: element k of the handed-out array is
// slot position k, or NumChannels + k while the upper copy is in use. As a range-sum span: the
// whole slot, position 0 holding the channel that element -offset would hold.
struct AddressedCounts {
  std::span<const std::uint32_t> counts;
  std::int64_t firstChannel = 0;
};

AddressedCounts CountsOf(const Slot& slot) {
  const std::int64_t offset = slot.header.UpperCopyInUse != 0 ? EffectiveChannels(slot.header) : 0;
  return {slot.counts, RangeChannelBase() - offset};
}

double WindowSum(const Slot& slot, double startChannel, double endChannel) {
  const AddressedCounts addressed = CountsOf(slot);
  return RangeSum(startChannel, endChannel, addressed.counts, addressed.firstChannel);
}

// Counts in one line's window over counts already addressed; 0 for a line outside the table or
// absent from it (whose zeroed window would otherwise still cover channel 0).
double LineCounts(const AddressedCounts& addressed, ElementLine line) {
  const EmissionLine* emission = LineOf(line.Z, line.Line);
  if (emission == nullptr || emission->Energy == 0.0) return 0.0;
  return RangeSum(emission->dblStart, emission->dblEnd, addressed.counts, addressed.firstChannel);
}

// Zeroes the caller's output and the intensities of the records it covers, and drops every raised
// row: a failed normalisation leaves nothing of an earlier call for the chemistry to pick up.
std::uint16_t FailIntensities(std::vector<WindowWorkRecord>& table, std::span<double> out) {
  std::fill(out.begin(), out.end(), 0.0);
  const std::size_t covered = std::min(out.size(), table.size());
  for (std::size_t k = 0; k < covered; ++k) table[k].intensity = 0.0;
  for (WindowWorkRecord& record : table) record.raised.clear();
  return kIntensitiesFailed;
}

}  // namespace

double LineWindowCounts(std::uint32_t slot, ElementLine line) {
  const Slot* target = SlotAt(slot);
  return target != nullptr ? LineCounts(CountsOf(*target), line) : 0.0;
}

void WindowCounts(std::uint32_t slot, std::span<const ElementLine> lines, std::span<double> out) {
  const std::size_t n = std::min(lines.size(), out.size());
  std::vector<WindowWorkRecord>& table = Calibration().windows;
  // Records are reused rather than reallocated: this runs for every refresh of a live spectrum.
  table.resize(n);
  const Slot* target = SlotAt(slot);
  const AddressedCounts addressed = target != nullptr ? CountsOf(*target) : AddressedCounts{};
  for (std::size_t k = 0; k < n; ++k) {
    WindowWorkRecord& record = table[k];
    record.counts = LineCounts(addressed, lines[k]);
    record.intensity = 0.0;
    record.raised.clear();
    out[k] = record.counts;
  }
}

std::uint16_t Intensities(std::uint32_t slot, std::span<double> out) {
  CalibrationSet& calibration = Calibration();
  std::vector<WindowWorkRecord>& table = calibration.windows;
  const Slot* target = SlotAt(slot);
  if (target == nullptr) return FailIntensities(table, out);
  const std::size_t n = std::min(out.size(), table.size());
  const std::int16_t mode = target->header.IntensityRatioMode;
  double normaliser = 0.0;
  switch (mode) {
    case kRatioTime: normaliser = target->extended.AccumLiveTime; break;
    case kRatioCompton: normaliser = ComptonCounts(slot, calibration.comptonStart, calibration.comptonEnd); break;
    case kRatioSumOfWindows:
      for (std::size_t k = 0; k < n; ++k) normaliser += table[k].counts;
      break;
    default: return FailIntensities(table, out);
  }
  // A live time of infinity or NaN from a file is no normaliser either.
  if (!std::isfinite(normaliser) || !(normaliser > 0.0)) return FailIntensities(table, out);

  for (std::size_t k = 0; k < n; ++k) {
    table[k].intensity = table[k].counts / normaliser;
    out[k] = table[k].intensity;
  }
  std::fill(out.begin() + static_cast<std::ptrdiff_t>(n), out.end(), 0.0);

  // Raised intensities: line i's counts raised by one standard deviation, P = N + sqrt(N), over the
  // denominator D[i] that the raise gives the normaliser. Line k's row holds N[k] / D[i], and
  // P[k] / D[k] at i = k. Rows cover the table's lines up to kRaisedLines; entries of lines beyond
  // the caller's n stay 0.
  const std::size_t rowLength = std::min(table.size(), kRaisedLines);
  const std::size_t raisedLines = std::min(n, rowLength);
  double raisedCounts[kRaisedLines];
  double denominators[kRaisedLines];
  for (std::size_t i = 0; i < raisedLines; ++i) {
    const double counts = table[i].counts;
    raisedCounts[i] = std::sqrt(counts) + counts;
    double d = normaliser;
    if (mode == kRatioCompton) {
      d = std::sqrt(normaliser) * kComptonSigmaWeight + normaliser;
    } else if (mode == kRatioSumOfWindows) {
      d = raisedCounts[i] + (normaliser - counts);
      if (d == 0.0) d = 1.0;
    }
    denominators[i] = d;
  }
  for (std::size_t k = 0; k < table.size(); ++k) {
    std::vector<double>& raised = table[k].raised;
    if (k >= rowLength) {
      raised.clear();
      continue;
    }
    raised.resize(rowLength);
    if (k < raisedLines) {
      const double counts = table[k].counts;
      double* row = raised.data();
      for (std::size_t i = 0; i < raisedLines; ++i) row[i] = counts / denominators[i];
      row[k] = raisedCounts[k] / denominators[k];
    }
  }
  return kIntensitiesDone;
}

double ComptonWindowCounts(std::uint32_t slot, double startEv, double endEv) {
  const Slot* target = SlotAt(slot);
  if (target == nullptr) return 0.0;
  return WindowSum(*target, EnergyToChannel(startEv).channel, EnergyToChannel(endEv).channel) * kComptonScale;
}

double ComptonCounts(std::uint32_t slot, double startEv, double endEv) {
  const Slot* target = SlotAt(slot);
  if (target == nullptr) return 0.0;
  // Only a calibration of the instrument's own format carries a Compton window of its own.
  if (Calibration().version != kCalibrationQ5Version) {
    startEv = target->header.Compton_Start;
    endEv = target->header.Compton_End;
  }
  return ComptonWindowCounts(slot, startEv, endEv);
}

}  // namespace quarnex

namespace {

// The caller's arrays as spans of n elements; empty when n is not above 0 or a pointer is null.
template <typename T>
std::span<T> CallerArray(T* values, std::int16_t n) {
  if (values == nullptr || n <= 0) return {};
  return {values, static_cast<std::size_t>(n)};
}

}  // namespace

void CalculateWindowCounts(std::uint32_t slot, std::int16_t n, const ElementLine* lines, double* out) {
  // A missing array makes its span empty, and so an empty table.
  quarnex::WindowCounts(slot, CallerArray(lines, n), CallerArray(out, n));
}

void CalcWindowCounts(std::int16_t n, const ElementLine* lines, double* out) {
  CalculateWindowCounts(0, n, lines, out);
}

std::uint16_t CalculateIntensity(std::uint32_t slot, std::int16_t n, double* out) {
  return quarnex::Intensities(slot, CallerArray(out, n));
}

std::uint16_t CalcIntensity(std::int16_t n, double* out) { return CalculateIntensity(0, n, out); }

double CalcCompton(std::uint32_t slot, double startEv, double endEv) {
  return quarnex::ComptonCounts(slot, startEv, endEv);
}

double CalculateCompton(double startEv, double endEv) { return quarnex::ComptonCounts(0, startEv, endEv); }

double CalculateWindowCompton(std::uint32_t slot) {
  const quarnex::Slot* target = quarnex::SlotAt(slot);
  if (target == nullptr) return 0.0;
  return quarnex::ComptonWindowCounts(slot, target->header.Compton_Start, target->header.Compton_End);
}

double CalcWindowCompton() { return CalculateWindowCompton(0); }

double CalculateCompton_ForChem() {
  const quarnex::CalibrationSet& calibration = quarnex::Calibration();
  return quarnex::ComptonCounts(0, calibration.comptonStart, calibration.comptonEnd);
}
