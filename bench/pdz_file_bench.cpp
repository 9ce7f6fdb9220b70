// Reading and writing a 2048-channel version-23 PDZ file from the page cache, against a plain
// open/read/close and a plain open/write/close of the same bytes. The write is broken down into its
// costs: the plain write, the same bytes to a temporary file renamed over the target, and that with
// the data flushed to the disk before the rename (which the library's replacing write leaves out).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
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

BENCHMARK(ReadPdzFile);
BENCHMARK(PlainRead);
BENCHMARK(WritePdzFile);
BENCHMARK(PlainWrite);
BENCHMARK(PlainWriteAndRename)->Arg(0)->Arg(1);

}  // namespace
