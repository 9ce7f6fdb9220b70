// Helpers for the export conventions: text results in caller VARIANTs, system message texts.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/oleaut/oleaut.h"

namespace quarnex {

// A text result by the convention of every export: the VARIANT is cleared when it holds a value,
// then set to a new BSTR. Answers the BSTR.
inline BSTR SetText(VARIANT* text, std::u16string_view value) { return q5::oleaut::AssignText(text, value); }

// The system's message text for a Win32 error code into the VARIANT; nothing when the VARIANT
// pointer is null.
void SystemMessageText(std::uint32_t code, VARIANT* text);

}  // namespace quarnex
