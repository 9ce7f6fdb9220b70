// A serial line for the fuzz targets whose bytes come from the input: the exchanges' framing and
// wait loops run over it in virtual time. The script is a run of arrivals, each
//   [h] [n] [n bytes]
// h bits 0-6: the delay in 2 ms steps; bit 7 set: the delay counts from the first write after the
// previous arrival (a reply), else from the previous arrival itself (more of the same stream). An
// arrival cut short by the end of the input brings what there is. A last arrival of the stream kind
// with bytes and a delay repeats for ever: a device that never falls silent. The input queue holds at most
// what every backend holds; beyond it bytes are lost with the overrun flag, as on a real port.
// A target may also make the line fail once the program has read a given number of bytes from it:
// the queue is lost (what was counted never reaches the program) or the port is gone for good.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "platform/comm/port_resolver.h"
#include "platform/comm/serial_device.h"
#include "platform/win32/clock.h"

namespace q5::fuzz {

class ScriptedLine {
 public:
  explicit ScriptedLine(std::span<const std::uint8_t> script)
      : script_(script), lastArrivalMs_(win32::CurrentClock().TickMs()) {}

  // Moves every arrival that is due by now into the queue.
  void Arrive() {
    const std::int64_t now = win32::CurrentClock().TickMs();
    while (true) {
      if (!next_ && !Parse()) return;
      std::int64_t due = 0;
      if (next_->afterWrite) {
        if (!firstWriteMs_) return;
        due = *firstWriteMs_ + next_->delayMs;
      } else {
        due = lastArrivalMs_ + next_->delayMs;
      }
      if (due > now) return;
      const std::size_t room = comm::kInputQueueBytes - std::min(queue_.size(), comm::kInputQueueBytes);
      if (next_->bytes.size() > room) overrun_ = true;
      queue_.append(next_->bytes.substr(0, room));
      lastArrivalMs_ = due;
      firstWriteMs_.reset();
      next_.reset();
    }
  }

  std::string& queue() { return queue_; }
  void Written(std::span<const std::uint8_t>) {
    if (!firstWriteMs_) firstWriteMs_ = win32::CurrentClock().TickMs();
    ++writes_;
  }
  std::int64_t writes() const { return writes_; }
  bool TakeOverrun() { return std::exchange(overrun_, false); }

  enum class Fault { kNone, kQueueLost, kPortGone };
  void FailAfterRead(std::size_t bytes, Fault fault) {
    failAfterBytes_ = bytes;
    fault_ = fault;
  }
  // Counts what the program read; the planned fault strikes once it has read enough.
  void Read(std::size_t n) {
    read_ += n;
    if (fault_ == Fault::kNone || read_ < failAfterBytes_) return;
    if (fault_ == Fault::kQueueLost) queue_.clear();
    if (fault_ == Fault::kPortGone) gone_ = true;
    fault_ = Fault::kNone;
  }
  bool Gone() const { return gone_; }
  // Nothing more will ever arrive.
  bool Spent() const { return !next_ && script_.empty() && !repeat_; }

 private:
  struct Arrival {
    std::int64_t delayMs = 0;
    bool afterWrite = false;
    std::string bytes;
  };

  bool Parse() {
    if (script_.empty()) {
      if (!repeat_) return false;
      next_ = repeat_;
      return true;
    }
    Arrival arrival;
    const std::uint8_t head = script_[0];
    arrival.delayMs = 2 * (head & 0x7F);
    arrival.afterWrite = (head & 0x80) != 0;
    script_ = script_.subspan(1);
    std::size_t n = 0;
    if (!script_.empty()) {
      n = std::min<std::size_t>(script_[0], script_.size() - 1);
      arrival.bytes.assign(reinterpret_cast<const char*>(script_.data()) + 1, n);
      script_ = script_.subspan(1 + n);
    }
    if (script_.empty() && !arrival.afterWrite && arrival.delayMs > 0 && !arrival.bytes.empty()) repeat_ = arrival;
    next_ = std::move(arrival);
    return true;
  }

  std::span<const std::uint8_t> script_;
  std::optional<Arrival> next_;
  std::optional<Arrival> repeat_;
  std::string queue_;
  std::int64_t lastArrivalMs_ = 0;
  std::optional<std::int64_t> firstWriteMs_;
  std::int64_t writes_ = 0;
  bool overrun_ = false;
  std::size_t read_ = 0;
  std::size_t failAfterBytes_ = 0;
  Fault fault_ = Fault::kNone;
  bool gone_ = false;
};

// The line as an open port's device.
class ScriptedLineDevice final : public comm::SerialDevice {
 public:
  explicit ScriptedLineDevice(std::shared_ptr<ScriptedLine> line) : line_(std::move(line)) {}
  bool apply(const comm::LineSettings&, std::uint32_t&) override { return true; }
  // A gone port answers every call with the error a removed adapter gives.
  bool purge(std::uint32_t& err) override {
    if (line_->Gone()) return Fail(err) >= 0;
    line_->Arrive();
    line_->queue().clear();
    return true;
  }
  long available(std::uint32_t& err) override {
    if (line_->Gone()) return Fail(err);
    line_->Arrive();
    return static_cast<long>(line_->queue().size());
  }
  long read(std::span<std::uint8_t> into, std::uint32_t& err) override {
    if (line_->Gone()) return Fail(err);
    line_->Arrive();
    std::string& queue = line_->queue();
    const std::size_t n = std::min(into.size(), queue.size());
    std::copy_n(queue.begin(), n, into.begin());
    queue.erase(0, n);
    line_->Read(n);
    return static_cast<long>(n);
  }
  long write(std::span<const std::uint8_t> bytes, std::uint32_t, std::uint32_t& err) override {
    if (line_->Gone()) return Fail(err);
    line_->Arrive();
    line_->Written(bytes);
    return static_cast<long>(bytes.size());
  }
  bool escape(std::uint32_t, std::uint32_t&) override { return true; }
  bool modemStatus(std::uint32_t& status, std::uint32_t&) override {
    status = 0;
    return true;
  }
  std::uint32_t takeErrorFlags() override { return line_->TakeOverrun() ? comm::kCeRxOver : 0; }
  bool close(std::uint32_t&) override { return true; }

 private:
  static int Fail(std::uint32_t& err) {
    err = 22;  // the device does not know the command
    return -1;
  }
  std::shared_ptr<ScriptedLine> line_;
};

// Every port that names the simulator ("sim") opens onto the current line.
class ScriptedLineBackend final : public comm::SimulatorBackend {
 public:
  ScriptedLineBackend() { comm::SetSimulatorBackend(this); }
  ~ScriptedLineBackend() override { comm::SetSimulatorBackend(nullptr); }
  void Use(std::shared_ptr<ScriptedLine> line) { line_ = std::move(line); }
  std::unique_ptr<comm::SerialDevice> open(int, std::string_view, std::uint32_t& err, std::string&) override {
    if (!line_) {
      err = 2;  // no such device
      return nullptr;
    }
    return std::make_unique<ScriptedLineDevice>(line_);
  }

 private:
  std::shared_ptr<ScriptedLine> line_;
};

}  // namespace q5::fuzz
