// The group conversion of 2048-channel PDZ files to CSV as a user runs it, in a folder of 1000 files
// and in one of 10,000, on an X server: the
// program's start-up steps and main window shown and exposed through the toolkit's xcb platform,
// Setup > "Group Conversion..." chosen by mouse clicks on the menu bar and on the opened menu, the
// dialog filled with clicks ("PDZ Name" answered with a file of the folder, "Output CSV" ticked, the
// rest as it comes up) and "E&xecute PDZ" clicked. The time runs from the click on the menu item to
// the run's closing box ("PDZ Conversion finished !"), the last file written before it. Beside it,
// in the same process, the stand-alone converter of conversion_bench over the same files, right
// after each run (a run pair); the outputs of both are compared byte for byte. Each iteration runs a
// pair in the small folder, then one in the large folder; one such iteration before the measured
// five is left out.
//
// It measures twice: without an assistive client, and then, in a process of its own started with
// --atspi-client, with one listening as a screen reader does (bench/atspi_client.h: a private
// session bus, the accessibility registry and a client registered for property, text and state
// changes). The toolkit looks for a screen reader only as it starts, hence the second process.
// --no-atspi-client measures only the first case, --atspi-client only the second.
//
// Counters (medians of the five iterations), for n = 1000 and 10000: conv_<n>_s and
// standalone_<n>_s, ratio_<n> (the median of the pairs' conv / standalone; within 2x) and
// ratio_max_<n>, per_file_10000_vs_1000 (the conversion's time per file in the large folder over its
// time per file in the small one, iteration by iteration; within 1.3x) and the same of the
// stand-alone converter; of the small folder's runs: paints of the spectrum picture from the click
// to the closing box, paints_per_100ms and the longest time without one (max_paint_gap_ms), the time
// from the click to the dialog exposed on the screen (dialog_shown_ms, part of the run's time), and
// with a client the events it received during a run (client_events). Each case also prints its
// ratios per run pair on a line of its own. Q5_CONVERSION_LARGE=<n> measures the large folder at n
// files instead (the counters carry n).
//
//   xvfb-run -a build-rel/bench/conversion_menu_bench
//
// Without an X display (DISPLAY unset) it says so and measures nothing; conversion_bench measures
// the same run offscreen.
#include <benchmark/benchmark.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app_setup/startup_steps.h"
#include "bench/atspi_client.h"
#include "bench/bench_main.h"
#include "bench/conversion_runs.h"
#include "main_window/qv_pilot.h"
#include "main_window/startup.h"
#include "main_window/wiring.h"
#include "platform/ui/application.h"
#include "platform/ui/dialogs.h"
#include "platform/win32/clock.h"
#include "program/globals.h"
#include "program/main_form.h"
#include "program/version.h"
#include "tests/support/program_folder.h"

namespace {

using namespace q5;
using namespace q5::bench;

constexpr char kFinished[] = "PDZ Conversion finished !";
constexpr int kRunPairs = 5;

// The listening client while one runs (--atspi-client), else null.
AtSpiClient* gClient = nullptr;

// The user's answers: the file dialog picks the folder's first file, and every box is answered OK;
// the closing box of a run is when the run is done.
class UserDialogs : public AnsweringDialogs {
 public:
  std::optional<SteadyClock::time_point> finished;
  std::string lastBox;

 protected:
  int ShowMsgBox(const std::string& prompt, int, const std::string&) override {
    if (prompt == kFinished) finished = SteadyClock::now();
    lastBox = prompt;
    return ui::kVbOk;
  }
};

UserDialogs& TheDialogs() {
  static UserDialogs dialogs;
  return dialogs;
}

// The program's start-up on the X server, from a program folder of its own without a settings
// file: the main window shown and exposed.
app::QvPilot& TheWindow() {
  static app::QvPilot* window = [] {
    static int argc = 1;
    static char name[] = "conversion_menu_bench";
    static char* argv[] = {name, nullptr};
    qputenv("QT_QPA_PLATFORM", "xcb");
    // Never destroyed, as the program's own is not: the window outlives every case.
    new ui::Application(argc, argv);
    QApplication::setApplicationName(core::kProgramTitle);
    app::Wiring_Install();
    core::Globals_InitDefaults();
    core::gSavedMousePointer = 0;
    core::gXRayADCValid = false;
    ui::SetDialogs(&TheDialogs());
    static test::ProgramFolderCopy folder;
    auto* form = app::Program_Start("").release();
    if (!QTest::qWaitForWindowExposed(form)) std::fprintf(stderr, "the main window was not exposed\n");
    return form;
  }();
  return *window;
}

template <typename T = QWidget>
T* Child(QWidget& parent, const char* name) {
  return parent.findChild<T*>(QString::fromLatin1(name));
}

// The dialog's part of the user: once the dialog is on the screen, "PDZ Name", "Output CSV" and
// "E&xecute PDZ" clicked, and after the run's box "&Done"; a control that is not there to click
// ends the show with Escape, and failure names it.
class DialogUser {
 public:
  explicit DialogUser(app::QvPilot& window) : window_(window) {
    poll_.setInterval(1);
    QObject::connect(&poll_, &QTimer::timeout, [this] { Act(); });
    poll_.start();
  }
  bool done() const { return done_; }
  std::string failure;
  // When the dialog was on the screen and the clicks in it began.
  SteadyClock::time_point shown;

 private:
  void Act() {
    QWidget* dialog = Child(window_, "PPDCnvt");
    if (dialog == nullptr || !dialog->isVisible() || dialog->windowHandle() == nullptr ||
        !dialog->windowHandle()->isExposed()) {
      return;
    }
    poll_.stop();
    shown = SteadyClock::now();
    if (!Click(*dialog, "Cmd1(0)") || !Click(*dialog, "chkOutputs(2)") || !Click(*dialog, "Cmd1(3)")) {
      QTest::keyClick(dialog, Qt::Key_Escape);
      return;
    }
    done_ = true;
    Click(*dialog, "Cmd1(2)");
  }
  bool Click(QWidget& dialog, const char* name) {
    auto* button = Child<QAbstractButton>(dialog, name);
    if (button == nullptr || !button->isVisible() || !button->isEnabled()) {
      failure = std::string("no usable ") + name + " in the dialog";
      return false;
    }
    QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
    return true;
  }

  app::QvPilot& window_;
  QTimer poll_;
  bool done_ = false;
};

// Setup opened from the menu bar by a click, and once the menu is on the screen, "Group
// Conversion..." clicked in it. Answers the time of that click, or nothing when the menu did not
// come up.
std::optional<SteadyClock::time_point> ChooseGroupConversion(app::QvPilot& window) {
  QAction* setup = window.Menus().Action("M1Setup");
  QMenu* menu = window.Menus().Menu("M1Setup");
  QAction* item = window.Menus().Action("MnGCvnt");
  QMenuBar* bar = window.menuBar();
  QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(setup).center());
  if (!QTest::qWaitForWindowExposed(menu)) return std::nullopt;
  const auto click = SteadyClock::now();
  QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(item).center());
  return click;
}

// One run from the menu over a folder and the stand-alone converter's run after it.
struct MenuRun : RunTimes {
  double shownMs = 0.0;
  RunPaints paints;
  double heard = 0.0;
  std::string failure;
};
MenuRun RunFromTheMenu(app::QvPilot& window, const Folder& folder) {
  MenuRun run;
  UserDialogs& dialogs = TheDialogs();
  dialogs.pick = folder.sources.front();
  folder.RemoveOutputs();
  QApplication::processEvents();
  dialogs.finished.reset();
  PaintCounter counter(window.PicSpec);
  DialogUser user(window);
  const long long heardBefore = gClient != nullptr ? gClient->Received() : 0;
  const std::optional<SteadyClock::time_point> start = ChooseGroupConversion(window);
  if (!start || !user.done() || !dialogs.finished) {
    run.failure = !start                  ? "the Setup menu did not come up"
                  : !user.failure.empty() ? user.failure
                                          : "the run ended without its box (" + dialogs.lastBox + ")";
    return run;
  }
  run.paints = PaintsDuring(counter.times, *start, *dialogs.finished);
  if (gClient != nullptr) {
    // What is still on its way to the client arrives before it is asked.
    QApplication::processEvents();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    run.heard = static_cast<double>(gClient->Received() - heardBefore);
  }
  StandAloneAfter(folder, run);
  run.conv = Seconds(*start, *dialogs.finished);
  run.shownMs = Seconds(*start, user.shown) * 1e3;
  return run;
}

void ConversionFromTheMenu(benchmark::State& state, const char* label) {
  app::QvPilot& window = TheWindow();
  core::SetMainForm(&window);
  const Folder* folders[] = {&TheFolder(), &TheLargeFolder()};
  SizePairs pairs;
  std::vector<double> paints, perTenth, gaps, shown, heard;
  // One run at each size first, unmeasured: the dialog's first show and the first use of what every
  // run uses.
  for (const Folder* folder : folders) {
    const MenuRun first = RunFromTheMenu(window, *folder);
    if (!first.failure.empty()) {
      state.SkipWithError(first.failure.c_str());
      return;
    }
  }
  for (auto _ : state) {
    MenuRun runs[2];
    for (int k = 0; k < 2; ++k) {
      runs[k] = RunFromTheMenu(window, *folders[k]);
      if (!runs[k].failure.empty()) break;
    }
    if (!runs[0].failure.empty() || !runs[1].failure.empty()) {
      state.SkipWithError((runs[0].failure.empty() ? runs[1] : runs[0]).failure.c_str());
      break;
    }
    pairs.Add(runs[0], runs[1]);
    shown.push_back(runs[0].shownMs);
    paints.push_back(runs[0].paints.count);
    perTenth.push_back(runs[0].paints.perTenthSecond);
    gaps.push_back(runs[0].paints.maxGapMs);
    heard.push_back(runs[0].heard);
  }
  if (state.error_occurred()) return;
  for (int k = 0; k < 2; ++k) {
    state.counters["ratio_max_" + SizePairs::Size(k)] = *std::max_element(pairs.ratio[k].begin(), pairs.ratio[k].end());
  }
  state.counters["paints"] = Median(paints);
  state.counters["paints_per_100ms"] = Median(perTenth);
  state.counters["max_paint_gap_ms"] = Median(gaps);
  state.counters["dialog_shown_ms"] = Median(shown);
  if (gClient != nullptr) state.counters["client_events"] = Median(heard);
  pairs.Report(state, label);
}

// The same benchmark with a listening client, in a process of its own; its output goes where
// this one's goes. Waits at most 15 minutes.
int MeasureWithClient(char* self, const std::vector<char*>& args) {
  std::vector<char*> argv{self, const_cast<char*>("--atspi-client")};
  argv.insert(argv.end(), args.begin() + 1, args.end());
  argv.push_back(nullptr);
  std::fflush(stdout);
  pid_t pid = -1;
  if (::posix_spawn(&pid, self, nullptr, nullptr, argv.data(), environ) != 0) {
    std::fprintf(stderr, "conversion_menu_bench: cannot start %s --atspi-client\n", self);
    return 1;
  }
  int status = 0;
  for (int i = 0; i < 15 * 60 * 10 && ::waitpid(pid, &status, WNOHANG) == 0; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  if (::waitpid(pid, &status, WNOHANG) == 0) {
    std::fprintf(stderr, "conversion_menu_bench: the run with a listening client took over 15 minutes; ended\n");
    ::kill(pid, SIGTERM);
    ::waitpid(pid, &status, 0);
    return 1;
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}

}  // namespace

int main(int argc, char** argv) {
  const char* display = std::getenv("DISPLAY");
  if (display == nullptr || *display == '\0') {
    std::fprintf(stderr,
                 "conversion_menu_bench: no X display; the conversion from the menu on an X server is not "
                 "measured (run it as xvfb-run -a %s)\n",
                 argv[0]);
    return 0;
  }
  bool listening = false;
  bool plainOnly = false;
  std::vector<char*> args;
  for (int i = 0; i < argc; ++i) {
    if (std::strcmp(argv[i], "--atspi-client") == 0) {
      listening = true;
    } else if (std::strcmp(argv[i], "--no-atspi-client") == 0) {
      plainOnly = true;
    } else {
      args.push_back(argv[i]);
    }
  }
  static q5::bench::AtSpiClient client;
  if (listening) {
    if (!client.Start(Q5_BENCH_SOURCE_DIR "/atspi_listener.py")) {
      std::fprintf(stderr, "conversion_menu_bench: no listening assistive client: %s\n", client.error().c_str());
      return 1;
    }
    gClient = &client;
  }
  const char* label = listening ? "AT-SPI client listening" : "no assistive client";
  benchmark::RegisterBenchmark(
      listening ? "ConversionFromTheMenu/atspi_client_listening" : "ConversionFromTheMenu/no_assistive_client",
      ConversionFromTheMenu, label)
      ->Iterations(kRunPairs)
      ->Unit(benchmark::kMillisecond);
  std::vector<char*> benchArgs = args;
  int benchArgc = static_cast<int>(benchArgs.size());
  benchArgs.push_back(nullptr);
  const int result = q5::bench::ProgramBenchMain(benchArgc, benchArgs.data());
  if (listening || plainOnly || result != 0) return result;
  return MeasureWithClient(argv[0], args);
}
