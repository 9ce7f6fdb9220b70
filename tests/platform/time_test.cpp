// Time fields, the date and time texts, and the injectable clock and event pump.
#include "platform/win32/time.h"

#include <signal.h>
#include <sys/time.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "platform/win32/clock.h"

namespace q5::win32 {
namespace {

using namespace std::chrono;

// Builds a SYSTEMTIME from its fields. The {} leaves wDayOfWeek at 0, so validity and text checks
// never depend on a weekday.
SYSTEMTIME Make(int year, int month, int day, int hour = 0, int minute = 0, int second = 0, int ms = 0) {
  SYSTEMTIME t{};
  t.wYear = static_cast<std::uint16_t>(year);
  t.wMonth = static_cast<std::uint16_t>(month);
  t.wDay = static_cast<std::uint16_t>(day);
  t.wHour = static_cast<std::uint16_t>(hour);
  t.wMinute = static_cast<std::uint16_t>(minute);
  t.wSecond = static_cast<std::uint16_t>(second);
  t.wMilliseconds = static_cast<std::uint16_t>(ms);
  return t;
}

// sys_days counts days in UTC, so the result is midnight UTC of that day plus the offset.
system_clock::time_point At(sys_days day, milliseconds offset = {}) { return system_clock::time_point(day) + offset; }

// dayOfWeek counts Sunday as 0, so 1 January 1970, a Thursday, is 4, and 2 January 2000, a Sunday,
// is 0.
void ExpectFields(const SYSTEMTIME& t, int year, int month, int day, int dayOfWeek, int hour, int minute, int second,
                  int ms) {
  EXPECT_EQ(t.wYear, year);
  EXPECT_EQ(t.wMonth, month);
  EXPECT_EQ(t.wDay, day);
  EXPECT_EQ(t.wDayOfWeek, dayOfWeek);
  EXPECT_EQ(t.wHour, hour);
  EXPECT_EQ(t.wMinute, minute);
  EXPECT_EQ(t.wSecond, second);
  EXPECT_EQ(t.wMilliseconds, ms);
}

// The C library reads TZ again only on tzset. The variable stays set for the rest of the process.
void SetTimeZone(const char* tz) {
  ::setenv("TZ", tz, 1);
  ::tzset();
}

// The second argument false asks for UTC fields, so the time zone of the machine does not matter
// here.
TEST(ToSystemTime, UtcFields) {
  ExpectFields(ToSystemTime(system_clock::time_point{}, false), 1970, 1, 1, 4, 0, 0, 0, 0);
  ExpectFields(ToSystemTime(At(2024y / 2 / 29, 12h + 34min + 56s + 789ms), false), 2024, 2, 29, 4, 12, 34, 56, 789);
  ExpectFields(ToSystemTime(At(2000y / 1 / 2, 23h + 59min + 59s + 999ms), false), 2000, 1, 2, 0, 23, 59, 59, 999);
  // Before 1970 the milliseconds still count forwards within the second.
  ExpectFields(ToSystemTime(system_clock::time_point{} - 1ms, false), 1969, 12, 31, 3, 23, 59, 59, 999);
  // Fractions below a millisecond are cut, not rounded.
  ExpectFields(ToSystemTime(At(2024y / 3 / 5) + microseconds(999999), false), 2024, 3, 5, 2, 0, 0, 0, 999);
}

// A POSIX TZ offset is written west-positive, so "-5:45" lies east of UTC: 20:30 UTC on 31
// December becomes 02:15 on 1 January 2025, a Wednesday, 3, with the milliseconds unchanged.
TEST(ToSystemTime, LocalFieldsFollowTheTimeZone) {
  SetTimeZone("XST-5:45");  // UTC+5:45
  ExpectFields(ToSystemTime(At(2024y / 12 / 31, 20h + 30min + 250ms), true), 2025, 1, 1, 3, 2, 15, 0, 250);
  ExpectFields(ToSystemTime(At(2024y / 12 / 31, 20h + 30min + 250ms), false), 2024, 12, 31, 2, 20, 30, 0, 250);
  // Five hours behind UTC in winter and four between the second Sunday of March and the first
  // Sunday of November, so 12:00 UTC is 08:00 on 1 July but 07:00 on 1 January.
  SetTimeZone("EST5EDT,M3.2.0,M11.1.0");
  ExpectFields(ToSystemTime(At(2024y / 7 / 1, 12h), true), 2024, 7, 1, 1, 8, 0, 0, 0);
  ExpectFields(ToSystemTime(At(2024y / 1 / 1, 12h), true), 2024, 1, 1, 1, 7, 0, 0, 0);
}

// LocalNow reads whichever clock SetClock installed. After SetClock(nullptr) it reads the real
// time again, so only a lower bound on the year is checked.
TEST(LocalNow, ReadsTheClockInForce) {
  SetTimeZone("UTC0");
  VirtualClock clock(At(2024y / 3 / 5, 14h + 7min + 9s));
  SetClock(&clock);
  ExpectFields(LocalNow(), 2024, 3, 5, 2, 14, 7, 9, 0);
  // 1500 ms carry into the seconds: 14:07:09.000 becomes 14:07:10.500.
  clock.Advance(1500ms);
  ExpectFields(LocalNow(), 2024, 3, 5, 2, 14, 7, 10, 500);
  SetClock(nullptr);
  EXPECT_GE(LocalNow().wYear, 2024);
}

// Each field is checked against its range and the month's length. 29 February needs a leap year:
// 2000 is one as a multiple of 400, and 1900 is not as a multiple of 100 only. Years run from 1601
// to 30827, and an all-zero time fails.
TEST(IsValid, ChecksEveryField) {
  // clang-format off
  const struct {
    SYSTEMTIME time;
    bool valid;
  } kCases[] = {
      {Make(2024, 2, 29), true},   {Make(2023, 2, 29), false},  {Make(2000, 2, 29), true},
      {Make(1900, 2, 29), false},  {Make(2024, 4, 30), true},   {Make(2024, 4, 31), false},
      {Make(2024, 12, 31, 23, 59, 59, 999), true},
      {Make(2024, 0, 1), false},   {Make(2024, 13, 1), false},  {Make(2024, 1, 0), false},
      {Make(2024, 1, 32), false},  {Make(2024, 1, 1, 24), false}, {Make(2024, 1, 1, 0, 60), false},
      {Make(2024, 1, 1, 0, 0, 60), false}, {Make(2024, 1, 1, 0, 0, 0, 1000), false},
      {Make(1601, 1, 1), true},    {Make(1600, 12, 31), false}, {Make(30827, 12, 31), true},
      {Make(30828, 1, 1), false},  {Make(0, 0, 0), false},
  };
  // clang-format on
  for (const auto& c : kCases) {
    EXPECT_EQ(IsValid(c.time), c.valid) << c.time.wYear << "-" << c.time.wMonth << "-" << c.time.wDay << " "
                                        << c.time.wHour << ":" << c.time.wMinute << ":" << c.time.wSecond << "."
                                        << c.time.wMilliseconds;
  }
}

// The date is month/day/year without leading zeros, and the time a 12-hour clock with two-digit
// minutes and seconds. Hour 0 shows as 12 AM and hour 12 as 12 PM, and milliseconds are not shown.
// An invalid time gives empty text for both.
TEST(DateTimeTexts, ShortDateAndTime) {
  const struct {
    SYSTEMTIME time;
    const char16_t* date;
    const char16_t* clock;
  } kCases[] = {
      {Make(2024, 3, 5, 14, 7, 9), u"3/5/2024", u"2:07:09 PM"},
      {Make(2024, 12, 31, 0, 0, 0), u"12/31/2024", u"12:00:00 AM"},
      {Make(2024, 1, 1, 12, 0, 0), u"1/1/2024", u"12:00:00 PM"},
      {Make(2024, 1, 1, 11, 59, 59, 999), u"1/1/2024", u"11:59:59 AM"},
      {Make(2024, 1, 1, 23, 5, 0), u"1/1/2024", u"11:05:00 PM"},
      {Make(1999, 10, 10, 1, 0, 0), u"10/10/1999", u"1:00:00 AM"},
      {Make(1601, 1, 1, 13, 0, 0), u"1/1/1601", u"1:00:00 PM"},
      // Nothing for a time that does not exist.
      {Make(2023, 2, 29, 10, 0, 0), u"", u""},
      {Make(2024, 13, 1, 10, 0, 0), u"", u""},
      {Make(2024, 1, 1, 24, 0, 0), u"", u""},
      {Make(2024, 1, 1, 10, 0, 0, 1000), u"", u""},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(FormatShortDate(c.time), c.date);
    EXPECT_EQ(FormatTime(c.time), c.clock);
  }
}

// Under a VirtualClock, Sleep moves the clock instead of waiting. TickMs starts at 0, and
// Sleep(250) followed by Advance(5s) brings it to 5250.
TEST(VirtualClock, MovesOnlyWhenTold) {
  VirtualClock clock(At(2024y / 1 / 1));
  SetClock(&clock);
  EXPECT_EQ(&CurrentClock(), &clock);
  const auto start = clock.Now();
  EXPECT_EQ(TickMs(), 0);
  Sleep(250);
  clock.Advance(5s);
  EXPECT_EQ(TickMs(), 5250);
  EXPECT_EQ(clock.Now() - start, 5250ms);
  SetClock(nullptr);
  EXPECT_NE(&CurrentClock(), &clock);
}

// Written from a signal handler, hence volatile sig_atomic_t.
volatile sig_atomic_t gSignals = 0;
void CountSignal(int) { gSignals = gSignals + 1; }

TEST(RealClock, SleepsTheWholeTimeThroughSignals) {
  // Signals every 5 ms without SA_RESTART cut each nanosleep short.
  struct sigaction action {};
  // The {} leaves sa_flags zero, so SA_RESTART is off and each alarm interrupts the sleep.
  action.sa_handler = CountSignal;
  ASSERT_EQ(::sigaction(SIGALRM, &action, nullptr), 0);
  // First alarm after 5000 microseconds, then one every 5000, about 24 during the 120 ms sleep.
  itimerval timer{{0, 5000}, {0, 5000}};
  ASSERT_EQ(::setitimer(ITIMER_REAL, &timer, nullptr), 0);
  const auto start = steady_clock::now();
  const std::int64_t tickStart = TickMs();
  Sleep(120);
  const auto slept = steady_clock::now() - start;
  const std::int64_t ticks = TickMs() - tickStart;
  // The timer stops before any expectation is checked, so no alarm is left firing. The handler
  // stays installed.
  itimerval off{};
  ::setitimer(ITIMER_REAL, &off, nullptr);
  // The full 120 ms must have passed by both the steady clock and TickMs. More than 3 signals show
  // the sleep really was interrupted.
  EXPECT_GE(slept, 120ms);
  EXPECT_GE(ticks, 120);
  EXPECT_GT(gSignals, 3);
}

// With no clock installed, CurrentClock reads the system time, so its reading lies between two
// system_clock readings.
TEST(RealClock, NowIsTheSystemTime) {
  const auto before = system_clock::now();
  const auto now = CurrentClock().Now();
  EXPECT_GE(now, before);
  EXPECT_LE(now, system_clock::now());
}

// Counts Pump calls, so the test can tell how often DoEvents reached the installed pump.
class CountingPump final : public EventPump {
 public:
  void Pump() override { ++count; }
  int count = 0;
};

// Each DoEvents calls Pump once on the installed pump, and does nothing without one or after
// SetEventPump(nullptr).
TEST(EventPump, DoEventsRunsThePumpInForce) {
  DoEvents();  // no pump: nothing happens
  CountingPump pump;
  SetEventPump(&pump);
  DoEvents();
  DoEvents();
  EXPECT_EQ(pump.count, 2);
  SetEventPump(nullptr);
  DoEvents();
  EXPECT_EQ(pump.count, 2);
}

}  // namespace
}  // namespace q5::win32
