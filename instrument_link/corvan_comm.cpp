#include "instrument_link/corvan_comm.h"

#include <algorithm>
#include <cstdio>
#include <exception>
#include <new>
#include <vector>

#include "platform/comm/serial_device.h"
#include "platform/win32/clock.h"
#include "platform/win32/errors.h"
#include "platform/win32/text.h"

namespace q5::link {

namespace {

// Fault numbers and texts of the run-time faults a member can trap.
constexpr std::int32_t kFaultOutOfMemory = 7;
constexpr std::int32_t kFaultInternal = 51;

// The queue size the port asks for when a size is not set.
constexpr std::uint32_t kDefaultQueueBytes = 1024;

// Events run after a successful write: one right after it and this many more.
constexpr int kPumpsAfterWrite = 10;

constexpr std::int16_t kLineBreak = 1;
constexpr std::int16_t kLineDtr = 2;
constexpr std::int16_t kLineRts = 3;

constexpr std::uint32_t kPurgeAll =
    comm::kPurgeTxAbort | comm::kPurgeRxAbort | comm::kPurgeTxClear | comm::kPurgeRxClear;

std::string UpperCase(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

}  // namespace

std::string Settings_To_DCB(std::string_view settings) {
  if (settings.empty()) return {};
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  while (true) {
    std::size_t comma = settings.find(',', start);
    parts.push_back(settings.substr(start, comma == std::string_view::npos ? comma : comma - start));
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  std::string out = "baud=" + std::string(parts[0]);
  if (parts.size() > 1) out += " parity=" + UpperCase(parts[1]);
  if (parts.size() > 2) out += " data=" + std::string(parts[2]);
  if (parts.size() > 3) out += " stop=" + std::string(parts[3]);
  return out;
}

CorvanComm::~CorvanComm() {
  // The users close the port before they let the object go; a handle left open would keep the
  // device locked for the rest of the process.
  if (handleOpen_) comm::CloseHandle(handle_);
}

void CorvanComm::record(std::int32_t code, std::string_view step, std::string message) {
  lastError_.code = code;
  lastError_.step = std::string(step);
  lastError_.message = std::move(message);
}

std::int32_t CorvanComm::SetCommError(std::string_view step) {
  auto code = static_cast<std::int32_t>(win32::GetLastError());
  record(code, step, GetSystemMessage(code));
  return code;
}

std::int32_t CorvanComm::SetCommErrorEx(std::string_view step) {
  auto code = static_cast<std::int32_t>(win32::GetLastError());
  std::string message = GetSystemMessage(code);
  std::uint32_t flags = 0;
  comm::ClearCommError(handle_, flags, nullptr);
  char hex[16];
  std::snprintf(hex, sizeof hex, "%X", static_cast<unsigned>(flags));
  message += "  COMM Error Flags = ";
  message += hex;
  record(code, step, std::move(message));
  return code;
}

std::int32_t CorvanComm::recordFault(std::string_view member) {
  try {
    throw;
  } catch (const std::bad_alloc&) {
    record(kFaultOutOfMemory, member, "Out of memory");
    return kFaultOutOfMemory;
  } catch (...) {
    record(kFaultInternal, member, "Internal error");
    return kFaultInternal;
  }
}

std::string CorvanComm::GetSystemMessage(std::int32_t code) const {
  std::string text = win32::Utf16ToAnsi(win32::SystemMessage(static_cast<std::uint32_t>(code)));
  if (std::size_t nul = text.find('\0'); nul != std::string::npos) text.resize(nul);
  std::size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  std::size_t last = text.find_last_not_of(' ');
  return text.substr(first, last - first + 1);
}

std::int32_t CorvanComm::CommGetError(std::string& strMessage) const {
  strMessage = "Error (" + std::to_string(lastError_.code) + "): " + lastError_.step + " - " + lastError_.message;
  return lastError_.code;
}

std::string CorvanComm::deviceName() const { return "\\\\.\\COM" + std::to_string(commPort_); }

void CorvanComm::setupQueues() {
  std::uint32_t in = inBufferSize_ > 0 ? static_cast<std::uint32_t>(inBufferSize_) : 0;
  std::uint32_t out = outBufferSize_ > 0 ? static_cast<std::uint32_t>(outBufferSize_) : 0;
  if (in == 0) in = out;
  if (out == 0) out = in;
  comm::SetupComm(handle_, in, out);
}

void CorvanComm::OutBufferSize(std::int32_t size) {
  outBufferSize_ = size;
  setupQueues();
}

void CorvanComm::InBufferSize(std::int32_t size) {
  inBufferSize_ = size;
  setupQueues();
}

std::int32_t CorvanComm::CommOpen(std::int16_t portId, const std::string& strPort, const std::string& strSettings) {
  try {
    if (handleOpen_) {
      record(-1, "CommOpen", "Port in use.");
      return -1;
    }
    handle_ = comm::CreateFileA(strPort, comm::kGenericRead | comm::kGenericWrite, 0, comm::kOpenExisting,
                                comm::kFileAttributeNormal);
    if (handle_ == comm::kInvalidHandleValue) return SetCommError("CommOpen (CreateFile)");
    handleOpen_ = true;

    // Opening a tty raises RTS and DTR, and RTS high starts the DPP's packet stream; the lines are
    // put back to the values last given. A device without modem lines (a pseudo-terminal) still
    // carries data, so a failure here does not fail the open.
    comm::EscapeCommFunction(handle_, rtsEnable_ ? comm::kSetRts : comm::kClrRts);
    comm::EscapeCommFunction(handle_, dtrEnable_ ? comm::kSetDtr : comm::kClrDtr);

    // A port left open half-configured would be taken for a working one, so any failing step
    // closes it again; the record keeps the failing step.
    auto failAt = [&](std::string_view step) {
      std::int32_t code = SetCommError(step);
      if (comm::CloseHandle(handle_)) handleOpen_ = false;
      return code;
    };
    std::uint32_t in = inBufferSize_ > 0 ? static_cast<std::uint32_t>(inBufferSize_) : kDefaultQueueBytes;
    std::uint32_t out = outBufferSize_ > 0 ? static_cast<std::uint32_t>(outBufferSize_) : kDefaultQueueBytes;
    if (!comm::SetupComm(handle_, in, out)) return failAt("CommOpen (SetupComm)");
    if (!comm::PurgeComm(handle_, kPurgeAll)) return failAt("CommOpen (PurgeComm)");
    // A read answers at once with what is queued; a write may take about a second to go out.
    comm::CommTimeouts timeouts{comm::kMaxDword, 0, 1000, 0, 1000};
    if (!comm::SetCommTimeouts(handle_, timeouts)) return failAt("CommOpen (SetCommTimeouts)");
    if (!comm::GetCommState(handle_, dcb_)) return failAt("CommOpen (GetCommState)");
    if (!comm::BuildCommDCBA(strSettings, dcb_)) return failAt("CommOpen (BuildCommDCB)");
    if (!comm::SetCommState(handle_, dcb_)) return failAt("CommOpen (SetCommState)");
    return 0;
  } catch (...) { return recordFault("CommOpen"); }
}

std::int32_t CorvanComm::applySettings(const std::string& deviceControl, std::string_view member) {
  std::string prefix(member);
  if (!comm::GetCommState(handle_, dcb_)) return SetCommError(prefix + " (GetCommState)");
  if (!comm::BuildCommDCBA(deviceControl, dcb_)) return SetCommError(prefix + " (BuildCommDCB)");
  if (!comm::SetCommState(handle_, dcb_)) return SetCommError(prefix + " (SetCommState)");
  return 0;
}

std::int32_t CorvanComm::CommSet(std::int16_t portId, const std::string& strSettings) {
  try {
    return applySettings(strSettings, "CommSet");
  } catch (...) { return recordFault("CommSet"); }
}

void CorvanComm::Settings(const std::string& settings) {
  settings_ = settings;
  if (portOpen_) applySettings(Settings_To_DCB(settings_), "CommOpen");
}

std::int32_t CorvanComm::CommClose(std::int16_t portId) {
  try {
    if (!handleOpen_) return 0;
    if (!comm::CloseHandle(handle_)) return SetCommError("CommClose (CloseHandle)");
    handleOpen_ = false;
    return 0;
  } catch (...) { return recordFault("CommClose"); }
}

std::int32_t CorvanComm::CommFlush(std::int16_t portId) {
  try {
    if (!comm::PurgeComm(handle_, kPurgeAll)) return SetCommError("CommFlush (PurgeComm)");
    return 0;
  } catch (...) { return recordFault("CommFlush"); }
}

std::string CorvanComm::CommRead() {
  try {
    win32::DoEvents();
    std::uint32_t errors = 0;
    comm::ComStat stat;
    if (!comm::ClearCommError(handle_, errors, &stat)) {
      SetCommError("CommRead (ClearCommError)");
      return {};
    }
    std::uint32_t size = std::min(stat.cbInQue, kReadChunkBytes);
    if (size == 0) return {};
    std::string buffer(size, '\0');
    std::uint32_t got = 0;
    if (!comm::ReadFile(handle_, buffer.data(), size, got)) {
      SetCommErrorEx("CommRead (ReadFile)");
      return {};
    }
    buffer.resize(std::min(got, size));
    return buffer;
  } catch (...) {
    recordFault("CommRead");
    return {};
  }
}

std::int32_t CorvanComm::CommWrite(const std::string& data) {
  try {
    std::uint32_t written = 0;
    bool ok = comm::WriteFile(handle_, data.data(), static_cast<std::uint32_t>(data.size()), written);
    std::uint32_t lastError = win32::GetLastError();
    win32::DoEvents();
    if (!ok) {
      if (lastError == 0) return static_cast<std::int32_t>(written);
      win32::SetLastError(lastError);
      SetCommErrorEx("CommWrite (WriteFile)");
      return -1;
    }
    for (int i = 0; i < kPumpsAfterWrite; ++i) win32::DoEvents();
    return static_cast<std::int32_t>(written);
  } catch (...) {
    recordFault("CommWrite");
    return -1;
  }
}

bool CorvanComm::CommSetLine(std::int16_t line, bool state) {
  try {
    std::uint32_t code = 0;  // refused by the port: no such line
    if (line == kLineBreak) code = state ? comm::kSetBreak : comm::kClrBreak;
    if (line == kLineDtr) code = state ? comm::kSetDtr : comm::kClrDtr;
    if (line == kLineRts) code = state ? comm::kSetRts : comm::kClrRts;
    if (!comm::EscapeCommFunction(handle_, code)) {
      SetCommError("CommSetLine (EscapeCommFunction)");
      return false;
    }
    return true;
  } catch (...) {
    recordFault("CommSetLine");
    return false;
  }
}

void CorvanComm::RTSEnable(bool value) {
  rtsEnable_ = value;
  CommSetLine(kLineRts, value);
}

void CorvanComm::DTREnable(bool value) {
  dtrEnable_ = value;
  CommSetLine(kLineDtr, value);
}

std::int32_t CorvanComm::CommGetLine(std::int16_t portId, std::int16_t intLine, bool& blnState) {
  try {
    std::uint32_t status = 0;
    if (!comm::GetCommModemStatus(handle_, status)) return SetCommError("CommReadCD (GetCommModemStatus)");
    blnState = (status & static_cast<std::uint16_t>(intLine)) != 0;
    return 0;
  } catch (...) { return recordFault("CommReadCD"); }
}

bool CorvanComm::CommGetCTS() {
  std::uint32_t status = 0;
  if (!comm::GetCommModemStatus(handle_, status)) return false;
  return (status & comm::kMsCtsOn) != 0;
}

bool CorvanComm::CTSHolding() { return portOpen_ && CommGetCTS(); }

// Asking the queue's size also takes (and so clears) the port's error flags.
std::int32_t CorvanComm::queuedInput() {
  std::uint32_t errors = 0;
  comm::ComStat stat;
  if (!comm::ClearCommError(handle_, errors, &stat)) return -1;
  return static_cast<std::int32_t>(std::min<std::uint32_t>(stat.cbInQue, INT32_MAX));
}

std::int32_t CorvanComm::InBufferCount() {
  win32::DoEvents();
  return queuedInput();
}

bool CorvanComm::PortAnswers() { return portOpen_ && queuedInput() >= 0; }

std::int32_t CorvanComm::CommEvent() {
  std::uint32_t errors = 0;
  comm::ClearCommError(handle_, errors, nullptr);
  return static_cast<std::int32_t>(errors);
}

bool CorvanComm::COMAvailable(std::int16_t comNum) {
  comm::Handle probe =
      comm::CreateFileA("\\\\.\\COM" + std::to_string(comNum), comm::kGenericRead | comm::kGenericWrite, 3,
                        comm::kOpenExisting, comm::kFileAttributeNormal);
  if (probe == comm::kInvalidHandleValue) return false;
  comm::CloseHandle(probe);
  return true;
}

void CorvanComm::PortOpen(bool open) {
  if (!open) {
    portOpen_ = false;
    CommClose(commPort_);
    return;
  }
  if (handleOpen_) {
    portOpen_ = true;
    return;
  }
  // No trial open first: Linux raises RTS and DTR on every open of a tty, so a trial open would
  // start the DPP's stream for a moment. The open itself fails the same way for a missing or busy
  // port and records why ("CommOpen (CreateFile)").
  portOpen_ = CommOpen(commPort_, deviceName(), Settings_To_DCB(settings_)) == 0;
}

bool CorvanComm::PortOpenEx() {
  if (portOpen_) return true;
  portOpen_ = CommOpen(commPort_, deviceName(), Settings_To_DCB(settings_)) == 0;
  return portOpen_;
}

}  // namespace q5::link
