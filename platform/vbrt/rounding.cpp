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

double Fix(double value) { return std::trunc(value); }

double Int(double value) { return std::floor(value); }

std::optional<std::int16_t> CInt(double value) { return RoundToInteger<std::int16_t>(value); }

std::optional<std::int32_t> CLng(double value) { return RoundToInteger<std::int32_t>(value); }

}  // namespace q5::vbrt
