#pragma once

#include <cmath>
#include <cstdint>
#include <limits>

namespace q5::vbrt {

// Inline, and without a call to floor: it runs once per display position of every refresh.
inline double RoundHalfEven(double value) {
  constexpr double kFirstWithoutFraction = 4503599627370496.0;  // 2^52
  const double magnitude = std::fabs(value);
  // From 2^52 on every double is whole (and infinity and NaN come back as they are); below it the
  // whole part fits an integer, whose conversion cuts the fraction off.
  if (!(magnitude < kFirstWithoutFraction)) return value;
  // Worked on the magnitude: there the whole part and the value are close enough that their
  // difference is exact (for a negative value, value - floor(value) can round and turn
  // 0.49999999999999994 into a tie).
  const auto whole = static_cast<std::int64_t>(magnitude);
  const double fraction = magnitude - static_cast<double>(whole);
  // Added up rather than branched on: the fractions of a spectrum's values come in no order a
  // branch could learn.
  const std::int64_t up =
      static_cast<std::int64_t>(fraction > 0.5) | (static_cast<std::int64_t>(fraction == 0.5) & whole & 1);
  return std::copysign(static_cast<double>(whole + up), value);
}

template <typename Int>
Int SaturatingCast(double value) {
  if (std::isnan(value)) return 0;
  constexpr double lo = static_cast<double>(std::numeric_limits<Int>::min());
  // The limit + 1 is a power of two and exact in a double.
  constexpr double hiExclusive = static_cast<double>(std::numeric_limits<Int>::max() / 2 + 1) * 2.0;
  if (value <= lo) return std::numeric_limits<Int>::min();
  if (value >= hiExclusive) return std::numeric_limits<Int>::max();
  return static_cast<Int>(value);
}

}  // namespace q5::vbrt
