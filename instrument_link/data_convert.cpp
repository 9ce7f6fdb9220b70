/*
 * Converts between packet bytes and numbers, and between text of one character per byte and byte
 * arrays. DataConvert_Init fills the two lookup tables. The integer readers take 1-based
 * positions, Bytes_To_Double takes a 0-based index, and each reader checks the span with InRange
 * first. Only Bytes_To_Long follows the shared gMotorolaFormat flag.
 */
#include "instrument_link/data_convert.h"

#include <charconv>
#include <cmath>
#include <cstring>

#include "instrument_link/port_module.h"

namespace q5::link {

std::array<std::string, 256> gHexByte;
std::array<double, 19> gHexWeight{};

namespace {

constexpr int kSignificantDigits = 15;

// first is 0-based; the 64-bit sum keeps a large position or count from wrapping into a false
// pass.
bool InRange(std::span<const std::uint8_t> bytes, std::int64_t first, std::int64_t count) {
  return first >= 0 && count >= 0 && first + count <= static_cast<std::int64_t>(bytes.size());
}

}  // namespace

void DataConvert_Init() {
  // i = 1 puts 1/16 at index 4 and i = 13 puts 16^-13 at index 16; indexes 0-3, 17 and 18 stay 0.
  for (int i = 1; i <= 13; ++i) gHexWeight[static_cast<std::size_t>(i + 3)] = std::ldexp(1.0, -4 * i);
  constexpr char kDigits[] = "0123456789ABCDEF";
  for (int b = 0; b < 256; ++b) gHexByte[static_cast<std::size_t>(b)] = {kDigits[b >> 4], kDigits[b & 15]};
}

std::int16_t Bytes_To_Integer(std::span<const std::uint8_t> bytes, std::int32_t p) {
  if (!InRange(bytes, std::int64_t{p} - 1, 2)) return 0;
  auto low = bytes[static_cast<std::size_t>(p - 1)];
  auto high = bytes[static_cast<std::size_t>(p)];
  // Bytes 0xFE 0xFF at p = 1 give 0xFFFE, which reads back as -2.
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(low | (high << 8)));
}

std::int32_t Bytes_To_Long(std::span<const std::uint8_t> bytes, std::int32_t p, std::int32_t n) {
  if (n < 1 || n > 4 || !InRange(bytes, std::int64_t{p} - 1, n)) return 0;
  std::uint32_t value = 0;
  for (std::int32_t i = 0; i < n; ++i) {
    // Bytes 01 02 03 with n = 3 give 0x010203 in Motorola order and 0x030201 otherwise.
    std::int32_t k = gMotorolaFormat != 0 ? i : n - 1 - i;  // most significant byte first
    value = (value << 8) | bytes[static_cast<std::size_t>(p - 1 + k)];
  }
  // Only n = 2 needs sign extension here, because the 4-byte case wraps in the cast below, and 1
  // or 3 bytes stay below 2^24 and so remain positive.
  if (n == 2) return static_cast<std::int16_t>(static_cast<std::uint16_t>(value));
  return static_cast<std::int32_t>(value);
}

double Bytes_To_Double(std::span<const std::uint8_t> bytes, std::int32_t s) {
  if (!InRange(bytes, s, 8)) return 0.0;
  std::uint64_t bits = 0;
  // Most significant byte first whatever gMotorolaFormat holds.
  for (int i = 0; i < 8; ++i) bits = (bits << 8) | bytes[static_cast<std::size_t>(s + i)];
  double value;
  std::memcpy(&value, &bits, sizeof value);
  if (!std::isfinite(value) || value == 0.0) return value;
  // The value as 15 significant digits, read back: 0x3FD5555555555555 gives 0.333333333333333.
  char text[40];
  auto [end, ec] =
      std::to_chars(text, text + sizeof text, value, std::chars_format::scientific, kSignificantDigits - 1);
  if (ec != std::errc()) return value;
  double rounded = value;
  // If parsing fails, rounded keeps the unrounded value.
  std::from_chars(text, end, rounded);
  return rounded;
}

std::vector<std::uint8_t> String_To_Bytes(std::string_view text) {
  return std::vector<std::uint8_t>(text.begin(), text.end());
}

std::string Bytes_To_String(std::span<const std::uint8_t> bytes) { return std::string(bytes.begin(), bytes.end()); }

}  // namespace q5::link
