/*
 * Serves simulated instruments to the port layer as serial devices. A process-wide registry keyed
 * by port number creates each Instrument on its first open, then hands that same shared instrument
 * to later opens and to AttachInstrument and InstrumentOnPort. Each SimDevice wraps one claimed
 * instrument together with its own input queue and error flags. Every operation starts with pull,
 * which moves the instrument's clock to now, fails once the instrument is unplugged, and queues
 * the bytes it has delivered since the last call. Writes spend their wire time on the clock before
 * the instrument receives them.
 */
#include "simulator/sim_device.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>
#include <string>

#include "platform/comm/port_resolver.h"
#include "platform/win32/clock.h"
#include "platform/win32/errors.h"

namespace q5::sim {

namespace {

std::int64_t Now() { return win32::CurrentClock().TickMs(); }

class SimulatorPorts final : public comm::SimulatorBackend {
 public:
  // The options text is parsed only when the port has no instrument yet; later opens ignore it and
  // share the existing instrument. While table_ is still empty, each new instrument retries the
  // load. Each instrument keeps a pointer into table_, which lives as long as the static registry.
  std::unique_ptr<comm::SerialDevice> open(int port, std::string_view options, std::uint32_t& err,
                                           std::string& reason) override {
    std::shared_ptr<Instrument> instrument;
    {
      std::lock_guard lock(lock_);
      auto it = instruments_.find(port);
      if (it != instruments_.end()) {
        instrument = it->second;
      } else {
        std::string message;
        std::optional<SimOptions> parsed = ParseSimOptions(options, message);
        if (!parsed) {
          err = win32::kErrorInvalidParameter;
          reason = "bad simulator option: " + message;
          return nullptr;
        }
        if (!table_) table_ = EnergyLines::LoadProgramTable();
        instrument = std::make_shared<Instrument>(*parsed, table_ ? &*table_ : nullptr);
        instruments_[port] = instrument;
      }
    }
    // The registry lock is already released here. The local shared_ptr keeps the instrument alive
    // through the checks that follow.
    if (instrument->unplugged()) {
      err = win32::kErrorFileNotFound;  // the device node has gone with the adapter
      return nullptr;
    }
    // A refused claim fails the open with access denied and creates no device.
    if (!instrument->claim(Now())) {
      err = win32::kErrorAccessDenied;
      return nullptr;
    }
    return std::make_unique<SimDevice>(std::move(instrument));
  }

  std::shared_ptr<Instrument> find(int port) {
    std::lock_guard lock(lock_);
    auto it = instruments_.find(port);
    return it == instruments_.end() ? nullptr : it->second;
  }

  // Replaces any instrument already on the port. Devices open on the old instrument keep it
  // through their own shared_ptr.
  void attach(int port, std::shared_ptr<Instrument> instrument) {
    std::lock_guard lock(lock_);
    instruments_[port] = std::move(instrument);
  }

 private:
  std::mutex lock_;
  std::map<int, std::shared_ptr<Instrument>> instruments_;
  std::optional<EnergyLines> table_;
};

// A function-local static, built on first use, so the install and every lookup reach the same
// registry.
SimulatorPorts& Ports() {
  static SimulatorPorts ports;
  return ports;
}

}  // namespace

SimDevice::SimDevice(std::shared_ptr<Instrument> instrument) : instrument_(std::move(instrument)) {}

// close resets instrument_, so the claim is released only once, whichever of close or the
// destructor comes first.
SimDevice::~SimDevice() {
  if (instrument_) instrument_->release();
}

bool SimDevice::pull(std::uint32_t& err) {
  if (!instrument_) {
    err = win32::kErrorInvalidHandle;
    return false;
  }
  // The instrument may go away on its own (goneafter) before this call.
  instrument_->advanceTo(Now());
  if (instrument_->unplugged()) {
    err = win32::kErrorIoDevice;  // what the system answers for a serial adapter that has gone
    return false;
  }
  std::vector<std::uint8_t> arrived;
  instrument_->deliver(Now(), arrived);
  // A full queue loses what arrives, as a driver's does, and says so in the error flags.
  std::size_t room = comm::kInputQueueBytes - queue_.size();
  if (arrived.size() > room) {
    arrived.resize(room);
    errorFlags_ |= comm::kCeRxOver;
  }
  queue_.insert(queue_.end(), arrived.begin(), arrived.end());
  return true;
}

bool SimDevice::apply(const comm::LineSettings& settings, std::uint32_t& err) {
  // Pulls first, so time up to now is accounted under the previous settings before the change.
  if (!pull(err)) return false;
  instrument_->setLineSettings(settings);
  return true;
}

bool SimDevice::purge(std::uint32_t& err) {
  // Pulls first, so bytes that arrived up to this moment are discarded too.
  if (!pull(err)) return false;
  queue_.clear();
  return true;
}

long SimDevice::available(std::uint32_t& err) {
  if (!pull(err)) return -1;
  return static_cast<long>(queue_.size());
}

long SimDevice::read(std::span<std::uint8_t> into, std::uint32_t& err) {
  if (!pull(err)) return -1;
  // Returns at most what is queued, possibly 0. Bytes not read stay queued for the next read.
  std::size_t n = std::min(into.size(), queue_.size());
  std::copy_n(queue_.begin(), n, into.begin());
  queue_.erase(queue_.begin(), queue_.begin() + static_cast<std::ptrdiff_t>(n));
  return static_cast<long>(n);
}

long SimDevice::write(std::span<const std::uint8_t> bytes, std::uint32_t timeoutMs, std::uint32_t& err) {
  if (!pull(err)) return -1;
  if (bytes.empty()) return 0;
  const comm::LineSettings& settings = instrument_->lineSettings();
  // Example: if BitsPerByte gives 10 at 10000 baud, each byte takes 1 ms.
  const double msPerByte = comm::BitsPerByte(settings) * 1000.0 / settings.baud;
  // What fits into the time allowed goes out; the rest is not sent.
  std::size_t fits = bytes.size();
  // Continuing the example: 100 bytes need 100 ms, so with timeoutMs 40, fits becomes 40 and the
  // clock sleeps 40 ms.
  if (msPerByte * static_cast<double>(bytes.size()) > timeoutMs) {
    fits = static_cast<std::size_t>(timeoutMs / msPerByte);
  }
  auto wireMs = static_cast<std::uint32_t>(std::ceil(msPerByte * static_cast<double>(fits)));
  win32::CurrentClock().Sleep(wireMs);
  // Stamped with the time after the sleep, when the last byte has left the line.
  instrument_->receive(bytes.first(fits), Now());
  return static_cast<long>(fits);
}

bool SimDevice::escape(std::uint32_t code, std::uint32_t& err) {
  if (!pull(err)) return false;
  // RTS changes are time-stamped and DTR changes are not. Break codes are accepted with no effect,
  // and any other code fails with invalid parameter.
  switch (code) {
    case comm::kSetRts: instrument_->setRts(true, Now()); return true;
    case comm::kClrRts: instrument_->setRts(false, Now()); return true;
    case comm::kSetDtr: instrument_->setDtr(true); return true;
    case comm::kClrDtr: instrument_->setDtr(false); return true;
    case comm::kSetBreak:
    case comm::kClrBreak: return true;
    default: err = win32::kErrorInvalidParameter; return false;
  }
}

bool SimDevice::modemStatus(std::uint32_t& status, std::uint32_t& err) {
  if (!pull(err)) return false;
  // DSR: the instrument is powered and present.
  status = comm::kMsDsrOn | (instrument_->cts(Now()) ? comm::kMsCtsOn : 0);
  return true;
}

std::uint32_t SimDevice::takeErrorFlags() {
  // Read-and-clear, so each overflow is reported once.
  std::uint32_t flags = errorFlags_;
  errorFlags_ = 0;
  return flags;
}

bool SimDevice::close(std::uint32_t& err) {
  if (!instrument_) {
    err = win32::kErrorInvalidHandle;
    return false;
  }
  // Releases the claim so the port can be opened again. Later calls on this device fail with
  // invalid handle.
  instrument_->release();
  instrument_.reset();
  queue_.clear();
  return true;
}

void InstallSimulator() { comm::SetSimulatorBackend(&Ports()); }

std::shared_ptr<Instrument> InstrumentOnPort(int port) { return Ports().find(port); }

void AttachInstrument(int port, std::shared_ptr<Instrument> instrument) { Ports().attach(port, std::move(instrument)); }

}  // namespace q5::sim
