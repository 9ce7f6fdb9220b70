// The group conversion of 1000 2048-channel PDZ files to CSV results files, through the real main
// window (offscreen, its events pumped between files as the program pumps them) and through the
// recording main window of the tests, each beside a small stand-alone converter run over the same
// files in the same process: it reads each file's bytes, takes the counts, formats the same CSV
// bytes with std::to_chars and writes them through a temporary file and a rename. The outputs of
// both are compared byte for byte.
//
// Counters (medians of the iterations): conv_s and standalone_s, ratio (conv_s / standalone_s),
// paints of the spectrum picture during the run, paints_per_100ms and the longest time without one
// (max_paint_gap_ms); rss_1000_MB after a run. Beside it, the parts of one file on their own: the
// library's CSV text of one spectrum, the PDZ load (with the view's refresh) and the CSV results
// file written over the one before.
//
//   build-rel/bench/conversion_bench          (offscreen; run from anywhere)
#include <benchmark/benchmark.h>

#include <QApplication>

#include <filesystem>
#include <memory>
#include <optional>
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

// Every box answered at once with OK; nothing else is asked of the conversion.
class AnsweringDialogs : public ui::Dialogs {
 public:
  std::string FileDialog(const ui::FileDialogRequest&) override { return {}; }
  std::optional<std::int32_t> ColorDialog(std::int32_t) override { return std::nullopt; }
  std::optional<ui::FontChoice> FontDialog(const ui::FontChoice&) override { return std::nullopt; }
  bool PrinterSetup() override { return false; }

 protected:
  int ShowMsgBox(const std::string&, int, const std::string&) override { return ui::kVbOk; }
  std::optional<std::string> ShowInputBox(const std::string&, const std::string&, const std::string&) override {
    return std::nullopt;
  }
  bool ShowPrintDialog(const std::string&) override { return false; }
};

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

// One conversion run and the stand-alone converter's run over the same files: their times, and
// whether the two wrote the same bytes.
struct RunPair {
  SteadyClock::time_point start, end;
  double alone = 0.0;
  bool same = false;
};
RunPair ConvertBeside(const Folder& folder) {
  RunPair run;
  folder.RemoveOutputs();
  run.start = SteadyClock::now();
  Convert(folder);
  run.end = SteadyClock::now();
  const std::vector<std::string> outputs = Outputs(folder);
  folder.RemoveOutputs();
  const auto aloneStart = SteadyClock::now();
  const bool wrote = StandAlone(folder);
  run.alone = Seconds(aloneStart, SteadyClock::now());
  run.same = wrote && SameOutputs(folder, outputs);
  return run;
}

Setup& TheSetup() {
  static Setup setup;
  return setup;
}

Folder& TheFolder() {
  static Folder folder(kFiles);
  return folder;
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
  const Folder& folder = TheFolder();
  std::vector<double> conv, alone, paints, perTenth, gaps;
  bool same = true;
  for (auto _ : state) {
    PaintCounter counter(window.PicSpec);
    const RunPair run = ConvertBeside(folder);
    same = run.same && same;
    conv.push_back(Seconds(run.start, run.end));
    alone.push_back(run.alone);
    const RunPaints during = PaintsDuring(counter.times, run.start, run.end);
    paints.push_back(during.count);
    perTenth.push_back(during.perTenthSecond);
    gaps.push_back(during.maxGapMs);
  }
  win32::SetEventPump(nullptr);
  state.counters["conv_s"] = Median(conv);
  state.counters["standalone_s"] = Median(alone);
  state.counters["ratio"] = Median(conv) / Median(alone);
  state.counters["paints"] = Median(paints);
  state.counters["paints_per_100ms"] = Median(perTenth);
  state.counters["max_paint_gap_ms"] = Median(gaps);
  state.counters["rss_1000_MB"] = bench::ResidentMegabytes();
  if (!same) state.SkipWithError("the conversion's CSV files differ from the stand-alone converter's");
}
BENCHMARK(ConversionRealWindow)->Iterations(3)->Unit(benchmark::kMillisecond);

void ConversionFakedWindow(benchmark::State& state) {
  TheSetup();
  core::MainForm* previous = core::CurrentMainForm();
  const Folder& folder = TheFolder();
  std::vector<double> conv, alone;
  bool same = true;
  {
    test::FakeMainForm form;
    for (auto _ : state) {
      // The picture's recording of the run before is not the conversion's memory.
      form.picture = {};
      const RunPair run = ConvertBeside(folder);
      same = run.same && same;
      conv.push_back(Seconds(run.start, run.end));
      alone.push_back(run.alone);
    }
  }
  core::SetMainForm(previous);
  state.counters["conv_s"] = Median(conv);
  state.counters["standalone_s"] = Median(alone);
  state.counters["ratio"] = Median(conv) / Median(alone);
  state.counters["rss_1000_MB"] = bench::ResidentMegabytes();
  if (!same) state.SkipWithError("the conversion's CSV files differ from the stand-alone converter's");
}
BENCHMARK(ConversionFakedWindow)->Iterations(3)->Unit(benchmark::kMillisecond);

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

void CsvOneFile(benchmark::State& state) {
  TheSetup();
  test::FakeMainForm form;
  core::gFileName = TheFolder().sources.front();
  files::LoadPdzFile();
  const std::string target = TheFolder().Csv(0);
  for (auto _ : state) {
    core::gFileName = target;
    benchmark::DoNotOptimize(files::Csv_SaveResults_Resolved());
  }
}
BENCHMARK(CsvOneFile)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) { return q5::bench::ProgramBenchMain(argc, argv); }
