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
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QEvent>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app_setup/startup_steps.h"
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
#include "program/version.h"
#include "spectrum_library/pdz_file.h"
#include "spectrum_library/records.h"
#include "spectrum_library/text_spectrum.h"
#include "tests/support/fake_main_form.h"
#include "tests/support/memory_controls.h"
#include "tests/support/pdz_fixture.h"
#include "tests/support/program_folder.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using namespace q5;
using SteadyClock = std::chrono::steady_clock;

constexpr int kFiles = 1000;
constexpr std::int16_t kChannels = 2048;

double Seconds(SteadyClock::time_point from, SteadyClock::time_point to) {
  return std::chrono::duration<double>(to - from).count();
}

double Median(std::vector<double> values) {
  if (values.empty()) return 0.0;
  std::sort(values.begin(), values.end());
  const std::size_t mid = values.size() / 2;
  return values.size() % 2 != 0 ? values[mid] : (values[mid - 1] + values[mid]) / 2.0;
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

// The program's pump: the window's events run between files.
class QtPump final : public win32::EventPump {
 public:
  void Pump() override { QCoreApplication::processEvents(); }
};

// A folder of n PDZ files with counts that differ from file to file. The conversion and the
// stand-alone converter write the same CSV files beside them, one after the other.
struct Folder {
  explicit Folder(int n) {
    for (int i = 0; i < n; ++i) {
      char name[32];
      std::snprintf(name, sizeof name, "run%04d", i);
      const std::string source = dir.file(std::string(name) + ".pdz");
      test::pdz::InstrumentFile(test::pdz::Header(23, kChannels), test::pdz::Extended(),
                                test::pdz::Counts(kChannels, 1000u + static_cast<std::uint32_t>(i) * 13u))
          .writeTo(source);
      sources.push_back(source);
      labels.push_back(name);
    }
  }
  std::string Csv(std::size_t i) const { return sources[i].substr(0, sources[i].size() - 3) + "CSV"; }
  void RemoveOutputs() const {
    for (std::size_t i = 0; i < sources.size(); ++i) {
      std::error_code ignored;
      fs::remove(Csv(i), ignored);
    }
  }
  test::TempDir dir;
  std::vector<std::string> sources;
  std::vector<std::string> labels;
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

// The stand-alone converter: the least a conversion of these files to the program's CSV bytes can
// do. Instrument-layout files of one spectrum only (marker, header, extended header, counts).
class StandAloneConverter {
 public:
  bool Convert(const std::string& source, const std::string& target, std::string_view label) {
    if (!Read(source)) return false;
    constexpr std::size_t kHeaderAt = 2;
    constexpr std::size_t kExtendedAt = kHeaderAt + sizeof(PDZ_Header);
    constexpr std::size_t kCountsAt = kExtendedAt + sizeof(PDZ_ExtendedHeader);
    if (in_.size() < kCountsAt || in_[1] != 1) return false;
    PDZ_Header h;
    PDZ_ExtendedHeader e;
    std::memcpy(&h, in_.data() + kHeaderAt, sizeof h);
    std::memcpy(&e, in_.data() + kExtendedAt, sizeof e);
    const int n = std::clamp<int>(h.NumChannels, 0, 8192);
    if (in_.size() < kCountsAt + static_cast<std::size_t>(n) * 4) return false;
    // As the reader settles them on every load.
    if (h.FormatVersion >= 19) h.AdvancedHeaderBytes = 4;
    if (h.Tube.Filter < 1 || h.Tube.Filter > 5) h.Tube.Filter = 1;

    out_.clear();
    out_ += app::kCompanyName;
    out_ += ' ';
    out_ += app::kProductName;
    out_ += " Spectrum \r";
    out_ += "Label,\"";
    out_ += label;
    out_ += "\"\r";
    Line("Duration Time,", G(e.DurationTime));
    if (h.AdvancedHeaderBytes != 0) {
      Line("Ambient Temperature,", Quote(Fixed(e.AmbientTemp * 0.1, 1)));
      Line("Detector Temperature,", Quote(Fixed(e.DetectorTemp * 0.5, 1)));
      if (e.DurationTime > 0.0f) {
        Line("Valid Accumulated Counts,", Quote(Int(e.ValidCounts_Accum)));
        Line("Raw Accumulated Counts,", Quote(Int(e.RawCounts_Accum)));
        Line("Valid Count Last Packet,", Quote(Int(e.ValidCounts)));
        Line("Raw Count Last Packet,", Quote(Int(e.RawCounts)));
      }
    }
    Line("Live Time,", Fixed(e.AccumLiveTime, 6));
    Line("HV DAC,", Int(h.Tube.HV));
    Line("HV ADC,", Fixed(h.Tube.HVADC, 6));
    Line("Filament DAC,", Int(h.Tube.Current));
    Line("Filament ADC,", Fixed(h.Tube.CurADC, 6));
    Line("Pulse Length,", Int(h.Tube.PulseLength));
    Line("Pulse Period,", Int(h.Tube.PulsePeriod));
    Line("Filter,", Int(h.Tube.Filter));
    Line("eV per channel,", G(h.eVCh));
    Line("Number of Channels,", Int(h.NumChannels));
    Line("Vacuum,", Int(h.Vacuum));
    out_ += h.GainMode == 1 ? "Channel#,Intensity,GainShift\r" : "Channel#,Intensity\r";

    const std::size_t at = out_.size();
    out_.resize(at + static_cast<std::size_t>(n) * 18 + 2);
    char* p = out_.data() + at;
    const unsigned char* counts = in_.data() + kCountsAt;
    for (int i = 0; i < n; ++i) {
      std::uint32_t count;
      std::memcpy(&count, counts + static_cast<std::size_t>(i) * 4, 4);
      p = std::to_chars(p, p + 5, i).ptr;
      *p++ = ',';
      *p++ = '"';
      p = std::to_chars(p, p + 10, count).ptr;
      *p++ = '"';
      *p++ = '\r';
    }
    *p++ = '\r';
    *p++ = '\n';
    out_.resize(static_cast<std::size_t>(p - out_.data()));
    return Write(target);
  }

 private:
  bool Read(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat info {};
    bool ok = ::fstat(fd, &info) == 0;
    if (ok) {
      in_.resize(static_cast<std::size_t>(info.st_size));
      ok = ::read(fd, in_.data(), in_.size()) == static_cast<ssize_t>(in_.size());
    }
    ::close(fd);
    return ok;
  }
  bool Write(const std::string& target) {
    const std::size_t slash = target.rfind('/') + 1;
    const std::string temp = target.substr(0, slash) + "." + target.substr(slash) + ".tmp";
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) return false;
    const bool ok = ::write(fd, out_.data(), out_.size()) == static_cast<ssize_t>(out_.size());
    if (::close(fd) != 0 || !ok) return false;
    return ::rename(temp.c_str(), target.c_str()) == 0;
  }
  void Line(std::string_view name, std::string_view value) {
    out_ += name;
    out_ += value;
    out_ += '\r';
  }
  std::string_view Quote(std::string_view value) {
    quoted_.assign(1, '"');
    quoted_ += value;
    quoted_ += '"';
    return quoted_;
  }
  template <typename T>
  std::string_view Int(T value) {
    return {number_, std::to_chars(number_, number_ + sizeof number_, value).ptr};
  }
  std::string_view G(double value) {
    return {number_, std::to_chars(number_, number_ + sizeof number_, value, std::chars_format::general, 6).ptr};
  }
  std::string_view Fixed(double value, int decimals) {
    return {number_, std::to_chars(number_, number_ + sizeof number_, value, std::chars_format::fixed, decimals).ptr};
  }

  std::vector<unsigned char> in_;
  std::string out_;
  std::string quoted_;
  char number_[400];
};

bool StandAlone(const Folder& folder) {
  StandAloneConverter converter;
  for (std::size_t i = 0; i < folder.sources.size(); ++i) {
    if (!converter.Convert(folder.sources[i], folder.Csv(i), folder.labels[i])) return false;
  }
  return true;
}

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The CSV files the conversion wrote, taken aside.
std::vector<std::string> Outputs(const Folder& folder) {
  std::vector<std::string> outputs;
  for (std::size_t i = 0; i < folder.sources.size(); ++i) outputs.push_back(ReadAll(folder.Csv(i)));
  return outputs;
}

// Whether the stand-alone converter wrote the conversion's bytes into every CSV file.
bool SameOutputs(const Folder& folder, const std::vector<std::string>& conversion) {
  for (std::size_t i = 0; i < folder.sources.size(); ++i) {
    if (conversion[i].empty() || conversion[i] != ReadAll(folder.Csv(i))) {
      std::fprintf(stderr, "outputs differ: %s\n", folder.Csv(i).c_str());
      return false;
    }
  }
  return true;
}

// The paints of a widget, with their times.
class PaintCounter : public QObject {
 public:
  explicit PaintCounter(QWidget* widget) : widget_(widget) { widget_->installEventFilter(this); }
  ~PaintCounter() override { widget_->removeEventFilter(this); }
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == widget_ && event->type() == QEvent::Paint) times.push_back(SteadyClock::now());
    return false;
  }
  std::vector<SteadyClock::time_point> times;

 private:
  QWidget* widget_;
};

struct Setup {
  Setup() {
    app::Globals_InitDefaults();
    app::gSavedMousePointer = 0;
    app::gXRayADCValid = false;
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
    const bool reached = app::Libraries_Check();
    if (reached) app::EnergyAdjust_Init();
    app::CommandLine_Parse("");
    auto* form = new app::QvPilot();
    app::Form_Initialize(*form);
    app::Form_Load(*form, reached);
    app::MainWindow_Show(*form);
    QApplication::processEvents();
    return form;
  }();
  return *window;
}

void ConversionRealWindow(benchmark::State& state) {
  TheSetup();
  app::QvPilot& window = TheWindow();
  app::SetMainForm(&window);
  QtPump pump;
  win32::SetEventPump(&pump);
  const Folder& folder = TheFolder();
  std::vector<double> conv, alone, paints, perTenth, gaps;
  bool same = true;
  for (auto _ : state) {
    PaintCounter counter(window.PicSpec);
    const RunPair run = ConvertBeside(folder);
    const auto start = run.start;
    const auto end = run.end;
    same = run.same && same;
    conv.push_back(Seconds(start, end));
    alone.push_back(run.alone);
    // Paints while the run went on, and the longest stretch of the run without one.
    std::vector<SteadyClock::time_point> during;
    for (const auto t : counter.times) {
      if (t >= start && t <= end) during.push_back(t);
    }
    double gap = 0.0;
    auto last = start;
    for (const auto t : during) {
      gap = std::max(gap, Seconds(last, t));
      last = t;
    }
    gap = std::max(gap, Seconds(last, end));
    paints.push_back(static_cast<double>(during.size()));
    perTenth.push_back(static_cast<double>(during.size()) / (Seconds(start, end) / 0.1));
    gaps.push_back(gap * 1e3);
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
  app::MainForm* previous = app::CurrentMainForm();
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
  app::SetMainForm(previous);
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
    app::gFileName = TheFolder().sources.front();
    files::LoadPdzFile();
  }
}
BENCHMARK(LoadOneFile)->Unit(benchmark::kMicrosecond);

void CsvOneFile(benchmark::State& state) {
  TheSetup();
  test::FakeMainForm form;
  app::gFileName = TheFolder().sources.front();
  files::LoadPdzFile();
  const std::string target = TheFolder().Csv(0);
  for (auto _ : state) {
    app::gFileName = target;
    benchmark::DoNotOptimize(files::Csv_SaveResults_Resolved());
  }
}
BENCHMARK(CsvOneFile)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) { return q5::bench::ProgramBenchMain(argc, argv); }
