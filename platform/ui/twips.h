// Sizes and positions in twips (1/1440 inch) convert to pixels here and nowhere else: 15 twips per
// pixel at 96 dots per inch.
//
// The forms' design rows were laid out in twips for their design font; its installed stand-in is
// wider, so a form at plain twips cuts its texts. A form's geometry goes through the form path
// instead: twips scaled by the ratio of the stand-in's average character width to the design
// font's, so that every form keeps its proportions and its texts fit.
#pragma once

#include <cstdint>

namespace q5::ui {

inline constexpr int kTwipsPerInch = 1440;
inline constexpr int kTwipsPerPixel = 15;  // at 96 dpi

// Twips to whole pixels, to the nearest (halves away from zero, as a layout wants no bias).
int TwipsToPixels(double twips);
double PixelsToTwips(int pixels);

// The ratio of the design font's installed stand-in (fonts.h) to the design font, measured once
// (the average advance of the 52 letters at the design size); 1 without a running application.
double FormScale();
// A form's design twips in pixels of this desktop, and back; to the nearest, like TwipsToPixels.
int FormTwipsToPixels(double twips);
double FormPixelsToTwips(int pixels);

}  // namespace q5::ui
