// Channels and energies by spectrum A's calibration, the window width factor and the fractional range
// sum over a slot's counts.
#include "spectrum_library/calibration.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "spectrum_library/internal/energy_calibration.h"
#include "spectrum_library/internal/windows.h"
#include "spectrum_library/internal/workspace.h"

namespace quarnex {

namespace {

// The detector's resolution model: FWHM^2 = (E_keV - 5.894) x 2735 + 165^2 (eV^2).
constexpr double kKeVPerEv = 0.001;
constexpr double kReferenceKeV = 5.894;
constexpr double kFwhmSquaredPerKeV = 2735.0;
constexpr double kFwhmSquaredAtReference = 27225.0;
constexpr double kPercent = 0.01;
constexpr std::int32_t kMinPercent = 1;
constexpr std::int32_t kMaxPercent = 100;
// Channels far beyond any slot; keeps whole-channel arithmetic of any double exact and in range.
constexpr double kChannelLimit = 4611686018427387904.0;  // 2^62

std::int64_t TruncatedChannel(double channel) {
  return static_cast<std::int64_t>(std::trunc(std::clamp(channel, -kChannelLimit, kChannelLimit)));
}

// A fractional share of one count; 0 for an empty or absent count whatever the share.
double Share(double weight, std::uint32_t count) { return count == 0 ? 0.0 : weight * count; }

}  // namespace

double ResolutionFwhm(double energyEv) {
  const double squared = (energyEv * kKeVPerEv - kReferenceKeV) * kFwhmSquaredPerKeV + kFwhmSquaredAtReference;
  return squared > 0.0 ? std::sqrt(squared) : 0.0;
}

ChannelAndWidth EnergyToChannel(double energyEv) {
  const SpectrumWorkspace& ws = Workspace();
  const PDZ_Header& h = ws.slots[0].header;
  if (!(h.eVCh > kMinEvPerChannel)) return {};
  const double channel = (energyEv - h.StarteV) / h.eVCh + h.ChannelStart;
  const double lowChannel = (energyEv - ResolutionFwhm(energyEv) - h.StarteV) / h.eVCh + h.ChannelStart;
  return {channel, (channel - lowChannel) * ws.windowWidthFactor};
}

double ChannelToEnergy(double channel) {
  const PDZ_Header& h = Workspace().slots[0].header;
  const double energy = (channel - h.ChannelStart) * h.eVCh + h.StarteV;
  return energy > 0.0 ? energy : 0.0;
}

std::int64_t RangeChannelBase() { return Workspace().q5Mode ? 0 : 1; }

double RangeSum(double start, double end, std::span<const std::uint32_t> counts, std::int64_t firstChannel) {
  if (std::isnan(start) || std::isnan(end)) return 0.0;
  const auto size = static_cast<std::int64_t>(counts.size());
  auto countAt = [&](std::int64_t channel) -> std::uint32_t {
    const std::int64_t k = channel - firstChannel;
    return k >= 0 && k < size ? counts[static_cast<std::size_t>(k)] : 0u;
  };
  const std::int64_t i = TruncatedChannel(start);
  const std::int64_t j = TruncatedChannel(end);
  if (i == j) return Share(1.0 + end - start, countAt(i));
  // Whole counts add up exactly in 64 bits (a slot's total stays below 2^46), which is the same sum
  // as in doubles but leaves the additions free to run side by side.
  std::uint64_t between = 0;
  const std::int64_t first = std::max(i + 1, firstChannel);
  const std::int64_t last = std::min(j - 1, firstChannel + size - 1);
  for (std::int64_t channel = first; channel <= last; ++channel) {
    between += counts[static_cast<std::size_t>(channel - firstChannel)];
  }
  return Share(1.0 - (start - static_cast<double>(i)), countAt(i)) + Share(end - static_cast<double>(j), countAt(j)) +
         static_cast<double>(between);
}

}  // namespace quarnex

void Calc_Chan_From_EV(double* value) {
  if (value != nullptr) *value = quarnex::EnergyToChannel(*value).channel;
}

double* Calc_EV(double energy, double* channel, double* halfWidth) {
  const quarnex::ChannelAndWidth result = quarnex::EnergyToChannel(energy);
  if (channel != nullptr) *channel = result.channel;
  if (halfWidth != nullptr) *halfWidth = result.halfWidth;
  return channel;
}

std::int32_t CalcWholeChan(double energy) {
  return quarnex::WholeChannel<std::int32_t>(quarnex::EnergyToChannel(energy).channel);
}

double Calc_eV_From_Chan(double channel) { return quarnex::ChannelToEnergy(channel); }

void Calc_Peak() { quarnex::RecalculateWindowsAlways(); }

void WindowWidthPercent_Set(std::int32_t percent) {
  const bool valid = percent >= quarnex::kMinPercent && percent <= quarnex::kMaxPercent;
  quarnex::Workspace().windowWidthFactor = valid ? percent * quarnex::kPercent : 1.0;
  quarnex::RecalculateWindows();
}

double WindowWidthPercent_Get() { return quarnex::Workspace().windowWidthFactor * 100.0; }

double CalculateRange(double start, double end, const std::uint32_t* counts) {
  if (counts == nullptr) return 0.0;
  const std::int64_t base = quarnex::RangeChannelBase();
  const auto address = reinterpret_cast<std::uintptr_t>(counts);
  for (quarnex::Slot& slot : quarnex::Workspace().slots) {
    const auto begin = reinterpret_cast<std::uintptr_t>(slot.counts.data());
    if (address < begin || address - begin >= sizeof(slot.counts)) continue;
    // Inside a slot: element k is slot position offset + k, and only the slot's positions count.
    const std::uintptr_t bytes = address - begin;
    if (bytes % sizeof(std::uint32_t) != 0) return 0.0;
    const auto offset = static_cast<std::int64_t>(bytes / sizeof(std::uint32_t));
    return quarnex::RangeSum(start, end, slot.counts, base - offset);
  }
  // Some other array: no counts array of the system is longer than a slot, and none starts before
  // its element 0.
  return quarnex::RangeSum(start, end, std::span<const std::uint32_t>(counts, quarnex::kSlotPositions), base);
}
