// A form's controls against its design: the design gives every control's rectangle in twips inside
// its parent, which the form shows at the forms' scale (the installed font against the design font).
// The expected pixels are worked out here for the test font, not by the program's conversion.
#pragma once

#include <gtest/gtest.h>

#include <QRect>
#include <QSize>
#include <QWidget>

#include <cmath>
#include <string>

#include "platform/ui/fonts.h"
#include "tests/support/modal_script.h"

namespace q5::test {

// The forms' scale of the test font: DejaVu Sans at 8.25 points and 96 dots per inch averages
// 6.78636 pixels a letter over A-Z and a-z, against the design font's 6.
inline constexpr double kTestFontFormScale = 6.78636 / 6.0;

// Design twips in the test font's pixels: 15 twips a pixel, grown by its scale, to the nearest.
inline int DesignPixels(int twips) { return static_cast<int>(std::lround(twips / 15.0 * kTestFontFormScale)); }

// A design size or rectangle (twips) in the form's pixels.
inline QSize DesignSize(int width, int height) {
  EXPECT_EQ(ui::DesignFont().family(), "DejaVu Sans") << "the forms' pixels are the test font's";
  return {DesignPixels(width), DesignPixels(height)};
}
inline QRect DesignRect(int left, int top, int width, int height) {
  return {DesignPixels(left), DesignPixels(top), DesignPixels(width), DesignPixels(height)};
}

// The control of this name on the form, checked to stand at its design rectangle; null after failing
// the test when there is no such control.
template <typename T = QWidget>
T* ExpectAtDesign(QWidget& form, const std::string& name, int left, int top, int width, int height) {
  T* control = FindControl<T>(form, name);
  if (control != nullptr) { EXPECT_EQ(control->geometry(), DesignRect(left, top, width, height)) << name; }
  return control;
}

}  // namespace q5::test
