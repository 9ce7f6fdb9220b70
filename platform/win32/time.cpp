/*
 * Turns time points into SYSTEMTIME fields and renders valid SYSTEMTIME values as "M/d/yyyy" dates
 * and twelve-hour "h:mm:ss AM/PM" times. Local fields come from the C library's localtime_r, and
 * UTC fields from chrono calendar arithmetic. Both formatters call IsValid first and answer an
 * empty string otherwise, so the digit helper only ever sees in-range fields. LocalNow takes its
 * time from the process clock of clock.h, not straight from the system clock.
 */
#include "platform/win32/time.h"

#include <ctime>

#include "platform/win32/clock.h"

namespace q5::win32 {

namespace {

// SYSTEMTIME covers the years of the Windows file-time range.
constexpr int kFirstYear = 1601;
constexpr int kLastYear = 30827;

bool IsLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int DaysInMonth(int year, int month) {
  static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // The month must be 1 to 12; IsValid checks it before calling, so kDays is never indexed out of
  // range. February 2024 gives 29, and February 1900 gives 28, since 1900 divides by 100 but not
  // by 400.
  return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

// Digits are collected lowest first and written out reversed, after zeros that pad to minDigits.
// For example, 7 with minDigits 2 gives "07". Callers pass 16-bit fields, which have at most five
// digits.
void AppendNumber(std::u16string& out, unsigned value, int minDigits) {
  char16_t digits[8];
  int n = 0;
  do {
    digits[n++] = static_cast<char16_t>(u'0' + value % 10);
    value /= 10;
  } while (value != 0 && n < 8);
  for (int i = n; i < minDigits; ++i) out.push_back(u'0');
  while (n > 0) out.push_back(digits[--n]);
}

}  // namespace

SYSTEMTIME ToSystemTime(std::chrono::system_clock::time_point when, bool local) {
  using namespace std::chrono;
  // Whole seconds towards the past, so times before 1970 keep a positive millisecond part.
  const auto seconds = floor<std::chrono::seconds>(when);
  // Example: 1.5 s before the epoch floors to -2 s, which leaves a millisecond part of 500.
  const auto millis = duration_cast<milliseconds>(when - seconds).count();
  SYSTEMTIME out{};
  out.wMilliseconds = static_cast<std::uint16_t>(millis);
  if (local) {
    // localtime_r applies the process's time zone; tm_wday already counts from Sunday as 0, as
    // wDayOfWeek does.
    const std::time_t t = static_cast<std::time_t>(seconds.time_since_epoch().count());
    std::tm fields{};
    ::localtime_r(&t, &fields);
    out.wYear = static_cast<std::uint16_t>(fields.tm_year + 1900);
    out.wMonth = static_cast<std::uint16_t>(fields.tm_mon + 1);
    out.wDayOfWeek = static_cast<std::uint16_t>(fields.tm_wday);
    out.wDay = static_cast<std::uint16_t>(fields.tm_mday);
    out.wHour = static_cast<std::uint16_t>(fields.tm_hour);
    out.wMinute = static_cast<std::uint16_t>(fields.tm_min);
    // A leap second shows as second 59, the last second SYSTEMTIME has.
    out.wSecond = static_cast<std::uint16_t>(fields.tm_sec > 59 ? 59 : fields.tm_sec);
    return out;
  }
  // Flooring to whole days keeps pre-1970 times on the right date; clock then holds 0 to 86399
  // seconds into that day.
  const auto day = floor<days>(seconds);
  const year_month_day date{day};
  const hh_mm_ss<std::chrono::seconds> clock{seconds - day};
  out.wYear = static_cast<std::uint16_t>(static_cast<int>(date.year()));
  out.wMonth = static_cast<std::uint16_t>(static_cast<unsigned>(date.month()));
  // c_encoding gives 0 for Sunday, matching SYSTEMTIME.
  out.wDayOfWeek = static_cast<std::uint16_t>(weekday{day}.c_encoding());
  out.wDay = static_cast<std::uint16_t>(static_cast<unsigned>(date.day()));
  out.wHour = static_cast<std::uint16_t>(clock.hours().count());
  out.wMinute = static_cast<std::uint16_t>(clock.minutes().count());
  out.wSecond = static_cast<std::uint16_t>(clock.seconds().count());
  return out;
}

SYSTEMTIME LocalNow() { return ToSystemTime(CurrentClock().Now(), true); }

bool IsValid(const SYSTEMTIME& time) {
  if (time.wYear < kFirstYear || time.wYear > kLastYear) return false;
  if (time.wMonth < 1 || time.wMonth > 12) return false;
  // The month is known to be 1 to 12 here, because of the line above.
  if (time.wDay < 1 || time.wDay > DaysInMonth(time.wYear, time.wMonth)) return false;
  return time.wHour <= 23 && time.wMinute <= 59 && time.wSecond <= 59 && time.wMilliseconds <= 999;
}

std::u16string FormatShortDate(const SYSTEMTIME& time) {
  if (!IsValid(time)) return {};
  std::u16string out;
  AppendNumber(out, time.wMonth, 1);
  out.push_back(u'/');
  AppendNumber(out, time.wDay, 1);
  out.push_back(u'/');
  AppendNumber(out, time.wYear, 4);
  return out;
}

std::u16string FormatTime(const SYSTEMTIME& time) {
  if (!IsValid(time)) return {};
  // Twelve-hour clock: hour 0 and hour 12 both show as 12.
  const unsigned hour12 = time.wHour % 12 == 0 ? 12 : time.wHour % 12;
  std::u16string out;
  AppendNumber(out, hour12, 1);
  out.push_back(u':');
  AppendNumber(out, time.wMinute, 2);
  out.push_back(u':');
  AppendNumber(out, time.wSecond, 2);
  out += time.wHour < 12 ? u" AM" : u" PM";
  return out;
}

}  // namespace q5::win32
