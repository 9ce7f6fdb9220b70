// Number texts of the evaluation as the user sees them: a fixed count of decimals with the regional
// separator, grouping, leading zero and negative form, in the UTF-8 the main window's controls take.
#pragma once

#include <string>

#include "platform/vbrt/numbers.h"
#include "platform/win32/text.h"

namespace q5::eval {

inline std::string EvalNumText(double value, int decimals) {
  return win32::Utf16ToUtf8(vbrt::FixedText(value, decimals, true));
}

}  // namespace q5::eval
