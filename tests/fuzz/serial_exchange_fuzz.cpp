// The tube controller's and the DPP's exchanges over a line whose bytes the input scripts: the
// connect's probe, the tube frames with their resends and reply windows, the board register reads,
// the DPP register read and the trigger flop, the input drain and the raw read. Whatever arrives and
// whenever, each exchange ends within its bound in virtual time and answers by its rules: a tube
// exchange the reply (at least the bytes it expects, acknowledged or refused) or a two-byte failure,
// a register read a register reply or its failure, a raw read at most one read's worth.
//
// Input: bytes 0-3 are two steps, each an operation byte and an argument byte (the operation's low
// four bits choose it; 15 none); the rest is the line's script (tests/fuzz/scripted_line.h).
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <span>
#include <vector>

#include "instrument_link/corvan_comm.h"
#include "instrument_link/dpp_data.h"
#include "instrument_link/port_module.h"
#include "instrument_link/tube_protocol.h"
#include "instrument_link/xray_zel.h"
#include "platform/win32/clock.h"
#include "tests/fuzz/fuzz_checks.h"
#include "tests/fuzz/scripted_line.h"

namespace {

using namespace q5::link;
using Bytes = std::vector<std::uint8_t>;

constexpr q5::fuzz::Rules kRules("serial exchange");
constexpr int kPort = 3;
// No step waits longer than this in virtual time, whatever the line does: the longest is the
// connect's probe (its quiet wait of 1.2 s and three tries) or a flop with two register reads.
constexpr std::int64_t kStepBoundMs = 20000;

struct Ground {
  q5::win32::VirtualClock clock;
  q5::fuzz::ScriptedLineBackend backend;
  Ground() {
    q5::win32::SetClock(&clock);
    ::setenv(("Q5KORU_COM" + std::to_string(kPort)).c_str(), "sim", 1);
  }
};

void CheckTubeResult(const Bytes& result, std::int16_t expected) {
  const bool failure = result.size() == 2 && result[0] == kCommFail &&
                       (result[1] == kCommFailNoPort || result[1] == kCommFailTooFew || result[1] == kCommFailNoAck);
  if (expected == 0) {
    kRules.Require(failure && result[1] == kCommFailNoPort, "an exchange expecting nothing answers 0x99 0x99");
    return;
  }
  if (!failure) kRules.Require(result.size() >= static_cast<std::size_t>(expected), "tube reply too short");
  if (gCommOK) kRules.Require(!failure && result[0] == kTubeAck, "acknowledged without the ACK byte");
}

void Step(std::uint8_t operation, std::uint8_t argument, XRayZEL& xray, DPPData& dpp, CorvanComm& port) {
  switch (operation & 0x0F) {
    case 0:  // the connect's probe on a closed port
      xray.PortOpen(false);
      xray.PortOpen(true);
      break;
    case 1: {  // a tube frame of the argument's command, expecting argument / 8 bytes
      const std::uint8_t frame[] = {':', '2', argument};
      const auto expected = static_cast<std::int16_t>(argument / 8);
      CheckTubeResult(xray.Communicate(frame, expected), expected);
      break;
    }
    case 2: (void)xray.ReadEPROM(); break;
    case 3: (void)xray.UpdateActual((argument & 1) != 0); break;
    case 4:
      switch (argument % 8) {
        case 0: (void)xray.High_VoltageSettings(); break;
        case 1: (void)xray.CurrentSettings(); break;
        case 2: (void)xray.Filters(); break;
        case 3: (void)xray.PulseLen(); break;
        case 4: (void)xray.HVADC(); break;
        case 5: {
          XRayZEL::Table toggles{};
          (void)xray.CurADC(toggles);
          break;
        }
        case 6: (void)xray.FilterSpecs(); break;
        default: (void)xray.FiltParms(); break;
      }
      break;
    case 5: (void)xray.SetActVoltCur(argument & 7, (argument >> 3) & 7); break;
    case 6: {
      bool logical = false, physical = false;
      (void)xray.GetTriggerState(logical, physical);
      break;
    }
    case 7: {
      const std::int32_t vacuum = xray.VacuumRead();
      kRules.Require(vacuum >= -1 && vacuum <= 16 * 256 + 255, "vacuum reading");
      break;
    }
    case 8: {
      const Bytes frame = {':', '3', argument, 0};
      const Bytes reply = xray.Communicate_WGoodRead(frame);
      kRules.Require(reply == Bytes{0, 0} ? !gCommOK : gCommOK && IsBoardReply(reply), "board reply");
      break;
    }
    case 9: xray.WheelPipe_Read(); break;
    case 10: (void)xray.ReadToggles(); break;
    case 11: {
      const DppRegisterReply reply = dpp.Read_DPPCommand(argument);
      kRules.Require(reply.failed() ? reply.bytes == Bytes{0, 0} : IsDppRegisterReply(reply.bytes), "register reply");
      break;
    }
    case 12: dpp.FlopTrigger(); break;
    case 13:
      Comm_DrainInput(port);
      kRules.Require(dpp.Data().size() <= CorvanComm::kReadChunkBytes, "one read's worth");
      break;
    case 14: kRules.Require(dpp.Data().size() <= CorvanComm::kReadChunkBytes, "one read's worth"); break;
    default: break;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static Ground ground;
  if (size < 4) return 0;
  auto line = std::make_shared<q5::fuzz::ScriptedLine>(std::span<const std::uint8_t>(data + 4, size - 4));
  ground.backend.Use(line);

  auto port = std::make_shared<CorvanComm>();
  port->CommPort(kPort);
  port->Settings("9600,N,8,1");
  port->PortOpen(true);
  kRules.Require(port->PortOpen(), "the scripted port opens");
  XRayZEL xray;
  xray.Port(port);
  DPPData dpp;
  dpp.Port(port);
  gCommType = kCommSerial;
  gBaudIndex = 3;

  for (std::size_t i = 0; i < 4; i += 2) {
    const std::int64_t start = ground.clock.TickMs();
    Step(data[i], data[i + 1], xray, dpp, *port);
    kRules.Require(ground.clock.TickMs() - start <= kStepBoundMs, "a step waited beyond its bound");
  }
  port->PortOpen(false);
  ground.backend.Use(nullptr);
  return 0;
}
