// The packet poll over a line whose bytes the input scripts: a run started as the Start button
// starts it, then the poll's ticks in virtual time, each with its packet wait (the input count until
// it stops growing), its reads until the packet is held, the decode, the vacuum read of an
// instrument-mode packet at 115200 baud, and the counts into slot A. Whatever arrives, no tick waits
// beyond the packet wait's limit and its drains, the counters account for every packet, and a run
// whose stream should flow (RTS raised) ends within the silence limit once the line has gone quiet.
// A run from the window whose trigger is not held (RTS lowered) waits for the operator's pull.
//
// Input: byte 0 the layout of header record 0 as the serial-reply target reads it
// (tests/fuzz/packet_layouts.h); byte 1 bits 0-1 the checked baud-rate item (19200 38400 57600
// 115200), bit 2 a fitted stream. Without it the rest is the line's script (tests/fuzz/scripted_line.h).
// A fitted stream is what an instrument sends once the run has started: the layout made one the
// program can receive, and 1 to 4 packets (byte 1 bits 5-6) of exactly its length, each the input's
// bytes from byte 5 on repeated to that length, arriving at the baud rate in 20 ms pieces; byte 2
// the wait before the first in 20 ms steps, byte 3 the pause between them in 20 ms steps, and byte 1
// bits 3-4 how the stream ends: whole; the last packet cut after byte 4's share of it (/256); the
// port's queue lost, or the port gone, once the program has read byte 4's share of the last packet.
// Each packet's first four bytes are the packet type in the layout's byte order, unless byte 1 bit 7
// leaves them as the input has them: so a short input already makes packets the run takes, in every
// layout. So every layout's packet is read past its first 8,192-byte chunk, and the rest of one may
// never come. With Q5_FUZZ_TALLY set, the runs and the packets taken of each layout are written at
// the end.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "acquisition/acquisition_state.h"
#include "acquisition/packet_poll.h"
#include "acquisition/stop.h"
#include "app_setup/settings_file.h"
#include "instrument_link/dpp_data.h"
#include "instrument_link/dpp_packet.h"
#include "instrument_link/port_module.h"
#include "instrument_link/xray_zel.h"
#include "platform/win32/clock.h"
#include "program/globals.h"
#include "program/library_binder.h"
#include "program/spectrum_utils.h"
#include "spectrum_library/header_records.h"
#include "spectrum_library/library_info.h"
#include "tests/fuzz/fuzz_checks.h"
#include "tests/fuzz/packet_layouts.h"
#include "tests/fuzz/program_ground.h"
#include "tests/fuzz/scripted_line.h"

namespace {

using namespace q5::core;
namespace link = q5::link;
namespace acq = q5::acq;

constexpr q5::fuzz::Rules kRules("packet poll");
constexpr int kPort = 1;
constexpr std::int64_t kTickMs = 440;
// The packet wait's limit (101 passes of 110 ms); a tick may add its drains and a vacuum read.
constexpr std::int64_t kSilenceLimitMs = 101 * 110;
constexpr std::int64_t kTickBoundMs = kSilenceLimitMs + 5000;
constexpr int kMaxTicks = 200;

// The program as the connect leaves it, the header record 0 of the layout, the port open on the line.
void Connect(q5::fuzz::ProgramGround& ground, std::uint8_t layout, std::uint8_t options) {
  Globals_InitDefaults();
  acq::Form_Reset();
  acq::Packets() = {};
  acq::CurrentHooks() = {};
  gCommPort = kPort;
  link::gCommType = link::kCommSerial;
  link::gBaudIndex = static_cast<std::int16_t>(options & 3);
  link::gCommError = false;
  link::gCommErrorText.clear();
  link::gSilentCommErrors = false;
  q5::setup::Header_InitDefaults();
  ground.form.Connection_ShowState(false);
  ground.form.Buttons_SetIdle(true);
  ground.form.stopAction = [] { acq::cmdStop_Click(); };
  link::Comm_Create();

  Q5_QUARNEX(Q5Mode_Set)((layout & 4) != 0 ? 1 : 0);
  link::gMotorolaFormat = (layout & 8) != 0 ? 1 : 0;
  gSpecIndex = 0;
  PDZ_Header& header = gPDZHeader[0];
  header.NumChannels = static_cast<std::int16_t>(q5::fuzz::kLayoutChannels[(layout >> 5) & 7]);
  header.BytesPerChannel = (layout & 1) != 0 ? 4 : 2;
  header.AdvancedHeaderBytes = (layout & 2) != 0 ? 4 : 0;
  header.AccumulationMode = (layout & 16) != 0 ? 1 : 0;
  header.eVCh = 20.0;
  Q5_QUARNEX(PDZ_Header_Update)(0, &header);
  SpectrumBuffers_Resize();

  link::gComm->CommPort(kPort);
  link::gComm->Settings("115200,N,8,1");
  link::gDPP = std::make_shared<link::DPPData>();
  link::gDPP->Port(link::gComm);
  link::gDPP->OpenPort(true);
  kRules.Require(link::gDPP->OpenPort(), "the scripted port opens");
  link::gXRay = std::make_shared<link::XRayZEL>();
  link::gXRay->Port(link::gComm);
  gPortOpen = true;
  gConnected = true;
  ground.form.Connection_ShowState(true);
}

constexpr std::int32_t kBaudRates[] = {19200, 38400, 57600, 115200};
constexpr std::int64_t kPieceMs = 20;

// Appends a stream arrival of the bytes after the delay, in the line script's steps: empty arrivals
// carry what is beyond one arrival's longest delay.
void Arrival(std::vector<std::uint8_t>& script, std::int64_t delayMs, std::span<const std::uint8_t> bytes) {
  std::int64_t steps = delayMs / 2;
  while (steps > 127) {
    script.insert(script.end(), {127, 0});
    steps -= 127;
  }
  script.push_back(static_cast<std::uint8_t>(steps));
  script.push_back(static_cast<std::uint8_t>(bytes.size()));
  script.insert(script.end(), bytes.begin(), bytes.end());
}

// The fitted stream's line script.
std::vector<std::uint8_t> FittedScript(std::span<const std::uint8_t> input, std::int32_t expected, bool motorola) {
  const std::uint8_t options = input[1];
  const std::int32_t baud = kBaudRates[options & 3];
  const int packets = 1 + ((options >> 5) & 3);
  const int ending = (options >> 3) & 3;
  const std::int64_t firstMs = kPieceMs * (input.size() > 2 ? input[2] : 0);
  const std::int64_t pauseMs = kPieceMs * (input.size() > 3 ? input[3] : 0);
  const std::uint8_t share = input.size() > 4 ? input[4] : 0;
  const std::span<const std::uint8_t> body = input.size() > 5 ? input.subspan(5) : std::span<const std::uint8_t>();
  std::vector<std::uint8_t> packet(static_cast<std::size_t>(expected), 0);
  for (std::size_t i = 0; i < packet.size() && !body.empty(); ++i) packet[i] = body[i % body.size()];
  if ((options & 0x80) == 0 && packet.size() >= 4) {
    // The type as the instrument sends it: most significant byte first in the Motorola format.
    for (int i = 0; i < 4; ++i) {
      const int shift = 8 * (motorola ? 3 - i : i);
      packet[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(q5::link::kDppPacketType >> shift);
    }
  }
  // What the line carries in one piece: ten bits a byte.
  const std::size_t piece = static_cast<std::size_t>(std::min<std::int64_t>(255, baud / 10 * kPieceMs / 1000));
  const std::size_t lastBytes = ending == 1 ? packet.size() * share / 256 : packet.size();

  std::vector<std::uint8_t> script;
  std::int64_t delayMs = firstMs;
  for (int p = 0; p < packets; ++p) {
    const std::size_t length = p + 1 == packets ? lastBytes : packet.size();
    for (std::size_t at = 0; at < length; at += piece) {
      Arrival(script, delayMs, std::span<const std::uint8_t>(packet).subspan(at, std::min(piece, length - at)));
      delayMs = kPieceMs;
    }
    delayMs = pauseMs + kPieceMs;
  }
  Arrival(script, 0, {});  // an empty last arrival: nothing repeats
  return script;
}

// The fitted runs and the packets they took by layout, written out at the end when Q5_FUZZ_TALLY is
// set.
struct Tally {
  struct Counts {
    std::int64_t runs = 0;
    std::int64_t taken = 0;
  };
  std::map<std::string, Counts> layouts;
  ~Tally() {
    if (std::getenv("Q5_FUZZ_TALLY") == nullptr) return;
    int reached = 0;
    for (const auto& [layout, counts] : layouts) {
      reached += counts.taken > 0 ? 1 : 0;
      std::fprintf(stderr, "layout %-32s runs %8lld taken %8lld\n", layout.c_str(), static_cast<long long>(counts.runs),
                   static_cast<long long>(counts.taken));
    }
    std::fprintf(stderr, "layouts taken %d of %d\n", reached, q5::fuzz::kReceivableLayouts);
  }
};

void Disconnect(q5::fuzz::ProgramGround& ground) {
  if (gAcquiring) acq::cmdStop_Click();
  link::gDPP.reset();
  link::gXRay.reset();
  link::gComm.reset();
  ground.backend.Use(nullptr);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static q5::fuzz::ProgramGround ground(kPort);
  static Tally tally;
  if (size < 2) return 0;
  const std::span<const std::uint8_t> input(data, size);
  const bool fitted = (data[1] & 4) != 0;
  const std::uint8_t select = fitted ? q5::fuzz::Receivable(data[0]) : data[0];
  std::vector<std::uint8_t> script;
  const std::int32_t expected = q5::fuzz::LayoutOf(select).expectedBytes();
  if (fitted) {
    script = FittedScript(input, expected, q5::fuzz::LayoutOf(select).motorola);
  } else {
    script.assign(data + 2, data + size);
  }
  auto line = std::make_shared<q5::fuzz::ScriptedLine>(script);
  ground.backend.Use(line);
  Connect(ground, select, data[1]);
  if (fitted) kRules.Require(acq::PacketLayout_Current().expectedBytes() == expected, "the layout in force");
  if (fitted && ((data[1] >> 3) & 3) >= 2) {
    const std::size_t before = static_cast<std::size_t>(expected) * ((data[1] >> 5) & 3);
    const std::size_t share = size > 4 ? data[4] : 0;
    line->FailAfterRead(before + std::max<std::size_t>(1, static_cast<std::size_t>(expected) * share / 256),
                        ((data[1] >> 3) & 3) == 2 ? q5::fuzz::ScriptedLine::Fault::kQueueLost
                                                  : q5::fuzz::ScriptedLine::Fault::kPortGone);
  }
  acq::cmdStart_Click();
  kRules.Require(gAcquiring, "the run starts");

  std::optional<std::int64_t> quietSince;
  for (int tick = 0; tick < kMaxTicks && gAcquiring; ++tick) {
    ground.clock.Advance(std::chrono::milliseconds(kTickMs));
    const std::int64_t start = ground.clock.TickMs();
    acq::SyncTimer_Timer();
    kRules.Require(ground.clock.TickMs() - start <= kTickBoundMs, "a tick waited beyond its bound");
    const acq::PacketCounters& counted = acq::Packets();
    kRules.Require(counted.taken >= 0 && counted.firstDropped <= 1, "packet counters");
    // Once nothing more can arrive and the queue is empty, a run that can receive no spectrum ends.
    line->Arrive();
    if (!line->Spent() || !line->queue().empty()) continue;
    if (!quietSince) quietSince = ground.clock.TickMs();
    const bool streamShouldFlow = link::gComm != nullptr && link::gComm->RTSEnable();
    if (streamShouldFlow && ground.clock.TickMs() - *quietSince > kSilenceLimitMs + kTickMs) {
      kRules.Fail("a run that can receive nothing goes on past the silence limit");
    }
  }
  if (fitted) {
    // Named by the layout the run started with: an instrument-mode packet's status record may change
    // the header record after it.
    Tally::Counts& counts = tally.layouts[q5::fuzz::LayoutName(q5::fuzz::LayoutOf(select))];
    ++counts.runs;
    counts.taken += acq::Packets().taken;
  }
  Disconnect(ground);
  return 0;
}
