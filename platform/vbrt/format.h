// Format: numbers, dates and times written by picture patterns, and the default text of a number,
// all by the regional settings and never by the process locale.
#pragma once

#include <array>
#include <string>
#include <string_view>

namespace q5::vbrt {

// A number by a picture pattern such as "0000", "#0.0", "#####0.00" or "#.###":
//   0       a digit, written as 0 where the number has none
//   #       a digit, written only where the number has one (before the point: no leading zeros;
//           after it: no trailing zeros)
//   .       the decimal point, written as the regional decimal separator, and always written
//   ,       before the point: the whole digits grouped by the regional settings
//   "text"  and \c: literal text; every other character is literal too
// The number is taken as it shows at 15 significant digits and rounded to the count of fraction
// placeholders, halves away from zero: 2.675 gives "2.68" with "0.00", 0.125 gives "0.13". Whole
// digits beyond the placeholders are all written ("0000" writes 10000 as "10000"). A negative number
// takes "-" in front, whatever the regional negative form, unless it rounds to zero. Only the first
// section of a pattern is used (text from ";" on is ignored); "%", "E+" and scaling commas are not
// pattern characters here. An empty pattern gives CStr(value); a non-finite value its shortest text.
std::u16string Format(double value, std::u16string_view pattern);

// A calendar date and time of day, local time.
struct DateTime {
  int year = 1899;
  int month = 12;  // 1 to 12
  int day = 30;    // 1 to the days of the month
  int hour = 0;    // 0 to 23
  int minute = 0;
  int second = 0;
};

// True for a date of the years 100 to 9999 that exists, with a valid time of day.
bool IsValid(const DateTime& when);

// A date and time by a pattern such as "dd-mmm-yyyy", "hh:mm:ss" or "mm/dd/yyyy hh:mm:ss":
//   d  dd     day of the month, without and with a leading zero
//   m  mm     month, without and with a leading zero; minutes when the date-time letter before
//             them was an hour (so "hh:mm" is hours and minutes)
//   mmm       the regional abbreviated month name
//   yy  yyyy  year, two and four digits
//   h  hh     hour of the 24-hour clock;  n  nn  minutes;  s  ss  seconds
//   /  :      the regional date and time separators
//   "text"  and \c: literal text; every other character is literal too
// Letters are taken in either case; other runs of these letters ("ddd", "y") are written as they
// stand. An invalid date or time gives "".
std::u16string Format(const DateTime& when, std::u16string_view pattern);

// The regional date and time settings the date patterns follow.
struct DateFormat {
  std::array<std::u16string, 12> monthAbbreviations = {u"Jan", u"Feb", u"Mar", u"Apr", u"May", u"Jun",
                                                       u"Jul", u"Aug", u"Sep", u"Oct", u"Nov", u"Dec"};
  char16_t dateSeparator = u'/';
  char16_t timeSeparator = u':';
};

// The settings in force (en-US until set); tests pin them.
const DateFormat& RegionalDateFormat();
void SetRegionalDateFormat(const DateFormat& format);

// The default text of a number: the shortest text (up to 15 significant digits for a double, 7 for
// a float, exponent form beyond the plain range) with the regional decimal separator and no
// grouping. For boxes whose text is read back as a number, ShortestText keeps the point.
std::u16string CStr(double value);
std::u16string CStr(float value);

}  // namespace q5::vbrt
