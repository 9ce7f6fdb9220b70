/*
 * Maps COM port numbers to devices and opens them, and keeps a per-port record of why the last
 * open failed. ResolvePort reads the Q5KORU_COM<n> environment variable and picks a tty path, the
 * simulator or nothing. OpenPortDevice opens the tty directly or goes through the simulator
 * backend installed with SetSimulatorBackend, then records the outcome. PortDeviceText describes
 * the resolved device, and PortOpenFailure returns the stored failure under the same lock that
 * writes it.
 */
#include "platform/comm/port_resolver.h"

#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <map>
#include <mutex>
#include <system_error>

#include "platform/comm/tty_device.h"
#include "platform/win32/errors.h"
#include "platform/win32/text.h"

namespace q5::comm {

namespace {

// The backend is not owned here: SetSimulatorBackend stores the pointer and OpenPortDevice loads
// it, so it must outlive every open that can reach it.
std::atomic<SimulatorBackend*> gSimulator{nullptr};

constexpr std::string_view kVariablePrefix = "Q5KORU_COM";
constexpr std::string_view kSimulatorWord = "sim";
constexpr char kInUse[] = "in use by another program";

std::mutex gFailureLock;
// Guarded by gFailureLock. An entry exists only while the port's latest open has failed.
std::map<int, std::string> gOpenFailures;

// An empty failure erases the entry, so a successful open clears an older failure.
void NoteOpen(int port, std::string failure) {
  std::lock_guard lock(gFailureLock);
  if (failure.empty()) {
    gOpenFailures.erase(port);
  } else {
    gOpenFailures[port] = std::move(failure);
  }
}

// A device node's failure as Linux tells it; a port held by another program says so plainly.
std::string ErrnoReason(int e) {
  if (e == EBUSY || e == EWOULDBLOCK || e == EAGAIN) return kInUse;
  if (e == ENOTTY) return "not a serial port";
  return std::error_code(e, std::generic_category()).message();
}

// Access denied is the code TtyDevice gives for a port someone holds, so it reads as "in use" here
// too.
std::string CodeReason(std::uint32_t code) {
  if (code == win32::kErrorAccessDenied) return kInUse;
  return win32::SystemErrorText(code);
}

}  // namespace

PortTarget ResolvePort(int port) {
  PortTarget target;
  // Port numbers below 1 stay kNone, with an empty path and empty options.
  if (port < 1) return target;
  std::string variable(kVariablePrefix);
  variable += std::to_string(port);
  const char* value = std::getenv(variable.c_str());
  if (value == nullptr) {
    target.kind = PortTarget::Kind::kTty;
    // With no variable set, COM1 becomes /dev/ttyS0 and COM2 becomes /dev/ttyS1.
    target.path = "/dev/ttyS" + std::to_string(port - 1);
    return target;
  }
  std::string_view text(value);
  // "sim:held=yes" gives options "held=yes", and "sim:" gives empty options. A relative path,
  // "simx" or an empty value stays kNone.
  if (text == kSimulatorWord) {
    target.kind = PortTarget::Kind::kSimulator;
  } else if (text.size() > kSimulatorWord.size() && text.substr(0, kSimulatorWord.size()) == kSimulatorWord &&
             text[kSimulatorWord.size()] == ':') {
    target.kind = PortTarget::Kind::kSimulator;
    target.options = std::string(text.substr(kSimulatorWord.size() + 1));
  } else if (!text.empty() && text.front() == '/') {
    target.kind = PortTarget::Kind::kTty;
    target.path = std::string(text);
  }
  return target;
}

// Matching is case-sensitive. "\\.\COM12" and "COM12" give 12, while "COM", "COM0", "com1" and
// "COM1x" give -1, because every character after "COM" must be digits that make a number of at
// least 1.
int PortNumberFromName(std::string_view name) {
  constexpr std::string_view kDevicePrefix = "\\\\.\\";
  if (name.substr(0, kDevicePrefix.size()) == kDevicePrefix) name.remove_prefix(kDevicePrefix.size());
  if (name.size() < 4 || name.substr(0, 3) != "COM") return -1;
  name.remove_prefix(3);
  int number = 0;
  auto [end, ec] = std::from_chars(name.data(), name.data() + name.size(), number);
  if (ec != std::errc() || end != name.data() + name.size() || number < 1) return -1;
  return number;
}

void SetSimulatorBackend(SimulatorBackend* backend) { gSimulator.store(backend); }

std::unique_ptr<SerialDevice> OpenPortDevice(int port, std::uint32_t& err) {
  PortTarget target = ResolvePort(port);
  std::unique_ptr<SerialDevice> device;
  std::string reason;
  switch (target.kind) {
    case PortTarget::Kind::kTty:
      device = TtyDevice::open(target.path, err);
      // The errno is thread-local, so it must be read on this thread right after the open.
      if (!device) reason = ErrnoReason(TtyDevice::lastOpenErrno());
      break;
    case PortTarget::Kind::kSimulator:
      if (SimulatorBackend* backend = gSimulator.load()) {
        device = backend->open(port, target.options, err, reason);
        // A reason from the backend is kept. Only when it gives none does the Win32 code supply
        // one.
        if (!device && reason.empty()) reason = CodeReason(err);
      } else {
        err = win32::kErrorFileNotFound;
        reason = "not available in this program";
      }
      break;
    // No reason is added, because PortDeviceText already says why nothing is named.
    case PortTarget::Kind::kNone: err = win32::kErrorFileNotFound; break;
  }
  if (device) {
    NoteOpen(port, {});
  } else {
    // The result looks like "/dev/ttyS0: in use by another program".
    const std::string where = PortDeviceText(port);
    NoteOpen(port, reason.empty() ? where : where + ": " + reason);
  }
  return device;
}

std::string PortDeviceText(int port) {
  const PortTarget target = ResolvePort(port);
  switch (target.kind) {
    case PortTarget::Kind::kTty: return target.path;
    case PortTarget::Kind::kSimulator:
      return "the simulated instrument (" + std::string(kSimulatorWord) +
             (target.options.empty() ? "" : ":" + target.options) + ")";
    case PortTarget::Kind::kNone: break;
  }
  if (port < 1) return "no device (COM" + std::to_string(port) + " is no port)";
  const std::string variable = std::string(kVariablePrefix) + std::to_string(port);
  const char* value = std::getenv(variable.c_str());
  // The variable is read again here, so a value unset since ResolvePort prints as empty.
  return variable + "=" + (value != nullptr ? value : "") + " names no device (a path from / or sim)";
}

std::string PortOpenFailure(int port) {
  std::lock_guard lock(gFailureLock);
  const auto it = gOpenFailures.find(port);
  // Returns a copy, so the caller holds nothing that the lock guards.
  return it == gOpenFailures.end() ? std::string() : it->second;
}

}  // namespace q5::comm
