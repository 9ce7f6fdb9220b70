/*
 * Drives the digital pulse processor through a shared serial port object. Register frames are
 * built by writeFrame, which drains stale input before sending, and a register read retries until
 * a reply ending in "b" arrives. The trigger flops switch the port to 9600 baud for the exchange
 * and then restore the remembered settings. OpenPort keeps gCommError and gDPPOpenState in step,
 * and every member does nothing or answers a default when it has no port.
 */
#include "instrument_link/dpp_data.h"

#include <exception>

#include "instrument_link/data_convert.h"
#include "instrument_link/port_module.h"
#include "platform/win32/clock.h"

namespace q5::link {

namespace {

constexpr std::int32_t kDppInBufferBytes = 6000;
constexpr int kReadTries = 3;
constexpr std::uint32_t kReadWaitStepMs = 20;  // try n waits n times this
constexpr std::uint32_t kOutputSettleMs = 10;
constexpr std::uint32_t kCommandSettleMs = 20;
constexpr std::uint32_t kSettingsSettleMs = 100;
constexpr std::uint32_t kFlopPulseMs = 100;
constexpr std::uint32_t kBoardFlopSettleMs = 50;
constexpr const char* kTubeSettings = "9600,N,8,1";
constexpr const char* kFastBaudCaption = "115200";

// Fault numbers the port opening reports when something inside it fails unexpectedly.
constexpr std::int32_t kFaultOutOfMemory = 7;
constexpr std::int32_t kFaultInternal = 51;

bool IsByte(std::int32_t value) { return value >= 0 && value <= 255; }

DppRegisterReply FailedReply() { return DppRegisterReply{{0, 0}, -1}; }

}  // namespace

bool IsDppRegisterReply(std::span<const std::uint8_t> reply) {
  return reply.size() >= 2 && reply.back() == kDppReplyEnd;
}

std::int16_t DPPData::CommPort() const { return port_ ? port_->CommPort() : 0; }

void DPPData::CommPort(std::int16_t port) {
  if (port_) port_->CommPort(port);
}

std::string DPPData::Data() {
  if (!port_ || !port_->PortOpen()) return {};
  std::string text = port_->CommRead();
  // Reading CommEvent right after the data clears the port's error flags, so each call sees only
  // the flags raised since the last one.
  previousCommEvent_ = static_cast<std::int16_t>(port_->CommEvent());
  return text;
}

void DPPData::DTREnable(bool value) {
  if (port_) port_->DTREnable(value);
}

bool DPPData::OpenPort() const { return port_ ? port_->PortOpen() : false; }

void DPPData::OpenPort(bool status) {
  // gCommError stays true unless the try block completes, so a trapped fault leaves it set;
  // without a port, both globals take the success values.
  gCommError = true;
  if (port_) {
    try {
      if (port_->PortOpen() != status) port_->PortOpen(status);
      // Leftover bytes from before the open are discarded, but only when the port really ended up
      // open.
      if (port_->PortOpen()) Comm_DrainInput(*port_);
    } catch (...) {
      std::int32_t fault = kFaultInternal;
      try {
        // Rethrowing inside a nested try sorts the fault: an allocation failure reports 7, and
        // anything else reports 51.
        throw;
      } catch (const std::bad_alloc&) { fault = kFaultOutOfMemory; } catch (...) {
      }
      std::int16_t number = port_->CommPort();
      Comm_ShowError(number, fault);
      gDPPOpenState = false;
      return;
    }
  }
  gCommError = false;
  gDPPOpenState = status;
}

void DPPData::Output(const std::string& text) {
  if (!port_) return;
  Comm_DrainInput(*port_);
  port_->CommWrite(text);
  win32::Sleep(kOutputSettleMs);
}

void DPPData::Port(const std::shared_ptr<CorvanComm>& port) {
  // A later call, even one with a different object, is ignored; only the first object gets the
  // 6000-byte input queue request.
  if (port_) return;
  port_ = port;
  if (port_) port_->InBufferSize(kDppInBufferBytes);
}

std::int16_t DPPData::RThreshold() const { return port_ ? port_->RThreshold() : 0; }

void DPPData::RThreshold(std::int16_t value) {
  if (port_) port_->RThreshold(value);
}

// Every argument is checked before anything is drained or sent, so a bad one leaves the port
// untouched. Set_DPPCommand(0x23, 0x80) writes the five bytes ":12", 0x23, 0x80.
bool DPPData::writeFrame(char operation, std::span<const std::int32_t> arguments) {
  if (!port_) return false;
  std::string frame = {':', '1', operation};
  for (std::int32_t argument : arguments) {
    if (!IsByte(argument)) return false;
    frame.push_back(static_cast<char>(static_cast<std::uint8_t>(argument)));
  }
  Comm_DrainInput(*port_);
  port_->CommWrite(frame);
  return true;
}

DppRegisterReply DPPData::Read_DPPCommand(std::int16_t address) {
  if (!port_ || !IsByte(address)) return FailedReply();
  const std::int32_t arguments[] = {address};
  // Each try sends the frame again, so its drain throws away any partial reply from the try
  // before.
  for (int attempt = 1; attempt <= kReadTries; ++attempt) {
    writeFrame('4', arguments);
    win32::Sleep(kReadWaitStepMs * static_cast<std::uint32_t>(attempt));
    std::vector<std::uint8_t> reply = String_To_Bytes(port_->CommRead());
    // CommRead answers the whole queue, which counts as a reply only if it has at least two bytes
    // and ends in "b".
    if (IsDppRegisterReply(reply)) return DppRegisterReply{std::move(reply), 0};
  }
  return FailedReply();
}

bool DPPData::Set_DPPShareMode(std::int32_t value) {
  const std::int32_t arguments[] = {value};
  if (!writeFrame('6', arguments)) return false;
  win32::Sleep(kCommandSettleMs);
  return true;
}

bool DPPData::Set_DPPCommand(std::int32_t address, std::int32_t value) {
  const std::int32_t arguments[] = {address, value};
  if (!writeFrame('2', arguments)) return false;
  win32::Sleep(kCommandSettleMs);
  return true;
}

bool DPPData::Set_DPPTrigger(std::int32_t address, std::int32_t value) {
  const std::int32_t arguments[] = {address, value};
  if (!writeFrame('1', arguments)) return false;
  win32::Sleep(kCommandSettleMs);
  return true;
}

void DPPData::FlopTrigger() {
  if (!port_) return;
  const std::string remembered = port_->Settings();
  // The read and the two writes switch to 9600 baud only on a serial link whose caption for
  // gBaudIndex is not 115200; otherwise the current settings are used.
  if (gCommType == kCommSerial && BaudItemCaption(gBaudIndex) != kFastBaudCaption) {
    port_->Settings(kTubeSettings);
    win32::Sleep(kSettingsSettleMs);
  }
  DppRegisterReply reply = Read_DPPCommand(kDppTriggerRegister);
  if (!reply.failed()) {
    // XOR flips only bit 7: a register value of 0x05 is written as 0x85, then written back as 0x05
    // after 100 ms.
    Set_DPPTrigger(kDppTriggerRegister, reply.value() ^ kDppTriggerBit);
    win32::Sleep(kFlopPulseMs);
    Set_DPPTrigger(kDppTriggerRegister, reply.value());
  }
  // The remembered settings are put back even when the read failed and nothing was written.
  port_->Settings(remembered);
  win32::Sleep(kSettingsSettleMs);
}

std::string DPPData::Settings() const { return port_ ? port_->Settings() : std::string(); }

void DPPData::Settings(const std::string& settings) {
  if (!port_) return;
  port_->Settings(settings);
  win32::Sleep(kSettingsSettleMs);
}

void DPPData::UBFlopTrigger() {
  if (!port_) return;
  const std::string remembered = port_->Settings();
  // Unlike FlopTrigger, this switches to 9600 baud on every link type, and it drains the input
  // before the switch.
  Comm_DrainInput(*port_);
  port_->Settings(kTubeSettings);
  win32::Sleep(kBoardFlopSettleMs);
  port_->CommWrite(":45");
  win32::Sleep(kBoardFlopSettleMs);
  port_->Settings(remembered);
  win32::Sleep(kSettingsSettleMs);
}

}  // namespace q5::link
