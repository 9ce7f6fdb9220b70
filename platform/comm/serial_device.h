// One open serial port as the Win32 serial calls see it, over a backend: a tty of the system or the
// simulated instrument. Every failing call reports a Win32 error code, so the port class above can
// record it as the system would.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace q5::comm {

enum class Parity : char { kNone = 'N', kOdd = 'O', kEven = 'E', kMark = 'M', kSpace = 'S' };
enum class StopBits { kOne, kOnePointFive, kTwo };

struct LineSettings {
  std::uint32_t baud = 9600;
  Parity parity = Parity::kNone;
  int dataBits = 8;
  StopBits stopBits = StopBits::kOne;
  bool operator==(const LineSettings&) const = default;
};

// Reads a device-control text: the mode form "baud=9600 parity=N data=8 stop=1" (keys in any order,
// any case) or the comma form "9600,N,8,1". Baud must be a positive integer, parity one of N O E M S,
// data 5 to 8, stop 1, 1.5 or 2. Anything else gives nullopt.
std::optional<LineSettings> ParseLineSettings(std::string_view text);
// The comma form, e.g. "115200,E,8,1".
std::string FormatLineSettings(const LineSettings& settings);
// Bits on the wire for one byte: start, data, parity and stop bits (1.5 counted as 2).
int BitsPerByte(const LineSettings& settings);

// EscapeCommFunction codes.
inline constexpr std::uint32_t kSetRts = 3;
inline constexpr std::uint32_t kClrRts = 4;
inline constexpr std::uint32_t kSetDtr = 5;
inline constexpr std::uint32_t kClrDtr = 6;
inline constexpr std::uint32_t kSetBreak = 8;
inline constexpr std::uint32_t kClrBreak = 9;

// GetCommModemStatus bits.
inline constexpr std::uint32_t kMsCtsOn = 0x10;
inline constexpr std::uint32_t kMsDsrOn = 0x20;
inline constexpr std::uint32_t kMsRingOn = 0x40;
inline constexpr std::uint32_t kMsRlsdOn = 0x80;

// ClearCommError flags.
inline constexpr std::uint32_t kCeRxOver = 0x1;
inline constexpr std::uint32_t kCeOverrun = 0x2;
inline constexpr std::uint32_t kCeRxParity = 0x4;
inline constexpr std::uint32_t kCeFrame = 0x8;
inline constexpr std::uint32_t kCeBreak = 0x10;
inline constexpr std::uint32_t kCeTxFull = 0x100;

// The input queue every backend keeps. Linux reports at most 4095 bytes waiting in a tty, and one
// instrument-mode packet is 4232 bytes, so the count the program waits on must come from our own
// queue, which holds many packets.
inline constexpr std::size_t kInputQueueBytes = 64 * 1024;

// Longest wait of a write for its bytes to leave, whatever timeouts a caller set.
inline constexpr std::uint32_t kMaxWriteWaitMs = 1000;

// One open port. Every member answers false (or -1) on failure and puts a Win32 error code in err.
class SerialDevice {
 public:
  virtual ~SerialDevice() = default;

  // Baud, parity, data and stop bits. Leaves RTS and DTR as they are.
  virtual bool apply(const LineSettings& settings, std::uint32_t& err) = 0;
  // Drops everything queued both ways.
  virtual bool purge(std::uint32_t& err) = 0;
  // Bytes waiting in the input queue.
  virtual long available(std::uint32_t& err) = 0;
  // Takes up to into.size() queued bytes; never waits.
  virtual long read(std::span<std::uint8_t> into, std::uint32_t& err) = 0;
  // Sends the bytes and waits until they have left, at most timeoutMs in all; answers how many went
  // out (fewer than given when the time ran out).
  virtual long write(std::span<const std::uint8_t> bytes, std::uint32_t timeoutMs, std::uint32_t& err) = 0;
  // RTS, DTR or break by an EscapeCommFunction code; another code fails with 87.
  virtual bool escape(std::uint32_t code, std::uint32_t& err) = 0;
  // The kMs* bits of the input lines.
  virtual bool modemStatus(std::uint32_t& status, std::uint32_t& err) = 0;
  // The kCe* flags raised since the last call; 0 where the device cannot tell.
  virtual std::uint32_t takeErrorFlags() = 0;
  // Releases the device; the object is then unusable.
  virtual bool close(std::uint32_t& err) = 0;
};

}  // namespace q5::comm
