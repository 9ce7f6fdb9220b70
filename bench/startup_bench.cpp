// Start-up of the program to its shown main window, with the last sample's spectrum loaded, and the
// resident memory then. The first start binds the libraries and reads the energy table; later starts
// build and load the window again.
//
//   build-rel/bench/startup_bench          (offscreen; run from anywhere)
#include <benchmark/benchmark.h>

#include <QApplication>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>

#include "app_setup/settings_file.h"
#include "app_setup/startup_steps.h"
#include "bench/program_bench.h"
#include "main_window/qv_pilot.h"
#include "main_window/startup.h"
#include "program/globals.h"
#include "tests/support/pdz_fixture.h"
#include "tests/support/program_folder.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace q5::app;
using namespace q5::core;
using q5::setup::CommandLine_Parse;
using q5::setup::EnergyAdjust_Init;
using q5::setup::Libraries_Check;
using q5::setup::Settings_Save;

// The program folder (a copy, so the settings file written here is our own) with a settings file
// that names the last sample, a 2048-channel spectrum in the data folder.
struct Machine {
  Machine() {
    q5::test::pdz::InstrumentFile(q5::test::pdz::Header(23, 2048), q5::test::pdz::Extended(),
                                  q5::test::pdz::Counts(2048, 11))
        .writeTo(data.file("Alloy.pdz"));
    gDataFolder = data.path().string() + "/";
    gSampleName = "Alloy";
    gFileName = folder.file("Q5KORU.Mca");
    Settings_Save();
  }
  q5::test::ProgramFolderCopy folder;
  q5::test::TempDir data;
};

std::unique_ptr<QvPilot> ShowMainWindow(bool librariesReached) {
  auto form = std::make_unique<QvPilot>();
  Form_Initialize(*form);
  Form_Load(*form, librariesReached);
  MainWindow_Show(*form);
  QApplication::processEvents();
  return form;
}

Machine* gMachine = nullptr;

void BM_FirstStart(benchmark::State& state) {
  for (auto _ : state) {
    q5::bench::Application("startup_bench");
    gMachine = new Machine();
    const bool reached = Libraries_Check();
    if (reached) EnergyAdjust_Init();
    CommandLine_Parse("");
    auto form = ShowMainWindow(reached);
    benchmark::DoNotOptimize(form.get());
    if (!gPdzLoaded || gRunName != "Alloy") state.SkipWithError("the last sample was not loaded");
    state.counters["rss_mb"] = q5::bench::ResidentMegabytes();
    form.release();  // the program keeps its window
  }
}
BENCHMARK(BM_FirstStart)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_WindowStart(benchmark::State& state) {
  for (auto _ : state) {
    auto form = ShowMainWindow(true);
    benchmark::DoNotOptimize(form.get());
  }
  state.counters["rss_mb"] = q5::bench::ResidentMegabytes();
}
BENCHMARK(BM_WindowStart)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return q5::bench::ProgramBenchMain(argc, argv); }
