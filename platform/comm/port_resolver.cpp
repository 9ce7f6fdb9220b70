#include "platform/comm/port_resolver.h"

#include <atomic>
#include <charconv>
#include <cstdlib>

#include "platform/comm/tty_device.h"
#include "platform/win32/errors.h"

namespace q5::comm {

namespace {

std::atomic<SimulatorBackend*> gSimulator{nullptr};

constexpr std::string_view kVariablePrefix = "Q5KORU_COM";
constexpr std::string_view kSimulatorWord = "sim";

}  // namespace

PortTarget ResolvePort(int port) {
  PortTarget target;
  if (port < 1) return target;
  std::string variable(kVariablePrefix);
  variable += std::to_string(port);
  const char* value = std::getenv(variable.c_str());
  if (value == nullptr) {
    target.kind = PortTarget::Kind::kTty;
    target.path = "/dev/ttyS" + std::to_string(port - 1);
    return target;
  }
  std::string_view text(value);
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
  switch (target.kind) {
    case PortTarget::Kind::kTty: return TtyDevice::open(target.path, err);
    case PortTarget::Kind::kSimulator:
      if (SimulatorBackend* backend = gSimulator.load()) return backend->open(port, target.options, err);
      break;
    case PortTarget::Kind::kNone: break;
  }
  err = win32::kErrorFileNotFound;
  return nullptr;
}

}  // namespace q5::comm
