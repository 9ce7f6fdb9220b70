// Number texts as the C run time's printf writes them in the "C" locale ("%g", "%f", "%.Nf", "%d"),
// never through the process locale: the library's text outputs must read the same whatever locale
// the program sets.
#pragma once

#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <system_error>

namespace quarnex {

namespace number_text_detail {

inline std::string Chars(double value, std::chars_format format, int precision) {
  // Non-finite values as glibc's printf writes them.
  if (std::isnan(value)) return std::signbit(value) ? "-nan" : "nan";
  if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
  // "%f" of 1e308 needs 309 digits plus the decimals.
  char buffer[400];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, format, precision);
  if (result.ec != std::errc()) return std::string();
  return std::string(buffer, result.ptr);
}

}  // namespace number_text_detail

// printf("%g"): 6 significant digits, trailing zeros dropped, exponent form "1e+06" beyond.
inline std::string FormatG(double value) { return number_text_detail::Chars(value, std::chars_format::general, 6); }

// printf("%.*f"): a fixed count of decimals (6 for "%f").
inline std::string FormatFixed(double value, int decimals = 6) {
  if (decimals < 0) decimals = 0;
  if (decimals > 60) decimals = 60;
  return number_text_detail::Chars(value, std::chars_format::fixed, decimals);
}

// printf("%u") and "%d" of a 32-bit value into `buffer` (kIntChars will do); answers the end. The
// 32-bit types keep std::to_chars on its decimal path for them.
inline constexpr std::size_t kIntChars = 12;
inline char* IntChars(char* buffer, std::uint32_t value) {
  return std::to_chars(buffer, buffer + kIntChars, value).ptr;
}
inline char* IntChars(char* buffer, std::int32_t value) {
  if (value >= 0) return IntChars(buffer, static_cast<std::uint32_t>(value));
  *buffer = '-';
  // The magnitude of the lowest value fits the unsigned type.
  return IntChars(buffer + 1, static_cast<std::uint32_t>(0u - static_cast<std::uint32_t>(value)));
}

// printf("%d") of a 32-bit value, and "%u".
inline std::string FormatInt(std::int32_t value) {
  char buffer[kIntChars];
  return std::string(buffer, IntChars(buffer, value));
}
inline std::string FormatUnsigned(std::uint32_t value) {
  char buffer[kIntChars];
  return std::string(buffer, IntChars(buffer, value));
}

}  // namespace quarnex
