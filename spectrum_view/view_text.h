// Number texts of the view as the user sees them, in the UTF-8 the main window's controls take.
#pragma once

#include <string>

#include "platform/vbrt/numbers.h"
#include "platform/win32/text.h"

namespace q5::view {

// Decimals of a number shown "by the regional settings" without a count of its own. The regional
// settings of the platform carry no such count; two is the usual one.
inline constexpr int kRegionalDefaultDecimals = 2;

// A number with a fixed count of decimals, separator, leading zero, grouping and negative form by
// the regional settings.
inline std::string NumText(double value, int decimals = kRegionalDefaultDecimals) {
  return win32::Utf16ToUtf8(vbrt::FixedText(value, decimals, true));
}

}  // namespace q5::view
