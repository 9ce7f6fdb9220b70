// Rounding as the system rounds: halves to the even number, truncation towards zero.
#pragma once

#include <cstdint>
#include <optional>

namespace q5::vbrt {

// 2.5 -> 2, 3.5 -> 4, -2.5 -> -2. Non-finite values come back unchanged.
inline double RoundHalfEven(double value);
// Cuts the fraction off (towards zero).
double Fix(double value);
// The largest whole number not above the value.
double Int(double value);

// Half-even conversion to a 16- or 32-bit integer; empty when the result does not fit (overflow)
// or the value is not finite.
std::optional<std::int16_t> CInt(double value);
std::optional<std::int32_t> CLng(double value);

// Saturating conversion of a rounded or truncated value: NaN gives 0, values beyond the type's range
// give its limit. For values from files, which must never be undefined behaviour.
template <typename Int>
Int SaturatingCast(double value);

}  // namespace q5::vbrt

#include "platform/vbrt/rounding_impl.h"
