// The group conversion of 1000 2048-channel PDZ files to CSV results files, against plain calls that
// read the same PDZ bytes and write the same CSV bytes (open/read/close, open/write/close). Both
// run over fresh targets and again over the outputs of the run before. The main window is the
// recording one of the tests; the conversion runs through its dialog rules on controls in memory.
//
// Counters: wall and CPU seconds of the conversion and of the plain calls, their ratios, the
// resident memory after a run of 10 files and after the run of 1000. Beside it, the parts of one
// file on their own: the library's CSV text of one spectrum, the main window's PDZ load (with the
// view's refresh) and the CSV results file written over the one before.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bench/program_bench.h"
#include "file_commands/file_dialog.h"
#include "file_commands/group_conversion.h"
#include "file_commands/pdz_load.h"
#include "file_commands/result_export.h"
#include "platform/oleaut/oleaut.h"
#include "platform/ui/dialogs.h"
#include "program/globals.h"
#include "program/library_binder.h"
#include "spectrum_library/pdz_file.h"
#include "spectrum_library/text_spectrum.h"
#include "tests/support/fake_main_form.h"
#include "tests/support/memory_controls.h"
#include "tests/support/pdz_fixture.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using namespace q5;

constexpr int kFiles = 1000;
constexpr int kFewFiles = 10;
constexpr std::int16_t kChannels = 2048;

double CpuSeconds() {
  timespec t{};
  ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}
double WallSeconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}
struct Times {
  double wall = 0;
  double cpu = 0;
};
template <typename F>
Times Measure(F&& f) {
  const double wall = WallSeconds();
  const double cpu = CpuSeconds();
  f();
  return {WallSeconds() - wall, CpuSeconds() - cpu};
}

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

// A folder of n PDZ files with counts that differ from file to file.
struct Folder {
  explicit Folder(int n) {
    for (int i = 0; i < n; ++i) {
      char name[32];
      std::snprintf(name, sizeof name, "run%04d.pdz", i);
      test::pdz::InstrumentFile(test::pdz::Header(23, kChannels), test::pdz::Extended(),
                                test::pdz::Counts(kChannels, 1000u + static_cast<std::uint32_t>(i) * 13u))
          .writeTo(dir.file(name));
      sources.push_back(dir.file(name));
    }
  }
  std::string Csv(std::size_t i) const { return sources[i].substr(0, sources[i].size() - 3) + "CSV"; }
  test::TempDir dir;
  std::vector<std::string> sources;
};

// One run of the conversion over the folder, CSV output only.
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

std::vector<std::uint8_t> ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The plain calls: each PDZ file read whole, the same CSV bytes written to a file of its own.
void Plain(const Folder& folder, const std::vector<std::vector<std::uint8_t>>& csv) {
  std::vector<std::uint8_t> buffer(1 << 16);
  for (std::size_t i = 0; i < folder.sources.size(); ++i) {
    const int in = ::open(folder.sources[i].c_str(), O_RDONLY | O_CLOEXEC);
    benchmark::DoNotOptimize(::read(in, buffer.data(), buffer.size()));
    ::close(in);
    const std::string target = folder.sources[i] + ".plain.csv";
    const int out = ::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    benchmark::DoNotOptimize(::write(out, csv[i].data(), csv[i].size()));
    ::close(out);
  }
}

void RemoveOutputs(const Folder& folder) {
  for (std::size_t i = 0; i < folder.sources.size(); ++i) {
    std::error_code ignored;
    fs::remove(folder.Csv(i), ignored);
    fs::remove(folder.sources[i] + ".plain.csv", ignored);
  }
}

struct Setup {
  Setup() {
    app::Globals_InitDefaults();
    app::gSavedMousePointer = 0;
    app::gXRayADCValid = false;
    ui::SetDialogs(&dialogs);
  }
  AnsweringDialogs dialogs;
  test::FakeMainForm form;
};

void ConversionVsPlain(benchmark::State& state) {
  static Setup setup;
  const bool overExisting = state.range(0) != 0;
  Folder few(kFewFiles);
  Convert(few);
  const double rssFew = bench::ResidentMegabytes();
  Folder folder(kFiles);
  // The CSV bytes the plain calls write are the conversion's own.
  Convert(folder);
  const double rssMany = bench::ResidentMegabytes();
  std::vector<std::vector<std::uint8_t>> csv;
  for (std::size_t i = 0; i < folder.sources.size(); ++i) csv.push_back(ReadAll(folder.Csv(i)));

  Times conversion, plain;
  for (auto _ : state) {
    if (!overExisting) RemoveOutputs(folder);
    // The picture's recording of the run before is not the conversion's memory.
    setup.form.picture = {};
    const Times c = Measure([&] { Convert(folder); });
    if (!overExisting) RemoveOutputs(folder);
    const Times p = Measure([&] { Plain(folder, csv); });
    conversion.wall += c.wall;
    conversion.cpu += c.cpu;
    plain.wall += p.wall;
    plain.cpu += p.cpu;
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["conv_wall_s"] = conversion.wall / n;
  state.counters["conv_cpu_s"] = conversion.cpu / n;
  state.counters["plain_wall_s"] = plain.wall / n;
  state.counters["plain_cpu_s"] = plain.cpu / n;
  state.counters["ratio_wall"] = conversion.wall / plain.wall;
  state.counters["ratio_cpu"] = conversion.cpu / plain.cpu;
  state.counters["rss_10_MB"] = rssFew;
  state.counters["rss_1000_MB"] = rssMany;
}
BENCHMARK(ConversionVsPlain)->Arg(0)->Arg(1)->ArgName("over_existing")->Iterations(3)->Unit(benchmark::kMillisecond);

// The library's CSV text of one 2048-channel spectrum, the text the CSV results file is built on.
void CsvText(benchmark::State& state) {
  static Setup setup;
  Folder folder(1);
  Q5_QUARNEX(ReadPDZFile)(0, folder.sources.front().c_str());
  for (auto _ : state) {
    VARIANT out;
    VariantInit(&out);
    benchmark::DoNotOptimize(Q5_QUARNEX(PDZ2CSV)(1, nullptr, &out));
    VariantClear(&out);
  }
}
BENCHMARK(CsvText)->Unit(benchmark::kMicrosecond);

// Where a file's time goes: the main window's PDZ load of one file (the library's read, the header
// steps and the view's refresh with its display re-binning), and the CSV results file of it.
void LoadOneFile(benchmark::State& state) {
  static Setup setup;
  Folder folder(1);
  app::gFileName = folder.sources.front();
  for (auto _ : state) {
    app::gFileName = folder.sources.front();
    files::LoadPdzFile();
  }
}
BENCHMARK(LoadOneFile)->Unit(benchmark::kMicrosecond);

void CsvOneFile(benchmark::State& state) {
  static Setup setup;
  Folder folder(1);
  app::gFileName = folder.sources.front();
  files::LoadPdzFile();
  const std::string target = folder.Csv(0);
  for (auto _ : state) {
    app::gFileName = target;
    benchmark::DoNotOptimize(files::Csv_SaveResults_Resolved());
  }
}
BENCHMARK(CsvOneFile)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) { return q5::bench::ProgramBenchMain(argc, argv); }
