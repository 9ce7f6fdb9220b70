// The packet poll over a line whose bytes the input scripts: a run started as the Start button
// starts it, then the poll's ticks in virtual time, each with its packet wait (the input count until
// it stops growing), its reads until the packet is held, the decode, the vacuum read of an
// instrument-mode packet at 115200 baud, and the counts into slot A. Whatever arrives, no tick waits
// beyond the packet wait's limit and its drains, the counters account for every packet, and a run
// whose stream should flow (RTS raised) ends within the silence limit once the line has gone quiet.
// A run from the window whose trigger is not held (RTS lowered) waits for the operator's pull.
//
// Input: byte 0 the layout of header record 0 as the serial-reply target reads it (bits 5-7
// channel count 256 512 1024 2048 4096 8192 1 16, bit 0 four bytes per channel, bit 1 advanced
// header of 4 bytes, bit 2 instrument mode, bit 3 Motorola format, bit 4 packets add to the counts);
// byte 1 bits 0-1 the checked baud-rate item; the rest the line's script
// (tests/fuzz/scripted_line.h).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "acquisition/acquisition_state.h"
#include "acquisition/packet_poll.h"
#include "acquisition/stop.h"
#include "app_setup/settings_file.h"
#include "instrument_link/dpp_data.h"
#include "instrument_link/port_module.h"
#include "instrument_link/xray_zel.h"
#include "platform/win32/clock.h"
#include "program/globals.h"
#include "program/library_binder.h"
#include "program/spectrum_utils.h"
#include "spectrum_library/header_records.h"
#include "spectrum_library/library_info.h"
#include "tests/fuzz/fuzz_checks.h"
#include "tests/fuzz/program_ground.h"
#include "tests/fuzz/scripted_line.h"

namespace {

using namespace q5::core;
namespace link = q5::link;
namespace acq = q5::acq;

constexpr q5::fuzz::Rules kRules("packet poll");
constexpr int kPort = 1;
constexpr std::int16_t kChannels[] = {256, 512, 1024, 2048, 4096, 8192, 1, 16};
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
  header.NumChannels = kChannels[(layout >> 5) & 7];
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
  if (size < 2) return 0;
  auto line = std::make_shared<q5::fuzz::ScriptedLine>(std::span<const std::uint8_t>(data + 2, size - 2));
  ground.backend.Use(line);
  Connect(ground, data[0], data[1]);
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
  Disconnect(ground);
  return 0;
}
