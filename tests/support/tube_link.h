// The program connected to the simulated instrument on COM1 as the connect leaves it before the tube
// data load: the port object at "115200,N,8,1", the DPP object with its port open and the tube
// object made, all in virtual time. The frames the instrument received read back as short texts:
// tube commands by their code ("B1", "D8 77"), DPP frames with their bytes (":14 F4", ":15 80 00"),
// board frames likewise (":32 04", ":31 04 08").
#pragma once

#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "instrument_link/dpp_data.h"
#include "instrument_link/pic_version_filters.h"
#include "instrument_link/port_module.h"
#include "instrument_link/xray_zel.h"
#include "platform/win32/clock.h"
#include "tests/instrument_link/link_fixture.h"

namespace q5::test {

inline constexpr int kTubePort = 1;

struct SentFrame {
  std::string text;
  std::uint32_t baud = 0;
  bool ignored = false;
};

inline std::string Hex(std::uint8_t b) {
  char text[3];
  std::snprintf(text, sizeof text, "%02X", b);
  return text;
}

// A frame as the tests name it.
inline std::string FrameText(const std::vector<std::uint8_t>& bytes) {
  if (bytes.size() >= 3 && bytes[0] == ':' && bytes[1] == '2') {
    std::string text = Hex(bytes[2]);
    if (bytes[2] == 0xD8 && bytes.size() > 3) text += " " + Hex(bytes[3]);
    return text;
  }
  std::string text;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (i < 3 && bytes[i] >= 0x20 && bytes[i] < 0x7F) {
      text += static_cast<char>(bytes[i]);
    } else {
      text += " " + Hex(bytes[i]);
    }
  }
  return text;
}

// An event pump that runs a hand of the test the first time `when` holds while an exchange lets
// events through (a click or a disconnect arriving in the middle of it).
class PumpHand final : public win32::EventPump {
 public:
  PumpHand() { win32::SetEventPump(this); }
  ~PumpHand() override { win32::SetEventPump(nullptr); }
  PumpHand(const PumpHand&) = delete;
  PumpHand& operator=(const PumpHand&) = delete;
  void Pump() override {
    if (hand && (!when || when())) {
      auto run = std::move(hand);
      hand = nullptr;
      run();
    }
  }
  std::function<bool()> when;
  std::function<void()> hand;
};

class SimulatedTubeLink {
 public:
  // options: the simulator's ("tubefw=6,lines=strict").
  explicit SimulatedTubeLink(const std::string& options) {
    win32::SetClock(&clock);
    UseSimulator(options, kTubePort);
    connect();
  }
  ~SimulatedTubeLink() {
    disconnect();
    link::gComm.reset();
    link::SetLibraryPicVersion({});
    win32::SetClock(nullptr);
  }
  SimulatedTubeLink(const SimulatedTubeLink&) = delete;
  SimulatedTubeLink& operator=(const SimulatedTubeLink&) = delete;

  // The port opened again on the same instrument, with new DPP and tube objects.
  void connect() {
    link::gComm = std::make_shared<link::CorvanComm>();
    link::gComm->CommPort(kTubePort);
    link::gComm->Settings("115200,N,8,1");
    link::gDPP = std::make_shared<link::DPPData>();
    link::gDPP->Port(link::gComm);
    link::gDPP->OpenPort(true);
    ASSERT_TRUE(link::gDPP->OpenPort());
    link::gXRay = std::make_shared<link::XRayZEL>();
    instrument().clearTrace();
  }
  // What the disconnect does to the link: the port closed, both objects released.
  void disconnect() {
    if (link::gDPP) link::gDPP->OpenPort(false);
    link::gXRay.reset();
    link::gDPP.reset();
  }

  sim::Instrument& instrument() { return *sim::InstrumentOnPort(kTubePort); }
  sim::TubeState& tube() { return instrument().tube().state(); }

  std::vector<SentFrame> frames() {
    std::vector<SentFrame> out;
    for (const sim::TraceEntry& e : instrument().trace()) {
      if (e.direction == sim::Direction::kToInstrument) out.push_back({FrameText(e.bytes), e.settings.baud, e.ignored});
    }
    return out;
  }
  // Frames the instrument ignored (strict line mode).
  int ignoredFrames() {
    int n = 0;
    for (const SentFrame& f : frames()) n += f.ignored ? 1 : 0;
    return n;
  }
  std::vector<std::string> texts() {
    std::vector<std::string> out;
    for (const SentFrame& f : frames()) out.push_back(f.text);
    return out;
  }

  win32::VirtualClock clock;
};

}  // namespace q5::test
