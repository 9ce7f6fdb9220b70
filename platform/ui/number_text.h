// How a text box shows a number, shared by the form's widgets and the Qt-free stand-in of the rules'
// tests so both show the same text. Header only and free of Qt.
#pragma once

#include <string>
#include <string_view>

#include "platform/vbrt/format.h"
#include "platform/vbrt/numbers.h"
#include "platform/win32/text.h"

namespace q5::ui {

// By the box's picture (regional separators); without a picture, the number's shortest text, which
// keeps the point so the box reads back as the same number.
inline std::string NumberText(std::string_view picture, double value) {
  return picture.empty() ? vbrt::ShortestText(value)
                         : win32::Utf16ToUtf8(vbrt::Format(value, win32::Utf8ToUtf16(picture)));
}

}  // namespace q5::ui
