// The group conversion of 2048-channel PDZ files to CSV results files, in a folder of 1000 files and
// in one of 10,000, through the real main window (offscreen, its events pumped between files as the
// program pumps them) and through the recording main window of the tests, each beside a small
// stand-alone converter run over the same files in the same process: it reads each file's bytes,
// takes the counts, formats the same CSV bytes with std::to_chars and writes them through a
// temporary file and a rename. The outputs of both are compared byte for byte.
//
// Every iteration runs a pair at each size: the conversion of the small folder and the stand-alone
// converter over it, then the same over the large folder; one such iteration before the measured
// five is left out (the first use of what every run uses). Counters (medians of the iterations):
// conv_<n>_s and standalone_<n>_s, ratio_<n> (the median of the pairs' conv / standalone; within 2x)
// for n = 1000 and 10000, per_file_10000_vs_1000 (the conversion's time per file in the large folder
// over its time per file in the small one, pair by pair; within 1.3x) and the same of the stand-alone
// converter (standalone_per_file_10000_vs_1000); paints of the spectrum picture during the small run,
// paints_per_100ms and the longest time without one (max_paint_gap_ms); rss_MB after the runs.
// Beside it, the parts of one file on their own: the library's CSV text of one spectrum, the PDZ
// load (with the view's refresh) and the CSV results file written over the one before, in the small
// and in the large folder, and side by side in both (save_10000_vs_1000).
//
//   build-rel/bench/conversion_bench          (offscreen; run from anywhere)
//
// Q5_CONVERSION_LARGE=<n> measures the large folder at n files instead (the counters carry n).
#include <benchmark/benchmark.h>

#include <QApplication>

#include <string>
#include <utility>
#include <vector>

#include "app_setup/startup_steps.h"
#include "bench/conversion_runs.h"
#include "bench/program_bench.h"
#include "file_commands/file_dialog.h"
#include "file_commands/group_conversion.h"
#include "file_commands/pdz_load.h"
#include "file_commands/result_export.h"
#include "main_window/qv_pilot.h"
#include "main_window/startup.h"
#include "platform/oleaut/oleaut.h"
#include "platform/ui/dialogs.h"
#include "platform/win32/clock.h"
#include "program/globals.h"
#include "program/library_binder.h"
#include "program/main_form.h"
#include "spectrum_library/pdz_file.h"
#include "spectrum_library/text_spectrum.h"
#include "tests/support/fake_main_form.h"
#include "tests/support/memory_controls.h"
#include "tests/support/program_folder.h"

namespace {

using namespace q5;
using namespace q5::bench;

class NoWindow : public files::PPDCnvtWindow {
 public:
  void SetFocus(const std::string&) override {}
  void Close() override {}
  int MainWindowState() const override { return 0; }
  void SetMainWindowState(int) override {}
};

// The program's pump: the window's events run between files.
class QtPump final : public win32::EventPump {
 public:
  void Pump() override { QCoreApplication::processEvents(); }
};

// One run of the conversion over the folder, CSV output only, through the dialog's rules.
void Convert(const Folder& folder) {
  test::MemoryControls controls(files::PPDCnvtControls());
  NoWindow window;
  files::PPDCnvt rules(controls, window);
  rules.Form_Load();
  const std::string pick = folder.sources.front();
  files::FileDialogHandler previous = files::SetFileDialogHandler([&](const files::FileDialogAsk&) { return pick; });
  controls.Click("Cmd1(0)");
  controls.SetValue("chkOutputs(2)", 1);
  controls.Click("Cmd1(3)");
  rules.Form_Unload();
  files::SetFileDialogHandler(std::move(previous));
}

struct Setup {
  Setup() {
    core::Globals_InitDefaults();
    core::gSavedMousePointer = 0;
    core::gXRayADCValid = false;
    ui::SetDialogs(&dialogs);
  }
  AnsweringDialogs dialogs;
};

// One conversion run and the stand-alone converter's run over the same files; when the conversion
// ran.
struct RunPair : RunTimes {
  SteadyClock::time_point start, end;
};
RunPair ConvertBeside(const Folder& folder) {
  RunPair run;
  folder.RemoveOutputs();
  run.start = SteadyClock::now();
  Convert(folder);
  run.end = SteadyClock::now();
  run.conv = Seconds(run.start, run.end);
  StandAloneAfter(folder, run);
  return run;
}

Setup& TheSetup() {
  static Setup setup;
  return setup;
}

// The main window as the program starts and shows it (offscreen), from a program folder of its own
// without a settings file.
app::QvPilot& TheWindow() {
  static app::QvPilot* window = [] {
    bench::Application("conversion_bench");
    static test::ProgramFolderCopy folder;
    auto* form = app::Program_Start("").release();
    QApplication::processEvents();
    return form;
  }();
  return *window;
}

void ConversionRealWindow(benchmark::State& state) {
  TheSetup();
  app::QvPilot& window = TheWindow();
  core::SetMainForm(&window);
  QtPump pump;
  win32::SetEventPump(&pump);
  const Folder& small = TheFolder();
  const Folder& large = TheLargeFolder();
  SizePairs pairs;
  std::vector<double> paints, perTenth, gaps;
  // One pair at each size first, unmeasured: the first use of what every run uses.
  ConvertBeside(small);
  ConvertBeside(large);
  for (auto _ : state) {
    PaintCounter counter(window.PicSpec);
    const RunPair smallRun = ConvertBeside(small);
    const RunPaints during = PaintsDuring(counter.times, smallRun.start, smallRun.end);
    paints.push_back(during.count);
    perTenth.push_back(during.perTenthSecond);
    gaps.push_back(during.maxGapMs);
    pairs.Add(smallRun, ConvertBeside(large));
  }
  win32::SetEventPump(nullptr);
  state.counters["paints"] = Median(paints);
  state.counters["paints_per_100ms"] = Median(perTenth);
  state.counters["max_paint_gap_ms"] = Median(gaps);
  state.counters["rss_MB"] = bench::ResidentMegabytes();
  pairs.Report(state, "real window");
}
BENCHMARK(ConversionRealWindow)->Iterations(5)->Unit(benchmark::kMillisecond);

void ConversionFakedWindow(benchmark::State& state) {
  TheSetup();
  core::MainForm* previous = core::CurrentMainForm();
  const Folder& small = TheFolder();
  const Folder& large = TheLargeFolder();
  SizePairs pairs;
  {
    test::FakeMainForm form;
    ConvertBeside(small);
    ConvertBeside(large);
    for (auto _ : state) {
      // The picture's recording of the run before is not the conversion's memory.
      form.picture = {};
      const RunPair smallRun = ConvertBeside(small);
      form.picture = {};
      pairs.Add(smallRun, ConvertBeside(large));
    }
  }
  core::SetMainForm(previous);
  state.counters["rss_MB"] = bench::ResidentMegabytes();
  pairs.Report(state, "recording window");
}
BENCHMARK(ConversionFakedWindow)->Iterations(5)->Unit(benchmark::kMillisecond);

// The library's CSV text of one 2048-channel spectrum, the text the CSV results file is built on.
void CsvText(benchmark::State& state) {
  TheSetup();
  test::FakeMainForm form;
  Q5_QUARNEX(ReadPDZFile)(0, TheFolder().sources.front().c_str());
  for (auto _ : state) {
    VARIANT out;
    VariantInit(&out);
    benchmark::DoNotOptimize(Q5_QUARNEX(PDZ2CSV)(1, nullptr, &out));
    VariantClear(&out);
  }
}
BENCHMARK(CsvText)->Unit(benchmark::kMicrosecond);

// Where a file's time goes: the PDZ load of one file (the library's read, the header steps and the
// view's refresh with its display re-binning, drawn by the recording window), and the CSV results
// file of it.
void LoadOneFile(benchmark::State& state) {
  TheSetup();
  test::FakeMainForm form;
  for (auto _ : state) {
    core::gFileName = TheFolder().sources.front();
    files::LoadPdzFile();
  }
}
BENCHMARK(LoadOneFile)->Unit(benchmark::kMicrosecond);

// state.range(0): 0 writes it in the small folder, 1 in the large one.
void CsvOneFile(benchmark::State& state) {
  TheSetup();
  test::FakeMainForm form;
  const Folder& folder = state.range(0) == 0 ? TheFolder() : TheLargeFolder();
  core::gFileName = folder.sources.front();
  files::LoadPdzFile();
  const std::string target = folder.Csv(0);
  for (auto _ : state) {
    core::gFileName = target;
    benchmark::DoNotOptimize(files::Csv_SaveResults_Resolved());
  }
  state.counters["folder_files"] = static_cast<double>(folder.sources.size());
  folder.RemoveOutputs();
}
BENCHMARK(CsvOneFile)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// The same save in both folders side by side, round by round: csv_<n>_us for each folder and
// save_<large>_vs_<small>, the median of the rounds' ratios (a save does not grow with its folder).
void CsvOneFileInBothFolders(benchmark::State& state) {
  TheSetup();
  test::FakeMainForm form;
  const Folder* folders[] = {&TheFolder(), &TheLargeFolder()};
  core::gFileName = folders[0]->sources.front();
  files::LoadPdzFile();
  constexpr int kRounds = 301;
  std::vector<double> times[2], ratios;
  for (auto _ : state) {
    for (int round = 0; round < kRounds; ++round) {
      double took[2];
      for (int k = 0; k < 2; ++k) {
        core::gFileName = folders[k]->Csv(0);
        const auto start = SteadyClock::now();
        benchmark::DoNotOptimize(files::Csv_SaveResults_Resolved());
        took[k] = Seconds(start, SteadyClock::now());
        times[k].push_back(took[k] * 1e6);
      }
      ratios.push_back(took[1] / took[0]);
    }
  }
  const std::string sizes[] = {std::to_string(folders[0]->sources.size()), std::to_string(folders[1]->sources.size())};
  for (int k = 0; k < 2; ++k) state.counters["csv_" + sizes[k] + "_us"] = Median(times[k]);
  state.counters["save_" + sizes[1] + "_vs_" + sizes[0]] = Median(ratios);
  for (const Folder* folder : folders) folder->RemoveOutputs();
}
BENCHMARK(CsvOneFileInBothFolders)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return q5::bench::ProgramBenchMain(argc, argv); }
