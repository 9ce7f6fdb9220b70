// Fixtures of the tube controller tests: virtual time that remembers every sleep, and the tube
// object on the simulated instrument at the tube's 9600 baud.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "instrument_link/port_module.h"
#include "instrument_link/xray_zel.h"
#include "tests/instrument_link/link_fixture.h"

namespace q5::test {

using Bytes = std::vector<std::uint8_t>;

inline Bytes B(std::initializer_list<int> values) {
  Bytes out;
  for (int v : values) out.push_back(static_cast<std::uint8_t>(v));
  return out;
}

// Virtual time whose sleeps are remembered in order.
class RecordingClock final : public win32::Clock {
 public:
  RecordingClock() { win32::SetClock(this); }
  ~RecordingClock() override { win32::SetClock(nullptr); }
  std::chrono::system_clock::time_point Now() override { return inner_.Now(); }
  std::int64_t TickMs() override { return inner_.TickMs(); }
  void Sleep(std::uint32_t ms) override {
    sleeps.push_back(ms);
    inner_.Sleep(ms);
  }
  void advance(int ms) { inner_.Advance(std::chrono::milliseconds(ms)); }

  std::vector<std::uint32_t> sleeps;

 private:
  win32::VirtualClock inner_;
};

// The tube object on the simulated instrument, port open at "9600,N,8,1", its EPROM block read (so
// the firmware major and Times2 are known) unless asked not to, the trace cleared and the counters
// reset.
class TubeOnSimulator : public ::testing::Test {
 protected:
  void open(const std::string& options, bool readEprom = true) {
    if (port->PortOpen()) port->PortOpen(false);
    UseSimulator(options);
    port->CommPort(kSimPort);
    port->Settings("9600,N,8,1");
    port->PortOpen(true);
    ASSERT_TRUE(port->PortOpen());
    xray.Port(port);
    if (readEprom) { ASSERT_TRUE(xray.ReadEPROM()); }
    instrument().clearTrace();
    link::gCommErrCount = 0;
  }
  void SetUp() override { open("tubefw=7"); }

  sim::Instrument& instrument() { return *sim::InstrumentOnPort(kSimPort); }
  sim::TubeState& tube() { return instrument().tube().state(); }
  // Frames the instrument received, as written, with the time each arrived.
  std::vector<Bytes> framesSent() {
    std::vector<Bytes> frames;
    for (const sim::TraceEntry& e : instrument().trace()) {
      if (e.direction == sim::Direction::kToInstrument) frames.push_back(e.bytes);
    }
    return frames;
  }
  std::vector<std::int64_t> sendTimes() {
    std::vector<std::int64_t> times;
    for (const sim::TraceEntry& e : instrument().trace()) {
      if (e.direction == sim::Direction::kToInstrument) times.push_back(e.timeMs);
    }
    return times;
  }

  RecordingClock clock;
  std::shared_ptr<link::CorvanComm> port = std::make_shared<link::CorvanComm>();
  link::XRayZEL xray;
};

}  // namespace q5::test
