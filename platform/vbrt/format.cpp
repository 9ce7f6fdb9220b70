/*
 * Turns numbers and date-times into UTF-16 text by picture patterns and the regional settings. A
 * number pattern is parsed into tokens, the index of its point and a grouping flag; the magnitude
 * is rounded by RoundedShownDigits to as many places as there are fraction placeholders, and the
 * whole and fraction digits are then placed into the tokens before the sign and literals are
 * joined. A date pattern is read in one pass: each run of a date-time letter is written from a
 * DateTime field, and a flag carried from run to run makes "m" after an hour mean minutes. The
 * date settings live in one file-level object that SetRegionalDateFormat replaces.
 */
#include "platform/vbrt/format.h"
#include "platform/vbrt/shown_digits.h"

#include <charconv>
#include <cmath>
#include <cstddef>
#include <string>
#include <vector>

#include "platform/vbrt/numbers.h"

namespace q5::vbrt {

// The digits of a magnitude as the system shows it (15 significant digits), rounded to `decimals`
// places with halves away from zero. Rounding the shown digits rather than the binary value is why
// 1.005 (stored just below) gives "1.01" with "0.00".
SignificantDigits RoundedSignificantDigits(double magnitude, int significant) {
  SignificantDigits out;
  char buffer[64];
  // Precision significant - 1 gives one digit before the point and the rest after it, rounded from
  // the exact binary value: 1.005 at 15 digits gives "1.00500000000000e+00".
  const auto result =
      std::to_chars(buffer, buffer + sizeof buffer, magnitude, std::chars_format::scientific, significant - 1);
  const std::string_view text(buffer, static_cast<std::size_t>(result.ptr - buffer));
  const std::size_t e = text.find('e');
  for (char c : text.substr(0, e)) {
    if (c != '.') out.mantissa.push_back(c);
  }
  // The integer from_chars takes a leading "-" but not a "+", so the "+" is stripped first.
  std::string_view exponentText = text.substr(e + 1);
  if (!exponentText.empty() && exponentText.front() == '+') exponentText.remove_prefix(1);
  std::from_chars(exponentText.data(), exponentText.data() + exponentText.size(), out.exponent);
  return out;
}

ShownDigits RoundedShownDigits(double magnitude, std::size_t decimals) {
  ShownDigits out;
  // A zero magnitude leaves whole and fraction empty; the resize below pads the fraction with
  // zeros.
  if (magnitude != 0.0) {
    const auto [mantissa, exponent] = RoundedSignificantDigits(magnitude, 15);
    // The exponent places the point: mantissa "267500000000000" with exponent 0 gives whole "2"
    // and fraction "67500000000000"; exponent 16 pads the whole digits with two zeros; exponent -3
    // puts two zeros before the mantissa in the fraction.
    if (exponent >= 0) {
      const auto wholeCount = static_cast<std::size_t>(exponent) + 1;
      if (wholeCount >= mantissa.size()) {
        out.whole = mantissa + std::string(wholeCount - mantissa.size(), '0');
      } else {
        out.whole = mantissa.substr(0, wholeCount);
        out.fraction = mantissa.substr(wholeCount);
      }
    } else {
      out.fraction = std::string(static_cast<std::size_t>(-exponent - 1), '0') + mantissa;
    }
  }
  // Only the first dropped digit decides, as the shown digits are already plain decimals: 2.675
  // with 2 decimals has "5" there, so "67" carries to "68".
  const bool roundUp = out.fraction.size() > decimals && out.fraction[decimals] >= '5';
  out.fraction.resize(decimals, '0');
  if (roundUp) {
    // Carry through the kept fraction digits and on into the whole digits.
    std::string digits = out.whole + out.fraction;
    // Carry example: 9.996 with 2 decimals gives digits "999", all nines turn to zeros and a "1"
    // goes in front, "1000"; splitting from the end gives whole "10" and fraction "00".
    std::size_t i = digits.size();
    while (i > 0 && digits[i - 1] == '9') digits[--i] = '0';
    if (i > 0) {
      ++digits[i - 1];
    } else {
      digits.insert(digits.begin(), '1');
    }
    out.whole = digits.substr(0, digits.size() - decimals);
    out.fraction = digits.substr(digits.size() - decimals);
  }
  // A value below one after rounding keeps an empty whole: 0.004 with 2 decimals gives whole ""
  // and fraction "00".
  const std::size_t firstNonZero = out.whole.find_first_not_of('0');
  out.whole.erase(0, firstNonZero == std::string::npos ? out.whole.size() : firstNonZero);
  return out;
}

namespace {

// Each byte becomes one code unit, so this is for ASCII text only.
std::u16string Widen(std::string_view ascii) { return std::u16string(ascii.begin(), ascii.end()); }

char16_t AsciiLower(char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c - u'A' + u'a') : c; }

// The literal text of a pattern that starts at `pos` with a quote or a backslash; moves `pos` past
// it. An unclosed quote runs to the end of the pattern, a backslash at the end is dropped.
std::u16string TakeLiteral(std::u16string_view pattern, std::size_t& pos) {
  // A backslash takes the one character after it, and pos ends past that character.
  if (pattern[pos] == u'\\') {
    ++pos;
    if (pos >= pattern.size()) return {};
    return std::u16string(1, pattern[pos++]);
  }
  // For a quote, pattern "\"kg\"0" at pos 0 gives text "kg" and pos 4, at the "0".
  const std::size_t close = pattern.find(u'"', pos + 1);
  const std::size_t end = close == std::u16string_view::npos ? pattern.size() : close;
  std::u16string text(pattern.substr(pos + 1, end - pos - 1));
  pos = close == std::u16string_view::npos ? pattern.size() : close + 1;
  return text;
}

// ---- Numbers --------------------------------------------------------------------------------------

struct NumberToken {
  // kPoint marks the decimal point; kLiteral carries its characters in text.
  enum class Kind { kZero, kHash, kPoint, kLiteral };
  Kind kind;
  std::u16string text;  // for literals
  bool IsDigit() const { return kind == Kind::kZero || kind == Kind::kHash; }
};

struct NumberPattern {
  std::vector<NumberToken> tokens;
  std::size_t point = 0;  // index of the point token, or tokens.size() without one
  // Set by a comma before the point; where the comma stands does not matter.
  bool grouping = false;
};

NumberPattern ParseNumberPattern(std::u16string_view pattern) {
  NumberPattern out;
  bool seenPoint = false;
  std::size_t pos = 0;
  while (pos < pattern.size()) {
    const char16_t c = pattern[pos];
    // Only the first section is read.
    if (c == u';') break;
    if (c == u'"' || c == u'\\') {
      out.tokens.push_back({NumberToken::Kind::kLiteral, TakeLiteral(pattern, pos)});
      continue;
    }
    ++pos;
    if (c == u'0') {
      out.tokens.push_back({NumberToken::Kind::kZero, {}});
    } else if (c == u'#') {
      out.tokens.push_back({NumberToken::Kind::kHash, {}});
    } else if (c == u'.' && !seenPoint) {
      seenPoint = true;
      out.point = out.tokens.size();
      out.tokens.push_back({NumberToken::Kind::kPoint, {}});
    } else if (c == u',' && !seenPoint) {
      out.grouping = true;
    } else {
      out.tokens.push_back({NumberToken::Kind::kLiteral, std::u16string(1, c)});
    }
  }
  // With no point, every token counts as a whole token and there are no fraction places.
  if (!seenPoint) out.point = out.tokens.size();
  // Without a whole-digit placeholder the whole digits still show, just before the point.
  bool wholePlaceholder = false;
  for (std::size_t i = 0; i < out.point; ++i) wholePlaceholder = wholePlaceholder || out.tokens[i].IsDigit();
  // ".00" gets a "#" at index 0 and point 1; "abc" gets one after its literals, so 12 writes
  // "abc12". Every parsed pattern thus holds a digit placeholder before the point.
  if (!wholePlaceholder) {
    out.tokens.insert(out.tokens.begin() + static_cast<std::ptrdiff_t>(out.point), {NumberToken::Kind::kHash, {}});
    ++out.point;
  }
  return out;
}

// With groupSize 3 and separator ",", "1234567" gives "1,234,567": a separator goes after each
// digit whose count of digits to its right is a nonzero multiple of 3. A size of zero or less
// leaves the digits as they are.
std::u16string Grouped(const std::u16string& digits, const NumberFormat& format) {
  if (format.groupSize <= 0) return digits;
  const auto size = static_cast<std::size_t>(format.groupSize);
  std::u16string out;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    out.push_back(digits[i]);
    const std::size_t left = digits.size() - 1 - i;
    if (left > 0 && left % size == 0) out.push_back(format.groupSeparator);
  }
  return out;
}

}  // namespace

std::u16string Format(double value, std::u16string_view pattern) {
  if (!std::isfinite(value)) return Widen(ShortestText(value));
  if (pattern.empty()) return CStr(value);
  const NumberFormat& regional = RegionalNumberFormat();
  const NumberPattern parsed = ParseNumberPattern(pattern);
  const std::vector<NumberToken>& tokens = parsed.tokens;

  std::size_t decimals = 0;
  // Every digit placeholder after the point is one place of rounding, "#" included.
  for (std::size_t i = parsed.point; i < tokens.size(); ++i) decimals += tokens[i].IsDigit() ? 1 : 0;
  const ShownDigits digits = RoundedShownDigits(std::fabs(value), decimals);
  // The sign shows only when some shown digit is not zero: -0.001 with "0.00" gives "0.00".
  const bool negative =
      std::signbit(value) && (!digits.whole.empty() || digits.fraction.find_first_not_of('0') != std::string::npos);

  // Whole digits go right-aligned into the placeholders before the point; the leftmost one takes
  // every digit that is left over.
  std::vector<std::u16string> wholeTexts(parsed.point);
  // 12345 with "0#0": index 2 takes "5", 1 takes "4", 0 takes "3", and the two left over, "12", go
  // in front at index 0, giving "12345". 5 with "000" gives "005"; 0.4 with "#.0" leaves the "#"
  // empty and gives ".4".
  std::size_t remaining = digits.whole.size();
  // Parsing puts a digit placeholder before the point, so the loop always moves leftmost below
  // point before it is used below.
  std::size_t leftmost = parsed.point;
  for (std::size_t i = parsed.point; i-- > 0;) {
    if (!tokens[i].IsDigit()) continue;
    leftmost = i;
    if (remaining > 0) {
      wholeTexts[i] = std::u16string(1, static_cast<char16_t>(digits.whole[--remaining]));
    } else if (tokens[i].kind == NumberToken::Kind::kZero) {
      wholeTexts[i] = u"0";
    }
  }
  wholeTexts[leftmost] = Widen(std::string_view(digits.whole).substr(0, remaining)) + wholeTexts[leftmost];
  if (parsed.grouping) {
    // The grouped digits stand together at the first placeholder; literals between the whole
    // placeholders follow them.
    std::u16string all;
    for (std::u16string& text : wholeTexts) {
      all += text;
      text.clear();
    }
    wholeTexts[leftmost] = Grouped(all, regional);
  }

  // Fraction digits in order; "#" places at the end show no trailing zeros.
  std::vector<char16_t> fractionDigits(tokens.size(), 0);
  std::size_t next = 0;
  for (std::size_t i = parsed.point; i < tokens.size(); ++i) {
    if (tokens[i].IsDigit()) fractionDigits[i] = static_cast<char16_t>(digits.fraction[next++]);
  }
  // From the right, "#" zeros are dropped until a "0" placeholder or a nonzero digit: 1.5 with
  // "0.0##" rounds to fraction "500" and is written "1.5".
  for (std::size_t i = tokens.size(); i-- > parsed.point;) {
    if (!tokens[i].IsDigit()) continue;
    if (tokens[i].kind != NumberToken::Kind::kHash || fractionDigits[i] != u'0') break;
    fractionDigits[i] = 0;
  }

  // The sign stands before everything, leading literals included.
  std::u16string out = negative ? u"-" : u"";
  for (std::size_t i = 0; i < tokens.size(); ++i) {
    switch (tokens[i].kind) {
      case NumberToken::Kind::kLiteral: out += tokens[i].text; break;
      case NumberToken::Kind::kPoint: out.push_back(regional.decimalSeparator); break;
      default:
        // A whole placeholder writes its whole text, which may be empty or hold several digits.
        if (i < parsed.point) {
          out += wholeTexts[i];
        } else if (fractionDigits[i] != 0) {
          out.push_back(fractionDigits[i]);
        }
        break;
    }
  }
  return out;
}

// ---- Dates and times ------------------------------------------------------------------------------

namespace {

// Starts with the DateFormat defaults; RegionalDateFormat hands out a reference to this object, so
// later changes show through it.
DateFormat gRegionalDate;

bool IsLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

// month must be 1 to 12; IsValid checks that before any caller here uses it.
int DaysInMonth(int year, int month) {
  constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

// Pads with zeros up to minDigits: Number(7, 2) is "07"; a longer text is left whole, so
// Number(2024, 1) stays "2024".
std::u16string Number(int value, std::size_t minDigits) {
  std::u16string text = Widen(std::to_string(value));
  if (text.size() < minDigits) text.insert(0, minDigits - text.size(), u'0');
  return text;
}

}  // namespace

// Years below 100 are refused, so "yyyy" always has four digits to write, with leading zeros for
// years 100 to 999.
bool IsValid(const DateTime& when) {
  if (when.year < 100 || when.year > 9999 || when.month < 1 || when.month > 12) return false;
  if (when.day < 1 || when.day > DaysInMonth(when.year, when.month)) return false;
  return when.hour >= 0 && when.hour < 24 && when.minute >= 0 && when.minute < 60 && when.second >= 0 &&
         when.second < 60;
}

const DateFormat& RegionalDateFormat() { return gRegionalDate; }

void SetRegionalDateFormat(const DateFormat& format) { gRegionalDate = format; }

std::u16string Format(const DateTime& when, std::u16string_view pattern) {
  if (!IsValid(when)) return {};
  const DateFormat& regional = RegionalDateFormat();
  std::u16string out;
  bool afterHour = false;  // "m" and "mm" right after an hour are minutes
  std::size_t pos = 0;
  while (pos < pattern.size()) {
    const char16_t c = pattern[pos];
    if (c == u'"' || c == u'\\') {
      out += TakeLiteral(pattern, pos);
      continue;
    }
    const char16_t letter = AsciiLower(c);
    // Characters other than the six letters are written as they stand; only "/" and ":" are
    // swapped for the regional separators.
    if (letter != u'd' && letter != u'm' && letter != u'y' && letter != u'h' && letter != u'n' && letter != u's') {
      out.push_back(c == u'/' ? regional.dateSeparator : c == u':' ? regional.timeSeparator : c);
      ++pos;
      continue;
    }
    // The run goes over the same letter in either case, so "MMM" and "mmm" are both a run of
    // three.
    std::size_t run = 0;
    while (pos + run < pattern.size() && AsciiLower(pattern[pos + run]) == letter) ++run;
    const std::u16string_view asWritten = pattern.substr(pos, run);
    pos += run;
    std::u16string text;
    bool known = true;
    bool hour = false;
    // "n" is minutes in any position; "m" and "mm" are minutes only right after an hour run. In
    // "hh:mm" the ":" is not a date-time letter, so the flag survives it.
    if (run <= 2 && (letter == u'n' || (letter == u'm' && afterHour))) {
      text = Number(when.minute, run);
    } else if (run <= 2 && letter == u'm') {
      text = Number(when.month, run);
    } else if (run == 3 && letter == u'm') {
      text = regional.monthAbbreviations[static_cast<std::size_t>(when.month - 1)];
    } else if (run <= 2 && letter == u'd') {
      text = Number(when.day, run);
    } else if (run <= 2 && letter == u'h') {
      text = Number(when.hour, run);
      hour = true;
    } else if (run <= 2 && letter == u's') {
      text = Number(when.second, run);
    } else if (run == 2 && letter == u'y') {
      // 1999 gives "99", 2005 gives "05".
      text = Number(when.year % 100, 2);
    } else if (run == 4 && letter == u'y') {
      text = Number(when.year, 4);
    } else {
      // An unknown run, such as "ddd", is written with its case as written.
      known = false;
      text = std::u16string(asWritten);
    }
    out += text;
    // Only known runs move the flag: in "h ddd m" the "m" still reads minutes, while in "hh dd mm"
    // the day run clears it and "mm" is the month.
    if (known) afterHour = hour;
  }
  return out;
}

// ---- Default texts --------------------------------------------------------------------------------

namespace {

// Replaces each "." of the text, so with a "," separator 1.5 gives "1,5".
std::u16string WithRegionalPoint(const std::string& text) {
  std::u16string out = Widen(text);
  for (char16_t& c : out) {
    if (c == u'.') c = RegionalNumberFormat().decimalSeparator;
  }
  return out;
}

}  // namespace

std::u16string CStr(double value) { return WithRegionalPoint(ShortestText(value)); }

std::u16string CStr(float value) { return WithRegionalPoint(ShortestText(value)); }

}  // namespace q5::vbrt
