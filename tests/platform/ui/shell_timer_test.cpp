// Timer controls: an interval of 0 keeps the timer off whatever Enabled says, and a tick runs the
// handler.
#include "platform/ui/timer.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <memory>
#include <stdexcept>

#include "tests/support/qt_app_test.h"

namespace q5::ui {
namespace {

class ShellTimer : public test::QtAppTest {
 protected:
};

// Each case shows that Running needs both a nonzero interval and Enabled, while Enabled reads back
// as set; the kMaxIntervalMs case shows the upper bound itself is accepted.
TEST_F(ShellTimer, RunsOnlyWhenEnabledWithAnInterval) {
  const struct {
    int interval;
    bool enabled;
    bool running;
  } kCases[] = {
      {0, true, false},
      {0, false, false},
      {100, false, false},
      {100, true, true},
      {VbTimer::kMaxIntervalMs, true, true},
  };
  for (const auto& c : kCases) {
    VbTimer timer("t", c.interval, c.enabled);
    EXPECT_EQ(timer.Interval(), c.interval);
    EXPECT_EQ(timer.Enabled(), c.enabled) << "Enabled reads back as set, even with interval 0";
    EXPECT_EQ(timer.Running(), c.running) << c.interval << " ms, enabled " << c.enabled;
  }
}

TEST_F(ShellTimer, IntervalChangesSwitchAnEnabledTimer) {
  VbTimer timer("SyncTimer", 337, true);
  EXPECT_EQ(timer.objectName(), "SyncTimer");
  // Setting the interval to 0 stops the timer but leaves Enabled true, so setting 440 afterwards
  // restarts it with no SetEnabled call.
  timer.SetInterval(0);
  EXPECT_FALSE(timer.Running());
  EXPECT_TRUE(timer.Enabled());
  timer.SetInterval(440);
  EXPECT_TRUE(timer.Running());
  timer.SetEnabled(false);
  EXPECT_FALSE(timer.Running());
  timer.SetEnabled(true);
  EXPECT_TRUE(timer.Running());
}

TEST_F(ShellTimer, BadIntervalIsRefusedAndChangesNothing) {
  VbTimer timer("t", 250, true);
  // Both -1 and one past kMaxIntervalMs throw, and the timer still reads 250 and keeps running
  // after each, so a refused value leaves the earlier state in place.
  for (int bad : {-1, VbTimer::kMaxIntervalMs + 1}) {
    EXPECT_THROW(timer.SetInterval(bad), std::invalid_argument) << bad;
    EXPECT_EQ(timer.Interval(), 250);
    EXPECT_TRUE(timer.Running());
  }
  EXPECT_THROW(VbTimer("t", -5, true), std::invalid_argument);
}

TEST_F(ShellTimer, TickRunsTheHandler) {
  // Tick calls the handler directly, even with interval 0 and the timer disabled; before any
  // handler is set it does nothing.
  VbTimer timer("t", 0, false);
  timer.Tick();  // no handler: nothing
  int ticks = 0;
  timer.SetHandler([&] { ++ticks; });
  timer.Tick();
  timer.Tick();
  EXPECT_EQ(ticks, 2);
}

TEST_F(ShellTimer, ZeroIntervalNeverFiresInTheEventLoopButAnIntervalDoes) {
  int idleTicks = 0;
  VbTimer idle("idle", 0, true);
  idle.SetHandler([&] { ++idleTicks; });

  int ticks = 0;
  // The loop quits on the third tick of the 1 ms timer, and the 5000 ms single shot ends it
  // otherwise; the elapsed check tells the two apart. The enabled idle timer with interval 0 must
  // not tick in the same loop.
  QEventLoop loop;
  VbTimer fast("fast", 1, true);
  fast.SetHandler([&] {
    if (++ticks == 3) loop.quit();
  });
  QTimer::singleShot(5000, &loop, &QEventLoop::quit);  // a guard, never reached when all is well
  QElapsedTimer clock;
  clock.start();
  loop.exec();
  EXPECT_EQ(ticks, 3);
  EXPECT_LT(clock.elapsed(), 5000);
  EXPECT_EQ(idleTicks, 0);
}

}  // namespace
}  // namespace q5::ui
