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

#include "program/globals.h"
#include "main_window/logic/settings_file.h"
#include "main_window/logic/startup_steps.h"
#include "main_window/qv_pilot.h"
#include "main_window/startup.h"
#include "platform/win32/message_box.h"
#include "tests/support/pdz_fixture.h"
#include "tests/support/program_folder.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace q5::app;

double ResidentMegabytes() {
  std::ifstream status("/proc/self/status");
  std::string key;
  while (status >> key) {
    if (key == "VmRSS:") {
      double kilobytes = 0;
      status >> kilobytes;
      return kilobytes / 1024.0;
    }
    status.ignore(1 << 16, '\n');
  }
  return 0;
}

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

QApplication& Application() {
  static int argc = 1;
  static char name[] = "startup_bench";
  static char* argv[] = {name, nullptr};
  static QApplication* application = [] {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    return new QApplication(argc, argv);
  }();
  return *application;
}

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
    Application();
    gMachine = new Machine();
    const bool reached = Libraries_Check();
    if (reached) EnergyAdjust_Init();
    CommandLine_Parse("");
    auto form = ShowMainWindow(reached);
    benchmark::DoNotOptimize(form.get());
    if (!gPdzLoaded || gRunName != "Alloy") state.SkipWithError("the last sample was not loaded");
    state.counters["rss_mb"] = ResidentMegabytes();
    form.release();  // the program keeps its window
  }
}
BENCHMARK(BM_FirstStart)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_WindowStart(benchmark::State& state) {
  for (auto _ : state) {
    auto form = ShowMainWindow(true);
    benchmark::DoNotOptimize(form.get());
  }
  state.counters["rss_mb"] = ResidentMegabytes();
}
BENCHMARK(BM_WindowStart)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  if (std::getenv("Q5KORU_HOME") == nullptr) {
    // The program folder beside the bench folder of the build.
    const std::string exe = argv[0];
    const std::string folder = exe.substr(0, exe.rfind('/') + 1) + "../bin";
    ::setenv("Q5KORU_HOME", folder.c_str(), 1);
  }
  q5::win32::SetMessageBoxHandler([](std::string_view text, std::string_view title, std::uint32_t) {
    std::fprintf(stderr, "box: %.*s: %.*s\n", static_cast<int>(title.size()), title.data(),
                 static_cast<int>(text.size()), text.data());
    return 1;
  });
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
