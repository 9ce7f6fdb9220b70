// The one clock and the one event pump of the process. Both can be replaced, so that every wait runs
// in virtual time under test.
#pragma once

#include <chrono>
#include <cstdint>

#include "platform/win32/api.h"

namespace q5::win32 {

class Q5_WIN32_API Clock {
 public:
  virtual ~Clock() = default;
  // Wall-clock time.
  virtual std::chrono::system_clock::time_point Now() = 0;
  // Milliseconds of a steady clock (for intervals).
  virtual std::int64_t TickMs() = 0;
  // Waits without letting events through.
  virtual void Sleep(std::uint32_t ms) = 0;
};

// Time as it passes: advances only through Advance and Sleep.
class Q5_WIN32_API VirtualClock final : public Clock {
 public:
  explicit VirtualClock(std::chrono::system_clock::time_point start = {});
  std::chrono::system_clock::time_point Now() override;
  std::int64_t TickMs() override;
  void Sleep(std::uint32_t ms) override;
  void Advance(std::chrono::milliseconds by);

 private:
  std::chrono::system_clock::time_point now_;
  std::int64_t tickMs_ = 0;
};

// Lets pending window events run (the program's DoEvents).
class Q5_WIN32_API EventPump {
 public:
  virtual ~EventPump() = default;
  virtual void Pump() = 0;
};

// The clock in force: the real one unless a test or the program set another (null restores the real
// one). The caller keeps the object alive while it is set.
Q5_WIN32_API Clock& CurrentClock();
Q5_WIN32_API void SetClock(Clock* clock);

Q5_WIN32_API void SetEventPump(EventPump* pump);  // null: pumping does nothing
Q5_WIN32_API void DoEvents();

// Shorthands for the clock in force.
Q5_WIN32_API void Sleep(std::uint32_t ms);
Q5_WIN32_API std::int64_t TickMs();

}  // namespace q5::win32
