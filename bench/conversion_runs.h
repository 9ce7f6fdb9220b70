// What the conversion benchmarks share: folders of 1000 and of 10,000 PDZ files of 2048 channels, the
// stand-alone converter that writes the program's CSV bytes of them with the least work, its run
// after a conversion's with the comparison of the two runs' outputs, the run pairs of both folders
// with their counters, the boxes answered, and the paints of a widget during a run.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QEvent>
#include <QObject>
#include <QWidget>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "platform/ui/dialogs.h"
#include "program/version.h"
#include "spectrum_library/records.h"
#include "tests/support/pdz_fixture.h"
#include "tests/support/temp_dir.h"

namespace q5::bench {

using SteadyClock = std::chrono::steady_clock;

inline constexpr int kFiles = 1000;
// The large folder: a conversion costs per file there what it costs in the small one (within 1.3x).
// Q5_CONVERSION_LARGE asks for another size (counters are named by the sizes measured).
inline constexpr int kLargeFiles = 10000;
inline constexpr std::int16_t kChannels = 2048;

inline int LargeFiles() {
  const char* asked = std::getenv("Q5_CONVERSION_LARGE");
  const int n = asked != nullptr ? std::atoi(asked) : 0;
  return n > 0 ? n : kLargeFiles;
}

inline double Seconds(SteadyClock::time_point from, SteadyClock::time_point to) {
  return std::chrono::duration<double>(to - from).count();
}

inline double Median(std::vector<double> values) {
  if (values.empty()) return 0.0;
  std::sort(values.begin(), values.end());
  const std::size_t mid = values.size() / 2;
  return values.size() % 2 != 0 ? values[mid] : (values[mid - 1] + values[mid]) / 2.0;
}

// A folder of n PDZ files whose counts and readings (the packet's and the accumulated counts, as
// the status bars show them) differ from file to file, as a day's measurements do. The conversion
// and the stand-alone converter write the same CSV files beside them, one after the other.
struct Folder {
  explicit Folder(int n) {
    for (int i = 0; i < n; ++i) {
      char name[32];
      std::snprintf(name, sizeof name, "run%04d", i);
      const std::string source = dir.file(std::string(name) + ".pdz");
      test::pdz::InstrumentFile(test::pdz::Header(23, kChannels),
                                test::pdz::Extended(static_cast<std::uint32_t>(i + 1)),
                                test::pdz::Counts(kChannels, 1000u + static_cast<std::uint32_t>(i) * 13u))
          .writeTo(source);
      sources.push_back(source);
      labels.push_back(name);
    }
    // The files are on the disk before anything is measured: their write-back does not fall into a
    // run.
    const int fd = ::open(dir.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
      ::syncfs(fd);
      ::close(fd);
    }
  }
  std::string Csv(std::size_t i) const { return sources[i].substr(0, sources[i].size() - 3) + "CSV"; }
  void RemoveOutputs() const {
    for (std::size_t i = 0; i < sources.size(); ++i) {
      std::error_code ignored;
      std::filesystem::remove(Csv(i), ignored);
    }
  }
  test::TempDir dir;
  std::vector<std::string> sources;
  std::vector<std::string> labels;
};

// The folders every run converts, made once: the small one and the large one.
inline Folder& TheFolder() {
  static Folder folder(kFiles);
  return folder;
}
inline Folder& TheLargeFolder() {
  static Folder folder(LargeFiles());
  return folder;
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
    out_ += core::kCompanyName;
    out_ += ' ';
    out_ += core::kProductName;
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

inline bool StandAlone(const Folder& folder) {
  StandAloneConverter converter;
  for (std::size_t i = 0; i < folder.sources.size(); ++i) {
    if (!converter.Convert(folder.sources[i], folder.Csv(i), folder.labels[i])) return false;
  }
  return true;
}

inline std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A CSV file the conversion wrote, by its length and a hash of its bytes: the outputs of 10,000 files
// are not held in memory.
struct Output {
  std::size_t size = 0;
  std::size_t hash = 0;
  bool operator==(const Output&) const = default;
};
inline Output OutputOf(const std::string& path) {
  const std::string bytes = ReadAll(path);
  return {bytes.size(), std::hash<std::string>{}(bytes)};
}

// The CSV files the conversion wrote, taken aside.
inline std::vector<Output> Outputs(const Folder& folder) {
  std::vector<Output> outputs;
  outputs.reserve(folder.sources.size());
  for (std::size_t i = 0; i < folder.sources.size(); ++i) outputs.push_back(OutputOf(folder.Csv(i)));
  return outputs;
}

// Whether the stand-alone converter wrote the conversion's bytes into every CSV file.
inline bool SameOutputs(const Folder& folder, const std::vector<Output>& conversion) {
  for (std::size_t i = 0; i < folder.sources.size(); ++i) {
    if (conversion[i].size == 0 || conversion[i] != OutputOf(folder.Csv(i))) {
      std::fprintf(stderr, "outputs differ: %s\n", folder.Csv(i).c_str());
      return false;
    }
  }
  return true;
}

// A conversion's run over a folder beside the stand-alone converter's run over the same files: their
// times, and whether the two wrote the same bytes.
struct RunTimes {
  double conv = 0.0;
  double alone = 0.0;
  bool same = false;
};

// The stand-alone converter's run right after a conversion's over `folder`: the conversion's CSV files
// taken aside, the converter timed over the same files and its bytes compared with them. Fills the
// run's alone and same; the folder is left without outputs.
inline void StandAloneAfter(const Folder& folder, RunTimes& run) {
  const std::vector<Output> outputs = Outputs(folder);
  folder.RemoveOutputs();
  const auto start = SteadyClock::now();
  const bool wrote = StandAlone(folder);
  run.alone = Seconds(start, SteadyClock::now());
  run.same = wrote && SameOutputs(folder, outputs);
  folder.RemoveOutputs();
}

// The run pairs of the small and the large folder, iteration by iteration, and their counters
// (medians of the iterations): conv_<n>_s and standalone_<n>_s, ratio_<n> (the median of the pairs'
// conv / standalone) for both sizes n, per_file_<large>_vs_<small> (the conversion's time per file in
// the large folder over its time per file in the small one, iteration by iteration) and the same of
// the stand-alone converter.
struct SizePairs {
  std::vector<double> conv[2], alone[2], ratio[2], perFile, alonePerFile;
  bool same = true;

  static std::string Size(int k) { return std::to_string((k == 0 ? TheFolder() : TheLargeFolder()).sources.size()); }

  void Add(const RunTimes& small, const RunTimes& large) {
    const RunTimes* runs[] = {&small, &large};
    for (int k = 0; k < 2; ++k) {
      conv[k].push_back(runs[k]->conv);
      alone[k].push_back(runs[k]->alone);
      ratio[k].push_back(runs[k]->conv / runs[k]->alone);
      same = same && runs[k]->same;
    }
    const double files = static_cast<double>(TheLargeFolder().sources.size()) / TheFolder().sources.size();
    perFile.push_back(large.conv / small.conv / files);
    alonePerFile.push_back(large.alone / small.alone / files);
  }

  // The counters, and a line of each size's ratios per run pair with the pairs' times and one of the
  // times per file; fails the benchmark when the outputs differed.
  void Report(benchmark::State& state, const char* label) const {
    for (int k = 0; k < 2; ++k) {
      state.counters["conv_" + Size(k) + "_s"] = Median(conv[k]);
      state.counters["standalone_" + Size(k) + "_s"] = Median(alone[k]);
      state.counters["ratio_" + Size(k)] = Median(ratio[k]);
    }
    const std::string perFileName = "per_file_" + Size(1) + "_vs_" + Size(0);
    state.counters[perFileName] = Median(perFile);
    state.counters["standalone_" + perFileName] = Median(alonePerFile);
    for (int k = 0; k < 2; ++k) {
      std::printf("%s, %s files: ratios per run pair", label, Size(k).c_str());
      for (double r : ratio[k]) std::printf(" %.2f", r);
      std::printf(" (conversion");
      for (double c : conv[k]) std::printf(" %.3f", c);
      std::printf(" s; stand-alone");
      for (double a : alone[k]) std::printf(" %.3f", a);
      std::printf(" s)\n");
    }
    std::printf("%s: per file %s vs %s files", label, Size(1).c_str(), Size(0).c_str());
    for (double r : perFile) std::printf(" %.2f", r);
    std::printf(" (stand-alone");
    for (double r : alonePerFile) std::printf(" %.2f", r);
    std::printf(")\n");
    std::fflush(stdout);
    if (!same) state.SkipWithError("the conversion's CSV files differ from the stand-alone converter's");
  }
};

// Every box answered OK at once and the file dialog with `pick`: nothing else is asked of a
// conversion.
class AnsweringDialogs : public ui::Dialogs {
 public:
  std::string pick;

  std::string FileDialog(const ui::FileDialogRequest&) override { return pick; }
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

// The paints of a run from `start` to `end`: how many, and the longest stretch without one.
struct RunPaints {
  double count = 0.0;
  double perTenthSecond = 0.0;
  double maxGapMs = 0.0;
};
inline RunPaints PaintsDuring(const std::vector<SteadyClock::time_point>& times, SteadyClock::time_point start,
                              SteadyClock::time_point end) {
  RunPaints paints;
  double gap = 0.0;
  auto last = start;
  for (const auto t : times) {
    if (t < start || t > end) continue;
    paints.count += 1.0;
    gap = std::max(gap, Seconds(last, t));
    last = t;
  }
  gap = std::max(gap, Seconds(last, end));
  paints.perTenthSecond = paints.count / (Seconds(start, end) / 0.1);
  paints.maxGapMs = gap * 1e3;
  return paints;
}

}  // namespace q5::bench
