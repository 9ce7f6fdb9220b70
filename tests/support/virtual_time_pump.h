// The program's DoEvents on virtual time, for the tests and benchmarks that walk the whole program:
// the window's events run where the program pumps them, then the window's timers that have fallen due
// meanwhile tick, as Qt's loop would run both.
#pragma once

#include <QCoreApplication>

#include "platform/ui/timer.h"
#include "platform/win32/clock.h"

namespace q5::test {

class VirtualTimePump final : public win32::EventPump {
 public:
  VirtualTimePump(ui::VirtualTimers& timers, win32::VirtualClock& clock) : timers_(timers), clock_(clock) {}
  void Pump() override {
    QCoreApplication::processEvents();
    timers_.AdvanceTo(clock_.TickMs());
  }

 private:
  ui::VirtualTimers& timers_;
  win32::VirtualClock& clock_;
};

}  // namespace q5::test
