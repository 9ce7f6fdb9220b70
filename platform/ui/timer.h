// A timer control: Interval in milliseconds and Enabled, as the forms set them. An interval of 0
// means the timer is off even while Enabled is True (a Qt timer of 0 ms would fire whenever the
// event loop is idle). Tests call Tick() instead of waiting, or run the timers in virtual time
// through VirtualTimers.
#pragma once

#include <QObject>
#include <QTimer>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace q5::win32 {
class Clock;
class VirtualClock;
}  // namespace q5::win32

namespace q5::ui {

class VbTimer : public QObject {
  Q_OBJECT

 public:
  static constexpr int kMaxIntervalMs = 65535;

  explicit VbTimer(const std::string& name, int intervalMs = 0, bool enabled = false, QObject* parent = nullptr);
  ~VbTimer() override;

  int Interval() const { return interval_; }
  // A new interval starts the count again. Outside 0 .. kMaxIntervalMs: std::invalid_argument, and
  // the timer keeps its interval.
  void SetInterval(int intervalMs);

  bool Enabled() const { return enabled_; }
  // Switching on starts a full interval; setting the value it already has changes nothing.
  void SetEnabled(bool enabled);

  // The timer counts: enabled with a non-zero interval.
  bool Running() const { return enabled_ && interval_ > 0; }

  void SetHandler(std::function<void()> handler) { handler_ = std::move(handler); }
  // One tick: runs the handler (nothing without one).
  void Tick();

 private:
  friend class VirtualTimers;

  // Starts the count again from now, on Qt's clock or on the virtual one.
  void Apply();

  QTimer qtimer_;
  int interval_ = 0;
  bool enabled_ = false;
  std::function<void()> handler_;
  bool ticking_ = false;
  // In virtual time: the clock's TickMs at which the next tick is due, and when the count began
  // (ticks due at the same time come in the order their counts began).
  std::int64_t dueMs_ = 0;
  std::uint64_t armedOrder_ = 0;
};

// Runs the window's timers in virtual time, for tests and benchmarks. While an object exists, its
// clock is the clock in force and no timer counts on Qt's clock: the caller moves time on and each
// running timer ticks when its time comes, the clock standing at its due time. A timer ticks again
// one interval after it was due (when its handler took longer than that, one interval after it
// began), unless its handler set Interval or switched it off and on, which starts a full interval
// from the clock's time then. A timer whose handler is running is not ticked again inside it, as
// on Qt's clock (a wait inside a handler that runs the timers runs only the others). When the
// object goes, the clock that was in force before is put back and running timers count on Qt's
// clock again, each from a full interval.
class VirtualTimers {
 public:
  // A second object while one exists: std::logic_error.
  explicit VirtualTimers(win32::VirtualClock& clock);
  ~VirtualTimers();
  VirtualTimers(const VirtualTimers&) = delete;
  VirtualTimers& operator=(const VirtualTimers&) = delete;

  // Ticks, in turn, every timer that falls due up to the clock's TickMs `tickMs`, then leaves the
  // clock there (a clock already past it stays where it is). Answers the number of ticks.
  int AdvanceTo(std::int64_t tickMs);
  // AdvanceTo the clock's time plus ms (a negative span counts as 0).
  int RunFor(std::int64_t ms);
  // Moves the clock to the earliest due time (not back when it is overdue) and ticks that timer.
  // False, and the clock unmoved, when no timer runs.
  bool RunUntilNextTick();
  // The earliest due time of a running timer.
  std::optional<std::int64_t> NextDueMs() const;

 private:
  VbTimer* NextDue(std::optional<std::int64_t> limit) const;
  void TickDue(VbTimer& timer);

  win32::VirtualClock& clock_;
  win32::Clock& previous_;
};

}  // namespace q5::ui
