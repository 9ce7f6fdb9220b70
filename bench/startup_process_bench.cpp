// Start-up as a user sees it: the program (build*/bin/Q5KORU) and a bare toolkit window
// (bare_qt_window) each started as a whole process, in turns, several times, timed from the start
// of the process to its first shown window. A probe preloaded into both (startup_probe) reports
// when the application object is made and when the window is shown, and ends the process there.
//
// Counters (medians of the starts): bare_ms and program_ms from the start to the shown window,
// ratio (program_ms / bare_ms); bare_app_ms and program_app_ms up to the application object (the
// loading of the program and its libraries), and the rest up to the shown window (*_show_ms).
//
//   build-rel/bench/startup_process_bench              (offscreen without a display)
//   xvfb-run -a build-rel/bench/startup_process_bench  (through an X server)
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/bench_main.h"

extern char** environ;

namespace {

using SteadyClock = std::chrono::steady_clock;

constexpr int kStarts = 21;
constexpr int kTimeoutMs = 20000;

std::string gBenchFolder;

double Median(std::vector<double> values) {
  if (values.empty()) return 0.0;
  std::sort(values.begin(), values.end());
  const std::size_t mid = values.size() / 2;
  return values.size() % 2 != 0 ? values[mid] : (values[mid - 1] + values[mid]) / 2.0;
}

struct Start {
  bool ok = false;
  double appMs = 0.0;    // to the application object
  double shownMs = 0.0;  // to the shown window
};

// One start of `program` with the probe preloaded; the child ends itself at its shown window.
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
  const auto start = SteadyClock::now();
  const int spawned = posix_spawn(&child, path.c_str(), &actions, nullptr, argv, envp.data());
  posix_spawn_file_actions_destroy(&actions);
  ::close(fds[1]);
  if (spawned != 0) {
    ::close(fds[0]);
    return result;
  }
  for (;;) {
    pollfd p{fds[0], POLLIN, 0};
    if (::poll(&p, 1, kTimeoutMs) <= 0) break;
    char what = 0;
    if (::read(fds[0], &what, 1) != 1) break;
    const double ms = std::chrono::duration<double, std::milli>(SteadyClock::now() - start).count();
    if (what == 'A') result.appMs = ms;
    if (what == 'S') {
      result.shownMs = ms;
      result.ok = true;
      break;
    }
  }
  ::close(fds[0]);
  if (!result.ok) ::kill(child, SIGKILL);
  int status = 0;
  ::waitpid(child, &status, 0);
  return result;
}

void ProgramBesideBareWindow(benchmark::State& state) {
  const std::string bare = gBenchFolder + "bare_qt_window";
  const char* home = std::getenv("Q5KORU_HOME");
  const std::string program = std::string(home != nullptr ? home : ".") + "/Q5KORU";
  std::vector<double> bareMs, programMs, bareApp, programApp;
  bool ok = true;
  for (auto _ : state) {
    // One start of each first, to bring the files into the cache.
    ok = StartOnce(bare).ok && StartOnce(program).ok && ok;
    for (int i = 0; i < kStarts; ++i) {
      const Start b = StartOnce(bare);
      const Start p = StartOnce(program);
      ok = ok && b.ok && p.ok;
      bareMs.push_back(b.shownMs);
      bareApp.push_back(b.appMs);
      programMs.push_back(p.shownMs);
      programApp.push_back(p.appMs);
    }
  }
  state.counters["bare_ms"] = Median(bareMs);
  state.counters["program_ms"] = Median(programMs);
  state.counters["ratio"] = Median(programMs) / Median(bareMs);
  state.counters["bare_app_ms"] = Median(bareApp);
  state.counters["program_app_ms"] = Median(programApp);
  state.counters["bare_show_ms"] = Median(bareMs) - Median(bareApp);
  state.counters["program_show_ms"] = Median(programMs) - Median(programApp);
  if (!ok) state.SkipWithError("a start did not show its window");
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
