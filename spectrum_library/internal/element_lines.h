// Element-line names for library code: the two typed forms of the line-name parser (ANSI bytes and
// UTF-16, so a caller that knows its text never has it guessed) and the 18 line names.
#pragma once

#include <cstdint>
#include <string_view>

namespace quarnex {

// Result of reading a line name such as "FeKa1", "Fe", "Pb Lb" or "C Ka1".
struct ParsedElementLine {
  std::int16_t result = -1;  // 0 when both z and line are valid, else -1
  std::int32_t z = -1;       // atomic number, -1 when the symbol is not in the table
  std::int32_t line = -1;    // line index 0 to 17, -1 when the line part cannot be read
};

// The text in the system's ANSI code page.
ParsedElementLine ParseElementLine(std::string_view text);
// The text in UTF-16.
ParsedElementLine ParseElementLine(std::u16string_view text);

// Name of line index 0 to 17 ("Ka1" ... "Mb1"); empty outside.
std::u16string_view LineName(std::int64_t line);

}  // namespace quarnex
