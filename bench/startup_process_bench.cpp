// Start-up as a user sees it: the program (build*/bin/Q5KORU) beside two toolkit windows, each
// started as a whole process, several times, timed from the start of the process to its first frame
// on the screen. The fair measure is equivalent_qt_window: an ordinary toolkit window with the
// program's first frame (its menu tree, command row, spectrum plot with its energy scale and 11
// status panels) at the program's first size; bare_qt_window, an empty window of the same size,
// shows what the toolkit itself takes. A probe preloaded into every process (startup_probe) reports
// when the application object is made, when the first frame is on the screen (painted, flushed and
// a pixel of it read back from the display server), the window's size then, and when the main
// thread is idle after that, and ends the process there.
//
// Two roads, each in rounds of one start of each process, the order turning from round to round
// through every order of the three, so that the machine's changing load falls on all alike:
//   first start           the program without a settings file or an argument; the equivalent
//                         window's plot is empty;
//   last sample reopened  the program with the demonstration spectrum (made by make_demo_pdz) on
//                         its command line, as a returning user reopens one; the equivalent window
//                         plots a spectrum.
// One line per round: the three times to the first frame, the program's ratios to the equivalent
// and to the bare window, and the same ratios of the processor time the processes used to their
// first frame (all threads; on a loaded machine it varies far less than the time on the clock, which
// waits for a processor); then the median, least and greatest of the rounds' ratios and of each
// time, and the system's load average before and after the road. Counters (medians of the rounds'
// ratios, not ratios of the medians): ratio_equivalent, ratio_bare, equivalent_to_bare,
// cpu_ratio_equivalent and cpu_ratio_bare of the first start, reopen_* of the other road, and the
// times in ms.
//
// Q5_STARTUP_PAIRS asks for more rounds than 21 (fewer are not taken). Q5_STARTUP_COMPARE names the
// folder of another build of the program, started in every round as well (its ratio to the same
// equivalent window beside the program's), to compare two builds in one run. The program folder
// must hold no settings file (Q5KORU.Mca), or the first start is not one: the bench says so.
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
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/bench_main.h"

extern char** environ;

namespace {

constexpr int kLeastRounds = 21;
constexpr int kTimeoutMs = 20000;

std::string gBenchFolder;

std::int64_t MonotonicNs() {
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<std::int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

std::string LoadAverage() {
  std::ifstream in("/proc/loadavg");
  double one = 0.0;
  double five = 0.0;
  if (!(in >> one >> five)) return "unknown";
  char text[64];
  std::snprintf(text, sizeof text, "%.1f (1 min), %.1f (5 min)", one, five);
  return text;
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
  double cpuMs = 0.0;    // processor time of the whole process to the first frame
  int width = 0;         // the window's size at its first expose
  int height = 0;
};

// One start of `argv[0]` with the probe preloaded; the child ends itself after its last record.
Start StartOnce(std::vector<std::string> args) {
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
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);

  pid_t child = 0;
  const std::int64_t start = MonotonicNs();
  const int spawned = posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  ::close(fds[1]);
  if (spawned != 0) {
    ::close(fds[0]);
    return result;
  }
  // Records of a letter and a value (mostly the child's monotonic clock in nanoseconds), until the
  // idle record or the child's end.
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
    std::int64_t value = 0;
    std::memcpy(&value, received.data() + at + 1, sizeof value);
    const double ms = static_cast<double>(value - start) / 1e6;
    switch (received[at]) {
      case 'A': result.appMs = ms; break;
      case 'C': result.cpuMs = static_cast<double>(value) / 1e6; break;
      case 'S':
        result.width = static_cast<int>(value / 65536);
        result.height = static_cast<int>(value % 65536);
        break;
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
  std::vector<double> paint, app, afterApp, busy, toEquivalent, toBare, cpu, cpuToEquivalent, cpuToBare;
  int width = 0;
  int height = 0;

  void Add(const Start& s, const Start& equivalent, const Start& bare) {
    paint.push_back(s.paintMs);
    app.push_back(s.appMs);
    afterApp.push_back(s.paintMs - s.appMs);
    busy.push_back(s.busyMs);
    toEquivalent.push_back(equivalent.paintMs > 0.0 ? s.paintMs / equivalent.paintMs : 0.0);
    toBare.push_back(bare.paintMs > 0.0 ? s.paintMs / bare.paintMs : 0.0);
    cpu.push_back(s.cpuMs);
    cpuToEquivalent.push_back(equivalent.cpuMs > 0.0 ? s.cpuMs / equivalent.cpuMs : 0.0);
    cpuToBare.push_back(bare.cpuMs > 0.0 ? s.cpuMs / bare.cpuMs : 0.0);
    width = s.width;
    height = s.height;
  }
};

void PrintSpread(const char* what, const std::vector<double>& values) {
  const Spread s = SpreadOf(values);
  std::printf("  %-36s median %8.3f  least %8.3f  greatest %8.3f\n", what, s.median, s.least, s.greatest);
}

// The processes of one road: the bare window, the equivalent window, the program and, when asked,
// another build of the program.
struct Road {
  const char* name;
  const char* counterPrefix;
  std::vector<std::string> bare, equivalent, program, other;
};

// Runs the road's rounds and prints them; false when a start showed no first frame.
bool RunRoad(const Road& road, int rounds, benchmark::State& state) {
  const bool compare = !road.other.empty();
  const std::vector<std::string>* commands[] = {&road.bare, &road.equivalent, &road.program, &road.other};
  const int kinds = compare ? 4 : 3;
  bool ok = true;
  std::printf("\n%s (load average %s)\n", road.name, LoadAverage().c_str());
  // One start of each first, to bring the files into the cache.
  for (int k = 0; k < kinds; ++k) ok = StartOnce(*commands[k]).ok && ok;
  std::printf("round  bare_ms  equivalent_ms  program_ms  to_equivalent  to_bare%s  cpu: to_equivalent to_bare\n",
              compare ? "  compare_ms  compare_to_equivalent" : "");
  Series bare, equivalent, program, other;
  std::array<int, 4> order{0, 1, 2, 3};
  for (int i = 0; i < rounds; ++i) {
    std::array<Start, 4> s;
    for (int k = 0; k < kinds; ++k) s[static_cast<std::size_t>(order[k])] = StartOnce(*commands[order[k]]);
    std::next_permutation(order.begin(), order.begin() + kinds);
    for (int k = 0; k < kinds; ++k) ok = ok && s[static_cast<std::size_t>(k)].ok;
    bare.Add(s[0], s[1], s[0]);
    equivalent.Add(s[1], s[1], s[0]);
    program.Add(s[2], s[1], s[0]);
    if (compare) other.Add(s[3], s[1], s[0]);
    std::printf("%5d %8.2f %14.2f %11.2f %14.3f %8.3f", i + 1, s[0].paintMs, s[1].paintMs, s[2].paintMs,
                program.toEquivalent.back(), program.toBare.back());
    if (compare) std::printf(" %11.2f %22.3f", s[3].paintMs, other.toEquivalent.back());
    std::printf("  %17.3f %7.3f\n", program.cpuToEquivalent.back(), program.cpuToBare.back());
  }
  std::printf("%d rounds (ms; ratios of each round's starts), load average after: %s\n", rounds, LoadAverage().c_str());
  std::printf("  first frame's size: bare %dx%d, equivalent %dx%d, program %dx%d\n", bare.width, bare.height,
              equivalent.width, equivalent.height, program.width, program.height);
  PrintSpread("program to the equivalent window", program.toEquivalent);
  PrintSpread("program to the bare window", program.toBare);
  PrintSpread("equivalent to the bare window", equivalent.toBare);
  PrintSpread("bare to the first frame", bare.paint);
  PrintSpread("equivalent to the first frame", equivalent.paint);
  PrintSpread("program to the first frame", program.paint);
  PrintSpread("bare to the application", bare.app);
  PrintSpread("equivalent to the application", equivalent.app);
  PrintSpread("program to the application", program.app);
  PrintSpread("bare after the application", bare.afterApp);
  PrintSpread("equivalent after the application", equivalent.afterApp);
  PrintSpread("program after the application", program.afterApp);
  PrintSpread("cpu: program to the equivalent", program.cpuToEquivalent);
  PrintSpread("cpu: program to the bare window", program.cpuToBare);
  PrintSpread("cpu: equivalent to the bare window", equivalent.cpuToBare);
  PrintSpread("cpu: bare to the first frame", bare.cpu);
  PrintSpread("cpu: equivalent to the first frame", equivalent.cpu);
  PrintSpread("cpu: program to the first frame", program.cpu);
  PrintSpread("equivalent busy after the frame", equivalent.busy);
  PrintSpread("program busy after the frame", program.busy);
  if (compare) {
    PrintSpread("compare to the equivalent window", other.toEquivalent);
    PrintSpread("compare to the first frame", other.paint);
    PrintSpread("cpu: compare to the equivalent", other.cpuToEquivalent);
  }
  std::fflush(stdout);
  const std::string prefix = road.counterPrefix;
  state.counters[prefix + "ratio_equivalent"] = SpreadOf(program.toEquivalent).median;
  state.counters[prefix + "ratio_bare"] = SpreadOf(program.toBare).median;
  state.counters[prefix + "equivalent_to_bare"] = SpreadOf(equivalent.toBare).median;
  state.counters[prefix + "program_ms"] = SpreadOf(program.paint).median;
  state.counters[prefix + "equivalent_ms"] = SpreadOf(equivalent.paint).median;
  state.counters[prefix + "bare_ms"] = SpreadOf(bare.paint).median;
  state.counters[prefix + "cpu_ratio_equivalent"] = SpreadOf(program.cpuToEquivalent).median;
  state.counters[prefix + "cpu_ratio_bare"] = SpreadOf(program.cpuToBare).median;
  if (compare) {
    state.counters[prefix + "compare_ratio_equivalent"] = SpreadOf(other.toEquivalent).median;
    state.counters[prefix + "compare_cpu_ratio_equivalent"] = SpreadOf(other.cpuToEquivalent).median;
  }
  return ok;
}

void ProgramBesideEquivalentWindow(benchmark::State& state) {
  const char* home = std::getenv("Q5KORU_HOME");
  const std::string folder = home != nullptr ? home : ".";
  const std::string program = folder + "/Q5KORU";
  const char* compareHome = std::getenv("Q5_STARTUP_COMPARE");
  const std::string other = compareHome != nullptr ? std::string(compareHome) + "/Q5KORU" : std::string();
  const char* roundsAsked = std::getenv("Q5_STARTUP_PAIRS");
  const int rounds = std::max(kLeastRounds, roundsAsked != nullptr ? std::atoi(roundsAsked) : 0);
  if (std::filesystem::exists(folder + "/Q5KORU.Mca")) {
    std::printf("note: %s/Q5KORU.Mca exists: the program's first start reads it\n", folder.c_str());
  }

  // The demonstration spectrum, made for this run in a folder of its own.
  char pattern[] = "/tmp/q5_startup_XXXXXX";
  const char* made = ::mkdtemp(pattern);
  const std::string demo = made != nullptr ? std::string(made) + "/demo.pdz" : std::string();
  const std::string make = std::string(Q5_DEMO_PDZ) + " '" + folder + "/ZELEnergyTableRevision.csv' '" + demo + "'";
  if (made == nullptr || std::system(make.c_str()) != 0 || !std::filesystem::exists(demo)) {
    state.SkipWithError("the demonstration spectrum could not be made");
    return;
  }

  const std::string bare = gBenchFolder + "bare_qt_window";
  const std::string equivalent = gBenchFolder + "equivalent_qt_window";
  const Road first{"first start", "",
                   {bare},        {equivalent},
                   {program},     other.empty() ? std::vector<std::string>{} : std::vector<std::string>{other}};
  const Road reopened{"last sample reopened (the demonstration spectrum on the command line)",
                      "reopen_",
                      {bare},
                      {equivalent, "--spectrum"},
                      {program, demo},
                      other.empty() ? std::vector<std::string>{} : std::vector<std::string>{other, demo}};
  bool ok = true;
  for (auto _ : state) {
    ok = RunRoad(first, rounds, state) && ok;
    ok = RunRoad(reopened, rounds, state) && ok;
  }
  std::error_code error;
  std::filesystem::remove_all(made, error);
  if (!ok) state.SkipWithError("a start did not show its first frame");
}
BENCHMARK(ProgramBesideEquivalentWindow)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  // Without a display all start offscreen, as the program does.
  if (std::getenv("DISPLAY") == nullptr && std::getenv("WAYLAND_DISPLAY") == nullptr) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
  }
  const std::string exe = argv[0];
  gBenchFolder = exe.substr(0, exe.rfind('/') + 1);
  if (gBenchFolder.empty()) gBenchFolder = "./";
  return q5::bench::ProgramBenchMain(argc, argv);
}
