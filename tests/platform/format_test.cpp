// Format patterns for numbers, dates and times, and the default number text, by the regional settings.
#include "platform/vbrt/format.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "platform/vbrt/numbers.h"

namespace q5::vbrt {
namespace {

// Patterns are ASCII; enough to name a failing case.
std::string Narrow(std::u16string_view text) { return std::string(text.begin(), text.end()); }

NumberFormat German() {
  NumberFormat format;
  format.decimalSeparator = u',';
  format.groupSeparator = u'.';
  return format;
}

// clang-format off
TEST(FormatNumber, PicturePatterns) {
  const struct {
    double value;
    const char16_t* pattern;
    const char16_t* text;
  } kCases[] = {
      // Run and sequence numbers.
      {12, u"0000", u"0012"},          {0, u"0000", u"0000"},            {9999, u"0000", u"9999"},
      {10000, u"0000", u"10000"},      {-5, u"0000", u"-0005"},          {7, u"000", u"007"},
      {1234, u"000", u"1234"},
      // Halves go away from zero, not to the even neighbour.
      {2.5, u"0000", u"0003"},         {11.5, u"000", u"012"},           {-2.5, u"0", u"-3"},
      // Rounding works on the number as shown at 15 significant digits, not on its binary value.
      {2.675, u"#####0.00", u"2.68"},  {1.005, u"#####0.00", u"1.01"},   {0.125, u"#####0.00", u"0.13"},
      {-0.125, u"#####0.00", u"-0.13"}, {9.995, u"#####0.00", u"10.00"},
      {0.1 + 0.2, u"0.00000000000000000", u"0.30000000000000000"},
      {1.0 / 3.0, u"0.000000000000000000", u"0.333333333333333000"},
      {123456789012.345, u"########0.00", u"123456789012.35"},
      // A value that rounds to zero has no sign.
      {0.004, u"#####0.00", u"0.00"},  {-0.001, u"#####0.00", u"0.00"}, {-0.0, u"0.0", u"0.0"},
      {-0.4, u"0", u"0"},
      {1234567.891, u"#####0.00", u"1234567.89"},
      // Memory, energies, channels, counts.
      {536.870912, u"#0.0", u"536.9"}, {3221.225472, u"#0.0", u"3221.2"}, {0.04, u"#0.0", u"0.0"},
      {0.05, u"#0.0", u"0.1"},         {6.0, u"##0.00", u"6.00"},        {0, u"##0.00", u"0.00"},
      {6.4, u"##0.0000", u"6.4000"},   {-12.3456, u"#0.000", u"-12.346"}, {19.7, u"###0.000", u"19.700"},
      {-3.25, u"###0.0000", u"-3.2500"},
      // "#" after the point drops trailing zeros; the point is always written.
      {320, u"#.###", u"320."},        {0.5, u"#.###", u".5"},           {0, u"#.###", u"."},
      {12.3456, u"#.###", u"12.346"},  {0.0004, u"#.###", u"."},         {-0.5, u"#.###", u"-.5"},
      {1.2, u"0.0#", u"1.2"},          {1.25, u"0.0#", u"1.25"},         {1.0, u"0.#0", u"1.00"},
      // Grouping, literals, placeholders out of the common shapes.
      {1234.5, u"#,##0.00", u"1,234.50"}, {-1234567.5, u"#,##0", u"-1,234,568"}, {999, u"#,##0", u"999"},
      {0, u"#,##0", u"0"},             {5, u"(000)", u"(005)"},          {12345, u"00-00", u"123-45"},
      {5, u"\"No. \"0", u"No. 5"},     {5, u"\\#0", u"#5"},              {5, u"0\"open", u"5open"},
      {12.5, u".00", u"12.50"},        {0.5, u".00", u".50"},            {5, u"Abc", u"Abc5"},
      {5, u"0%", u"5%"},               {-5, u"0;(0)", u"-5"},            {1.5, u"0.0.0", u"1.5.0"},
      {5, u"0\\", u"5"},
      // Beyond the 15 digits the whole digits are zeros.
      {1e21, u"0", u"1000000000000000000000"}, {1e-5, u"0.00000", u"0.00001"}, {4e-6, u"0.00000", u"0.00000"},
      // An empty pattern is the default text; non-finite values keep their shortest text.
      {12.5, u"", u"12.5"},            {std::numeric_limits<double>::infinity(), u"0.00", u"1.#INF"},
      {std::numeric_limits<double>::quiet_NaN(), u"0000", u"1.#QNAN"},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(Format(c.value, c.pattern), c.text) << std::hexfloat << c.value << " with " << Narrow(c.pattern);
  }
  const std::u16string dblMax = Format(std::numeric_limits<double>::max(), u"0.0");
  EXPECT_EQ(dblMax.size(), 311u);
  EXPECT_EQ(dblMax.substr(0, 16), u"1797693134862320");
  EXPECT_EQ(dblMax.substr(15, 294).find_first_not_of(u'0'), std::u16string::npos);
}
// clang-format on

TEST(FormatNumber, TakesSeparatorsButNotSignFormsFromTheRegionalSettings) {
  NumberFormat format = German();
  format.leadingZero = false;  // applies to FixedText, not to a pattern
  format.negativeForm = 0;     // neither does the negative form
  SetRegionalNumberFormat(format);
  EXPECT_EQ(Format(1234.5, u"#,##0.00"), u"1.234,50");
  EXPECT_EQ(Format(0.5, u"#0.0"), u"0,5");
  EXPECT_EQ(Format(0.5, u"#.###"), u",5");
  EXPECT_EQ(Format(-1.5, u"0.0"), u"-1,5");
  EXPECT_EQ(Format(12, u"0000"), u"0012");
  EXPECT_EQ(Format(2.5, u""), u"2,5");

  format.groupSize = 4;
  format.groupSeparator = u'\u00a0';
  SetRegionalNumberFormat(format);
  EXPECT_EQ(Format(123456789, u"#,##0"), u"1\u00a02345\u00a06789");
  format.groupSize = 0;
  SetRegionalNumberFormat(format);
  EXPECT_EQ(Format(123456789, u"#,##0"), u"123456789");
}

TEST(FormatDate, Patterns) {
  const DateTime afternoon{2024, 3, 5, 14, 7, 9};
  const DateTime midnight{2023, 12, 31, 0, 0, 0};
  const struct {
    DateTime when;
    const char16_t* pattern;
    const char16_t* text;
  } kCases[] = {
      {afternoon, u"dd-mmm-yyyy", u"05-Mar-2024"},
      {afternoon, u"hh:mm:ss", u"14:07:09"},
      {afternoon, u"mm-dd-yyyy", u"03-05-2024"},
      {afternoon, u"MM/DD/YYYY HH:MM:SS", u"03/05/2024 14:07:09"},
      {afternoon, u"mm/dd/yyyy hh:mm:ss", u"03/05/2024 14:07:09"},
      {afternoon, u"d/m/yy h:n:s", u"5/3/24 14:7:9"},
      {afternoon, u"hh\"h\"mm", u"14h07"},    // literals between the hour and "mm" keep it minutes
      {afternoon, u"hh dd mm", u"14 05 03"},  // another date letter in between makes it the month
      {afternoon, u"nn:ss", u"07:09"},
      {afternoon, u"\\d\\a\\y d", u"day 5"},
      {afternoon, u"ddd mmmm y yyy", u"ddd mmmm y yyy"},
      {midnight, u"dd-mmm-yyyy hh:mm:ss", u"31-Dec-2023 00:00:00"},
      {DateTime{2024, 2, 29, 23, 59, 59}, u"dd-mmm-yyyy hh:mm:ss", u"29-Feb-2024 23:59:59"},
      {DateTime{2000, 2, 29, 9, 5, 3}, u"d-mmm-yy h:mm:s", u"29-Feb-00 9:05:3"},
      {DateTime{999, 1, 1, 0, 0, 0}, u"yyyy yy", u"0999 99"},
      {DateTime{2024, 1, 2, 3, 4, 5}, u"", u""},
  };
  for (const auto& c : kCases) { EXPECT_EQ(Format(c.when, c.pattern), c.text) << Narrow(c.pattern); }
  const char16_t* const kMonths[] = {u"Jan", u"Feb", u"Mar", u"Apr", u"May", u"Jun",
                                     u"Jul", u"Aug", u"Sep", u"Oct", u"Nov", u"Dec"};
  for (int month = 1; month <= 12; ++month) {
    EXPECT_EQ(Format(DateTime{2024, month, 1}, u"mmm"), kMonths[month - 1]) << month;
  }
}

TEST(FormatDate, InvalidDatesAndTimesGiveNoText) {
  // clang-format off
  const DateTime kInvalid[] = {
      {2023, 2, 29, 0, 0, 0},  {1900, 2, 29, 0, 0, 0}, {2024, 4, 31, 0, 0, 0}, {2024, 13, 1, 0, 0, 0},
      {2024, 0, 1, 0, 0, 0},   {2024, 1, 0, 0, 0, 0},  {2024, 1, 1, 24, 0, 0}, {2024, 1, 1, 0, 60, 0},
      {2024, 1, 1, 0, 0, 60},  {2024, 1, 1, -1, 0, 0}, {2024, 1, 1, 0, 0, -1}, {99, 1, 1, 0, 0, 0},
      {10000, 1, 1, 0, 0, 0},  {2024, -2147483647 - 1, 1, 0, 0, 0},
  };
  // clang-format on
  for (const DateTime& when : kInvalid) {
    EXPECT_FALSE(IsValid(when)) << when.year << "-" << when.month << "-" << when.day;
    EXPECT_EQ(Format(when, u"dd-mmm-yyyy hh:mm:ss"), u"");
  }
  EXPECT_TRUE(IsValid(DateTime{}));
  EXPECT_TRUE(IsValid(DateTime{100, 1, 1, 0, 0, 0}));
  EXPECT_TRUE(IsValid(DateTime{9999, 12, 31, 23, 59, 59}));
}

TEST(FormatDate, FollowsTheRegionalSettings) {
  DateFormat format;
  format.monthAbbreviations[2] = u"M\u00e4r";
  format.dateSeparator = u'.';
  format.timeSeparator = u'.';
  SetRegionalDateFormat(format);
  const DateTime when{2024, 3, 5, 14, 7, 9};
  EXPECT_EQ(Format(when, u"dd-mmm-yyyy"), u"05-M\u00e4r-2024");  // "-" is literal, not the separator
  EXPECT_EQ(Format(when, u"mm/dd/yyyy hh:mm:ss"), u"03.05.2024 14.07.09");
  EXPECT_EQ(Format(when, u"\"/\"\\:"), u"/:");
  EXPECT_EQ(RegionalDateFormat().monthAbbreviations[2], u"M\u00e4r");
}

TEST(CStr, ShortestTextWithTheRegionalDecimalSeparator) {
  const float duration = 180.1f;
  EXPECT_EQ(CStr(static_cast<double>(duration)), u"180.100006103516");
  EXPECT_EQ(CStr(duration), u"180.1");
  EXPECT_EQ(CStr(1234567.0), u"1234567");
  EXPECT_EQ(CStr(0.000015), u"1.5E-05");
  EXPECT_EQ(CStr(-2.0 / 3.0), u"-0.666666666666667");

  SetRegionalNumberFormat(German());
  EXPECT_EQ(CStr(static_cast<double>(duration)), u"180,100006103516");
  EXPECT_EQ(CStr(-1.5f), u"-1,5");
  EXPECT_EQ(CStr(1234567.0), u"1234567");  // never grouped
  EXPECT_EQ(CStr(0.000015), u"1,5E-05");
  EXPECT_EQ(CStr(12345678.0f), u"1,234568E+07");
}

}  // namespace
}  // namespace q5::vbrt
