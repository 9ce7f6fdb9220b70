// Reading and writing a 2048-channel version-23 PDZ file from the page cache, against a plain
// open/read/close and a plain open/write/close of the same bytes. The write is broken down into its
// costs: the plain write, the same bytes to a temporary file renamed over the target, and that with
// the data flushed to the disk before the rename (which the library's replacing write leaves out).
//
// PdzWriteInFolder/<files>: the library's PDZ write into a folder that holds that many other files,
// side by side in one run with its floor, the same bytes written to a temporary file and renamed
// over a file of the same folder. Each iteration is one pair of 200 files a side, the sides taking
// turns file by file; counters: ratio (the median over the pairs of the library's time over the floor's),
// ratio_max, write_us and floor_us (medians per file), and first_write_ms, the first write into the
// folder, which looks through it once for leftover temporary files of killed saves.
//
//   build-rel/bench/pdz_file_bench --benchmark_filter=PdzWriteInFolder
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "spectrum_library/library_info.h"
#include "spectrum_library/pdz_file.h"
#include "tests/support/pdz_fixture.h"
#include "tests/support/temp_dir.h"

namespace {

using q5::test::pdz::Counts;
using q5::test::pdz::Extended;
using q5::test::pdz::Header;
using q5::test::pdz::InstrumentFile;

constexpr std::int16_t kChannels = 2048;

struct Files {
  Files() {
    bytes = InstrumentFile(Header(23, kChannels), Extended(), Counts(kChannels, 1000)).data();
    source = dir.file("source.pdz");
    target = dir.file("target.pdz");
    q5::test::ByteBuilder().bytes(bytes).writeTo(source);
    Q5Mode_Set(1);
    ReadPDZ(source.c_str());
  }
  q5::test::TempDir dir;
  std::vector<std::uint8_t> bytes;
  std::string source;
  std::string target;
};

Files& TheFiles() {
  static Files files;
  return files;
}

void ReadPdzFile(benchmark::State& state) {
  Files& f = TheFiles();
  for (auto _ : state) benchmark::DoNotOptimize(ReadPDZ(f.source.c_str()));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * f.bytes.size()));
}

void PlainRead(benchmark::State& state) {
  Files& f = TheFiles();
  std::vector<std::uint8_t> buffer(f.bytes.size() + 1);
  for (auto _ : state) {
    const int fd = ::open(f.source.c_str(), O_RDONLY | O_CLOEXEC);
    benchmark::DoNotOptimize(::read(fd, buffer.data(), buffer.size()));
    ::close(fd);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * f.bytes.size()));
}

void WritePdzFile(benchmark::State& state) {
  Files& f = TheFiles();
  Q5Mode_Set(1);
  PDZ_Header header{};
  std::memcpy(&header, f.bytes.data() + 2, sizeof header);
  for (auto _ : state) benchmark::DoNotOptimize(WritePDZ(&header, f.target.c_str()));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * f.bytes.size()));
}

void PlainWrite(benchmark::State& state) {
  Files& f = TheFiles();
  for (auto _ : state) {
    const int fd = ::open(f.target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    benchmark::DoNotOptimize(::write(fd, f.bytes.data(), f.bytes.size()));
    ::close(fd);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * f.bytes.size()));
}

// state.range(0): 1 flushes the temporary file to the disk before the rename.
void PlainWriteAndRename(benchmark::State& state) {
  Files& f = TheFiles();
  const std::string temp = f.dir.file(".target.pdz.tmp");
  for (auto _ : state) {
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    benchmark::DoNotOptimize(::write(fd, f.bytes.data(), f.bytes.size()));
    if (state.range(0) != 0) ::fsync(fd);
    ::close(fd);
    ::rename(temp.c_str(), f.target.c_str());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * f.bytes.size()));
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values.empty() ? 0.0 : values[values.size() / 2];
}

using Clock = std::chrono::steady_clock;

double Microseconds(Clock::time_point start, Clock::time_point end) {
  return std::chrono::duration<double, std::micro>(end - start).count();
}

void PdzWriteInFolder(benchmark::State& state) {
  Files& f = TheFiles();
  q5::test::TempDir dir;
  const auto count = static_cast<int>(state.range(0));
  for (int i = 0; i < count; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "S%05d.pdz", i);
    q5::test::ByteBuilder().bytes("x").writeTo(dir.file(name));
  }
  Q5Mode_Set(1);
  ReadPDZ(f.source.c_str());
  PDZ_Header header{};
  std::memcpy(&header, f.bytes.data() + 2, sizeof header);
  const std::string target = dir.file("target.pdz");
  const Clock::time_point firstStart = Clock::now();
  if (WritePDZ(&header, target.c_str()) != 0) {
    state.SkipWithError("the PDZ write failed");
    return;
  }
  const double firstWriteMs = Microseconds(firstStart, Clock::now()) / 1000.0;
  // The floor writes exactly the bytes the library wrote.
  std::ifstream written(target, std::ios::binary);
  const std::vector<char> bytes{std::istreambuf_iterator<char>(written), std::istreambuf_iterator<char>()};
  const std::string floorTarget = dir.file("floor.pdz");
  const std::string floorTemp = dir.file(".floor.pdz.tmp");

  // The two sides take turns file by file, so that a stall of the disk or the machine falls on both.
  constexpr int kFilesPerSide = 200;
  const auto floorWrite = [&] {
    const int fd = ::open(floorTemp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    benchmark::DoNotOptimize(::write(fd, bytes.data(), bytes.size()));
    ::close(fd);
    ::rename(floorTemp.c_str(), floorTarget.c_str());
  };
  std::vector<double> library, plain, ratios;
  for (auto _ : state) {
    double lib = 0;
    double flr = 0;
    for (int i = 0; i < kFilesPerSide; ++i) {
      const Clock::time_point start = Clock::now();
      benchmark::DoNotOptimize(WritePDZ(&header, target.c_str()));
      const Clock::time_point middle = Clock::now();
      floorWrite();
      const Clock::time_point end = Clock::now();
      lib += Microseconds(start, middle);
      flr += Microseconds(middle, end);
    }
    library.push_back(lib / kFilesPerSide);
    plain.push_back(flr / kFilesPerSide);
    ratios.push_back(lib / flr);
  }
  if (ratios.empty()) return;
  state.counters["ratio"] = Median(ratios);
  state.counters["ratio_max"] = *std::max_element(ratios.begin(), ratios.end());
  state.counters["write_us"] = Median(library);
  state.counters["floor_us"] = Median(plain);
  state.counters["first_write_ms"] = firstWriteMs;
  state.counters["files"] = count;
}

BENCHMARK(ReadPdzFile);
BENCHMARK(PlainRead);
BENCHMARK(WritePdzFile);
BENCHMARK(PlainWrite);
BENCHMARK(PlainWriteAndRename)->Arg(0)->Arg(1);
BENCHMARK(PdzWriteInFolder)->Arg(1000)->Arg(10000)->Iterations(15)->Unit(benchmark::kMillisecond);

}  // namespace
