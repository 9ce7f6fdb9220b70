// Twips to pixels and back at 15 twips a pixel: nearest whole pixel, halves away from zero, and no
// size at all for values a widget cannot take.
#include "platform/ui/twips.h"

#include <gtest/gtest.h>

#include <limits>

namespace q5::ui {
namespace {

TEST(Twips, ToTheNearestPixelWithHalvesAwayFromZero) {
  struct Case {
    double twips;
    int pixels;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double infinity = std::numeric_limits<double>::infinity();
  // clang-format off
  const Case cases[] = {
      {0, 0},       {15, 1},      {1440, 96},    {1500, 100},  {255, 17},
      {7.4, 0},     {7.5, 1},     {22.4, 1},     {22.5, 2},    {333, 22},   {1000, 67},
      {-7.5, -1},   {-22.5, -2},  {-1000, -67},
      {nan, 0},     {infinity, 16777215},        {-infinity, -16777215},     {1e300, 16777215},
  };
  // clang-format on
  for (const Case& c : cases) EXPECT_EQ(TwipsToPixels(c.twips), c.pixels) << c.twips;
  EXPECT_EQ(PixelsToTwips(0), 0.0);
  EXPECT_EQ(PixelsToTwips(1), 15.0);
  EXPECT_EQ(PixelsToTwips(-67), -1005.0);
}

}  // namespace
}  // namespace q5::ui
