// Packet byte converters, and the crossing between the port's text of one character per byte and
// byte arrays. Every converter reads only bytes inside the array: a position or count that reaches
// outside it gives 0, so callers check a packet's length before decoding it.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace q5::link {

// Two-digit upper-case hexadecimal text of every byte value, and 16^-(k-3) at k = 4..16 (else 0);
// built by DataConvert_Init.
extern std::array<std::string, 256> gHexByte;
extern std::array<double, 19> gHexWeight;
void DataConvert_Init();

// The 16-bit signed value whose low byte is at 1-based position p and high byte at p + 1.
std::int16_t Bytes_To_Integer(std::span<const std::uint8_t> bytes, std::int32_t p);
// n bytes (1..4) from 1-based position p; most significant first when gMotorolaFormat is not 0,
// else last. Signed in the width read: n = 1 and n = 3 give unsigned values, n = 2 and 4 two's
// complement. Another n gives 0.
std::int32_t Bytes_To_Long(std::span<const std::uint8_t> bytes, std::int32_t p, std::int32_t n);
// The IEEE-754 double in the eight bytes from 0-based index s, most significant byte first, rounded
// to 15 significant digits. Infinities and NaN come back as they are.
double Bytes_To_Double(std::span<const std::uint8_t> bytes, std::int32_t s);

// Text of one character per byte to bytes indexed from 0, and back. Bytes are carried unchanged.
std::vector<std::uint8_t> String_To_Bytes(std::string_view text);
std::string Bytes_To_String(std::span<const std::uint8_t> bytes);

}  // namespace q5::link
