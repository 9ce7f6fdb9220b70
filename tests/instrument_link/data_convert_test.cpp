/*
 * Checks the free byte converters on hand-made vectors. Bytes_To_Integer reads two bytes low first
 * from a one-based position, Bytes_To_Long reads one to four bytes in the order the global
 * gMotorolaFormat selects, and Bytes_To_Double reads eight bytes most significant first from a
 * zero-based index. Each converter gives zero when its bytes lie outside the vector, and tests
 * that depend on the shared gMotorolaFormat set it first.
 */
#include "instrument_link/data_convert.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "instrument_link/port_module.h"

namespace q5::link {
namespace {

using Bytes = std::vector<std::uint8_t>;

TEST(ByteConverters, IntegerIsLowByteFirstFromAOneBasedPosition) {
  // Position 1 is index 0, the low byte, so 0x34, 0x12 gives 0x1234. The result is signed 16-bit,
  // so 0xFFFF is -1, and position 2 reads 0x00, 0x80 as 0x8000 = -32768.
  EXPECT_EQ(Bytes_To_Integer(Bytes{0x34, 0x12}, 1), 0x1234);
  EXPECT_EQ(Bytes_To_Integer(Bytes{0xFF, 0xFF}, 1), -1);
  EXPECT_EQ(Bytes_To_Integer(Bytes{0x00, 0x00, 0x80}, 2), -32768);
  gMotorolaFormat = 1;
  EXPECT_EQ(Bytes_To_Integer(Bytes{0x34, 0x12}, 1), 0x1234) << "the byte order setting does not apply";
}

TEST(ByteConverters, LongFollowsTheByteOrderSettingAndItsWidth) {
  struct Case {
    Bytes bytes;
    std::int32_t p, n;
    std::int16_t motorola;
    std::int32_t want;
  };
  // Of these widths only 2 is sign-extended; width 3 keeps 0xFFFFFF = 16777215 and width 1 gives
  // 255. Motorola order reads 00 00 02 03 as 0x0203 = 515.
  const Case kCases[] = {
      {{0x03, 0x02, 0x00, 0x00}, 1, 4, 0, 515},
      {{0x00, 0x00, 0x02, 0x03}, 1, 4, 1, 515},
      {{0xFF, 0x7F}, 1, 2, 0, 32767},
      {{0x00, 0x80}, 1, 2, 0, -32768},
      {{0xFF, 0xFF, 0xFF}, 1, 3, 0, 16777215},
      {{0xFF}, 1, 1, 0, 255},
      {{0xFF, 0xFF, 0xFF, 0xFF}, 1, 4, 0, -1},
      {{0x00, 0x11, 0x22, 0x33, 0x44}, 2, 4, 0, 0x44332211},
      {{0x00, 0x11, 0x22, 0x33, 0x44}, 2, 4, 1, 0x11223344},
      {{0x12, 0x34, 0x56}, 1, 3, 1, 0x123456},
  };
  for (const Case& c : kCases) {
    gMotorolaFormat = c.motorola;
    EXPECT_EQ(Bytes_To_Long(c.bytes, c.p, c.n), c.want) << c.p << "," << c.n << "," << c.motorola;
  }
}

TEST(ByteConverters, DoubleIsMostSignificantFirstFromAZeroBasedIndexRoundedTo15Digits) {
  struct Case {
    Bytes bytes;
    double want;
  };
  // Results are rounded to 15 significant digits: the double nearest 1/3 comes back as
  // 0.333333333333333, and the smallest subnormal as 4.94065645841247e-324.
  const Case kCases[] = {
      {{0x3F, 0xF0, 0, 0, 0, 0, 0, 0}, 1.0},
      {{0xC0, 0x00, 0, 0, 0, 0, 0, 0}, -2.0},
      {{0, 0, 0, 0, 0, 0, 0, 0}, 0.0},
      {{0x3F, 0xB9, 0x99, 0x99, 0x99, 0x99, 0x99, 0x9A}, 0.1},
      {{0x3F, 0xD5, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55}, 0.333333333333333},
      {{0x00, 0x00, 0, 0, 0, 0, 0, 0x01}, 4.94065645841247e-324},
  };
  for (const Case& c : kCases) EXPECT_EQ(Bytes_To_Double(c.bytes, 0), c.want);
  // Index 5 reads indexes 5..12; Bytes_To_Long at position 5 reads indexes 4..7.
  Bytes bytes(13, 0);
  bytes[4] = 0x7F;
  bytes[5] = 0x3F;
  bytes[6] = 0xF0;
  EXPECT_EQ(Bytes_To_Double(bytes, 5), 1.0);
  gMotorolaFormat = 0;
  // Reading low first from index 4, 7F 3F F0 00 gives 0x00F03F7F.
  EXPECT_EQ(Bytes_To_Long(bytes, 5, 4), 0xF03F7F);
  EXPECT_TRUE(std::isinf(Bytes_To_Double(Bytes{0x7F, 0xF0, 0, 0, 0, 0, 0, 0}, 0)));
  EXPECT_TRUE(std::isnan(Bytes_To_Double(Bytes{0x7F, 0xF8, 0, 0, 0, 0, 0, 0}, 0)));
}

// Positions outside the array read nothing (the sanitizers watch) and give 0.
TEST(ByteConverters, PositionsOutsideTheArrayGiveZero) {
  const Bytes three{1, 2, 3};
  EXPECT_EQ(Bytes_To_Integer(three, 0), 0);
  EXPECT_EQ(Bytes_To_Integer(three, 3), 0);
  EXPECT_EQ(Bytes_To_Integer({}, 1), 0);
  EXPECT_EQ(Bytes_To_Long(three, 1, 4), 0);
  EXPECT_EQ(Bytes_To_Long(three, -5, 2), 0);
  EXPECT_EQ(Bytes_To_Long(three, 1, 0), 0);
  EXPECT_EQ(Bytes_To_Long(three, 1, 5), 0);
  // The largest position gives zero too rather than reading anywhere.
  EXPECT_EQ(Bytes_To_Long(three, std::numeric_limits<std::int32_t>::max(), 4), 0);
  EXPECT_EQ(Bytes_To_Double(three, 0), 0.0);
  EXPECT_EQ(Bytes_To_Double(Bytes(8, 0x3F), -1), 0.0);
  EXPECT_EQ(Bytes_To_Double(Bytes(8, 0x3F), std::numeric_limits<std::int32_t>::max()), 0.0);
}

TEST(ByteConverters, InitBuildsTheHexTables) {
  DataConvert_Init();
  EXPECT_EQ(gHexByte[0], "00");
  EXPECT_EQ(gHexByte[10], "0A");
  EXPECT_EQ(gHexByte[255], "FF");
  EXPECT_EQ(gHexWeight[3], 0.0);
  EXPECT_EQ(gHexWeight[4], 1.0 / 16);
  // Entry 4 is 16^-1 and entry 16 is 16^-13 = 2^-52, with zero in entries 3 and 17 on either side.
  EXPECT_EQ(gHexWeight[16], std::ldexp(1.0, -52));
  EXPECT_EQ(gHexWeight[17], 0.0);
}

}  // namespace
}  // namespace q5::link
