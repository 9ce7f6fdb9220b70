// Fixtures of the instrument-link tests: virtual time, the simulated instrument on a COM port, a
// scripted device for replies the instrument would never send, and a message-box recorder.
#pragma once

#include <cstdlib>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "instrument_link/message_box_seam.h"
#include "platform/comm/port_resolver.h"
#include "platform/win32/clock.h"
#include "platform/win32/errors.h"
#include "simulator/sim_device.h"

namespace q5::test {

// The COM port number the fixtures put their device behind: it is UseSimulator's default, and
// ScriptedBackend sets the environment variable for it.
inline constexpr int kSimPort = 3;

// Virtual time for the whole test.
class VirtualTime {
 public:
  // The constructor makes clock_ the process clock. The destructor sets the clock back to null
  // even if another clock was installed later, so test time must not be read after this object is
  // gone.
  VirtualTime() { win32::SetClock(&clock_); }
  ~VirtualTime() { win32::SetClock(nullptr); }
  std::int64_t now() { return clock_.TickMs(); }
  // Moves virtual time forward without sleeping, so anything timed against TickMs sees the jump at
  // once.
  void advance(int ms) { clock_.Advance(std::chrono::milliseconds(ms)); }

 private:
  win32::VirtualClock clock_;
};

// A fresh simulated instrument with these options behind COM port.
inline void UseSimulator(const std::string& options, int port = kSimPort) {
  // The steps run in this order: install the simulator, parse the options, attach a new instrument
  // to the port, then set Q5KORU_COMn. If parsing fails, the ASSERT returns from this function
  // before anything is attached. The energy table is loaded once per process; if loading fails,
  // the instrument gets nullptr. For example, options "period=1" on port 3 set Q5KORU_COM3 to
  // "sim:period=1", while "" sets it to plain "sim".
  sim::InstallSimulator();
  std::string error;
  std::optional<sim::SimOptions> parsed = sim::ParseSimOptions(options, error);
  ASSERT_TRUE(parsed) << error;
  static const std::optional<sim::EnergyLines> table = sim::EnergyLines::LoadProgramTable();
  sim::AttachInstrument(port, std::make_shared<sim::Instrument>(*parsed, table ? &*table : nullptr));
  std::string value = options.empty() ? "sim" : "sim:" + options;
  ::setenv(("Q5KORU_COM" + std::to_string(port)).c_str(), value.c_str(), 1);
}

// A device that answers each write with the next scripted reply (queued at once) and remembers what
// was written.
struct Script {
  // Each write takes the reply at the front. When the queue is empty, writes still succeed and are
  // recorded but queue nothing. An empty-string reply uses up a write's turn without giving it any
  // input.
  std::deque<std::string> replies;
  std::vector<std::string> writes;
  std::string pending;  // queued input not read yet
};

class ScriptedDevice final : public comm::SerialDevice {
 public:
  explicit ScriptedDevice(std::shared_ptr<Script> script) : script_(std::move(script)) {}
  bool apply(const comm::LineSettings&, std::uint32_t&) override { return true; }
  bool purge(std::uint32_t&) override {
    script_->pending.clear();
    return true;
  }
  long available(std::uint32_t&) override { return static_cast<long>(script_->pending.size()); }
  // Copies at most into.size() bytes and removes them from pending. For example, 10 pending bytes
  // read into a 4-byte span return 4 and leave 6.
  long read(std::span<std::uint8_t> into, std::uint32_t&) override {
    std::size_t n = std::min(into.size(), script_->pending.size());
    std::copy_n(script_->pending.begin(), n, into.begin());
    script_->pending.erase(0, n);
    return static_cast<long>(n);
  }
  // Each write is recorded whole. Its reply is appended to pending before the write returns, so it
  // can be read on the very next read, with no delay.
  long write(std::span<const std::uint8_t> bytes, std::uint32_t, std::uint32_t&) override {
    script_->writes.emplace_back(bytes.begin(), bytes.end());
    if (!script_->replies.empty()) {
      script_->pending += script_->replies.front();
      script_->replies.pop_front();
    }
    return static_cast<long>(bytes.size());
  }
  bool escape(std::uint32_t, std::uint32_t&) override { return true; }
  bool modemStatus(std::uint32_t& status, std::uint32_t&) override {
    status = 0;
    return true;
  }
  std::uint32_t takeErrorFlags() override { return 0; }
  bool close(std::uint32_t&) override { return true; }

 private:
  std::shared_ptr<Script> script_;
};

class ScriptedBackend final : public comm::SimulatorBackend {
 public:
  // Registers itself as the simulator backend and points kSimPort at plain "sim". The destructor
  // unregisters it, so the backend must outlive any open port that uses it.
  explicit ScriptedBackend(std::shared_ptr<Script> script) : script_(std::move(script)) {
    comm::SetSimulatorBackend(this);
    ::setenv(("Q5KORU_COM" + std::to_string(kSimPort)).c_str(), "sim", 1);
  }
  ~ScriptedBackend() override { comm::SetSimulatorBackend(nullptr); }
  // Ignores the port and options. Each open returns a new device over the same Script, so replies
  // and writes are shared across reopenings.
  std::unique_ptr<comm::SerialDevice> open(int, std::string_view, std::uint32_t&, std::string&) override {
    return std::make_unique<ScriptedDevice>(script_);
  }

 private:
  std::shared_ptr<Script> script_;
};

// One recorded call to showMessage, keeping its three arguments.
struct ShownBox {
  std::string text;
  std::int32_t buttons;
  std::string title;
};

class MessageBoxRecorder final : public link::MessageBoxSeam {
 public:
  // While the recorder lives, message boxes and pointer changes go into the vectors below instead
  // of being shown. It always answers 1.
  MessageBoxRecorder() { link::SetMessageBoxSeam(this); }
  ~MessageBoxRecorder() override { link::SetMessageBoxSeam(nullptr); }
  std::int32_t showMessage(const std::string& text, std::int32_t buttons, const std::string& title) override {
    boxes.push_back({text, buttons, title});
    return 1;  // OK
  }
  // Pointer changes are kept in call order, so a test can check how they pair up around each box.
  void setMousePointer(std::int16_t pointer) override { pointers.push_back(pointer); }

  std::vector<ShownBox> boxes;
  std::vector<std::int16_t> pointers;
};

}  // namespace q5::test
