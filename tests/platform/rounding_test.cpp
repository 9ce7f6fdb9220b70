// Rounding as the system rounds, and conversions that must never be undefined.
#include "platform/vbrt/rounding.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace q5::vbrt {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kBelowHalf = 0.49999999999999994;  // the largest double below 0.5

// Ties go to the even neighbour: 2.5 gives 2, 3.5 gives 4 and -2.5 gives -2, while anything off a
// tie goes to the nearer whole number, as 2.5001 gives 3. kBelowHalf must give 0: adding 0.5 to it
// and flooring would give 1, because that sum is exactly halfway between two doubles and rounds up
// to 1.0.
TEST(RoundHalfEven, HalvesGoToTheEvenNeighbour) {
  // clang-format off
  const struct {
    double value;
    double rounded;
  } kCases[] = {
      {2.5, 2},        {3.5, 4},       {-2.5, -2},      {-3.5, -4},     {0.5, 0},       {1.5, 2},
      {-0.5, 0},       {2.4999, 2},    {2.5001, 3},     {-2.5001, -3},  {kBelowHalf, 0}, {-kBelowHalf, 0},
      {1.4999999999999998, 1}, {-1.4999999999999998, -1},  // the doubles just below a half
      {4503599627370495.5, 4503599627370496},  // 2^52 - 0.5: the last doubles with halves
      {4503599627370494.5, 4503599627370494},
      {9007199254740993.0, 9007199254740992},  // beyond 2^53 every double is whole
      {1e300, 1e300},  {-1e300, -1e300}, {0.0, 0.0},
  };
  // clang-format on
  for (const auto& c : kCases) { EXPECT_EQ(RoundHalfEven(c.value), c.rounded) << std::hexfloat << c.value; }
  // Infinities pass through unchanged and NaN stays NaN, so no conversion to an integer type takes
  // place here.
  EXPECT_EQ(RoundHalfEven(kInf), kInf);
  EXPECT_EQ(RoundHalfEven(-kInf), -kInf);
  EXPECT_TRUE(std::isnan(RoundHalfEven(kNaN)));
}

// Fix cuts towards zero while Int floors, so the two differ only for negative values with a
// fraction: -2.7 gives -2 and -3, and -0.3 gives 0 and -1. 1e20, past every 64-bit integer, comes
// back unchanged from both.
TEST(FixAndInt, TowardsZeroAndDownwards) {
  const struct {
    double value;
    double fix;
    double integer;
  } kCases[] = {
      {2.7, 2, 2}, {-2.7, -2, -3}, {-2.0, -2, -2}, {0.3, 0, 0}, {-0.3, 0, -1}, {1e20, 1e20, 1e20},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(Fix(c.value), c.fix) << c.value;
    EXPECT_EQ(Int(c.value), c.integer) << c.value;
  }
}

// Both round half to even first and then check the range of int16 or int32, giving nullopt when
// the rounded value does not fit or the input is infinite or NaN. 32767.5 rounds to 32768, one
// past the int16 maximum, so CInt fails while CLng gives 32768. -32769.5 rounds to the even
// -32770, outside int16.
TEST(CIntCLng, RoundHalfEvenAndReportOverflow) {
  const struct {
    double value;
    std::optional<std::int16_t> cint;
    std::optional<std::int32_t> clng;
  } kCases[] = {
      {2.5, 2, 2},
      {-3.5, -4, -4},
      {32767.4, 32767, 32767},
      {32767.5, std::nullopt, 32768},  // rounds to 32768, one beyond
      {32766.5, 32766, 32766},
      {-32768.5, -32768, -32768},  // rounds to the even -32768, which fits
      {-32769.5, std::nullopt, -32770},
      {2147483647.4, std::nullopt, 2147483647},
      {2147483647.5, std::nullopt, std::nullopt},
      {-2147483648.5, std::nullopt, -2147483648},
      {-2147483649.0, std::nullopt, std::nullopt},
      {kInf, std::nullopt, std::nullopt},
      {-kInf, std::nullopt, std::nullopt},
      {kNaN, std::nullopt, std::nullopt},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(CInt(c.value), c.cint) << std::fixed << c.value;
    EXPECT_EQ(CLng(c.value), c.clng) << std::fixed << c.value;
  }
}

// One input and the clamped result expected from it for the integer type Int.
template <typename Int>
struct SaturatingCase {
  double value;
  Int expected;
};

// On failure the input is printed in hexfloat, which shows the exact double rather than a rounded
// decimal.
template <typename Int>
void ExpectSaturating(std::initializer_list<SaturatingCase<Int>> cases) {
  for (const auto& c : cases) { EXPECT_EQ(SaturatingCast<Int>(c.value), c.expected) << std::hexfloat << c.value; }
}

// Inside the range SaturatingCast cuts towards zero (12.7 gives 12, -12.7 gives -12, 32767.9 gives
// 32767). Outside the range it clamps to the nearer limit, and NaN gives 0.
TEST(SaturatingCast, ClampsAtTheLimitsAndMapsNaNToZero) {
  using I16 = std::numeric_limits<std::int16_t>;
  using I32 = std::numeric_limits<std::int32_t>;
  using U32 = std::numeric_limits<std::uint32_t>;
  using I64 = std::numeric_limits<std::int64_t>;
  ExpectSaturating<std::int16_t>({{kNaN, 0},
                                  {kInf, I16::max()},
                                  {-kInf, I16::min()},
                                  {1e9, I16::max()},
                                  {32767.9, 32767},
                                  {32768.0, I16::max()},
                                  {-32768.9, I16::min()},
                                  {-32767.5, -32767},
                                  {12.7, 12},
                                  {-12.7, -12}});
  ExpectSaturating<std::int32_t>({{kNaN, 0},
                                  {kInf, I32::max()},
                                  {-kInf, I32::min()},
                                  {2147483647.5, I32::max()},
                                  {2147483648.0, I32::max()},
                                  {-2147483648.0, I32::min()},
                                  {-2147483647.5, -2147483647},
                                  {-1e300, I32::min()}});
  // For uint32 every negative input, -0.5 included, gives 0. 4294967295.5 cuts to the maximum and
  // 4294967296.0 clamps to it.
  ExpectSaturating<std::uint32_t>({{kNaN, 0},
                                   {-1.0, 0},
                                   {-0.5, 0},
                                   {kInf, U32::max()},
                                   {-kInf, 0},
                                   {4294967295.0, U32::max()},
                                   {4294967295.5, U32::max()},
                                   {4294967296.0, U32::max()},
                                   {4294967294.9, 4294967294u}});
  // int64's maximum 2^63 - 1 is no double, and converting 2^63 itself to int64 is undefined in
  // C++, so 2^63 must be caught as out of range. The largest double below it converts exactly.
  ExpectSaturating<std::int64_t>({{kNaN, 0},
                                  {kInf, I64::max()},
                                  {-kInf, I64::min()},
                                  {9223372036854775808.0, I64::max()},           // 2^63
                                  {9223372036854774784.0, 9223372036854774784},  // largest double below 2^63
                                  {-9223372036854775808.0, I64::min()},
                                  {-1e19, I64::min()}});
}

}  // namespace
}  // namespace q5::vbrt
