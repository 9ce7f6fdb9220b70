// The instrument dialogs against the simulated instrument in real time (real clock, offscreen, the
// program's own event pump): one actual-value poll of the tube dialog, the longest stretch without
// event processing during a minute of polling, a preset change from the click to "have been
// updated", the time from each dialog's command to the shown dialog, and the resident memory after a
// thousand shows and closes of each.
//
// Each time is printed with its baseline, the time the instrument and the dialog's own waits take
// (x_base: the multiple; targets 1.5 for the poll and the preset change):
//   poll           3-byte request and 30-byte reply at 9600 baud, plus the 20 ms quiet time of the
//                  input drain before it
//   preset change  the dialog's two 100 ms waits, the eight frames' bytes at 9600 baud and a 20 ms
//                  drain before each
// The shows have fixed targets: the tube dialog 150 ms (its 100 ms port wait included), the DPP setup
// dialog 30 ms; the longest stretch without events 30 ms; the memory growth 1 MB.
// Q5_POLLING_SECONDS=<n> polls for n seconds instead of a minute.
//
//   build-rel/bench/instrument_dialogs_bench          (release build, offscreen; run from anywhere)
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <string>

#include "bench/program_bench.h"
#include "instrument_link/pic_version_filters.h"
#include "instrument_link/port_module.h"
#include "instrument_setup/forms/frm_xray.h"
#include "instrument_setup/tube_data_load.h"
#include "main_window/instrument_commands.h"
#include "main_window/qv_pilot.h"
#include "main_window/tube_commands.h"
#include "platform/ui/form.h"
#include "platform/ui/modal_form.h"
#include "platform/ui/status_bar.h"
#include "platform/ui/timer.h"
#include "platform/win32/clock.h"
#include "program/globals.h"
#include "simulator/instrument.h"
#include "simulator/sim_device.h"

namespace {

using namespace q5;
using Clock = std::chrono::steady_clock;

constexpr double kMsPerByte9600 = 10.0 * 1000.0 / 9600.0;
constexpr double kDrainQuietMs = 20.0;
constexpr double kPollBaselineMs = (3 + 30) * kMsPerByte9600 + kDrainQuietMs;
// D2, D6, D7, D3, D4, DA, DB (requests, 2-byte replies) and D8 (4 bytes, 1-byte reply).
constexpr int kUploadBytes = 5 * (11 + 2) + 2 * (19 + 2) + (4 + 1);
constexpr double kUploadBaselineMs = 100 + 100 + kUploadBytes * kMsPerByte9600 + 8 * kDrainQuietMs;
constexpr int kMemoryShows = 1000;
constexpr int kPollingMinuteMs = 60000;

int PollingMs() {
  const char* asked = std::getenv("Q5_POLLING_SECONDS");
  const int seconds = asked != nullptr ? std::atoi(asked) : 0;
  return seconds > 0 ? seconds * 1000 : kPollingMinuteMs;
}

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// The program's DoEvents, noting when events last ran.
class QtPump final : public win32::EventPump {
 public:
  void Pump() override {
    Note();
    QCoreApplication::processEvents();
  }
  void Note() {
    const Clock::time_point now = Clock::now();
    if (last_ != Clock::time_point{}) longest = std::max(longest, Ms(now - last_));
    last_ = now;
  }
  void Restart() {
    last_ = {};
    longest = 0;
  }
  double longest = 0;

 private:
  Clock::time_point last_{};
};

QtPump gPump;

// The main window, and the connect's tube data load on COM1 = the simulated instrument.
struct Program {
  Program() {
    bench::Application("instrument_dialogs_bench");
    // The polls are counted from the instrument's trace, which the program's wiring switches off.
    sim::SetTraceKept(true);
    win32::SetEventPump(&gPump);
    ::setenv("Q5KORU_COM1", "sim", 1);
    core::Globals_InitDefaults();
    window = std::make_unique<app::QvPilot>();
    app::TubeCommands_Load(*window);
    window->MnBaudRate_Click(0);
    link::gComm = std::make_shared<link::CorvanComm>();
    link::gComm->CommPort(1);
    link::gComm->Settings("115200,N,8,1");
    link::gDPP = std::make_shared<link::DPPData>();
    link::gDPP->Port(link::gComm);
    link::gDPP->OpenPort(true);
    link::gXRay = std::make_shared<link::XRayZEL>();
    core::gConnected = instr::Check_Load_Tube_Data();
  }
  std::unique_ptr<app::QvPilot> window;
};

Program& TheProgram() {
  static Program* program = new Program();  // lives as long as the process, as the program's window
  return *program;
}

bool Connected() { return TheProgram().window != nullptr && core::gConnected; }

instrforms::frmXRay& TubeDialog() { return instrforms::frmXRayForm().Get(); }

// Runs `inside` once the dialog the command shows is activated; `inside` ends the show (hide or close).
void WithShownDialog(const std::function<void()>& command, const std::function<void(ui::ModalForm&)>& inside) {
  ui::ModalShowHook previous = ui::SetModalShowHook([&](ui::ModalForm& form) { inside(form); });
  command();
  ui::SetModalShowHook(std::move(previous));
}

void ShowTube() { app::mnuZELTube_Click(*TheProgram().window); }
// The tube dialog is hidden, never unloaded; the DPP setup dialog is unloaded by its close box.
void EndTubeShow(ui::ModalForm& form) { form.hide(); }
void EndDppSetupShow(ui::ModalForm& form) { form.close(); }
void ShowDppSetup() { app::MuPPDInfo_Click(*TheProgram().window); }

void BM_PollExchange(benchmark::State& state) {
  if (!Connected()) {
    state.SkipWithError("the simulated tube did not answer the connect");
    return;
  }
  double totalMs = 0;
  std::int64_t polls = 0;
  bool complete = true;
  WithShownDialog(ShowTube, [&](ui::ModalForm& form) {
    // Ticked here, not by the clock.
    TubeDialog().timerHandShakeUpdate->SetInterval(0);
    for (auto _ : state) {
      const Clock::time_point start = Clock::now();
      TubeDialog().timerHandShakeUpdate->Tick();
      totalMs += Ms(Clock::now() - start);
      ++polls;
      complete =
          complete && TubeDialog().statusbarXRay->PanelText("XRayStatus") == "Voltage and current update Complete";
    }
    form.hide();
  });
  TubeDialog().timerHandShakeUpdate->SetInterval(instrforms::frmXRay::kPollIntervalMs);
  if (!complete) state.SkipWithError("a poll was not answered");
  const double perPoll = totalMs / static_cast<double>(std::max<std::int64_t>(polls, 1));
  state.counters["poll_ms"] = perPoll;
  state.counters["base_ms"] = kPollBaselineMs;
  state.counters["x_base"] = perPoll / kPollBaselineMs;
}
BENCHMARK(BM_PollExchange)->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_PollingForAMinute(benchmark::State& state) {
  if (!Connected()) {
    state.SkipWithError("the simulated tube did not answer the connect");
    return;
  }
  for (auto _ : state) {
    int polls = 0;
    double longest = 0;
    WithShownDialog(ShowTube, [&](ui::ModalForm& form) {
      // The event loop notes itself every millisecond it is free; the pump notes every DoEvents.
      auto* heartbeat = new QTimer(&form);
      QObject::connect(heartbeat, &QTimer::timeout, [] { gPump.Note(); });
      heartbeat->start(1);
      sim::InstrumentOnPort(1)->clearTrace();
      gPump.Restart();
      QTimer::singleShot(PollingMs(), &form, [&, heartbeat] {
        longest = gPump.longest;
        heartbeat->stop();
        form.hide();
      });
    });
    for (const sim::TraceEntry& e : sim::InstrumentOnPort(1)->trace()) {
      if (e.direction == sim::Direction::kToInstrument && e.bytes.size() == 3 && e.bytes[2] == 0xAF) ++polls;
    }
    state.counters["longest_gap_ms"] = longest;
    state.counters["polls"] = polls;
  }
}
BENCHMARK(BM_PollingForAMinute)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_PresetChange(benchmark::State& state) {
  if (!Connected()) {
    state.SkipWithError("the simulated tube did not answer the connect");
    return;
  }
  double totalMs = 0;
  std::int64_t changes = 0;
  bool updated = true;
  WithShownDialog(ShowTube, [&](ui::ModalForm& form) {
    TubeDialog().timerHandShakeUpdate->SetInterval(0);
    int preset = 3;
    for (auto _ : state) {
      preset = preset == 3 ? 4 : 3;
      const Clock::time_point start = Clock::now();
      TubeDialog().Controls().Click(ui::ControlName("optionXRaySave", preset));
      totalMs += Ms(Clock::now() - start);
      ++changes;
      updated = updated && TubeDialog().statusbarXRay->PanelText("XRayStatus") == "The tube settings have been updated";
    }
    form.hide();
  });
  TubeDialog().timerHandShakeUpdate->SetInterval(instrforms::frmXRay::kPollIntervalMs);
  if (!updated) state.SkipWithError("an upload failed");
  const double perChange = totalMs / static_cast<double>(std::max<std::int64_t>(changes, 1));
  state.counters["change_ms"] = perChange;
  state.counters["base_ms"] = kUploadBaselineMs;
  state.counters["x_base"] = perChange / kUploadBaselineMs;
}
BENCHMARK(BM_PresetChange)->Unit(benchmark::kMillisecond)->Iterations(10);

// From the command to the shown, activated dialog.
void ShowTime(benchmark::State& state, void (*command)(), void (*end)(ui::ModalForm&)) {
  if (!Connected()) {
    state.SkipWithError("the simulated tube did not answer the connect");
    return;
  }
  double totalMs = 0;
  std::int64_t shows = 0;
  for (auto _ : state) {
    const Clock::time_point start = Clock::now();
    WithShownDialog(command, [&](ui::ModalForm& form) {
      totalMs += Ms(Clock::now() - start);
      ++shows;
      end(form);
    });
  }
  state.counters["show_ms"] = totalMs / static_cast<double>(std::max<std::int64_t>(shows, 1));
}
void BM_ShowTubeDialog(benchmark::State& state) { ShowTime(state, ShowTube, EndTubeShow); }
void BM_ShowDppSetupDialog(benchmark::State& state) { ShowTime(state, ShowDppSetup, EndDppSetupShow); }
BENCHMARK(BM_ShowTubeDialog)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_ShowDppSetupDialog)->Unit(benchmark::kMillisecond)->Iterations(20);

// A thousand shows and closes; the dialogs' waits pass in virtual time, which changes nothing of
// what is kept.
void MemoryGrowth(benchmark::State& state, void (*command)()) {
  if (!Connected()) {
    state.SkipWithError("the simulated tube did not answer the connect");
    return;
  }
  for (auto _ : state) {
    win32::VirtualClock clock(std::chrono::system_clock::now());
    win32::SetClock(&clock);
    auto showAndClose = [&] { WithShownDialog(command, [](ui::ModalForm& form) { form.close(); }); };
    showAndClose();  // the first show makes what every later one reuses
    QApplication::processEvents();
    const double before = q5::bench::ResidentMegabytes();
    for (int i = 0; i < kMemoryShows; ++i) {
      showAndClose();
      QApplication::processEvents();
    }
    const double after = q5::bench::ResidentMegabytes();
    win32::SetClock(nullptr);
    state.counters["rss_growth_mb"] = after - before;
  }
}
void BM_MemoryTubeDialog(benchmark::State& state) { MemoryGrowth(state, ShowTube); }
void BM_MemoryDppSetupDialog(benchmark::State& state) { MemoryGrowth(state, ShowDppSetup); }
BENCHMARK(BM_MemoryTubeDialog)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_MemoryDppSetupDialog)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
  const int code = q5::bench::ProgramBenchMain(argc, argv);
  // The end the program makes, while the toolkit is still there: the disconnect closes the port once,
  // and the dialogs unload (left to the end of the process they would outlive the application).
  if (q5::link::gDPP) q5::link::gDPP->OpenPort(false);
  q5::link::gXRay.reset();
  q5::link::gDPP.reset();
  q5::link::gComm.reset();
  q5::ui::FormRegistry::Instance().UnloadAllExcept(nullptr);
  return code;
}
