// Locale-free "%f" and "%d" texts and the decimal read-back of the parser's values.
#include "equation_parser/internal/number_text.h"

#include <charconv>
#include <cstddef>
#include <limits>
#include <system_error>

namespace equation_parser {

namespace {

constexpr int kFixedDecimals = 6;
// The longest "%f" text: a sign, 309 integer digits of the largest double, the point and six
// decimals, with room to spare.
constexpr std::size_t kFixedBufferSize = 400;
// Exponent digits beyond this change nothing: the value has long left the double range either way.
constexpr long long kExponentCap = 1'000'000'000;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// White space of the C locale.
bool IsSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// Decimal exponent of the first significant digit of a mantissa that from_chars found out of range;
// above 0 it overflowed, otherwise it underflowed.
long long MagnitudeOf(std::string_view integerDigits, std::string_view fractionDigits, long long exponent) {
  for (std::size_t k = 0; k < integerDigits.size(); ++k) {
    if (integerDigits[k] != '0') return static_cast<long long>(integerDigits.size() - k - 1) + exponent;
  }
  for (std::size_t k = 0; k < fractionDigits.size(); ++k) {
    if (fractionDigits[k] != '0') return exponent - static_cast<long long>(k + 1);
  }
  return 0;
}

}  // namespace

std::string FormatFixed(double value) {
  // to_chars with a precision writes exactly what printf writes in the C locale.
  char buffer[kFixedBufferSize];
  const std::to_chars_result written =
      std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, kFixedDecimals);
  if (written.ec != std::errc()) return std::string();
  return std::string(buffer, written.ptr);
}

std::string FormatInteger(std::int32_t value) {
  char buffer[16];
  const std::to_chars_result written = std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::string(buffer, written.ptr);
}

double ReadDecimal(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && IsSpace(text[i])) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  const std::size_t numberStart = i;
  while (i < text.size() && IsDigit(text[i])) ++i;
  const std::string_view integerDigits = text.substr(numberStart, i - numberStart);
  std::string_view fractionDigits;
  if (i < text.size() && text[i] == '.') {
    const std::size_t fractionStart = ++i;
    while (i < text.size() && IsDigit(text[i])) ++i;
    fractionDigits = text.substr(fractionStart, i - fractionStart);
  }
  if (integerDigits.empty() && fractionDigits.empty()) return 0.0;

  // An exponent counts only with at least one digit: "1e" and "1e+" read as 1.
  long long exponent = 0;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    std::size_t j = i + 1;
    bool negativeExponent = false;
    if (j < text.size() && (text[j] == '+' || text[j] == '-')) {
      negativeExponent = text[j] == '-';
      ++j;
    }
    if (j < text.size() && IsDigit(text[j])) {
      while (j < text.size() && IsDigit(text[j])) {
        if (exponent < kExponentCap) exponent = exponent * 10 + (text[j] - '0');
        ++j;
      }
      if (negativeExponent) exponent = -exponent;
      i = j;
    }
  }

  // The sign is applied here: from_chars takes no '+'.
  const std::string_view number = text.substr(numberStart, i - numberStart);
  double value = 0.0;
  const std::from_chars_result read =
      std::from_chars(number.data(), number.data() + number.size(), value, std::chars_format::general);
  if (read.ec == std::errc::result_out_of_range) {
    value = MagnitudeOf(integerDigits, fractionDigits, exponent) > 0 ? std::numeric_limits<double>::infinity() : 0.0;
  } else if (read.ec != std::errc()) {
    value = 0.0;
  }
  return negative ? -value : value;
}

bool IsIntegerText(std::string_view text) {
  for (char c : text) {
    if (!IsDigit(c) && c != '+' && c != '-' && c != ' ' && c != ',') return false;
  }
  return true;
}

}  // namespace equation_parser
