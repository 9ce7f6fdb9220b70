// Number reading (Val) and number texts, independent of the process locale.
#include "platform/vbrt/numbers.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>

#include "tests/support/german_locale.h"

namespace q5::vbrt {
namespace {

// Blanks, tabs and line ends are skipped anywhere in the number ("1 2 3" reads 123,
// "\t1\r\n2\n.\r5" reads 12.5), while a comma, a second point or any other character ends it. D
// works as E, and a marker with no digits after it counts as no exponent. &H and &O texts that fit
// 16 or 32 bits read as signed, so &HFFFF is -1 but &H10000 stays 65536. An exponent beyond the
// double range gives 0, not infinity.
TEST(Val, ReadsTheLeadingNumberLeniently) {
  // clang-format off
  const struct {
    const char* text;
    double value;
  } kCases[] = {
      {"  -3.5e2xyz", -350},   {".5", 0.5},           {"abc", 0},             {"1,5", 1},
      {"1 2 3", 123},          {"\t1\r\n2\n.\r5", 12.5}, {"1.2.3", 1.2},      {"- 5", -5},
      {"+7", 7},               {"-.5", -0.5},         {"12abc", 12},          {"0.1", 0.1},
      {"1e", 1},               {"1e+", 1},            {"1E-2", 0.01},         {"2D3", 2000},
      {"2d-1", 0.2},           {"1 e 2", 100},        {"1e2.5", 100},         {"3e2e1", 300},
      {"", 0},                 {"   ", 0},            {".", 0},               {"-", 0},
      {"--1", 0},              {"+-1", 0},            {"e5", 0},              {"\v1", 0},
      {"12345678901234567890", 12345678901234567890.0},
      {"&HFF", 255},           {"&hff", 255},         {"& H 1 0", 16},        {"&HFFFF", -1},
      {"&H8000", -32768},      {"&H7FFF", 32767},     {"&H10000", 65536},     {"&HFFFFFFFF", -1},
      {"&H80000000", -2147483648.0}, {"&H100000000", 4294967296.0}, {"&HFFg", 255},
      {"&O17", 15},            {"&o777", 511},        {"&O8", 0},             {"&H", 0},
      {"&X1", 0},              {"-&H10", 0},
      {"1e-400", 0},           {"1e400", 0},          {"-1e400", 0},
  };
  // clang-format on
  for (const auto& c : kCases) { EXPECT_EQ(Val(c.text), c.value) << '"' << c.text << '"'; }
  // A negative zero comes back as plain zero, with its sign bit clear.
  EXPECT_FALSE(std::signbit(Val("-0")));
  EXPECT_FALSE(std::signbit(Val("-0.0e5")));
}

TEST(Val, WideTextStopsAtTheFirstNonAsciiCharacter) {
  EXPECT_EQ(Val(u"3.25"), 3.25);
  EXPECT_EQ(Val(u" 12\u00e93"), 12);
  EXPECT_EQ(Val(u"\u00a05"), 0);  // a no-break space is no blank
  EXPECT_EQ(Val(u"\uff15"), 0);   // nor is a full-width digit a digit
  EXPECT_EQ(Val(u"7\u0000 8"), 7);
}

// FixedText first takes the value to 15 significant digits, then rounds that decimal text half
// away from zero. So 2.675, stored as 2.67499999…, shows as 2.67500000000000 and then as 2.68. A
// result whose digits are all zero drops its minus sign, as -0.001 shows.
TEST(FixedText, RoundsTheShownDigitsHalvesAwayFromZero) {
  const struct {
    double value;
    int decimals;
    bool grouping;
    const char16_t* text;
  } kCases[] = {
      {2.675, 2, false, u"2.68"},  // stored just below, but shown as 2.67500000000000
      {1.005, 2, false, u"1.01"},  // likewise
      {0.285, 2, false, u"0.29"},
      {0.125, 2, false, u"0.13"},  // an exact half goes away from zero
      {-0.125, 2, false, u"-0.13"},
      {2.5, 0, false, u"3"},
      {-2.5, 0, false, u"-3"},
      {0.5, 0, false, u"1"},
      {1234567.891, 2, true, u"1,234,567.89"},
      {1234567.891, 2, false, u"1234567.89"},
      {999.995, 2, true, u"1,000.00"},  // stored just above: the carry runs into a new digit
      {-999999.5, 0, true, u"-1,000,000"},
      {123, 0, true, u"123"},
      {1234, 0, true, u"1,234"},
      {-1234.5, 1, true, u"-1,234.5"},
      {0.0, 3, false, u"0.000"},
      {-0.001, 2, false, u"0.00"},  // nothing left to be negative
      {-0.0, 1, false, u"0.0"},
      {0.1, 15, false, u"0.100000000000000"},
      {1.0 / 3.0, 20, false, u"0.333333333333333"},  // at most 15 decimals
      {5.0, -1, false, u"5"},
      {1e21, 0, true, u"1,000,000,000,000,000,000,000"},
      {5e-324, 3, false, u"0.000"},
      {std::numeric_limits<double>::infinity(), 2, false, u"1.#INF"},
  };
  for (const auto& c : kCases) {
    // The hex float in a failure message shows the exact binary value behind each decimal literal.
    EXPECT_EQ(FixedText(c.value, c.decimals, c.grouping), c.text) << std::hexfloat << c.value << " " << c.decimals;
  }
  // The largest double has 309 integer digits. With the point and two decimals that makes 312
  // characters, so the default leaves grouping off.
  const std::u16string dblMax = FixedText(std::numeric_limits<double>::max(), 2);
  EXPECT_EQ(dblMax.size(), 312u);
  EXPECT_EQ(dblMax.substr(0, 6), u"179769");
  EXPECT_EQ(dblMax.substr(309), u".00");
  // The libraries' C-formatted texts round the binary value itself.
  EXPECT_EQ(FixedTextInvariant(2.675, 2), "2.67");
  // 0.125 is exact in binary, so both rounding paths agree on it. Only values like 2.675 tell the
  // decimal path from the binary one.
  EXPECT_EQ(FixedTextInvariant(0.125, 2), "0.13");
}

// SetRegionalNumberFormat changes state that every later FixedText call reads, and it stays in
// force after this test. That is why the locale test below first restores NumberFormat{}.
TEST(FixedText, FollowsTheRegionalSettings) {
  NumberFormat german;
  german.decimalSeparator = u',';
  german.groupSeparator = u'.';
  SetRegionalNumberFormat(german);
  EXPECT_EQ(FixedText(-1234.5, 2, true), u"-1.234,50");
  EXPECT_EQ(FixedText(0.5, 1), u"0,5");
  EXPECT_EQ(FixedTextInvariant(-1234.5, 2), "-1234.50");  // the invariant text ignores them

  NumberFormat format;
  // A fresh format is used, so only the fields set here differ from the defaults.
  format.leadingZero = false;
  format.groupSize = 0;
  const struct {
    int negativeForm;
    const char16_t* text;
  } kForms[] = {{0, u"(1.1)"}, {1, u"-1.1"}, {2, u"- 1.1"}, {3, u"1.1-"}, {4, u"1.1 -"}};
  for (const auto& form : kForms) {
    format.negativeForm = form.negativeForm;
    SetRegionalNumberFormat(format);
    EXPECT_EQ(FixedText(-1.1, 1), form.text) << form.negativeForm;
  }
  format.negativeForm = 1;
  SetRegionalNumberFormat(format);
  // With leadingZero off, a zero integer part is dropped before the decimals. -0.25 to one decimal
  // rounds away from zero to -.3. With no decimals the lone 0 is still written.
  EXPECT_EQ(FixedText(0.5, 2), u".50");
  EXPECT_EQ(FixedText(-0.25, 1), u"-.3");
  EXPECT_EQ(FixedText(0.2, 0), u"0");
  EXPECT_EQ(FixedText(1234567.0, 0, true), u"1234567");  // group size 0: no grouping

  format.groupSize = 4;
  // A group size of 4 with a no-break space splits 123456789 into 1, 2345 and 6789.
  format.groupSeparator = u'\u00a0';
  SetRegionalNumberFormat(format);
  EXPECT_EQ(FixedText(123456789.0, 0, true), u"1\u00a02345\u00a06789");
  // RegionalNumberFormat returns the format last set.
  EXPECT_EQ(RegionalNumberFormat().groupSize, 4);
}

// The invariant text always uses a point and no groups. It rounds the stored binary value, so
// -2.675 gives -2.67, while an exact 0.5 still goes away from zero to 1.
TEST(FixedTextInvariant, PointAndNoGrouping) {
  EXPECT_EQ(FixedTextInvariant(1234567.891, 2), "1234567.89");
  EXPECT_EQ(FixedTextInvariant(-2.675, 2), "-2.67");
  EXPECT_EQ(FixedTextInvariant(0.5, 0), "1");
  EXPECT_EQ(FixedTextInvariant(-0.0004, 3), "0.000");
  EXPECT_EQ(FixedTextInvariant(7, 3), "7.000");
}

// Up to 15 significant digits are kept. The fixed form is used while the rounded value lies from
// 1E-04 up to just below 1E+15; outside that range the E form applies, with a sign and at least
// two exponent digits. Rounding comes first, so 999999999999999.9 becomes 1E+15. Infinity and NaN
// get their own texts.
TEST(ShortestText, DoubleUpTo15SignificantDigits) {
  const struct {
    double value;
    const char* text;
  } kCases[] = {
      {0.0, "0"},
      {-0.0, "0"},
      {1, "1"},
      {-1.5, "-1.5"},
      {100, "100"},
      {12.5, "12.5"},
      {0.1 + 0.2, "0.3"},
      {1.0 / 3.0, "0.333333333333333"},
      {2.0 / 3.0, "0.666666666666667"},
      {-2.0 / 3.0, "-0.666666666666667"},
      {123456789012345.0, "123456789012345"},
      {1e14, "100000000000000"},
      {1e15, "1E+15"},
      {999999999999999.9, "1E+15"},  // rounds up into the exponent form
      {1234567890123456.0, "1.23456789012346E+15"},
      {-1e20, "-1E+20"},
      {1e100, "1E+100"},
      {0.0001, "0.0001"},
      {0.00012345, "0.00012345"},
      {0.00001, "1E-05"},
      {0.000015, "1.5E-05"},
      {-0.000015, "-1.5E-05"},
      {0.0000999999999999999, "9.99999999999999E-05"},
      {1.5e-300, "1.5E-300"},
      {std::numeric_limits<double>::max(), "1.79769313486232E+308"},
      {std::numeric_limits<double>::denorm_min(), "4.94065645841247E-324"},
      {std::numeric_limits<double>::infinity(), "1.#INF"},
      {-std::numeric_limits<double>::infinity(), "-1.#INF"},
      {std::numeric_limits<double>::quiet_NaN(), "1.#QNAN"},
  };
  for (const auto& c : kCases) { EXPECT_EQ(ShortestText(c.value), c.text) << std::hexfloat << c.value; }
}

// A float keeps 7 significant digits and stays in fixed form below 1E+07, so 9999999 is written
// out and 12345678 becomes 1.234568E+07.
TEST(ShortestText, FloatUpTo7SignificantDigits) {
  const struct {
    float value;
    const char* text;
  } kCases[] = {
      {100.1f, "100.1"},       {0.1f, "0.1"},           {1.0f / 3.0f, "0.3333333"},      {-2.5f, "-2.5"},
      {1234567.0f, "1234567"}, {9999999.0f, "9999999"}, {12345678.0f, "1.234568E+07"},   {16777216.0f, "1.677722E+07"},
      {1e-5f, "1E-05"},        {0.0001f, "0.0001"},     {3.4028235e38f, "3.402823E+38"}, {-0.0f, "0"},
  };
  for (const auto& c : kCases) { EXPECT_EQ(ShortestText(c.value), c.text) << c.value; }
}

// The program sets the process locale (Qt does); with a comma locale in force nothing may change.
TEST(Numbers, ProcessLocaleChangesNothing) {
  // This restores the default regional format (point, comma groups of three) that earlier tests
  // changed, so the FixedText check below can expect 1,234.50.
  SetRegionalNumberFormat(NumberFormat{});
  const std::string locales = test::GermanLocaleFolder();
  if (locales.empty()) GTEST_SKIP() << "cannot build a German locale here";
  ::setenv("LOCPATH", locales.c_str(), 1);
  if (std::setlocale(LC_ALL, "de_DE.UTF-8") == nullptr) GTEST_SKIP() << "German locale not usable";
  char probe[16];
  // If printf writes 1,5, the comma locale really reaches the C library.
  std::snprintf(probe, sizeof probe, "%.1f", 1.5);
  ASSERT_STREQ(probe, "1,5");  // the locale is really in force

  EXPECT_EQ(Val("1.5"), 1.5);
  // Val ignores the locale: the comma still ends the number.
  EXPECT_EQ(Val("1,5"), 1);
  EXPECT_EQ(FixedTextInvariant(1234.5, 2), "1234.50");
  EXPECT_EQ(FixedText(1234.5, 2, true), u"1,234.50");
  EXPECT_EQ(ShortestText(0.000015), "1.5E-05");
  EXPECT_EQ(ShortestText(100.1f), "100.1");
  // The C locale is restored so later tests do not run under the comma locale. A failed EXPECT
  // above still reaches this line.
  std::setlocale(LC_ALL, "C");
}

}  // namespace
}  // namespace q5::vbrt
