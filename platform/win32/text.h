// Conversions between the system's ANSI code page (Windows-1252) and UTF-16.
#pragma once

#include <string>
#include <string_view>

#include "platform/win32/api.h"

namespace q5::win32 {

// Every byte maps to one character (the five unassigned bytes map to U+0081, U+008D, U+008F, U+0090
// and U+009D, as the system does).
Q5_WIN32_API std::u16string AnsiToUtf16(std::string_view text);
// Characters without a code-page byte become '?'.
Q5_WIN32_API std::string Utf16ToAnsi(std::u16string_view text);
// The same bytes appended to `out`, whose storage a caller can keep from one text to the next.
Q5_WIN32_API void Utf16ToAnsiAppend(std::u16string_view text, std::string& out);

Q5_WIN32_API std::u16string Utf8ToUtf16(std::string_view text);  // invalid bytes become U+FFFD
Q5_WIN32_API std::string Utf16ToUtf8(std::u16string_view text);  // lone surrogates become U+FFFD

}  // namespace q5::win32
