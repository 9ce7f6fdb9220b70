// Start-up as a user sees it: the program (build*/bin/Q5KORU) and a bare toolkit window
// (bare_qt_window) each started as a whole process, in pairs, several times, timed from the start
// of the process to its first frame on the screen. A probe preloaded into both (startup_probe)
// reports when the application object is made, when the first frame is on the screen (painted,
// flushed and a pixel of it read back from the display server) and when the main thread is idle
// after that, and ends the process there.
//
// Each pair starts the two one after the other, the order alternating from pair to pair, so that
// the machine's changing load falls on both alike. One line per pair: both times to the first
// frame and their ratio; then the median, least and greatest of the pairs' ratios, and of each
// time. Counters (medians): ratio (of the pairs' ratios, not of the medians), bare_ms and
// program_ms to the first frame, *_app_ms to the application object (the loading of the program
// and its libraries), *_busy_ms from the first frame to the idle main thread; printed besides, the
// time from the application object to the first frame.
//
// Q5_STARTUP_PAIRS asks for more pairs than 21 (fewer are not taken). Q5_STARTUP_COMPARE names the
// folder of another build of the program, started in every pair as well (its ratio to the same bare
// window beside the program's), to compare two builds in one run.
//
//   build-rel/bench/startup_process_bench              (offscreen without a display)
//   xvfb-run -a build-rel/bench/startup_process_bench  (through an X server)
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench/bench_main.h"

extern char** environ;

namespace {

constexpr int kLeastPairs = 21;
constexpr int kTimeoutMs = 20000;

std::string gBenchFolder;

std::int64_t MonotonicNs() {
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<std::int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

struct Spread {
  double median = 0.0;
  double least = 0.0;
  double greatest = 0.0;
};

Spread SpreadOf(std::vector<double> values) {
  if (values.empty()) return {};
  std::sort(values.begin(), values.end());
  const std::size_t mid = values.size() / 2;
  const double median = values.size() % 2 != 0 ? values[mid] : (values[mid - 1] + values[mid]) / 2.0;
  return {median, values.front(), values.back()};
}

struct Start {
  bool ok = false;
  double appMs = 0.0;    // to the application object
  double paintMs = 0.0;  // to the first frame on the screen
  double busyMs = -1.0;  // from the first frame to the idle main thread; -1 when it never was
};

// One start of `program` with the probe preloaded; the child ends itself after its last record.
Start StartOnce(const std::string& program) {
  Start result;
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return result;
  // The write end goes to the child as descriptor 3.
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 3);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string entry = *e;
    if (entry.rfind("LD_PRELOAD=", 0) != 0 && entry.rfind("Q5_STARTUP_PROBE_FD=", 0) != 0) env.push_back(entry);
  }
  env.push_back("LD_PRELOAD=" + gBenchFolder + "libq5_startup_probe.so");
  env.push_back("Q5_STARTUP_PROBE_FD=3");
  std::vector<char*> envp;
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::string path = program;
  char* argv[] = {path.data(), nullptr};

  pid_t child = 0;
  const std::int64_t start = MonotonicNs();
  const int spawned = posix_spawn(&child, path.c_str(), &actions, nullptr, argv, envp.data());
  posix_spawn_file_actions_destroy(&actions);
  ::close(fds[1]);
  if (spawned != 0) {
    ::close(fds[0]);
    return result;
  }
  // Records of a letter and the child's monotonic clock in nanoseconds, until the idle record or
  // the child's end.
  constexpr std::size_t kRecord = 1 + sizeof(std::int64_t);
  std::string received;
  bool ended = false;
  int status = 0;
  const std::int64_t deadline = start + std::int64_t{kTimeoutMs} * 1000000;
  const auto idleReceived = [&] {
    for (std::size_t at = 0; at + kRecord <= received.size(); at += kRecord) {
      if (received[at] == 'I') return true;
    }
    return false;
  };
  while (!ended && !idleReceived() && MonotonicNs() < deadline) {
    pollfd p{fds[0], POLLIN, 0};
    if (::poll(&p, 1, 50) > 0) {
      char buffer[256];
      const ssize_t n = ::read(fds[0], buffer, sizeof buffer);
      if (n > 0) received.append(buffer, static_cast<std::size_t>(n));
    }
    ended = ::waitpid(child, &status, WNOHANG) == child;
  }
  // What the child wrote before it ended.
  for (;;) {
    pollfd p{fds[0], POLLIN, 0};
    char buffer[256];
    if (::poll(&p, 1, 0) <= 0) break;
    const ssize_t n = ::read(fds[0], buffer, sizeof buffer);
    if (n <= 0) break;
    received.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fds[0]);
  double paintAt = -1.0;
  for (std::size_t at = 0; at + kRecord <= received.size(); at += kRecord) {
    std::int64_t ns = 0;
    std::memcpy(&ns, received.data() + at + 1, sizeof ns);
    const double ms = static_cast<double>(ns - start) / 1e6;
    switch (received[at]) {
      case 'A': result.appMs = ms; break;
      case 'P':
        result.paintMs = paintAt = ms;
        result.ok = true;
        break;
      case 'I':
        if (paintAt >= 0.0) result.busyMs = ms - paintAt;
        break;
      default: break;
    }
  }
  if (!ended) {
    ::kill(child, SIGKILL);
    ::waitpid(child, &status, 0);
  }
  return result;
}

struct Series {
  std::vector<double> paint, app, afterApp, busy, ratio;

  void Add(const Start& s, const Start& bare) {
    paint.push_back(s.paintMs);
    app.push_back(s.appMs);
    afterApp.push_back(s.paintMs - s.appMs);
    busy.push_back(s.busyMs);
    ratio.push_back(bare.paintMs > 0.0 ? s.paintMs / bare.paintMs : 0.0);
  }
};

void PrintSpread(const char* what, const std::vector<double>& values) {
  const Spread s = SpreadOf(values);
  std::printf("  %-30s median %8.3f  least %8.3f  greatest %8.3f\n", what, s.median, s.least, s.greatest);
}

void ProgramBesideBareWindow(benchmark::State& state) {
  const std::string bare = gBenchFolder + "bare_qt_window";
  const char* home = std::getenv("Q5KORU_HOME");
  const std::string program = std::string(home != nullptr ? home : ".") + "/Q5KORU";
  const char* compareHome = std::getenv("Q5_STARTUP_COMPARE");
  const std::string other = compareHome != nullptr ? std::string(compareHome) + "/Q5KORU" : std::string();
  const char* pairsAsked = std::getenv("Q5_STARTUP_PAIRS");
  const int pairs = std::max(kLeastPairs, pairsAsked != nullptr ? std::atoi(pairsAsked) : 0);
  Series bareRuns, programRuns, otherRuns;
  bool ok = true;
  for (auto _ : state) {
    // One start of each first, to bring the files into the cache.
    ok = StartOnce(bare).ok && StartOnce(program).ok && (other.empty() || StartOnce(other).ok) && ok;
    std::printf("pair  bare_ms  program_ms  ratio%s  idle after the frame: bare_ms program_ms\n",
                other.empty() ? "" : "  compare_ms  compare_ratio");
    for (int i = 0; i < pairs; ++i) {
      Start b, p, o;
      if (i % 2 == 0) {
        b = StartOnce(bare);
        p = StartOnce(program);
        if (!other.empty()) o = StartOnce(other);
      } else {
        if (!other.empty()) o = StartOnce(other);
        p = StartOnce(program);
        b = StartOnce(bare);
      }
      ok = ok && b.ok && p.ok && (other.empty() || o.ok);
      bareRuns.Add(b, b);
      programRuns.Add(p, b);
      if (!other.empty()) otherRuns.Add(o, b);
      std::printf("%4d %8.2f %11.2f %6.3f", i + 1, b.paintMs, p.paintMs, programRuns.ratio.back());
      if (!other.empty()) std::printf(" %11.2f %14.3f", o.paintMs, otherRuns.ratio.back());
      std::printf("  %8.2f %10.2f\n", b.busyMs, p.busyMs);
    }
  }
  std::printf("%d pairs (ms; ratio of each pair's program to its bare window):\n", pairs);
  PrintSpread("ratio", programRuns.ratio);
  PrintSpread("bare to the first frame", bareRuns.paint);
  PrintSpread("program to the first frame", programRuns.paint);
  PrintSpread("bare to the application", bareRuns.app);
  PrintSpread("program to the application", programRuns.app);
  PrintSpread("bare after the application", bareRuns.afterApp);
  PrintSpread("program after the application", programRuns.afterApp);
  PrintSpread("bare busy after the frame", bareRuns.busy);
  PrintSpread("program busy after the frame", programRuns.busy);
  if (!other.empty()) {
    PrintSpread("compare ratio", otherRuns.ratio);
    PrintSpread("compare to the first frame", otherRuns.paint);
    PrintSpread("compare busy after the frame", otherRuns.busy);
  }
  std::fflush(stdout);
  state.counters["ratio"] = SpreadOf(programRuns.ratio).median;
  state.counters["ratio_least"] = SpreadOf(programRuns.ratio).least;
  state.counters["ratio_greatest"] = SpreadOf(programRuns.ratio).greatest;
  state.counters["bare_ms"] = SpreadOf(bareRuns.paint).median;
  state.counters["program_ms"] = SpreadOf(programRuns.paint).median;
  state.counters["bare_app_ms"] = SpreadOf(bareRuns.app).median;
  state.counters["program_app_ms"] = SpreadOf(programRuns.app).median;
  state.counters["bare_busy_ms"] = SpreadOf(bareRuns.busy).median;
  state.counters["program_busy_ms"] = SpreadOf(programRuns.busy).median;
  if (!other.empty()) state.counters["compare_ratio"] = SpreadOf(otherRuns.ratio).median;
  if (!ok) state.SkipWithError("a start did not show its first frame");
}
BENCHMARK(ProgramBesideBareWindow)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  // Without a display both start offscreen, as the program does.
  if (std::getenv("DISPLAY") == nullptr && std::getenv("WAYLAND_DISPLAY") == nullptr) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
  }
  const std::string exe = argv[0];
  gBenchFolder = exe.substr(0, exe.rfind('/') + 1);
  if (gBenchFolder.empty()) gBenchFolder = "./";
  return q5::bench::ProgramBenchMain(argc, argv);
}
