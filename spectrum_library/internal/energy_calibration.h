// Conversions between channels and energies by spectrum A's calibration, the detector resolution,
// whole channels and the fractional range sum, for every part of the library that needs them.
#pragma once

#include <cstdint>
#include <span>

#include "platform/vbrt/rounding.h"

namespace quarnex {

// At or below this many eV per channel every channel is 0.
inline constexpr double kMinEvPerChannel = 1e-5;

// Full width at half maximum of the detector in eV at an energy in eV: 165 eV at 5894 eV. Energies
// so far below 0 that the width would be imaginary get width 0.
double ResolutionFwhm(double energyEv);

struct ChannelAndWidth {
  double channel = 0.0;
  double halfWidth = 0.0;  // FWHM in channels times the window width factor
};

// The channel of an energy and the window half width there, by slot 0's calibration. Both are 0 when
// eVCh is 1e-5 or less (or not a number).
ChannelAndWidth EnergyToChannel(double energyEv);

// Energy of a (fractional) channel by slot 0's calibration, never below 0 (NaN gives 0).
double ChannelToEnergy(double channel);

// A fractional channel rounded the system's way, trunc(channel + 0.5), saturated to the type's
// range (NaN gives 0), so a tiny eVCh can never overflow a window field.
template <typename Int>
Int WholeChannel(double channel) {
  return q5::vbrt::SaturatingCast<Int>(channel + 0.5);
}

// Channel number of element 0 of a slot's counts for range sums: 0 while the instrument mode is on,
// 1 while it is off.
std::int64_t RangeChannelBase();

// Counts between two fractional channels s and e: (1 - frac(s)) x count(trunc s) + frac(e) x
// count(trunc e) + the whole channels between; (1 + e - s) x count when both lie in one channel.
// counts[0] holds channel firstChannel; channels outside the span count 0; a NaN s or e answers 0.
double RangeSum(double start, double end, std::span<const std::uint32_t> counts, std::int64_t firstChannel);

}  // namespace quarnex
