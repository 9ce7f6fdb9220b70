// The newcomer's road as a benchmark: the program started as Main starts it from a fresh program
// folder to its shown window, connected to the simulated instrument (19.7 eV a channel) on COM1, a
// 10-second timed test saved as PDZ and CSV through the test-length dialog and the save dialog, run
// in virtual time to its end, File > Save As and File > Open of the copy, and File > Exit writing
// the settings. Counters: startup_ms (start-up to the shown window, well under a second), run_ms
// (the 10 s of virtual time in real time), rss_mb (the resident memory at the end, under 150 MB).
//
//   build-h10-rel/bench/newcomer_road_bench          (offscreen; run from anywhere)
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "acquisition/connect.h"
#include "app_setup/settings_file.h"
#include "app_setup/startup_steps.h"
#include "bench/program_bench.h"
#include "evaluation/eval_services.h"
#include "file_commands/file_dialog.h"
#include "file_commands/pdz_load.h"
#include "instrument_link/message_box_seam.h"
#include "instrument_link/pic_version_filters.h"
#include "instrument_link/port_module.h"
#include "main_window/qv_pilot.h"
#include "main_window/startup.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/form.h"
#include "platform/ui/modal_form.h"
#include "platform/ui/scripted_dialogs.h"
#include "platform/ui/timer.h"
#include "platform/win32/clock.h"
#include "program/globals.h"
#include "program/library_binder.h"
#include "program/program_name.h"
#include "program/upper_services.h"
#include "program/variant_text.h"
#include "simulator/instrument.h"
#include "simulator/sim_device.h"
#include "simulator/sim_options.h"
#include "spectrum_library/header_records.h"
#include "spectrum_view/view_services.h"
#include "spectrum_view/zoom.h"
#include "tests/support/program_folder.h"
#include "tests/support/temp_dir.h"
#include "tests/support/virtual_time_pump.h"

namespace {

using namespace q5::app;
using namespace q5::core;
using q5::setup::ProgramEnded;
using q5::setup::SetEndHandler;
using Clock = std::chrono::steady_clock;

double MillisecondsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

void BM_NewcomerRoad(benchmark::State& state) {
  q5::bench::Application("newcomer_road_bench");
  for (auto _ : state) {
    q5::test::ProgramFolderCopy folder;
    q5::test::TempDir data;
    q5::win32::VirtualClock clock{std::chrono::system_clock::time_point{} + std::chrono::hours(24 * 365 * 56)};
    q5::ui::VirtualTimers timers(clock);
    q5::test::VirtualTimePump pump(timers, clock);
    q5::ui::ScriptedDialogs dialogs;
    bool unexpected = false;
    dialogs.SetFailureHook([&unexpected](const std::string& message) {
      unexpected = true;
      std::fprintf(stderr, "box: %s\n", message.c_str());
    });
    q5::ui::Dialogs* previousDialogs = q5::ui::SetDialogs(&dialogs);
    q5::win32::SetClock(&clock);
    q5::win32::SetEventPump(&pump);
    SetEndHandler([](int code) { throw ProgramEnded{code}; });
    SetProgramBaseName("Q5KORU");

    // The simulated instrument, its trigger held as tools/run holds it.
    std::string error;
    const std::string options = "ev=19.7,held=yes";
    static const std::optional<q5::sim::EnergyLines> table = q5::sim::EnergyLines::LoadProgramTable();
    q5::sim::AttachInstrument(
        1, std::make_shared<q5::sim::Instrument>(*q5::sim::ParseSimOptions(options, error), table ? &*table : nullptr));
    ::setenv("Q5KORU_COM1", ("sim:" + options).c_str(), 1);

    // The test-length dialog answered from inside its loop: 10 s, PDZ and CSV, autosave.
    q5::ui::ModalShowHook previousHook = q5::ui::SetModalShowHook([](q5::ui::ModalForm& form) {
      QTimer::singleShot(0, &form, [&form] {
        if (auto* time = form.findChild<QLineEdit*>("txtboxTime")) time->setText("10");
        for (const char* box : {"ckPdz", "ckCsv", "ckAuto"}) {
          if (auto* check = form.findChild<QCheckBox*>(box); check != nullptr && !check->isChecked()) check->click();
        }
        if (auto* ok = form.findChild<QPushButton*>("OKButton")) ok->click();
        if (!form.isHidden()) form.hide();
      });
    });

    // Start-up to the shown window.
    const Clock::time_point begin = Clock::now();
    auto form = Program_Start("");
    QApplication::processEvents();
    const double startupMs = MillisecondsSince(begin);

    // Connect, the timed test to its end, Save As, Open.
    form->imgNotConnected->click();
    if (!gConnected) state.SkipWithError("not connected");
    dialogs.ExpectFileDialog("Save File", data.file("road.pdz"));
    form->Menus().Action("MsTimed")->trigger();
    const Clock::time_point run = Clock::now();
    const std::int64_t limit = clock.TickMs() + 60000;
    while (!form->cmdStop->isHidden() && clock.TickMs() < limit && timers.RunUntilNextTick()) {
      QCoreApplication::processEvents();
    }
    const double runMs = MillisecondsSince(run);
    if (!std::filesystem::exists(data.file("road.pdz"))) state.SkipWithError("the run saved nothing");
    dialogs.ExpectFileDialog(q5::ui::TextMatch::Any(), data.file("road-copy.pdz"));
    form->Menus().Action("MnFile(1)")->trigger();
    dialogs.ExpectFileDialog(q5::ui::TextMatch::Any(), data.file("road-copy.pdz"));
    form->Menus().Action("MnFile(0)")->trigger();

    // Exit writes the settings; the window then goes.
    try {
      form->Menus().Action("MnExit")->trigger();
    } catch (const ProgramEnded&) {}
    if (!std::filesystem::exists(folder.file("Q5KORU.Mca"))) state.SkipWithError("no settings file");
    if (unexpected) state.SkipWithError("an unexpected box");
    state.counters["startup_ms"] = startupMs;
    state.counters["run_ms"] = runMs;
    state.counters["rss_mb"] = q5::bench::ResidentMegabytes();

    Program_Stop(form);
    q5::ui::SetModalShowHook(std::move(previousHook));
    SetEndHandler(nullptr);
    q5::win32::SetEventPump(nullptr);
    q5::win32::SetClock(nullptr);
    q5::ui::SetDialogs(previousDialogs);
    ::unsetenv("Q5KORU_COM1");
  }
}
BENCHMARK(BM_NewcomerRoad)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return q5::bench::ProgramBenchMain(argc, argv); }
