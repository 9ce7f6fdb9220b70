// The tty backend: a serial device of the system (or a pseudo-terminal) in raw mode.
#pragma once

#include <linux/serial.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/comm/serial_device.h"

namespace q5::comm {

class TtyDevice final : public SerialDevice {
 public:
  // Opens the device for exclusive use: TIOCEXCL keeps other users out, and an flock keeps out root
  // too, which TIOCEXCL does not bind. A port held by anyone fails with 5 (access denied), a missing
  // one with 2. The line is left raw, without flow control, at the speed it had.
  static std::unique_ptr<TtyDevice> open(const std::string& path, std::uint32_t& err);
  // The errno of this thread's last failed open, for a reason in the system's own words (the Win32
  // code folds "in use" and "no permission" into one).
  static int lastOpenErrno();
  ~TtyDevice() override;

  bool apply(const LineSettings& settings, std::uint32_t& err) override;
  bool purge(std::uint32_t& err) override;
  long available(std::uint32_t& err) override;
  long read(std::span<std::uint8_t> into, std::uint32_t& err) override;
  long write(std::span<const std::uint8_t> bytes, std::uint32_t timeoutMs, std::uint32_t& err) override;
  bool escape(std::uint32_t code, std::uint32_t& err) override;
  bool modemStatus(std::uint32_t& status, std::uint32_t& err) override;
  std::uint32_t takeErrorFlags() override;
  bool close(std::uint32_t& err) override;

 private:
  explicit TtyDevice(int fd);
  // Moves what the kernel holds into our queue, up to its size.
  bool fill(std::uint32_t& err);
  bool waitUntilSent(std::int64_t deadlineMs);

  int fd_;
  std::vector<std::uint8_t> queue_;  // oldest byte first
  serial_icounter_struct lastCounts_{};
  bool haveCounts_ = false;
};

}  // namespace q5::comm
