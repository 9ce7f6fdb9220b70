/*
 * Holds the process-wide clock and event pump behind atomic pointers. CurrentClock answers the
 * clock set by SetClock or else a static RealClock that reads the system and steady clocks, and
 * Sleep and TickMs forward to it. DoEvents runs the set pump, if any, inside a NestedEvents guard,
 * so EventLevel reads one more while the pumped events run.
 */
#include "platform/win32/clock.h"

#include <atomic>
#include <cerrno>
#include <ctime>

#include "platform/win32/event_level.h"

namespace q5::win32 {

namespace {

// The machine's clocks.
class RealClock final : public Clock {
 public:
  std::chrono::system_clock::time_point Now() override { return std::chrono::system_clock::now(); }

  std::int64_t TickMs() override {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
  }

  void Sleep(std::uint32_t ms) override {
    // The wait is split into whole seconds and nanoseconds: 1500 ms gives {1, 500000000}.
    timespec left{static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000L};
    // A signal cuts nanosleep short; the rest of the wait is still owed.
    while (::nanosleep(&left, &left) != 0 && errno == EINTR) {}
  }
};

RealClock gRealClock;
std::atomic<Clock*> gClock{nullptr};
std::atomic<EventPump*> gPump{nullptr};
// Events run on the interface's thread only.
int gEventLevel = 0;

}  // namespace

VirtualClock::VirtualClock(std::chrono::system_clock::time_point start) : now_(start) {}

std::chrono::system_clock::time_point VirtualClock::Now() { return now_; }

std::int64_t VirtualClock::TickMs() { return tickMs_; }

void VirtualClock::Sleep(std::uint32_t ms) { Advance(std::chrono::milliseconds(ms)); }

void VirtualClock::Advance(std::chrono::milliseconds by) {
  now_ += by;
  // Both readings move by the same step, so Now and TickMs stay in step under test.
  tickMs_ += by.count();
}

Clock& CurrentClock() {
  Clock* clock = gClock.load();
  // Null means no clock was set, or SetClock(nullptr) restored the real one.
  return clock != nullptr ? *clock : gRealClock;
}

void SetClock(Clock* clock) { gClock.store(clock); }

void SetEventPump(EventPump* pump) { gPump.store(pump); }

void DoEvents() {
  if (EventPump* pump = gPump.load()) {
    // The guard's destructor lowers the level again even when Pump throws.
    const NestedEvents nested;
    pump->Pump();
  }
}

int EventLevel() { return gEventLevel; }

NestedEvents::NestedEvents() { ++gEventLevel; }
NestedEvents::~NestedEvents() { --gEventLevel; }

void Sleep(std::uint32_t ms) { CurrentClock().Sleep(ms); }

std::int64_t TickMs() { return CurrentClock().TickMs(); }

}  // namespace q5::win32
