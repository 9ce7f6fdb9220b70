// The DPP command channel: the digital pulse processor's register frames and its raw spectrum
// stream, on the one shared port object.
//
// Register frames are ":", "1", an operation digit and raw argument bytes:
//   trigger-register write  ":11" address value   (no reply)
//   register write          ":12" address value   (no reply)
//   register read           ":14" address         (reply: value byte(s), then "b")
//   share mode              ":16" value           (no reply)
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "instrument_link/corvan_comm.h"

namespace q5::link {

inline constexpr std::uint8_t kDppReplyEnd = 0x62;         // "b", the last byte of a register reply
inline constexpr std::uint8_t kDppTriggerRegister = 0x23;  // bit 7 drives the trigger output (CTS)
inline constexpr std::uint8_t kDppTriggerBit = 0x80;
inline constexpr std::uint8_t kDppPicMajorRegister = 0xF4;
inline constexpr std::uint8_t kDppPicMinorRegister = 0xF5;

// What a register read answers: the reply bytes from index 0 (the value is byte 0, the last byte is
// "b"), or the failure result: two zero bytes with the lower bound -1.
struct DppRegisterReply {
  std::vector<std::uint8_t> bytes;
  std::int32_t lowerBound = 0;

  bool failed() const { return lowerBound < 0; }
  std::uint8_t value() const { return bytes.empty() ? 0 : bytes.front(); }
};

// Whether bytes read after a register read are a register reply. One byte alone is never one: a lone
// "b" carries no value.
bool IsDppRegisterReply(std::span<const std::uint8_t> reply);

class DPPData {
 public:
  // The object holds the shared port without owning its open handle: letting it go never closes the
  // port (a copy kept by a caller across a reconnect would otherwise close the new connection). Only
  // OpenPort(false), the disconnect, closes it.
  DPPData() = default;
  DPPData(const DPPData&) = delete;
  DPPData& operator=(const DPPData&) = delete;

  std::int16_t CommPort() const;
  void CommPort(std::int16_t port);
  // Everything queued (at most 8192 bytes) while the port is open, else "". Also takes the port's
  // error flags into Previous_CommEvent.
  std::string Data();
  void DTREnable(bool value);
  // Pulses bit 7 of the trigger register (read, write inverted, 100 ms, write back).
  void FlopTrigger();
  bool IsDefined() const { return port_ != nullptr; }
  bool OpenPort() const;
  // Opens or closes the port; gDPPOpenState takes the value asked for.
  void OpenPort(bool status);
  // Drains the input, writes the text, sleeps 10 ms.
  void Output(const std::string& text);
  const std::shared_ptr<CorvanComm>& Port() const { return port_; }
  // Takes the port object; only the first one is taken.
  void Port(const std::shared_ptr<CorvanComm>& port);
  std::int16_t RThreshold() const;
  void RThreshold(std::int16_t value);
  // Reads one register: up to three tries, each a drain, the frame and a wait of 20, 40, 60 ms. An
  // address outside 0..255 or a missing port gives the failure result at once.
  DppRegisterReply Read_DPPCommand(std::int16_t address);
  // Each drains the input, writes its frame and sleeps 20 ms. False (and nothing sent) without a
  // port or with an address or value outside 0..255.
  bool Set_DPPShareMode(std::int32_t value);
  bool Set_DPPCommand(std::int32_t address, std::int32_t value);
  bool Set_DPPTrigger(std::int32_t address, std::int32_t value);
  std::string Settings() const;
  // Sets the port's settings, then sleeps 100 ms.
  void Settings(const std::string& settings);
  // Sends the trigger flop ":45" to board 4 at 9600 baud, then puts the settings back.
  void UBFlopTrigger();

  std::int16_t Previous_CommEvent() const { return previousCommEvent_; }

 private:
  bool writeFrame(char operation, std::span<const std::int32_t> arguments);

  std::shared_ptr<CorvanComm> port_;
  std::int16_t previousCommEvent_ = 0;
};

}  // namespace q5::link
