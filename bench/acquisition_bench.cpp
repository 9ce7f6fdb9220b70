// The packet poll's cost, against the simulated instrument on COM1 in virtual time, with the main
// window offscreen:
//
//   BM_PollTick/8192x4   one tick at the largest packet (8192 channels of 4 bytes, instrument mode,
//   BM_PollTick/2048x2   32,904 bytes) and at the default layout (2048 channels of 2 bytes): the
//                        packet wait, the reads, the decoding, the status record into the library,
//                        the vacuum reading, the counts, automatic gain and the refresh and drawing
//                        of the live spectrum. tick_pct is its share of the 440 ms tick (under 5).
//   BM_PollHour          an hour of acquisition at the default layout with the trigger held, the
//                        window's timers run in virtual time, one timed test a minute whose end
//                        saves the PDZ, text and CSV files and adds a line to the sample's workbook:
//                        every packet sent is taken or dropped as a run's first, none refused, every
//                        test saved, and the resident memory after the hour stays within 1 MB of its
//                        value after the first five minutes (rss_5min_mb, rss_hour_mb).
//
//   build-rel/bench/acquisition_bench          (offscreen; run from anywhere)
#include <benchmark/benchmark.h>

#include <QApplication>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>

#include "acquisition/acquisition_state.h"
#include "acquisition/packet_poll.h"
#include "acquisition/stop.h"
#include "bench/program_bench.h"
#include "energy_adjust/drevik.h"
#include "instrument_link/dpp_data.h"
#include "instrument_link/pic_version_filters.h"
#include "instrument_link/port_module.h"
#include "instrument_link/xray_zel.h"
#include "main_window/acquisition_commands.h"
#include "main_window/qv_pilot.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/scripted_dialogs.h"
#include "platform/ui/timer.h"
#include "platform/win32/clock.h"
#include "program/globals.h"
#include "program/library_binder.h"
#include "program/spectrum_utils.h"
#include "simulator/instrument.h"
#include "simulator/sim_device.h"
#include "simulator/sim_options.h"
#include "spectrum_library/energy_table.h"
#include "spectrum_library/header_records.h"
#include "spectrum_library/library_info.h"
#include "spectrum_view/view_services.h"
#include "spectrum_view/zoom.h"

namespace {

using namespace q5::app;
using namespace q5::core;
using Clock = std::chrono::steady_clock;

constexpr int kPort = 1;
constexpr double kTickSeconds = 0.440;
constexpr std::int64_t kMinuteMs = 60 * 1000;
constexpr std::int64_t kFiveMinutesMs = 5 * kMinuteMs;
constexpr std::int64_t kHourMs = 60 * 60 * 1000;
// Each minute of the hour holds one timed test this long, then waits idle for the next minute.
constexpr double kTimedTestSeconds = 50;
constexpr char kHourSample[] = "hour";

// The energy-adjustment settings that switch automatic gain on, on iron, copper and zinc.
constexpr const char* kEnergyAdjustSettings =
    "NominalGain: 20\nAutoGainThreshold: 100\nUseWeightedAve: no\nGainControlLines: 26,29,30\n"
    "AutoGainIterations: 100\nAutoGainIncrement: 0.002\nZeroShift: 4\n";

struct Shape {
  int channels;
  int bytesPerChannel;
  int periodMs;  // longer than the packet's time on the line at 115200 baud
};

// The program as the connect and the start leave it, on a fresh simulated instrument: the window
// shown, automatic gain on, three element lines, 115200 baud in instrument mode, an open-ended run.
class Program {
 public:
  explicit Program(const Shape& shape) : timers_(clock_) {
    q5::bench::Application("acquisition_bench");
    dialogs_.SetFailureHook([this](const std::string& message) {
      ++boxes_;
      std::fprintf(stderr, "box: %s\n", message.c_str());
    });
    previousDialogs_ = q5::ui::SetDialogs(&dialogs_);
    form_ = std::make_unique<QvPilot>();
    AcquisitionCommands_Connect(*form_);
    form_->show();
    QApplication::processEvents();
    q5::acq::Form_Reset();
    q5::acq::Packets() = {};

    Q5_QUARNEX(ReadEnergyTable)(nullptr, nullptr);
    const std::filesystem::path settings = std::filesystem::temp_directory_path() / "acquisition_bench_ZELQ5LE.INI";
    std::ofstream(settings) << kEnergyAdjustSettings;
    Q5_DREVIK(ReadEnergyTable_Adj)();
    gEnergyAdjIniOK = Q5_DREVIK(ReadINI)(settings.string().c_str()) != 0;
    std::filesystem::remove(settings);

    Q5_QUARNEX(Q5Mode_Set)(1);
    gSpecIndex = 0;
    PDZ_Header& header = gPDZHeader[0];
    header.FormatVersion = 23;
    header.NumChannels = static_cast<std::int16_t>(shape.channels);
    header.BytesPerChannel = static_cast<std::int16_t>(shape.bytesPerChannel);
    header.AdvancedHeaderBytes = 4;
    header.AccumulationMode = 1;
    header.eVCh = 20.0;
    header.Compton_Start = 1130.0;
    header.Compton_End = 1860.0;
    header.IntensityRatioMode = 2;
    Q5_QUARNEX(PDZ_Header_Update)(0, &header);
    gPdzLoaded = true;
    SpectrumBuffers_Resize();
    gNumElementLines = 3;
    ElementLineArrays_Resize();
    gElementLines[1] = ElementLine{26, 0};
    gElementLines[2] = ElementLine{29, 0};
    gElementLines[3] = ElementLine{30, 0};
    q5::view::View_Home();

    std::string error;
    const std::string options = "held=yes,channels=" + std::to_string(shape.channels) +
                                ",bpc=" + std::to_string(shape.bytesPerChannel) +
                                ",period=" + std::to_string(shape.periodMs);
    const std::optional<q5::sim::SimOptions> parsed = q5::sim::ParseSimOptions(options, error);
    static const std::optional<q5::sim::EnergyLines> table = q5::sim::EnergyLines::LoadProgramTable();
    instrument_ = std::make_shared<q5::sim::Instrument>(*parsed, table ? &*table : nullptr);
    q5::sim::AttachInstrument(kPort, instrument_);
    ::setenv(("Q5KORU_COM" + std::to_string(kPort)).c_str(), ("sim:" + options).c_str(), 1);

    gCommPort = kPort;
    q5::link::gCommType = 0;
    form_->MnBaudRate_Click(3);
    q5::link::Comm_Create();
    q5::link::gComm->CommPort(kPort);
    q5::link::gComm->Settings("115200,N,8,1");
    q5::link::gDPP = std::make_shared<q5::link::DPPData>();
    q5::link::gDPP->Port(q5::link::gComm);
    q5::link::gDPP->OpenPort(true);
    q5::link::gXRay = std::make_shared<q5::link::XRayZEL>();
    q5::link::gXRay->Port(q5::link::gComm);
    gPortOpen = true;
    gConnected = true;
    form_->Connection_ShowState(true);
    q5::acq::cmdStart_Click();
  }

  ~Program() {
    q5::link::gXRay.reset();
    q5::link::gDPP.reset();
    q5::link::gComm.reset();
    form_.reset();
    q5::ui::SetDialogs(previousDialogs_);
  }

  // Moves time on until the instrument has put one more whole packet in the port's queue.
  bool NextPacketQueued() {
    const int target = instrument_->packetsSent() + 1;
    const std::int32_t length = q5::acq::PacketLayout_Current().expectedBytes();
    for (int step = 0; step < 2000; ++step) {
      clock_.Advance(std::chrono::milliseconds(10));
      // The instrument catches up with the clock when the port asks it.
      const std::int32_t queued = q5::link::gComm->InBufferCount();
      if (instrument_->packetsSent() >= target && queued >= length) return true;
    }
    return false;
  }

  q5::win32::VirtualClock& clock() { return clock_; }
  q5::ui::VirtualTimers& timers() { return timers_; }
  q5::sim::Instrument& instrument() { return *instrument_; }
  // The boxes the program showed (each also written to the error stream).
  int boxes() const { return boxes_; }

 private:
  q5::win32::VirtualClock clock_;
  q5::ui::VirtualTimers timers_;
  q5::ui::ScriptedDialogs dialogs_;
  q5::ui::Dialogs* previousDialogs_ = nullptr;
  std::unique_ptr<QvPilot> form_;
  std::shared_ptr<q5::sim::Instrument> instrument_;
  int boxes_ = 0;
};

void BM_PollTick(benchmark::State& state) {
  const Shape shape{static_cast<int>(state.range(0)), static_cast<int>(state.range(1)),
                    state.range(1) == 4 ? 4000 : 1000};
  Program program(shape);
  // The first packet after the start is dropped; the rest are taken.
  if (!program.NextPacketQueued()) return state.SkipWithError("no packet came");
  q5::acq::SyncTimer_Timer();

  double total = 0;
  std::int64_t ticks = 0;
  for (auto _ : state) {
    if (!program.NextPacketQueued()) return state.SkipWithError("no packet came");
    const auto start = Clock::now();
    q5::acq::SyncTimer_Timer();
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    state.SetIterationTime(seconds);
    total += seconds;
    ++ticks;
  }
  if (!gEnergyAdjIniOK || Q5_QUARNEX(Xilinx_Ver)() < 9) return state.SkipWithError("automatic gain was off");
  if (q5::acq::Packets().taken != ticks) return state.SkipWithError("a packet was not taken");
  if (gDisplayMax <= 0) return state.SkipWithError("the live spectrum was not shown");
  state.counters["packet_bytes"] = q5::acq::PacketLayout_Current().expectedBytes();
  state.counters["tick_pct"] = 100.0 * total / static_cast<double>(ticks) / kTickSeconds;
}
BENCHMARK(BM_PollTick)->Args({8192, 4})->Args({2048, 2})->UseManualTime()->Unit(benchmark::kMillisecond);

// A timed test with every file type saved at its end and a result line for the workbook, started
// as the test-length dialog's OK starts it; an open-ended run under way is stopped first.
void TimedTest_Start(const std::filesystem::path& folder, int minute) {
  if (gAcquiring) q5::acq::cmdStop_Click();
  gDataFolder = folder.string() + "/";
  gSampleName = kHourSample;
  gTestTimeSec = kTimedTestSeconds;
  gMultipleRuns = false;
  gRunNumber = 1;
  gNumRuns = 1;
  gAutoSave = gAutoSavePDZ = gAutoSaveTXT = gAutoSaveCSV = 1;
  gTestRunning = true;
  if (minute == 0) gResultLines = q5::acq::ResultLines_Header();
  q5::acq::cmdStart_Click();
}

void BM_PollHour(benchmark::State& state) {
  for (auto _ : state) {
    Program program(Shape{2048, 2, 1000});
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / "acquisition_bench_hour";
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    if (CurrentMainForm() != nullptr) CurrentMainForm()->UpdateMenuBar_SortConc(0);
    int minute = 0;
    int saved = 0;
    const std::filesystem::path pdz = folder / (std::string(kHourSample) + ".pdz");
    auto run = [&](std::int64_t ms) {
      for (std::int64_t done = 0; done < ms; done += kMinuteMs, ++minute) {
        std::filesystem::remove(pdz);
        TimedTest_Start(folder, minute);
        program.timers().RunFor(std::min(kMinuteMs, ms - done));
        if (!gAcquiring && std::filesystem::exists(pdz)) ++saved;
      }
    };
    run(kFiveMinutesMs);
    const double early = q5::bench::ResidentMegabytes();
    run(kHourMs - kFiveMinutesMs);
    const double late = q5::bench::ResidentMegabytes();

    const q5::acq::PacketCounters counters = q5::acq::Packets();
    const std::int64_t refused = counters.wrongLength + counters.wrongType + counters.tooShort + counters.incomplete;
    const std::int64_t lost = program.instrument().packetsSent() - counters.taken - counters.firstDropped;
    bool allFiles = true;
    for (const char* extension : {".pdz", ".txt", ".csv", ".xlsx"}) {
      allFiles = allFiles && std::filesystem::exists(folder / (std::string(kHourSample) + extension));
    }
    std::filesystem::remove_all(folder);
    state.counters["packets_sent"] = program.instrument().packetsSent();
    state.counters["packets_taken"] = static_cast<double>(counters.taken);
    state.counters["packets_refused"] = static_cast<double>(refused);
    state.counters["tests_saved"] = saved;
    state.counters["rss_5min_mb"] = early;
    state.counters["rss_hour_mb"] = late;
    if (lost != 0) state.SkipWithError("a packet was lost");
    if (refused != 0) state.SkipWithError("a packet was refused");
    if (program.boxes() != 0) state.SkipWithError("the program showed a box");
    if (saved != minute || !allFiles || !gResultLines.empty()) state.SkipWithError("a test was not saved");
    if (late > early + 1.0) state.SkipWithError("resident memory grew by more than 1 MB");
  }
}
BENCHMARK(BM_PollHour)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

int main(int argc, char** argv) { return q5::bench::ProgramBenchMain(argc, argv); }
