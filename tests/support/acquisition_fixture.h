// The common ground of the measurement's Qt-free tests: virtual time, boxes and dialogs answered by a
// script (pointer and sounds recorded), the recording main window with the real stop installed, the
// program's start values with the default spectrum header in slot 0, and the simulated instrument on
// COM1 as the program's port resolver finds it.
//
// The window's timers run in virtual time through RunTimers: the driver moves the clock to the next
// due timer among those the fake window holds enabled with an interval, and ticks it. The event pump
// does what Qt's does while a handler waits: it ticks every other timer that has fallen due, so a
// housekeeping tick can run inside the packet wait, as in the program. A test that wants a hand in
// the middle of a wait sets pumpHand (run once, at the first pump for which pumpWhen holds).
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "acquisition/acquisition_state.h"
#include "acquisition/connect.h"
#include "acquisition/housekeeping.h"
#include "acquisition/packet_poll.h"
#include "acquisition/stop.h"
#include "app_setup/settings_file.h"
#include "instrument_link/message_box_seam.h"
#include "instrument_link/pic_version_filters.h"
#include "instrument_link/port_module.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/mouse_pointer.h"
#include "platform/vbrt/numbers.h"
#include "platform/win32/clock.h"
#include "program/globals.h"
#include "program/library_binder.h"
#include "program/link_boxes.h"
#include "program/program_name.h"
#include "simulator/sim_device.h"
#include "tests/instrument_link/link_fixture.h"
#include "tests/support/fake_main_form.h"
#include "tests/support/scripted_ui.h"

namespace q5::test {

inline constexpr int kInstrumentPort = 1;

class AcquisitionTest : public ::testing::Test, private win32::EventPump {
 protected:
  void SetUp() override {
    vbrt::SetRegionalNumberFormat(vbrt::NumberFormat{});
    win32::SetClock(&clock_);
    win32::SetEventPump(this);
    // The instrument link's boxes go to the scripted ones, as the program's go to its own.
    core::LinkBoxes_Install();
    core::SetProgramBaseName("Q5KORU");
    core::Globals_InitDefaults();
    acq::Form_Reset();
    acq::Packets() = {};
    acq::CurrentHooks() = {};
    core::gCommPort = kInstrumentPort;
    link::gCommType = 0;
    link::gMotorolaFormat = 0;
    link::gCommError = false;
    link::gCommErrorText.clear();
    link::gSilentCommErrors = false;
    core::gPortOpen = false;
    core::gConnected = false;
    setup::Header_InitDefaults();
    form_.MnBaudRate_Click(3);
    form_.Connection_ShowState(false);
    form_.Buttons_SetIdle(true);
    form_.stopAction = [] { acq::cmdStop_Click(); };
    link::Comm_Create();
  }

  void TearDown() override {
    link::gDPP.reset();
    link::gXRay.reset();
    link::gComm.reset();
    link::SetMessageBoxSeam(nullptr);
    win32::SetEventPump(nullptr);
    win32::SetClock(nullptr);
    ::unsetenv(("Q5KORU_COM" + std::to_string(kInstrumentPort)).c_str());
  }

  // The simulated instrument on COM1 with these options ("trigger=latch,held=yes").
  void UseInstrument(const std::string& options = "") { UseSimulator(options, kInstrumentPort); }
  sim::Instrument& instrument() { return *sim::InstrumentOnPort(kInstrumentPort); }

  std::int64_t now() { return clock_.TickMs(); }
  void advance(std::int64_t ms) { clock_.Advance(std::chrono::milliseconds(ms)); }

  // The handler of each of the window's timers.
  static std::function<void()> TimerHandler(const std::string& timer) {
    if (timer == "SyncTimer") return [] { acq::SyncTimer_Timer(); };
    if (timer == "CpsTime1") return [] { acq::CpsTime1_Timer(); };
    if (timer == "timerOpenPort") return [] { acq::timerOpenPort_Timer(); };
    return {};
  }

  // Ticks the window's timers in virtual time until the clock reaches now + ms (or `until` holds
  // after a tick). Answers the number of ticks.
  int RunTimers(std::int64_t ms, const std::function<bool()>& until = {}) {
    const std::int64_t end = now() + ms;
    int ticks = 0;
    for (;;) {
      const std::optional<std::pair<std::string, std::int64_t>> next = NextDue();
      if (!next || next->second > end) break;
      if (next->second > now()) advance(next->second - now());
      Tick(next->first);
      ++ticks;
      if (until && until()) return ticks;
    }
    if (end > now()) advance(end - now());
    return ticks;
  }

  FakeMainForm form_;
  ScriptedUi ui_;
  win32::VirtualClock clock_;
  // A hand of the test, run once inside a wait (at the first pump for which pumpWhen holds).
  std::function<bool()> pumpWhen;
  std::function<void()> pumpHand;
  // Whether the pump ticks the other timers that fell due (as Qt's event loop does).
  bool pumpRunsTimers = true;

 private:
  // When each timer's current count began, by the fake window's record of its starts.
  struct Count {
    int starts = -1;
    std::int64_t beganMs = 0;
  };

  std::optional<std::pair<std::string, std::int64_t>> NextDue() {
    std::optional<std::pair<std::string, std::int64_t>> best;
    for (auto& [name, state] : form_.timers) {
      if (!state.enabled || state.interval <= 0 || running_.count(name) != 0) continue;
      Count& count = counts_[name];
      if (count.starts != state.starts) {
        count.starts = state.starts;
        count.beganMs = now();
      }
      const std::int64_t due = count.beganMs + state.interval;
      if (!best || due < best->second) best = std::make_pair(name, due);
    }
    return best;
  }

  void Tick(const std::string& name) {
    const std::function<void()> handler = TimerHandler(name);
    const int startsBefore = form_.timers[name].starts;
    running_.insert(name);
    if (handler) handler();
    running_.erase(name);
    // A timer its handler did not start again counts on from this tick.
    if (form_.timers[name].starts == startsBefore) counts_[name].beganMs = now();
  }

  void Pump() override {
    if (pumpHand && (!pumpWhen || pumpWhen())) {
      auto hand = std::move(pumpHand);
      pumpHand = nullptr;
      hand();
    }
    if (!pumpRunsTimers) return;
    while (true) {
      const auto next = NextDue();
      if (!next || next->second > now()) return;
      Tick(next->first);
    }
  }

  std::map<std::string, Count> counts_;
  std::set<std::string> running_;
};

}  // namespace q5::test
