// A simulated instrument on COM n in virtual time, reached through the Win32 serial calls.
#pragma once

#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/comm/comm_api.h"
#include "platform/win32/clock.h"
#include "simulator/sim_device.h"

namespace q5::test {

// Owns a virtual clock and one handle to COM port_, and reaches the simulated instrument only
// through the comm:: serial calls, as the program would.
class SimPort {
 public:
  // Order matters: the clock is installed first so the instrument and the open read virtual time,
  // and the instrument is attached before the environment variable points COM n at the simulator
  // and the port is opened. A parse failure is only an EXPECT, so construction goes on with no
  // instrument attached.
  explicit SimPort(const std::string& options, int port = 3) : port_(port) {
    win32::SetClock(&clock_);
    sim::InstallSimulator();
    std::string error;
    std::optional<sim::SimOptions> parsed = sim::ParseSimOptions(options, error);
    EXPECT_TRUE(parsed) << error;
    if (parsed) {
      // Loaded once for all SimPorts in the process; when the table is absent the instrument gets
      // null.
      static const std::optional<sim::EnergyLines> table = sim::EnergyLines::LoadProgramTable();
      sim::AttachInstrument(port, std::make_shared<sim::Instrument>(*parsed, table ? &*table : nullptr));
    }
    // An empty option text gives "sim", not "sim:".
    std::string value = options.empty() ? "sim" : "sim:" + options;
    ::setenv(("Q5KORU_COM" + std::to_string(port)).c_str(), value.c_str(), 1);
    handle_ = comm::CreateFileA("\\\\.\\COM" + std::to_string(port), comm::kGenericRead | comm::kGenericWrite, 0,
                                comm::kOpenExisting, comm::kFileAttributeNormal);
    EXPECT_NE(handle_, comm::kInvalidHandleValue);
    // Each open sets 115200 baud, no parity, 8 data bits and 1 stop bit.
    setLine("115200,N,8,1");
  }
  // The handle is closed while the virtual clock is still installed; only then is the clock
  // removed.
  ~SimPort() {
    if (handle_ != comm::kInvalidHandleValue) comm::CloseHandle(handle_);
    win32::SetClock(nullptr);
  }

  void setLine(const char* text) {
    comm::Dcb dcb;
    ASSERT_TRUE(comm::BuildCommDCBA(text, dcb));
    ASSERT_TRUE(comm::SetCommState(handle_, dcb));
  }
  void write(const std::string& bytes) {
    std::uint32_t written = 0;
    ASSERT_TRUE(comm::WriteFile(handle_, bytes.data(), static_cast<std::uint32_t>(bytes.size()), written));
    ASSERT_EQ(written, bytes.size());
  }
  // Also clears the port's error flags, so a test that checks those flags must call ClearCommError
  // itself before any call to this.
  std::uint32_t queued() {
    std::uint32_t errors = 0;
    comm::ComStat stat;
    EXPECT_TRUE(comm::ClearCommError(handle_, errors, &stat));
    return stat.cbInQue;
  }
  // Asks for exactly what was queued at the call; got may be less, and the vector is trimmed to
  // it.
  std::vector<std::uint8_t> readAll() {
    std::vector<std::uint8_t> bytes(queued());
    std::uint32_t got = 0;
    EXPECT_TRUE(comm::ReadFile(handle_, bytes.data(), static_cast<std::uint32_t>(bytes.size()), got));
    bytes.resize(got);
    return bytes;
  }
  // A close and a new open of the same port.
  void reopen() {
    close();
    open();
  }
  // Leaves handle_ invalid so the destructor skips it; open passes 0 for the attributes where the
  // constructor passes kFileAttributeNormal.
  void close() {
    ASSERT_TRUE(comm::CloseHandle(handle_));
    handle_ = comm::kInvalidHandleValue;
  }
  void open() {
    handle_ = comm::CreateFileA("\\\\.\\COM" + std::to_string(port_), comm::kGenericRead | comm::kGenericWrite, 0,
                                comm::kOpenExisting, 0);
    ASSERT_NE(handle_, comm::kInvalidHandleValue);
    setLine("115200,N,8,1");
  }
  void rts(bool high) { ASSERT_TRUE(comm::EscapeCommFunction(handle_, high ? comm::kSetRts : comm::kClrRts)); }
  bool cts() {
    std::uint32_t status = 0;
    EXPECT_TRUE(comm::GetCommModemStatus(handle_, status));
    return (status & comm::kMsCtsOn) != 0;
  }
  // Virtual time moves only here, so replies, packets and CTS changes show up only after a call to
  // advance.
  void advance(int ms) { clock_.Advance(std::chrono::milliseconds(ms)); }
  std::int64_t now() { return clock_.TickMs(); }
  // Looks the instrument up by port number on each call and dereferences the result unchecked, so
  // the options must have parsed.
  sim::Instrument& instrument() { return *sim::InstrumentOnPort(port_); }
  comm::Handle handle() const { return handle_; }

 private:
  int port_;
  win32::VirtualClock clock_;
  comm::Handle handle_ = comm::kInvalidHandleValue;
};

}  // namespace q5::test
