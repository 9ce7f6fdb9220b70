#pragma once

#include <cmath>
#include <limits>

namespace q5::vbrt {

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
