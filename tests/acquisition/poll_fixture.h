// The ground of the packet-poll tests: the packet layout of header record 0, the program connected
// to the simulated instrument on COM1 the way the connect leaves it, and slot A's counts beside what
// the instrument sent.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "acquisition/packet_poll.h"
#include "acquisition/stop.h"
#include "instrument_link/dpp_data.h"
#include "instrument_link/xray_zel.h"
#include "program/globals.h"
#include "program/library_binder.h"
#include "program/spectrum_utils.h"
#include "spectrum_library/counts.h"
#include "spectrum_library/header_records.h"
#include "spectrum_library/library_info.h"
#include "tests/support/acquisition_fixture.h"

namespace q5::test {

struct PacketShape {
  bool instrument = false;
  int channels = 1024;
  int bytesPerChannel = 2;
  int advancedHeader = 4;
  bool motorola = false;
  int accumulation = 1;  // 0: each packet replaces the counts
};

class PollTest : public AcquisitionTest {
 protected:
  // Header record 0 (and the library's slot A) made for packets of this shape.
  void SetShape(const PacketShape& shape) {
    Q5_QUARNEX(Q5Mode_Set)(shape.instrument ? 1 : 0);
    link::gMotorolaFormat = shape.motorola ? 1 : 0;
    core::gSpecIndex = 0;
    PDZ_Header& header = core::gPDZHeader[0];
    header.NumChannels = static_cast<std::int16_t>(shape.channels);
    header.BytesPerChannel = static_cast<std::int16_t>(shape.bytesPerChannel);
    header.AdvancedHeaderBytes = static_cast<std::uint8_t>(shape.advancedHeader);
    header.AccumulationMode = static_cast<std::int16_t>(shape.accumulation);
    header.eVCh = 20.0;
    Q5_QUARNEX(PDZ_Header_Update)(0, &header);
    core::SpectrumBuffers_Resize();
  }

  // The port open on the instrument at the stream's rate, the DPP and tube objects made on it.
  void Connect() {
    link::gComm->CommPort(kInstrumentPort);
    link::gComm->Settings("115200,N,8,1");
    link::gDPP = std::make_shared<link::DPPData>();
    link::gDPP->Port(link::gComm);
    link::gDPP->OpenPort(true);
    ASSERT_TRUE(link::gDPP->OpenPort());
    link::gXRay = std::make_shared<link::XRayZEL>();
    link::gXRay->Port(link::gComm);
    core::gPortOpen = true;
    core::gConnected = true;
    form_.Connection_ShowState(true);
  }

  void UseShape(const PacketShape& shape, const std::string& simOptions) {
    SetShape(shape);
    UseInstrument(simOptions);
    Connect();
  }

  // A timed test of `seconds` (0: an open-ended run), started as the Start button does.
  void Start(double seconds = 0) {
    core::gTestRunning = seconds > 0;
    core::gTestTimeSec = seconds;
    acq::cmdStart_Click();
  }

  // The instrument's sum starts afresh once the program has dropped the first packet of the run, so
  // it holds what the program should have taken. Needs a period that leaves the next packet unsent
  // until the poll's next tick.
  void SumFromSecondPacket() {
    pumpWhen = [] { return acq::Packets().firstDropped >= 1; };
    pumpHand = [this] { instrument().clearSentCounts(); };
  }

  // Runs the poll until `packets` packets have been taken (or the time is out).
  void RunUntilTaken(std::int64_t packets, std::int64_t limitMs = 60000) {
    RunTimers(limitMs, [packets] { return acq::Packets().taken >= packets; });
  }

  static std::vector<std::uint64_t> SlotA(int channels) {
    std::vector<std::uint64_t> counts;
    for (int channel = 1; channel <= channels; ++channel) {
      counts.push_back(static_cast<std::uint32_t>(Q5_QUARNEX(PDZSpec)(0, static_cast<std::uint32_t>(channel))));
    }
    return counts;
  }
  std::vector<std::uint64_t> Sent(int channels) {
    std::vector<std::uint64_t> sum = instrument().sentCountsSum();
    sum.resize(static_cast<std::size_t>(channels), 0);
    return sum;
  }
};

}  // namespace q5::test
