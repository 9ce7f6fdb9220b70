// Number reading and number texts.
#pragma once

#include <string>
#include <string_view>

namespace q5::vbrt {

// Lenient reading of a number typed into a box: blanks are skipped anywhere, the longest leading
// decimal number is taken with "." as the decimal point (optional sign, digits, fraction, exponent
// "E"/"D"), "&H"/"&O" prefixes read hexadecimal and octal; no leading number reads as 0.
double Val(std::string_view text);
double Val(std::u16string_view text);

// The regional number settings that texts with a fixed count of decimals follow.
struct NumberFormat {
  char16_t decimalSeparator = u'.';
  char16_t groupSeparator = u',';
  int groupSize = 3;        // 0: no grouping
  bool leadingZero = true;  // "0.5" rather than ".5"
  int negativeForm = 1;     // 0 "(1.1)", 1 "-1.1", 2 "- 1.1", 3 "1.1-", 4 "1.1 -"
};

// The settings in force (en-US until set); tests pin them.
const NumberFormat& RegionalNumberFormat();
void SetRegionalNumberFormat(const NumberFormat& format);

// A number with a fixed count of decimals by the regional settings, halves rounded away from zero as
// the system's number formatting does; grouping only when asked.
std::u16string FixedText(double value, int decimals, bool grouping = false);
// The same with "." and no grouping, for boxes whose text is read back as a number.
std::string FixedTextInvariant(double value, int decimals);

// The shortest text of a number: up to 15 significant digits for a double, 7 for a float, no
// grouping, "." as separator; exponent form "1E+20" / "1E-05" beyond the plain range.
std::string ShortestText(double value);
std::string ShortestText(float value);

}  // namespace q5::vbrt
