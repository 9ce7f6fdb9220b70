// Time: SYSTEMTIME, local time, and the date and time texts of the system default locale.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

#include "platform/win32/api.h"

namespace q5::win32 {

struct SYSTEMTIME {
  std::uint16_t wYear;
  std::uint16_t wMonth;      // 1 to 12
  std::uint16_t wDayOfWeek;  // 0 = Sunday
  std::uint16_t wDay;
  std::uint16_t wHour;
  std::uint16_t wMinute;
  std::uint16_t wSecond;
  std::uint16_t wMilliseconds;
};
static_assert(sizeof(SYSTEMTIME) == 16);

// Fields of a point in time, in local time or in UTC.
Q5_WIN32_API SYSTEMTIME ToSystemTime(std::chrono::system_clock::time_point when, bool local);
// The current local time by the process clock (see clock.h).
Q5_WIN32_API SYSTEMTIME LocalNow();
// True for a date and time that exists (month 1 to 12, day within the month, hour below 24, ...).
Q5_WIN32_API bool IsValid(const SYSTEMTIME& time);

// The system default locale's short date, "M/d/yyyy" ("3/5/2024"); "" for an invalid time.
Q5_WIN32_API std::u16string FormatShortDate(const SYSTEMTIME& time);
// The system default locale's time, "h:mm:ss tt" ("2:07:09 PM"); "" for an invalid time.
Q5_WIN32_API std::u16string FormatTime(const SYSTEMTIME& time);

}  // namespace q5::win32
