#include "platform/vbrt/rounding.h"

#include <cmath>
#include <cstdint>
#include <limits>

namespace q5::vbrt {

namespace {

// Half-even rounding to a whole number, then a range check on the rounded value.
template <typename Int>
std::optional<Int> RoundToInteger(double value) {
  if (!std::isfinite(value)) return std::nullopt;
  const double rounded = RoundHalfEven(value);
  if (rounded < static_cast<double>(std::numeric_limits<Int>::min()) ||
      rounded > static_cast<double>(std::numeric_limits<Int>::max())) {
    return std::nullopt;
  }
  return static_cast<Int>(rounded);
}

}  // namespace

double RoundHalfEven(double value) {
  if (!std::isfinite(value)) return value;
  // Worked on the magnitude: there floor and value are close enough that their difference is exact
  // (for a negative value, value - floor(value) can round and turn 0.49999999999999994 into a tie).
  const double magnitude = std::fabs(value);
  const double whole = std::floor(magnitude);
  const double fraction = magnitude - whole;
  double rounded = whole;
  // A fraction of exactly one half leaves a whole part below 2^52, which an integer holds exactly:
  // its lowest bit tells an odd one.
  if (fraction > 0.5 || (fraction == 0.5 && (static_cast<std::uint64_t>(whole) & 1u) != 0)) rounded = whole + 1.0;
  return std::copysign(rounded, value);
}

double Fix(double value) { return std::trunc(value); }

double Int(double value) { return std::floor(value); }

std::optional<std::int16_t> CInt(double value) { return RoundToInteger<std::int16_t>(value); }

std::optional<std::int32_t> CLng(double value) { return RoundToInteger<std::int32_t>(value); }

}  // namespace q5::vbrt
