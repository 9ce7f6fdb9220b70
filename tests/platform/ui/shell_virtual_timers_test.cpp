// Timers in virtual time: the clock jumps from one due tick to the next, ticks come in order of
// their due times, and handlers that wait, switch timers or re-arm their own are honoured.
#include "platform/ui/timer.h"

#include <gtest/gtest.h>

#include <QEventLoop>
#include <QTimer>

#include <chrono>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/win32/clock.h"
#include "tests/support/qt_app_test.h"

namespace q5::ui {
namespace {

using std::chrono::milliseconds;

class VirtualTimersTest : public test::QtAppTest {
 protected:
  // A timer whose ticks are logged as "name@ms", then `also` runs.
  std::unique_ptr<VbTimer> Logged(const std::string& name, int intervalMs, std::function<void()> also = {}) {
    auto timer = std::make_unique<VbTimer>(name, intervalMs, true);
    timer->SetHandler([this, name, also] {
      log.push_back(name + "@" + std::to_string(clock.TickMs()));
      if (also) also();
    });
    return timer;
  }

  // Real time passes in Qt's event loop; answers when the loop ran its course.
  static void SpinQt(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
  }

  win32::VirtualClock clock{std::chrono::system_clock::time_point(std::chrono::hours(24 * 365 * 50))};
  std::vector<std::string> log;
};

using Log = std::vector<std::string>;

TEST_F(VirtualTimersTest, TimersTickInOrderOfDueTimeWithTheClockAtEachTick) {
  VirtualTimers timers(clock);
  const auto start = clock.Now();
  auto poll = Logged("poll", 337);
  auto house = Logged("house", 1000);

  EXPECT_EQ(timers.NextDueMs(), 337);
  EXPECT_EQ(timers.RunFor(3000), 11);
  EXPECT_EQ(log, (Log{"poll@337", "poll@674", "house@1000", "poll@1011", "poll@1348", "poll@1685", "house@2000",
                      "poll@2022", "poll@2359", "poll@2696", "house@3000"}));
  EXPECT_EQ(clock.TickMs(), 3000);
  EXPECT_EQ(clock.Now() - start, milliseconds(3000)) << "the wall clock moves with it";
  EXPECT_EQ(win32::TickMs(), 3000) << "the virtual clock is the one in force";

  log.clear();
  EXPECT_TRUE(timers.RunUntilNextTick());
  EXPECT_EQ(log, Log{"poll@3033"});
  EXPECT_EQ(timers.AdvanceTo(3500), 1);
  EXPECT_EQ(timers.AdvanceTo(10), 0) << "time never runs back";
  EXPECT_EQ(clock.TickMs(), 3500);
}

TEST_F(VirtualTimersTest, EqualDueTimesTickInTheOrderTheirCountsBegan) {
  VirtualTimers timers(clock);
  auto second = Logged("second", 500);
  auto first = Logged("first", 500);
  second->SetInterval(500);  // a new count, begun after first's
  EXPECT_EQ(timers.RunFor(1000), 4);
  EXPECT_EQ(log, (Log{"first@500", "second@500", "first@1000", "second@1000"}));
}

TEST_F(VirtualTimersTest, TimerThatDoesNotRunNeverTicks) {
  const struct {
    const char* what;
    int interval;
    bool enabled;
  } kCases[] = {
      {"interval 0 while enabled", 0, true},
      {"disabled", 250, false},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    win32::VirtualClock local;
    VirtualTimers timers(local);
    VbTimer timer("t", c.interval, c.enabled);
    int ticks = 0;
    timer.SetHandler([&] { ++ticks; });
    EXPECT_FALSE(timers.NextDueMs().has_value());
    EXPECT_FALSE(timers.RunUntilNextTick());
    EXPECT_EQ(local.TickMs(), 0) << "nothing to run: the clock stays";
    EXPECT_EQ(timers.RunFor(VbTimer::kMaxIntervalMs * 2), 0);
    EXPECT_EQ(local.TickMs(), VbTimer::kMaxIntervalMs * 2);
    EXPECT_EQ(ticks, 0);
  }
}

// What the handler does to its own timer, as the acquisition poll does at the end of its tick.
TEST_F(VirtualTimersTest, HandlerThatWaitsOrSwitchesItsOwnTimerIsHonoured) {
  const struct {
    const char* what;
    std::function<void(VbTimer&)> handler;
    Log ticks;
    std::int64_t clockAfter;
  } kCases[] = {
      {"works 110 ms and keeps counting", [](VbTimer&) { win32::Sleep(110); }, {"t@337", "t@674", "t@1011"}, 1300},
      {"works 110 ms, then switches itself off and on",
       [](VbTimer& t) {
         win32::Sleep(110);
         t.SetEnabled(false);
         t.SetInterval(337);
         t.SetEnabled(true);
       },
       {"t@337", "t@784", "t@1231"},
       1341},
      {"works 110 ms, then sets its interval",
       [](VbTimer& t) {
         win32::Sleep(110);
         t.SetInterval(337);
       },
       {"t@337", "t@784", "t@1231"},
       1341},
      {"sets itself enabled as it is", [](VbTimer& t) { t.SetEnabled(true); }, {"t@337", "t@674", "t@1011"}, 1300},
      {"switches itself off", [](VbTimer& t) { t.SetEnabled(false); }, {"t@337"}, 1300},
      {"sets interval 0", [](VbTimer& t) { t.SetInterval(0); }, {"t@337"}, 1300},
      // Slower than its interval: the next tick comes as soon as it ends, not a burst of the missed ones.
      {"works 400 ms", [](VbTimer&) { win32::Sleep(400); }, {"t@337", "t@737", "t@1137"}, 1537},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    win32::VirtualClock local;
    VirtualTimers timers(local);
    Log ticks;
    VbTimer timer("t", 337, true);
    timer.SetHandler([&] {
      ticks.push_back("t@" + std::to_string(local.TickMs()));
      c.handler(timer);
    });
    timers.RunFor(1300);
    EXPECT_EQ(ticks, c.ticks);
    EXPECT_EQ(local.TickMs(), c.clockAfter);
  }
}

TEST_F(VirtualTimersTest, TimerSwitchedOnInAnotherTickCountsFromThatTick) {
  VirtualTimers timers(clock);
  auto connect = Logged("connect", 200);
  connect->SetEnabled(false);
  auto house = Logged("house", 500, [&] { connect->SetEnabled(true); });
  EXPECT_EQ(timers.RunFor(1200), 5);
  EXPECT_EQ(log, (Log{"house@500", "connect@700", "connect@900", "house@1000", "connect@1100"}));
}

TEST_F(VirtualTimersTest, TimerDeletedInATickNeverTicksAgain) {
  VirtualTimers timers(clock);
  std::unique_ptr<VbTimer> other = Logged("other", 600);
  std::unique_ptr<VbTimer> self;
  self = Logged("self", 300, [&] {
    other.reset();
    self.reset();
  });
  EXPECT_EQ(timers.RunFor(2000), 1);
  EXPECT_EQ(log, Log{"self@300"});
  EXPECT_FALSE(timers.NextDueMs().has_value());
}

// A wait inside a handler that lets time pass for the window (an 11 s packet wait, a modal box) runs
// the other timers, never the one that waits.
TEST_F(VirtualTimersTest, WaitInsideAHandlerRunsTheOtherTimersOnly) {
  VirtualTimers timers(clock);
  int depth = 0;
  auto house = Logged("house", 100);
  auto poll = Logged("poll", 337, [&] {
    ++depth;
    EXPECT_EQ(depth, 1) << "the poll ticked inside its own wait";
    timers.RunFor(250);
    --depth;
  });
  timers.RunFor(700);
  EXPECT_EQ(log, (Log{"house@100", "house@200", "house@300", "poll@337", "house@400", "house@500", "house@600",
                      "poll@674", "house@700", "house@800", "house@900"}));
  EXPECT_EQ(clock.TickMs(), 924) << "the last wait ended past the time asked for";
}

TEST_F(VirtualTimersTest, QtClockRunsTheTimersOnlyOutsideVirtualTime) {
  int ticks = 0;
  VbTimer fast("fast", 1, true);
  fast.SetHandler([&] { ++ticks; });
  win32::Clock* real = &win32::CurrentClock();
  {
    VirtualTimers timers(clock);
    EXPECT_EQ(&win32::CurrentClock(), &clock);
    win32::VirtualClock another;
    EXPECT_THROW(VirtualTimers{another}, std::logic_error);
    EXPECT_EQ(&win32::CurrentClock(), &clock) << "the refused one changed nothing";
    SpinQt(50);
    EXPECT_EQ(ticks, 0) << "no tick on Qt's clock in virtual time";
    EXPECT_EQ(timers.RunFor(3), 3);
    ticks = 0;
  }
  EXPECT_EQ(&win32::CurrentClock(), real);
  SpinQt(50);
  EXPECT_GT(ticks, 0) << "back on Qt's clock";
}

}  // namespace
}  // namespace q5::ui
