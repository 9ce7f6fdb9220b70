// The simulated instrument as a port backend. InstallSimulator() makes "sim" ports openable: the
// first open of COM n creates its instrument from the options in Q5KORU_COM<n> (and the program
// folder's energy table); later opens reach the same instrument, so its registers outlive a close.
#pragma once

#include <memory>
#include <string_view>

#include "platform/comm/serial_device.h"
#include "simulator/instrument.h"

namespace q5::sim {

class SimDevice final : public comm::SerialDevice {
 public:
  // The instrument must have been claimed for this device.
  explicit SimDevice(std::shared_ptr<Instrument> instrument);
  ~SimDevice() override;

  bool apply(const comm::LineSettings& settings, std::uint32_t& err) override;
  bool purge(std::uint32_t& err) override;
  long available(std::uint32_t& err) override;
  long read(std::span<std::uint8_t> into, std::uint32_t& err) override;
  // Takes the bytes' wire time on the clock, as a real line would.
  long write(std::span<const std::uint8_t> bytes, std::uint32_t timeoutMs, std::uint32_t& err) override;
  bool escape(std::uint32_t code, std::uint32_t& err) override;
  bool modemStatus(std::uint32_t& status, std::uint32_t& err) override;
  std::uint32_t takeErrorFlags() override;
  bool close(std::uint32_t& err) override;

 private:
  bool pull(std::uint32_t& err);

  std::shared_ptr<Instrument> instrument_;
  std::vector<std::uint8_t> queue_;
  std::uint32_t errorFlags_ = 0;
};

// Registers the simulator with the port layer (once per process; later calls do nothing).
void InstallSimulator();
// The instrument behind COM n, when it has been created (by an open or by AttachInstrument).
std::shared_ptr<Instrument> InstrumentOnPort(int port);
// Puts a prepared instrument behind COM n (tests: their own table or options).
void AttachInstrument(int port, std::shared_ptr<Instrument> instrument);

}  // namespace q5::sim
