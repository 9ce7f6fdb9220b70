// Remote orders back to back in real time: the program started as Main starts it (its own event
// loop, real clock, real timers), the simulated instrument on COM1 with a latching trigger that an
// operator's hand pulls after each open of the port (repull), and a controlling program on its own
// thread that writes the next Q5KORU.Config (under another name, renamed into place) as soon as the
// previous run's PDZ file appears. Every box the program shows is counted and answered at once
// (Abort where it offers Abort, else its first button), so nothing waits for a person.
//
// Reports "orders: n, boxes: m" with the counters orders (orders written), saved (runs saved),
// boxes (boxes shown) and order_s (the mean time from writing an order to its saved file). Target:
// every order saved, no box. Q5_ORDERS=<n> writes n orders instead of 20.
//
//   build-rel/bench/remote_orders_bench          (offscreen; run from anywhere; about 2 minutes)
//   BM_RemoteOrdersPastAnUnansweredBox: an order for a port with no device behind it raises
//   "INVALID PORT NUMBER", which nobody answers; three seconds later the next order is written and
//   must be served (its file saved), then another such box is left open and the exit marker written,
//   which must end the program. Reports the seconds from each write to its service (served_s,
//   exit_s); target: both served, each within a few seconds.
//
//   Q5_ORDERS_CLICK_START=1: the trigger held from power-on (sim:held=yes) and Start clicked as soon
//   as it is offered after each order instead (about 2 minutes); Q5_DEBUG_ORDERS=1: the link's state
//   every second.
#include <benchmark/benchmark.h>

#include <QApplication>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "acquisition/packet_poll.h"
#include "app_setup/settings_file.h"
#include "app_setup/startup_steps.h"
#include "bench/program_bench.h"
#include "evaluation/eval_services.h"
#include "file_commands/file_dialog.h"
#include "file_commands/pdz_load.h"
#include "instrument_link/message_box_seam.h"
#include "instrument_link/pic_version_filters.h"
#include "instrument_link/port_module.h"
#include "main_window/qv_pilot.h"
#include "main_window/startup.h"
#include "platform/ui/dialogs.h"
#include "platform/win32/clock.h"
#include "program/globals.h"
#include "program/library_binder.h"
#include "program/program_name.h"
#include "program/upper_services.h"
#include "program/variant_text.h"
#include "simulator/sim_device.h"
#include "spectrum_library/header_records.h"
#include "spectrum_view/view_services.h"
#include "spectrum_view/zoom.h"
#include "tests/support/program_folder.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace q5::app;
using namespace q5::core;
using q5::setup::ProgramEnded;
using q5::setup::SetEndHandler;
using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

constexpr int kOrders = 20;

int Orders() {
  const char* asked = std::getenv("Q5_ORDERS");
  const int n = asked != nullptr ? std::atoi(asked) : 0;
  return n > 0 ? n : kOrders;
}
constexpr const char* kInstrument = "sim:trigger=latch,repull=200";
// An order whose file has not come by then is lost; the controller goes on with the next.
constexpr auto kOrderLimit = std::chrono::seconds(20);

// The bench's dialogs: its message boxes are its own, every other dialog is cancelled.
class BoxesOnlyDialogs : public q5::ui::Dialogs {
 public:
  std::string FileDialog(const q5::ui::FileDialogRequest&) override { return {}; }
  std::optional<std::int32_t> ColorDialog(std::int32_t) override { return std::nullopt; }
  std::optional<q5::ui::FontChoice> FontDialog(const q5::ui::FontChoice&) override { return std::nullopt; }
  bool PrinterSetup() override { return false; }

 protected:
  std::optional<std::string> ShowInputBox(const std::string&, const std::string&, const std::string&) override {
    return std::nullopt;
  }
  bool ShowPrintDialog(const std::string&) override { return false; }
};

// Boxes answered at once and counted.
class CountingDialogs final : public BoxesOnlyDialogs {
 public:
  std::atomic<int> boxes{0};
  std::atomic<int> order{0};

 protected:
  int ShowMsgBox(const std::string& prompt, int flags, const std::string& title) override {
    ++boxes;
    std::fprintf(stderr, "order %d: box \"%s\": %s\n", order.load(), title.c_str(), prompt.c_str());
    switch (flags & 0x7) {
      case q5::ui::kVbAbortRetryIgnore: return q5::ui::kVbAbort;
      case q5::ui::kVbYesNoCancel:
      case q5::ui::kVbYesNo: return q5::ui::kVbNo;
      case q5::ui::kVbRetryCancel:
      case q5::ui::kVbOkCancel: return q5::ui::kVbCancel;
      default: return q5::ui::kVbOk;
    }
  }
};

// The controlling program: each order once the previous one's PDZ file is there.
struct Controller {
  std::string programFolder;
  std::string dataFolder;
  CountingDialogs* dialogs = nullptr;
  std::atomic<int> written{0};
  std::atomic<int> saved{0};
  std::atomic<bool> done{false};
  std::atomic<bool> quit{false};
  double totalOrderSeconds = 0;

  std::string RunFile(int order) const { return dataFolder + "/order" + std::to_string(order) + ".pdz"; }

  void Write(int order) const {
    const std::string staging = programFolder + "/order.tmp";
    {
      std::ofstream out(staging, std::ios::binary | std::ios::trunc);
      out << "FILENAME=" << dataFolder << "/order" << order << "\r\n"
          << "DURATIONTIME=1\r\nOUTPUTPDZ=TRUE\r\nAUTOTRIGGER=TRUE\r\nFILENAMEAUTOSEQ=FALSE\r\n";
    }
    fs::rename(staging, programFolder + "/Q5KORU.Config");
  }

  void Run() {
    for (int order = 1; order <= Orders() && !quit; ++order) {
      dialogs->order = order;
      const Clock::time_point start = Clock::now();
      Write(order);
      ++written;
      while (!quit && !fs::exists(RunFile(order)) && Clock::now() - start < kOrderLimit) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      }
      if (!fs::exists(RunFile(order))) continue;
      ++saved;
      totalOrderSeconds += std::chrono::duration<double>(Clock::now() - start).count();
    }
    done = true;
  }
};

void BM_RemoteOrders(benchmark::State& state) {
  q5::bench::Application("remote_orders_bench");
  for (auto _ : state) {
    q5::test::ProgramFolderCopy folder;
    q5::test::TempDir data;
    CountingDialogs dialogs;
    q5::ui::Dialogs* previousDialogs = q5::ui::SetDialogs(&dialogs);
    SetEndHandler([](int code) { throw ProgramEnded{code}; });
    SetProgramBaseName("Q5KORU");
    // Q5_ORDERS_CLICK_START: the instrument as tools/run sets it (trigger held from power-on) and a
    // person who clicks Start once each order has connected, instead of the operator's hand.
    const bool clickStart = std::getenv("Q5_ORDERS_CLICK_START") != nullptr;
    ::setenv("Q5KORU_COM1", clickStart ? "sim:held=yes" : kInstrument, 1);

    auto form = Program_Start("");

    Controller controller;
    controller.programFolder = folder.path();
    controller.dataFolder = data.path().string();
    controller.dialogs = &dialogs;
    std::thread hand([&controller] { controller.Run(); });
    Clock::time_point lastNote = Clock::now();
    int clicked = 0;
    while (!controller.done) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
      // As a person sees it: once the order has been read, Start is clicked as soon as it is offered.
      if (clickStart && clicked < controller.written && gSampleName == "order" + std::to_string(controller.written) &&
          form->cmdStart->isVisible() && form->cmdStart->isEnabled()) {
        clicked = controller.written;
        form->cmdStart->click();
      }
      if (std::getenv("Q5_DEBUG_ORDERS") != nullptr && Clock::now() - lastNote > std::chrono::seconds(1)) {
        lastNote = Clock::now();
        auto inst = q5::sim::InstrumentOnPort(1);
        std::fprintf(stderr,
                     "dbg order %d conn %d portOpen %d seqAuto %d acq %d trigStarted %d cts %d rts %d claimed %d err "
                     "'%s' autotrig %d cps %d taken %d wrongLen %d incompl %d expected %d\n",
                     dialogs.order.load(), gConnected, gPortOpen, gSeqAutoStart, gAcquiring, gTrigStarted,
                     inst ? inst->cts(q5::win32::TickMs()) : -1, inst ? inst->rts() : -1, inst ? inst->claimed() : -1,
                     q5::link::gCommErrorText.c_str(), gAutoTrigger, form->CpsTime1->Enabled(),
                     q5::acq::Packets().taken, q5::acq::Packets().wrongLength, q5::acq::Packets().incomplete,
                     q5::acq::PacketLayout_Current().expectedBytes());
      }
    }
    hand.join();

    // File > Exit: the program's own end, which disconnects and writes the settings.
    try {
      form->Menus().Action("MnExit")->trigger();
    } catch (const ProgramEnded&) {}

    std::printf("orders: %d, boxes: %d (runs saved: %d)\n", controller.written.load(), dialogs.boxes.load(),
                controller.saved.load());
    state.counters["orders"] = controller.written.load();
    state.counters["saved"] = controller.saved.load();
    state.counters["boxes"] = dialogs.boxes.load();
    state.counters["order_s"] = controller.saved > 0 ? controller.totalOrderSeconds / controller.saved : 0.0;
    if (controller.saved != Orders() || dialogs.boxes != 0) state.SkipWithError("orders lost or boxes shown");

    Program_Stop(form);
    SetEndHandler(nullptr);
    q5::ui::SetDialogs(previousDialogs);
    ::unsetenv("Q5KORU_COM1");
  }
}
BENCHMARK(BM_RemoteOrders)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

// Boxes nobody answers: each stays open, letting events run, until the box yield is due, as the Qt
// box's loop does.
class UnansweredDialogs final : public BoxesOnlyDialogs {
 public:
  std::atomic<int> boxes{0};
  std::atomic<int> open{0};

 protected:
  int ShowMsgBox(const std::string& prompt, int flags, const std::string& title) override {
    ++boxes;
    ++open;
    std::fprintf(stderr, "box left unanswered \"%s\": %s\n", title.c_str(), prompt.c_str());
    const q5::ui::BoxYieldWatch watch;
    Clock::time_point asked = Clock::now();
    for (;;) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
      if (Clock::now() - asked < std::chrono::milliseconds(q5::ui::kBoxYieldPollMs)) continue;
      asked = Clock::now();
      if (std::optional<q5::ui::BoxYield> due = watch.Due()) {
        --open;
        if (due->yielded) due->yielded(title, prompt);
        return q5::ui::SafeAnswer(flags);
      }
    }
  }
};

void WriteOrderFile(const std::string& programFolder, const std::string& dataFolder, const std::string& name,
                    int port) {
  const std::string staging = programFolder + "/order.tmp";
  {
    std::ofstream out(staging, std::ios::binary | std::ios::trunc);
    out << "FILENAME=" << dataFolder << "/" << name << "\r\nCOMPORTNUM=" << port
        << "\r\nDURATIONTIME=1\r\nOUTPUTPDZ=TRUE\r\nAUTOTRIGGER=TRUE\r\nFILENAMEAUTOSEQ=FALSE\r\n";
  }
  fs::rename(staging, programFolder + "/Q5KORU.Config");
}

void BM_RemoteOrdersPastAnUnansweredBox(benchmark::State& state) {
  q5::bench::Application("remote_orders_bench");
  for (auto _ : state) {
    q5::test::ProgramFolderCopy folder;
    q5::test::TempDir data;
    UnansweredDialogs dialogs;
    q5::ui::Dialogs* previousDialogs = q5::ui::SetDialogs(&dialogs);
    SetEndHandler([](int code) { throw ProgramEnded{code}; });
    SetProgramBaseName("Q5KORU");
    ::setenv("Q5KORU_COM1", kInstrument, 1);
    ::setenv("Q5KORU_COM7", "/nonexistent/q5koru-tty", 1);
    MainStartValues_Set();
    auto form = MainWindow_Load("");
    MainWindow_Show(*form);

    const std::string programFolder = folder.path();
    const std::string dataFolder = data.path().string();
    // The controlling program, on its own thread: the main thread may be inside a box's loop.
    std::atomic<double> servedSeconds{-1};
    std::atomic<bool> quit{false};
    std::atomic<std::int64_t> exitWrittenNs{0};
    std::thread hand([&] {
      const auto waitFor = [&](std::chrono::milliseconds span, const std::function<bool()>& until) {
        const Clock::time_point end = Clock::now() + span;
        while (!quit && Clock::now() < end && !until()) std::this_thread::sleep_for(std::chrono::milliseconds(20));
      };
      // A box nobody answers, then the next order.
      WriteOrderFile(programFolder, dataFolder, "nodevice", 7);
      waitFor(std::chrono::seconds(10), [&] { return dialogs.open > 0; });
      waitFor(std::chrono::seconds(3), [] { return false; });
      const Clock::time_point written = Clock::now();
      WriteOrderFile(programFolder, dataFolder, "served", 1);
      waitFor(std::chrono::seconds(30), [&] { return fs::exists(dataFolder + "/served.pdz"); });
      if (fs::exists(dataFolder + "/served.pdz")) {
        servedSeconds = std::chrono::duration<double>(Clock::now() - written).count();
      }
      // Another such box, then the exit marker.
      WriteOrderFile(programFolder, dataFolder, "nodevice2", 7);
      waitFor(std::chrono::seconds(10), [&] { return dialogs.open > 0; });
      waitFor(std::chrono::seconds(3), [] { return false; });
      exitWrittenNs = Clock::now().time_since_epoch().count();
      std::ofstream(programFolder + "/Q5KORU.Exit") << "";
    });
    double exitSeconds = -1;
    const Clock::time_point giveUp = Clock::now() + std::chrono::seconds(90);
    try {
      while (Clock::now() < giveUp) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    } catch (const ProgramEnded&) {
      if (exitWrittenNs != 0) {
        exitSeconds =
            std::chrono::duration<double>(Clock::now().time_since_epoch() - Clock::duration(exitWrittenNs.load()))
                .count();
      }
    }
    quit = true;
    hand.join();
    const bool ended = exitSeconds >= 0;
    std::printf("boxes left unanswered: %d, next order served after %.1f s, exit marker obeyed after %.1f s\n",
                dialogs.boxes.load(), servedSeconds.load(), exitSeconds);
    state.counters["boxes"] = dialogs.boxes.load();
    state.counters["served_s"] = servedSeconds.load();
    state.counters["exit_s"] = exitSeconds;
    if (servedSeconds < 0 || !ended) state.SkipWithError("an order or the exit marker waited behind a box");

    form.reset();
    SetEndHandler(nullptr);
    q5::ui::SetDialogs(previousDialogs);
    ::unsetenv("Q5KORU_COM1");
    ::unsetenv("Q5KORU_COM7");
  }
}
BENCHMARK(BM_RemoteOrdersPastAnUnansweredBox)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) { return q5::bench::ProgramBenchMain(argc, argv); }
