// A form's controls against its design: the design gives every control's rectangle in twips inside
// its parent, which the form shows at the forms' scale (the installed font against the design font).
#pragma once

#include <gtest/gtest.h>

#include <QRect>
#include <QSize>
#include <QWidget>

#include <string>

#include "platform/ui/twips.h"
#include "tests/support/modal_script.h"

namespace q5::test {

// A design size or rectangle (twips) in the form's pixels.
inline QSize DesignSize(int width, int height) { return {ui::FormTwipsToPixels(width), ui::FormTwipsToPixels(height)}; }
inline QRect DesignRect(int left, int top, int width, int height) {
  return {ui::FormTwipsToPixels(left), ui::FormTwipsToPixels(top), ui::FormTwipsToPixels(width),
          ui::FormTwipsToPixels(height)};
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
