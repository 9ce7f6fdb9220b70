#include "platform/vbrt/numbers.h"
#include "platform/vbrt/shown_digits.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <system_error>

namespace q5::vbrt {

// ---- Val ------------------------------------------------------------------------------------------

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Walks a text with the blanks taken out: blanks are skipped wherever they stand.
class BlankSkipper {
 public:
  explicit BlankSkipper(std::string_view text) : text_(text) { SkipBlanks(); }
  bool AtEnd() const { return pos_ >= text_.size(); }
  char Peek() const { return AtEnd() ? '\0' : text_[pos_]; }
  void Take() {
    ++pos_;
    SkipBlanks();
  }

 private:
  void SkipBlanks() {
    while (pos_ < text_.size() && IsBlank(text_[pos_])) ++pos_;
  }

  std::string_view text_;
  std::size_t pos_ = 0;
};

int DigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return 99;
}

// "&H" and "&O" numbers. As in the system's language, a value that fits in 16 bits is a 16-bit
// integer and one that fits in 32 bits a 32-bit integer, so "&HFFFF" reads as -1 and "&H8000" as
// -32768; longer values read unsigned.
double RadixValue(BlankSkipper& in, int radix) {
  std::uint64_t value = 0;
  bool tooLong = false;
  while (DigitValue(in.Peek()) < radix) {
    if (value > (std::numeric_limits<std::uint64_t>::max() >> 4)) tooLong = true;
    value = value * static_cast<unsigned>(radix) + static_cast<unsigned>(DigitValue(in.Peek()));
    in.Take();
  }
  if (tooLong) return static_cast<double>(std::numeric_limits<std::uint64_t>::max());
  if (value <= 0xFFFF) return static_cast<std::int16_t>(static_cast<std::uint16_t>(value));
  if (value <= 0xFFFFFFFF) return static_cast<std::int32_t>(static_cast<std::uint32_t>(value));
  return static_cast<double>(value);
}

}  // namespace

double Val(std::string_view text) {
  BlankSkipper in(text);
  if (in.Peek() == '&') {
    in.Take();
    const char kind = in.Peek();
    if (kind == 'H' || kind == 'h') {
      in.Take();
      return RadixValue(in, 16);
    }
    if (kind == 'O' || kind == 'o') {
      in.Take();
      return RadixValue(in, 8);
    }
    return 0.0;
  }
  // The number with its blanks removed, in the form from_chars reads ("D" exponents as "e").
  std::string number;
  if (in.Peek() == '-' || in.Peek() == '+') {
    if (in.Peek() == '-') number.push_back('-');
    in.Take();
  }
  bool digits = false;
  while (IsDigit(in.Peek())) {
    number.push_back(in.Peek());
    digits = true;
    in.Take();
  }
  if (in.Peek() == '.') {
    number.push_back('.');
    in.Take();
    while (IsDigit(in.Peek())) {
      number.push_back(in.Peek());
      digits = true;
      in.Take();
    }
  }
  if (!digits) return 0.0;
  const char marker = in.Peek();
  if (marker == 'E' || marker == 'e' || marker == 'D' || marker == 'd') {
    in.Take();
    std::string exponent = "e";
    if (in.Peek() == '-' || in.Peek() == '+') {
      exponent.push_back(in.Peek());
      in.Take();
    }
    bool exponentDigits = false;
    while (IsDigit(in.Peek())) {
      exponent.push_back(in.Peek());
      exponentDigits = true;
      in.Take();
    }
    // "1E" and "1E+" read as 1: the marker without digits is where the number stops.
    if (exponentDigits) number += exponent;
  }
  double value = 0.0;
  const char* first = number.data();
  const char* last = number.data() + number.size();
  const auto [end, ec] = std::from_chars(first, last, value, std::chars_format::general);
  if (ec == std::errc::result_out_of_range) {
    // Too small reads as zero. Too large has no value the system could go on with; it reads as 0
    // like any text without a number rather than as an infinity that would spread through the
    // calculations.
    return 0.0;
  }
  if (ec != std::errc() || end != last) return 0.0;
  return value == 0.0 ? 0.0 : value;  // no "-0" from "-0"
}

double Val(std::u16string_view text) {
  // Only ASCII can belong to a number; the first other character ends it.
  std::string ascii;
  ascii.reserve(text.size());
  for (char16_t c : text) {
    if (c >= 0x80) break;
    ascii.push_back(static_cast<char>(c));
  }
  return Val(std::string_view(ascii));
}

// ---- Regional settings ----------------------------------------------------------------------------

namespace {

NumberFormat gRegional;

}  // namespace

const NumberFormat& RegionalNumberFormat() { return gRegional; }

void SetRegionalNumberFormat(const NumberFormat& format) { gRegional = format; }

// ---- Fixed texts ----------------------------------------------------------------------------------

namespace {

constexpr int kMaxDecimals = 15;

// The decimal digits of a finite value's magnitude rounded to `decimals` places, halves away from
// zero, for texts written by the libraries' C formatting. The rounding works on the exact binary
// value: 2.675 is stored as 2.67499999999999982..., so it gives "2.67", while 0.125 (exact) gives
// "0.13". Texts shown to the user round the shown digits instead (shown_digits.h).
struct DecimalDigits {
  std::string whole;     // at least one digit
  std::string fraction;  // exactly `decimals` digits
};

DecimalDigits RoundedDigits(double magnitude, int decimals) {
  // Fraction digits the exact expansion of the value needs: a double is M * 2^(exp - 53) with a
  // 53-bit M, and each factor 1/2 adds one decimal place.
  int exponent = 0;
  const double mantissa = std::frexp(magnitude, &exponent);
  int exactPlaces = 0;
  if (magnitude != 0.0) {
    auto bits = static_cast<std::uint64_t>(std::ldexp(mantissa, 53));
    int trailingZeros = 0;
    while ((bits & 1u) == 0 && trailingZeros < 53) {
      bits >>= 1;
      ++trailingZeros;
    }
    exactPlaces = 53 - exponent - trailingZeros;
    if (exactPlaces < 0) exactPlaces = 0;
  }
  const int places = exactPlaces > decimals ? exactPlaces : decimals;
  // 309 whole digits at most, 1074 fraction places at most.
  char buffer[1500];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, magnitude, std::chars_format::fixed, places);
  std::string text(buffer, result.ptr);
  const std::size_t point = text.find('.');
  DecimalDigits out;
  out.whole = text.substr(0, point);
  std::string fraction = point == std::string::npos ? std::string() : text.substr(point + 1);
  const bool roundUp = static_cast<int>(fraction.size()) > decimals && fraction[decimals] >= '5';
  fraction.resize(decimals, '0');
  if (roundUp) {
    // Carry through the kept fraction digits and on into the whole digits.
    std::string digits = out.whole + fraction;
    int i = static_cast<int>(digits.size()) - 1;
    while (i >= 0 && digits[i] == '9') digits[i--] = '0';
    if (i >= 0) {
      ++digits[i];
    } else {
      digits.insert(digits.begin(), '1');
    }
    out.whole = digits.substr(0, digits.size() - decimals);
    fraction = digits.substr(digits.size() - decimals);
  }
  out.fraction = fraction;
  return out;
}

bool AllZero(const DecimalDigits& digits) {
  return digits.whole.find_first_not_of('0') == std::string::npos &&
         digits.fraction.find_first_not_of('0') == std::string::npos;
}

std::u16string Widen(std::string_view ascii) { return std::u16string(ascii.begin(), ascii.end()); }

}  // namespace

std::u16string FixedText(double value, int decimals, bool grouping) {
  if (!std::isfinite(value)) return Widen(ShortestText(value));
  if (decimals < 0) decimals = 0;
  if (decimals > kMaxDecimals) decimals = kMaxDecimals;
  const NumberFormat& format = RegionalNumberFormat();
  const ShownDigits shown = RoundedShownDigits(std::fabs(value), static_cast<std::size_t>(decimals));
  const DecimalDigits digits{shown.whole.empty() ? std::string("0") : shown.whole, shown.fraction};
  // A value that rounds to zero shows without a sign.
  const bool negative = std::signbit(value) && !AllZero(digits);

  std::u16string number;
  const bool skipWhole = !format.leadingZero && digits.whole == "0" && decimals > 0;
  if (!skipWhole) {
    const std::size_t count = digits.whole.size();
    for (std::size_t i = 0; i < count; ++i) {
      number.push_back(static_cast<char16_t>(digits.whole[i]));
      const std::size_t left = count - 1 - i;
      if (grouping && format.groupSize > 0 && left > 0 && left % static_cast<std::size_t>(format.groupSize) == 0) {
        number.push_back(format.groupSeparator);
      }
    }
  }
  if (decimals > 0) {
    number.push_back(format.decimalSeparator);
    number += Widen(digits.fraction);
  }
  if (!negative) return number;
  switch (format.negativeForm) {
    case 0: return u"(" + number + u")";
    case 2: return u"- " + number;
    case 3: return number + u"-";
    case 4: return number + u" -";
    default: return u"-" + number;
  }
}

std::string FixedTextInvariant(double value, int decimals) {
  if (!std::isfinite(value)) return ShortestText(value);
  if (decimals < 0) decimals = 0;
  if (decimals > kMaxDecimals) decimals = kMaxDecimals;
  const DecimalDigits digits = RoundedDigits(std::fabs(value), decimals);
  std::string out;
  if (std::signbit(value) && !AllZero(digits)) out.push_back('-');
  out += digits.whole;
  if (decimals > 0) {
    out.push_back('.');
    out += digits.fraction;
  }
  return out;
}

// ---- Shortest texts -------------------------------------------------------------------------------

namespace {

// The value rounded to `significant` digits, trailing zeros dropped; plain when its decimal exponent
// lies in [-4, significant - 1], else "d.dddE+XX".
std::string SignificantText(double value, int significant) {
  if (std::isnan(value)) return "1.#QNAN";
  if (std::isinf(value)) return value < 0 ? "-1.#INF" : "1.#INF";
  if (value == 0.0) return "0";
  auto [mantissa, exponent] = RoundedSignificantDigits(std::fabs(value), significant);
  while (mantissa.size() > 1 && mantissa.back() == '0') mantissa.pop_back();

  std::string out = value < 0 ? "-" : "";
  if (exponent >= -4 && exponent < significant) {
    if (exponent < 0) {
      out += "0.";
      out.append(static_cast<std::size_t>(-exponent - 1), '0');
      out += mantissa;
    } else if (static_cast<int>(mantissa.size()) <= exponent + 1) {
      out += mantissa;
      out.append(static_cast<std::size_t>(exponent + 1) - mantissa.size(), '0');
    } else {
      out += mantissa.substr(0, static_cast<std::size_t>(exponent) + 1);
      out += '.';
      out += mantissa.substr(static_cast<std::size_t>(exponent) + 1);
    }
    return out;
  }
  out += mantissa.substr(0, 1);
  if (mantissa.size() > 1) {
    out += '.';
    out += mantissa.substr(1);
  }
  out += exponent < 0 ? "E-" : "E+";
  const int magnitude = exponent < 0 ? -exponent : exponent;
  if (magnitude < 10) out += '0';
  out += std::to_string(magnitude);
  return out;
}

}  // namespace

std::string ShortestText(double value) { return SignificantText(value, 15); }

std::string ShortestText(float value) { return SignificantText(static_cast<double>(value), 7); }

}  // namespace q5::vbrt
