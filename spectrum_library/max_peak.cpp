// The element with the strongest K peak of spectrum A: the channel holding the largest count between
// boron's and the upper element's Ka1 windows, named by the first Ka1 window that holds it.
#include <algorithm>
#include <cstdint>

#include "spectrum_library/energy_table.h"
#include "spectrum_library/internal/energy_lookup.h"
#include "spectrum_library/internal/workspace.h"
#include "spectrum_library/window_counts.h"

namespace quarnex {

namespace {

constexpr std::int64_t kKa1 = 0;
constexpr std::int64_t kBoron = 5;
constexpr std::int64_t kCarbon = 6;
constexpr std::int64_t kThorium = 90;
constexpr std::int64_t kMolybdenum = 42;
// Molybdenum's K peak is often the scatter of a molybdenum tube or filter, so it counts half.
constexpr double kMolybdenumWeight = 0.5;
// The upper element's Ka1 window must end this many channels before the end of the spectrum.
constexpr std::int64_t kEndMargin = 5;

struct Window {
  std::int64_t start = 0;
  std::int64_t end = 0;
  bool Holds(std::int64_t channel) const { return channel >= start && channel <= end; }
};

// The element's Ka1 window in whole channels; an element outside the table has the empty window
// 0 to -1, which holds no channel.
Window Ka1Window(std::int64_t z) {
  const EmissionLine* line = LineOf(z, kKa1);
  if (line == nullptr) return {0, -1};
  return {line->iStart, line->iEnd};
}

std::uint32_t StrongestKElement(std::uint32_t slot) {
  const Slot* target = SlotAt(slot);
  if (target == nullptr) return 0;
  const std::int64_t channels = EffectiveChannels(target->header);
  const std::int64_t lastZ = std::min<std::int64_t>(kThorium, dwAtomicEntries_Count);
  std::int64_t upper = 0;
  for (std::int64_t z = kCarbon; z <= lastZ; ++z) {
    if (Ka1Window(z).end >= channels - kEndMargin) break;
    upper = z;
  }
  if (upper == 0) return 0;  // carbon's window already reaches the end: no element qualifies

  // The counts are always spectrum A's lower part, whatever slot gave the channel limit; channel c
  // is position c - 1, and the scan never leaves the spectrum.
  const Slot& slotA = Workspace().slots[0];
  const std::int64_t firstChannel = std::max<std::int64_t>(Ka1Window(kBoron).start, 1);
  const std::int64_t lastChannel = std::min<std::int64_t>(Ka1Window(upper).end, EffectiveChannels(slotA.header));
  if (firstChannel > lastChannel) return 0;
  const Window molybdenum = Ka1Window(kMolybdenum);
  std::int64_t peakChannel = firstChannel;
  double peak = -1.0;
  for (std::int64_t c = firstChannel; c <= lastChannel; ++c) {
    const double weight = molybdenum.Holds(c) ? kMolybdenumWeight : 1.0;
    const double value = weight * slotA.counts[static_cast<std::size_t>(c - 1)];
    if (value > peak) {
      peak = value;
      peakChannel = c;
    }
  }
  for (std::int64_t z = kBoron; z <= upper; ++z) {
    if (Ka1Window(z).Holds(peakChannel)) return static_cast<std::uint32_t>(z);
  }
  return 0;
}

}  // namespace
}  // namespace quarnex

std::uint32_t MaxPeak_AtomicNumber_KLine(std::uint32_t slot) { return quarnex::StrongestKElement(slot); }

std::uint32_t MaxPeak_AtomicNumber() { return quarnex::StrongestKElement(0); }
