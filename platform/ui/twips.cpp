#include "platform/ui/twips.h"

#include <algorithm>
#include <cmath>

#include "platform/ui/fonts.h"

namespace q5::ui {

namespace {

int ToPixels(double pixels) {
  // Widget geometry takes at most 2^24 - 1 pixels each way; beyond that and for NaN there is no size.
  constexpr double kMaxPixels = 16777215.0;
  if (!(pixels == pixels)) return 0;
  return static_cast<int>(std::lround(std::clamp(pixels, -kMaxPixels, kMaxPixels)));
}

}  // namespace

int TwipsToPixels(double twips) { return ToPixels(twips / kTwipsPerPixel); }

double PixelsToTwips(int pixels) { return static_cast<double>(pixels) * kTwipsPerPixel; }

double FormScale() {
  // Measured once the application can measure text, then kept: every form of the run takes one scale.
  static double scale = 0.0;
  if (scale > 0.0) return scale;
  const double measured = DesignFontScale();
  if (measured > 0.0) scale = measured;
  return scale > 0.0 ? scale : 1.0;
}

int FormTwipsToPixels(double twips) { return ToPixels(twips / kTwipsPerPixel * FormScale()); }

double FormPixelsToTwips(int pixels) { return static_cast<double>(pixels) * kTwipsPerPixel / FormScale(); }

}  // namespace q5::ui
