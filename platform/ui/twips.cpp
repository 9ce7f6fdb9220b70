#include "platform/ui/twips.h"

#include <algorithm>
#include <cmath>

namespace q5::ui {

int TwipsToPixels(double twips) {
  // Widget geometry takes at most 2^24 - 1 pixels each way; beyond that and for NaN there is no size.
  constexpr double kMaxPixels = 16777215.0;
  const double pixels = twips / kTwipsPerPixel;
  if (!(pixels == pixels)) return 0;
  return static_cast<int>(std::lround(std::clamp(pixels, -kMaxPixels, kMaxPixels)));
}

double PixelsToTwips(int pixels) { return static_cast<double>(pixels) * kTwipsPerPixel; }

}  // namespace q5::ui
