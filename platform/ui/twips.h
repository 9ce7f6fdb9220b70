// Sizes and positions in twips (1/1440 inch) convert to pixels here and nowhere else: 15 twips per
// pixel at 96 dots per inch.
#pragma once

#include <cstdint>

namespace q5::ui {

inline constexpr int kTwipsPerInch = 1440;
inline constexpr int kTwipsPerPixel = 15;  // at 96 dpi

// Twips to whole pixels, to the nearest (halves away from zero, as a layout wants no bias).
int TwipsToPixels(double twips);
double PixelsToTwips(int pixels);

}  // namespace q5::ui
