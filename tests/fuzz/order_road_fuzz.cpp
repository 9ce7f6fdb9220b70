// Orders followed after they are read: a script of orders, trigger pulls, exit markers and file
// faults in the program folder and the data folder, against the simulated instrument, with the
// window's timers (the housekeeping tick, the packet poll, the reconnect) ticking in virtual time.
// Only what a person or a controlling program sees is used: the files of the two folders, the
// instrument's hands and the notice line. The rules:
//   - every order the program takes that arms a run ends in its files or in a notice line: a file
//     of the data folder under its name, or a notice after its take that names it, or that refuses
//     it (or says it cannot run) before the next order is taken;
//   - nothing is replaced unkept: every file the script put in the data folder (an earlier test
//     in an order's way) is still there at the end, under its own name or kept aside;
//   - an exit marker the program may delete is gone at the end, one it may not is reported;
//   - the order file is taken within a bounded time once no run stands in its way.
//
// Input: a run of steps, each a step byte (its value modulo 10) and its argument bytes:
//   0 o a  an order: o bits 0-1 its name (alpha beta gamma alpha), bits 2-4 its time (1-8 s),
//          bit 5 FILENAMEAUTOSEQ=TRUE, bit 6 written in place (else renamed into place), bit 7
//          without AUTOTRIGGER=TRUE (refused); a bit 0 OUTPUTTXT, bit 1 OUTPUTCSV, bits 2-4
//          FILENAMESEQNUM
//   1      the trigger pulled        2   the trigger let go
//   3      the exit marker           4   an exit marker the program may not delete
//   5 n    an earlier test in the way of the order named by n (bits 0-1), or (bit 2) one kept aside
//          already under the name an earlier test is kept as
//   6      the data folder moved away, or back
//   7      the instrument's cable pulled, or put back
//   8 s    a wait of 1 + s % 32 seconds
//   9 n .. an order of the n bytes that follow, under a FILENAME of the data folder
// Each step is followed by a second of the window's timers; after the last, the hands are taken
// away (trigger let go, cable and folder back, markers deletable) and the timers run until the
// program is idle (at most two minutes).
#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "acquisition/acquisition_state.h"
#include "acquisition/connect.h"
#include "acquisition/housekeeping.h"
#include "acquisition/order_notice.h"
#include "acquisition/packet_poll.h"
#include "acquisition/stop.h"
#include "app_setup/settings_file.h"
#include "instrument_link/port_module.h"
#include "platform/win32/clock.h"
#include "program/globals.h"
#include "program/library_binder.h"
#include "program/link_boxes.h"
#include "program/main_form.h"
#include "program/program_name.h"
#include "program/spectrum_utils.h"
#include "simulator/instrument.h"
#include "simulator/sim_device.h"
#include "simulator/sim_options.h"
#include "simulator/spectrum_source.h"
#include "spectrum_library/header_records.h"
#include "spectrum_library/library_info.h"
#include "tests/fuzz/fuzz_checks.h"
#include "tests/fuzz/program_ground.h"
#include "tests/support/fake_main_form.h"
#include "tests/support/program_folder.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using namespace q5::core;
namespace acq = q5::acq;
namespace link = q5::link;

constexpr q5::fuzz::Rules kRules("order road");
constexpr int kPort = 1;
constexpr const char* kInstrumentOptions = "trigger=latch,period=1000";
constexpr const char* kNames[] = {"alpha", "beta", "gamma", "alpha"};
constexpr int kMaxSteps = 24;
constexpr std::int64_t kStepMs = 1000;
constexpr std::int64_t kSettleMs = 120000;
// An order file is taken within this once nothing stands in its way: the stillness wait, a connect
// with its retries, and a run of the longest ordered time with its save.
constexpr std::int64_t kTakeBoundMs = 60000;
// An exit marker found beside an order file waits for the order's read this long at most.
constexpr std::int64_t kExitWaitsForOrderMs = 5000;

std::string Upper(std::string text) {
  for (char& c : text) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
  return text;
}

std::string Contents(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// An order the program took: the name its files carry ("" for a free one), when it was written and
// when it was taken.
struct Order {
  std::string name;
  std::int64_t takenMs = -1;
};

// The window's timers in virtual time, as the program's event loop runs them: the clock moves to the
// next due timer, and a handler's waits tick the others that fall due.
class Road final : private q5::win32::EventPump {
 public:
  Road() {
    // The libraries are bound from the build's program folder before a copy of it takes its place.
    for (const Library library : {Library::Quarnex, Library::ZELQ5Parser, Library::Drevik}) {
      if (!LibraryAvailable(library)) kRules.Fail("libraries");
    }
    program_ = std::make_unique<q5::test::ProgramFolderCopy>();
    q5::vbrt::SetRegionalNumberFormat(q5::vbrt::NumberFormat{});
    q5::win32::SetClock(&clock_);
    q5::win32::SetEventPump(this);
    q5::ui::SetDialogs(&answers_);
    q5::ui::SetSound(&silence_);
    q5::ui::SetScreenPointer(&pointer_);
    LinkBoxes_Install();
    SetProgramBaseName("Q5KORU");
    acq::UnattendedBoxes_Install();
    q5::sim::InstallSimulator();
    // Every port an order may name is a simulated instrument; the script's hands reach COM1's.
    for (int port = 1; port <= 255; ++port) {
      ::setenv(("Q5KORU_COM" + std::to_string(port)).c_str(), (std::string("sim:") + kInstrumentOptions).c_str(), 1);
    }
  }

  void Reset() {
    for (const auto& entry : fs::directory_iterator(data_.path())) fs::remove_all(entry.path());
    std::error_code ignored;
    fs::remove_all(Away(), ignored);
    for (const char* name : {"Q5KORU.Config", "Q5KORU.Exit", "order.tmp"}) fs::remove(program_->file(name), ignored);
    if (acq::Form().mConnectionChangeDone || gConnected) acq::imgConnected_Click();
    link::gDPP.reset();
    link::gXRay.reset();
    link::gComm.reset();
    form_ = std::make_unique<q5::test::FakeMainForm>();
    SetMainForm(form_.get());
    counts_.clear();
    Globals_InitDefaults();
    acq::Form_Reset();
    acq::Packets() = {};
    acq::CurrentHooks() = {};
    // Nobody stands behind the exit marker: the program's close is the disconnect here.
    acq::CurrentHooks().closeShutDown = [] { acq::imgConnected_Click(); };
    q5::setup::Header_InitDefaults();
    q5::setup::Settings_Defaults();
    // Header record 0 for the simulated instrument's packets: 2048 channels of 2 bytes, instrument mode.
    Q5_QUARNEX(Q5Mode_Set)(1);
    PDZ_Header& header = gPDZHeader[0];
    header.NumChannels = 2048;
    header.BytesPerChannel = 2;
    header.AdvancedHeaderBytes = 4;
    header.AccumulationMode = 1;
    header.eVCh = 20.0;
    Q5_QUARNEX(PDZ_Header_Update)(0, &header);
    gSpecIndex = 0;
    SpectrumBuffers_Resize();
    gSeqAutoStart = gSeqMode = gSeqTriggerHold = gTrigToSave = gTestRunning = gMultipleRuns = false;
    gAutoTrigger = gNoSeqSuffix = false;
    gRunNumber = 0;
    gCommPort = kPort;
    link::gCommType = link::kCommSerial;
    link::gMotorolaFormat = 0;
    link::gCommError = false;
    link::gCommErrorText.clear();
    link::gSilentCommErrors = false;
    gPortOpen = false;
    gConnected = false;
    gSampleName = "Sample";
    gDataFolder = data_.path().string() + "/";
    form_->MnBaudRate_Click(3);
    form_->Connection_ShowState(false);
    form_->Buttons_SetIdle(true);
    form_->stopAction = [] { acq::cmdStop_Click(); };
    form_->SetTimerInterval("CpsTime1", 1000);
    form_->SetTimerEnabled("CpsTime1", true);
    link::Comm_Create();
    acq::Notice_Clear();
    std::string error;
    const std::optional<q5::sim::SimOptions> options = q5::sim::ParseSimOptions(kInstrumentOptions, error);
    if (!options) kRules.Fail("instrument options");
    static const std::optional<q5::sim::EnergyLines> table = q5::sim::EnergyLines::LoadProgramTable();
    instrument_ = std::make_shared<q5::sim::Instrument>(*options, table ? &*table : nullptr);
    q5::sim::AttachInstrument(kPort, instrument_);
    orders_.clear();
    notices_.clear();
    orderWaiting_ = false;
    waitingSinceMs_ = 0;
  }

  std::int64_t Now() { return clock_.TickMs(); }
  std::string Data(const std::string& name) const { return data_.file(name); }
  std::string Away() const { return data_.path().string() + ".away"; }
  std::string Program(const std::string& name) const { return program_->file(name); }
  q5::sim::Instrument& Instrument() { return *instrument_; }

  // Writes an order file: in place, or under another name and then renamed into place.
  void WriteOrder(const std::string& text, const std::string& name, bool inPlace) {
    // An order the program had not taken yet is replaced by this one: it never was an order.
    if (orderWaiting_ && !orders_.empty()) orders_.pop_back();
    const std::string target = Program("Q5KORU.Config");
    if (inPlace) {
      std::ofstream(target, std::ios::binary | std::ios::trunc) << text;
    } else {
      std::ofstream(Program("order.tmp"), std::ios::binary | std::ios::trunc) << text;
      fs::rename(Program("order.tmp"), target);
    }
    orders_.push_back(Order{name});
    orderWaiting_ = true;
    waitingSinceMs_ = Now();
  }

  // Runs the window's timers until the clock has moved on by ms (or `until` holds after a tick).
  void RunTimers(std::int64_t ms, const std::function<bool()>& until = {}) {
    const std::int64_t end = Now() + ms;
    for (;;) {
      const auto next = NextDue();
      if (!next || next->second > end) break;
      if (next->second > Now()) clock_.Advance(std::chrono::milliseconds(next->second - Now()));
      Tick(next->first);
      if (until && until()) return;
    }
    if (end > Now()) clock_.Advance(std::chrono::milliseconds(end - Now()));
  }

  const std::vector<Order>& Orders() const { return orders_; }
  // The notices shown, with the time each appeared.
  const std::vector<std::pair<std::int64_t, std::string>>& Notices() const { return notices_; }
  bool OrderWaiting() const { return orderWaiting_; }

 private:
  struct Count {
    int starts = -1;
    std::int64_t beganMs = 0;
  };

  static std::function<void()> Handler(const std::string& timer) {
    if (timer == "SyncTimer") return [] { acq::SyncTimer_Timer(); };
    if (timer == "CpsTime1") return [] { acq::CpsTime1_Timer(); };
    if (timer == "timerOpenPort") return [] { acq::timerOpenPort_Timer(); };
    return {};
  }

  std::optional<std::pair<std::string, std::int64_t>> NextDue() {
    std::optional<std::pair<std::string, std::int64_t>> best;
    for (auto& [name, state] : form_->timers) {
      if (!state.enabled || state.interval <= 0 || running_.count(name) != 0) continue;
      Count& count = counts_[name];
      if (count.starts != state.starts) {
        count.starts = state.starts;
        count.beganMs = Now();
      }
      const std::int64_t due = count.beganMs + state.interval;
      if (!best || due < best->second) best = std::make_pair(name, due);
    }
    return best;
  }

  void Tick(const std::string& name) {
    const std::function<void()> handler = Handler(name);
    const int startsBefore = form_->timers[name].starts;
    running_.insert(name);
    if (handler) handler();
    running_.erase(name);
    if (form_->timers[name].starts == startsBefore) counts_[name].beganMs = Now();
    Watch();
  }

  // What a person sees after each tick: the notice, and whether the order file is still there.
  void Watch() {
    const std::string& notice = acq::Notice_Text();
    if (!notice.empty() && (notices_.empty() || notices_.back().second != notice)) {
      notices_.emplace_back(Now(), notice);
    }
    if (orderWaiting_ && !fs::exists(Program("Q5KORU.Config"))) {
      orderWaiting_ = false;
      orders_.back().takenMs = Now();
    }
  }

  void Pump() override {
    while (true) {
      const auto next = NextDue();
      if (!next || next->second > Now()) break;
      Tick(next->first);
    }
    Watch();
  }

  q5::win32::VirtualClock clock_;
  q5::fuzz::Answers answers_;
  q5::fuzz::Silence silence_;
  q5::fuzz::Pointer pointer_;
  std::unique_ptr<q5::test::FakeMainForm> form_ = std::make_unique<q5::test::FakeMainForm>();
  std::unique_ptr<q5::test::ProgramFolderCopy> program_;
  q5::test::TempDir data_;
  std::shared_ptr<q5::sim::Instrument> instrument_;
  std::map<std::string, Count> counts_;
  std::set<std::string> running_;
  std::vector<Order> orders_;
  std::vector<std::pair<std::int64_t, std::string>> notices_;
  bool orderWaiting_ = false;
  std::int64_t waitingSinceMs_ = 0;
};

// The order text of step 0.
std::string StructuredOrder(const Road& road, std::uint8_t o, std::uint8_t a) {
  const std::string name = kNames[o & 3];
  std::string text = "FILENAME=" + road.Data(name) + "\r\nDURATIONTIME=" + std::to_string(1 + ((o >> 2) & 7)) +
                     "\r\nOUTPUTPDZ=TRUE\r\n";
  if ((o & 0x80) == 0) text += "AUTOTRIGGER=TRUE\r\n";
  text += std::string("FILENAMEAUTOSEQ=") + ((o & 0x20) != 0 ? "TRUE" : "FALSE") + "\r\n";
  if ((a & 1) != 0) text += "OUTPUTTXT=TRUE\r\n";
  if ((a & 2) != 0) text += "OUTPUTCSV=TRUE\r\n";
  if (((a >> 2) & 7) != 0) text += "FILENAMESEQNUM=" + std::to_string((a >> 2) & 7) + "\r\n";
  return text;
}

// The order text of step 9: the input's lines under a FILENAME of the data folder. No line of the
// input may name another place, so the runs write only to the run's own folder.
std::string FreeOrder(const Road& road, std::span<const std::uint8_t> bytes) {
  std::string text = "FILENAME=" + road.Data("free") + "\r\n";
  std::string line;
  const auto flush = [&] {
    if (Upper(line).find("FILENAME=") == std::string::npos && Upper(line).find("SOUND") == std::string::npos) {
      text += line + "\n";
    }
    line.clear();
  };
  for (std::uint8_t byte : bytes) {
    if (byte == '\n' || byte == '\r' || byte == 0) {
      flush();
    } else {
      line.push_back(static_cast<char>(byte));
    }
  }
  flush();
  return text;
}

// The files of the data folder (and of the folder moved away) by name, with their contents.
std::map<std::string, std::string> DataFiles(const Road& road) {
  std::map<std::string, std::string> files;
  for (const std::string& folder : {road.Data(""), road.Away()}) {
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(folder, error)) {
      if (entry.is_regular_file()) files[entry.path().filename().string()] = Contents(entry.path());
    }
  }
  return files;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static Road road;
  road.Reset();
  std::span<const std::uint8_t> input(data, size);
  const auto next = [&]() -> std::uint8_t {
    if (input.empty()) return 0;
    const std::uint8_t byte = input[0];
    input = input.subspan(1);
    return byte;
  };
  std::vector<std::string> earlier;  // contents the script put in the data folder
  bool undeletableMarker = false;
  std::int64_t undeletableSinceMs = 0;
  bool folderAway = false;
  bool unplugged = false;

  for (int step = 0; step < kMaxSteps && !input.empty(); ++step) {
    switch (next() % 10) {
      case 0: {
        const std::uint8_t o = next();
        const std::uint8_t a = next();
        road.WriteOrder(StructuredOrder(road, o, a), kNames[o & 3], (o & 0x40) != 0);
        break;
      }
      case 1: road.Instrument().setTriggerHeld(true, road.Now()); break;
      case 2: road.Instrument().setTriggerHeld(false, road.Now()); break;
      case 3: std::ofstream(road.Program("Q5KORU.Exit")) << ""; break;
      case 4:
        std::ofstream(road.Program("Q5KORU.Exit")) << "";
        fs::permissions(road.Program("Q5KORU.Exit"), fs::perms::owner_read | fs::perms::group_read);
        if (!undeletableMarker) undeletableSinceMs = road.Now();
        undeletableMarker = true;
        break;
      case 5: {
        const std::uint8_t n = next();
        const std::string path = road.Data(std::string(kNames[n & 3]) + ((n & 4) != 0 ? ".earlier.pdz" : ".pdz"));
        if (!folderAway && !fs::exists(path)) {
          earlier.push_back("an earlier test, number " + std::to_string(earlier.size() + 1));
          std::ofstream(path, std::ios::binary) << earlier.back();
        }
        break;
      }
      case 6: {
        std::error_code error;
        if (!folderAway) {
          fs::rename(road.Data(""), road.Away(), error);
          folderAway = !error;
        } else if (!fs::exists(road.Data(""))) {
          fs::rename(road.Away(), road.Data(""), error);
          folderAway = static_cast<bool>(error);
        }
        break;
      }
      case 7:
        unplugged = !unplugged;
        road.Instrument().setUnplugged(unplugged);
        break;
      case 8: road.RunTimers(1000 * (1 + next() % 32)); break;
      case 9: {
        // The count is read before the rest is measured (the order of a call's arguments is not fixed).
        const std::uint8_t count = next();
        const std::size_t n = std::min<std::size_t>(count, input.size());
        road.WriteOrder(FreeOrder(road, input.first(n)), "", true);
        input = input.subspan(n);
        break;
      }
    }
    road.RunTimers(kStepMs);
  }

  // The hands go; the program finishes what it was given.
  road.Instrument().setTriggerHeld(false, road.Now());
  road.Instrument().setUnplugged(false);
  if (folderAway && !fs::exists(road.Data(""))) {
    std::error_code error;
    fs::rename(road.Away(), road.Data(""), error);
  }
  // A marker that still cannot be deleted is reported once the program gets to it: after the order
  // that may lie beside it is read (the marker waits for that read) and its run has started.
  const bool markerStays = undeletableMarker && fs::exists(road.Program("Q5KORU.Exit"));
  const auto markerReported = [&] {
    const auto& notices = road.Notices();
    return std::any_of(notices.begin(), notices.end(), [&](const auto& n) {
      return n.first >= undeletableSinceMs && n.second.find("The exit marker is ignored") != std::string::npos;
    });
  };
  if (markerStays) {
    road.RunTimers(kTakeBoundMs + kExitWaitsForOrderMs, markerReported);
    kRules.Require(markerReported(), "an exit marker that cannot be deleted is not reported");
    fs::permissions(road.Program("Q5KORU.Exit"), fs::perms::owner_read | fs::perms::owner_write);
  }
  const std::int64_t settleStart = road.Now();
  road.RunTimers(kSettleMs, [&] {
    return !road.OrderWaiting() && !gAcquiring && !fs::exists(road.Program("Q5KORU.Exit")) &&
           road.Now() - settleStart > 15000;
  });

  // The order file is taken once nothing stands in its way.
  kRules.Require(!road.OrderWaiting(), "an order file was never taken");
  kRules.Require(!fs::exists(road.Program("Q5KORU.Exit")), "the exit marker stays");

  // Every order taken ends in its files or a notice line.
  const std::map<std::string, std::string> files = DataFiles(road);
  if (std::getenv("Q5_FUZZ_TALLY") != nullptr) {
    // What the run left, to see what the script reached.
    for (const Order& order : road.Orders())
      std::fprintf(stderr, "order %s taken at %lld\n", order.name.c_str(), static_cast<long long>(order.takenMs));
    for (const auto& file : files) std::fprintf(stderr, "file %s\n", file.first.c_str());
    for (const auto& notice : road.Notices())
      std::fprintf(stderr, "notice %lld %s\n", static_cast<long long>(notice.first), notice.second.c_str());
  }
  const std::vector<Order>& orders = road.Orders();
  for (std::size_t i = 0; i < orders.size(); ++i) {
    const Order& order = orders[i];
    // A free order may only change settings (no DURATIONTIME arms a run): it ends where it is taken.
    if (order.takenMs < 0 || order.name.empty()) continue;
    const std::int64_t nextTaken =
        i + 1 < orders.size() && orders[i + 1].takenMs >= 0 ? orders[i + 1].takenMs : road.Now() + 1;
    const std::string& name = order.name;
    bool ended = std::any_of(files.begin(), files.end(), [&](const auto& file) {
      return file.first.rfind(name, 0) == 0 && std::find(earlier.begin(), earlier.end(), file.second) == earlier.end();
    });
    // The notice of the order taken before, still standing when this one is taken, is shown again when
    // it holds for this one too (the same refusal, or the same file's wait): its words do not change,
    // nor does the line a person sees.
    const std::pair<std::int64_t, std::string>* standing = nullptr;
    for (const auto& notice : road.Notices()) {
      if (notice.first < order.takenMs) standing = &notice;
    }
    const Order* previous = nullptr;
    for (std::size_t j = 0; j < i; ++j) {
      if (orders[j].takenMs >= 0) previous = &orders[j];
    }
    if (standing != nullptr && previous != nullptr && standing->first >= previous->takenMs &&
        (standing->second.find(road.Data(name)) != std::string::npos ||
         standing->second.find("The order was refused") != std::string::npos ||
         standing->second.find("The order cannot run") != std::string::npos)) {
      ended = true;
    }
    for (const auto& [when, text] : road.Notices()) {
      if (when < order.takenMs) continue;
      if (text.find(road.Data(name)) != std::string::npos || text.find("The run " + name) != std::string::npos) {
        ended = true;
      }
      // Its sentence may follow others of the same take (an order file replaced before it was read, an
      // earlier order ended by it).
      const bool aboutThisOrder = text.find("The order was refused") != std::string::npos ||
                                  text.find("The order cannot run") != std::string::npos;
      if (when < nextTaken && aboutThisOrder) ended = true;
    }
    if (!ended) kRules.Fail("an order ended without its files or a notice line");
  }

  // Nothing the script put in the data folder is replaced unkept.
  for (const std::string& kept : earlier) {
    const bool found = std::any_of(files.begin(), files.end(), [&](const auto& file) { return file.second == kept; });
    kRules.Require(found, "an earlier test was replaced unkept");
  }
  return 0;
}
