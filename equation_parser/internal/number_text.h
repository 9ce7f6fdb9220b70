// Numbers as the parser carries them: every intermediate value is a text. Values are written as the
// C library's printf writes "%f" (six decimals) and "%d", and read back as a leading decimal number,
// always in the rules of the C locale whatever locale the process runs in (the program's toolkit
// switches LC_NUMERIC to the user's, which would turn "0.5" into "0,5" and break the round trip).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace equation_parser {

// The text printf("%f") gives: fixed notation, six decimals, rounded to nearest (ties to even on the
// exact binary value), "-" for negative values and negative zero; "inf", "-inf", "nan", "-nan" for
// values that are not finite.
std::string FormatFixed(double value);

// The text printf("%d") gives.
std::string FormatInteger(std::int32_t value);

// The number at the start of the text: leading white space skipped, then an optional sign, decimal
// digits with an optional point and an optional exponent ("e" or "E", optional sign, digits). Reading
// stops at the first character that does not fit, so "1,5" reads as 1 and "abc" as 0. Only decimal
// text counts: "inf", "nan" and hexadecimal read as 0. A magnitude beyond the double range reads as
// an infinity of its sign; one too small for it as zero.
double ReadDecimal(std::string_view text);

// An integer text is made only of digits, '+', '-', blanks and ','; the empty text is one. Arithmetic
// on two integer texts is done in integer mode.
bool IsIntegerText(std::string_view text);

}  // namespace equation_parser
