// Channels and energies by spectrum A's energy calibration (slot 0's eVCh, StarteV and ChannelStart,
// whatever slot a caller works on), the element-line windows and the fractional range sum.
//   channel = (E - StarteV) / eVCh + ChannelStart      (every channel 0 while eVCh <= 1e-5)
//   window half width = FWHM(E) / eVCh x width factor, FWHM(E) = sqrt((E / 1000 - 5.894) x 2735 + 27225)
#pragma once

#include <cstdint>

#include "spectrum_library/export.h"

// Replaces the energy (eV) in *value by its channel. Nothing for a null pointer.
QUARNEX_API void Calc_Chan_From_EV(double* value);

// The channel of the energy into *channel and the window half width there into *halfWidth (null
// pointers skipped). Answers channel.
QUARNEX_API double* Calc_EV(double energy, double* channel, double* halfWidth);

// The channel of the energy rounded, trunc(channel + 0.5), saturated to the 32-bit range.
QUARNEX_API std::int32_t CalcWholeChan(double energy);

// The energy (eV) of a fractional channel, (channel - ChannelStart) x eVCh + StarteV; 0 when that is
// negative or not a number.
QUARNEX_API double Calc_eV_From_Chan(double channel);

// Recalculates every line window of the energy table. In temperature gain mode (slot 0's GainMode 3)
// slot 0's eVCh first becomes ZeroIntercept (when GainFactor or ZeroIntercept is 0) or AmbientTemp x
// GainFactor + ZeroIntercept, but only when that value is finite and above 0. Nothing more while eVCh
// is not above 0 or no table is loaded (the windows keep their values).
QUARNEX_API void Calc_Peak();

// Window width factor := percent / 100 (a percent outside 1 to 100 counts as 100), then every window
// is recalculated as Calc_Peak does.
QUARNEX_API void WindowWidthPercent_Set(std::int32_t percent);
// The width factor x 100: 100 until a Set.
QUARNEX_API double WindowWidthPercent_Get();

// Counts between the fractional channels start and end of a counts array whose element k holds
// channel k (instrument mode on) or k + 1 (off): (1 - frac(start)) x count(trunc start) + frac(end) x
// count(trunc end) + every count between; (1 + end - start) x count when both lie in one channel.
// The counts are a slot's (SpecAddress, upper copy included): positions outside that slot's 16384
// count 0. Any other array is read only at elements 0 to 16383. A NaN channel or a null array
// answers 0.
QUARNEX_API double CalculateRange(double start, double end, const std::uint32_t* counts);
