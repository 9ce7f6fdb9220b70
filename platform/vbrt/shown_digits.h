// The digits of a number as the system shows it: its 15-significant-digit decimal form, rounded to a
// count of decimals with halves away from zero. Format patterns and the regional fixed texts both
// round these digits rather than the binary value, so 2.675 shows as "2.68" with two decimals.
#pragma once

#include <cstddef>
#include <string>

namespace q5::vbrt {

struct ShownDigits {
  std::string whole;     // without leading zeros: "" for a magnitude below 1
  std::string fraction;  // exactly `decimals` digits
};

ShownDigits RoundedShownDigits(double magnitude, std::size_t decimals);

// A finite magnitude rounded to `significant` digits: the digits without a point (exactly
// `significant` of them, trailing zeros kept) and the decimal exponent of the first.
struct SignificantDigits {
  std::string mantissa;
  int exponent = 0;
};
SignificantDigits RoundedSignificantDigits(double magnitude, int significant);

}  // namespace q5::vbrt
