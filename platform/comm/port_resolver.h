// Which device a COM port number names. COM n is mapped by the environment variable Q5KORU_COM<n>:
// an absolute device path, "sim" or "sim:<options>" for the simulated instrument. Without the
// variable COM n is /dev/ttyS<n-1>. A port number never becomes part of a path in any other way.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "platform/comm/serial_device.h"

namespace q5::comm {

struct PortTarget {
  enum class Kind { kNone, kTty, kSimulator };
  Kind kind = Kind::kNone;
  std::string path;     // kTty: the device path
  std::string options;  // kSimulator: the text after "sim:"
};

// kNone for a port number below 1 and for a variable that names neither a path nor the simulator.
PortTarget ResolvePort(int port);

// The number n of a device name "\\.\COM<n>" (also "COM<n>"), or -1 when the name is not one.
int PortNumberFromName(std::string_view name);

// Opens simulated instruments. The simulator installs one; without it "sim" ports do not exist.
class SimulatorBackend {
 public:
  virtual ~SimulatorBackend() = default;
  // Null with a Win32 code on failure; `reason`, when set, says why in words the code has not (the
  // option at fault).
  virtual std::unique_ptr<SerialDevice> open(int port, std::string_view options, std::uint32_t& err,
                                             std::string& reason) = 0;
};
void SetSimulatorBackend(SimulatorBackend* backend);

// Opens the device behind a port number for exclusive use; null with a Win32 code on failure.
std::unique_ptr<SerialDevice> OpenPortDevice(int port, std::uint32_t& err);

// The device port n resolves to, as a user can find it: the device path ("/dev/ttyUSB0"), "the
// simulated instrument (sim:held=yes)", or why there is none ("Q5KORU_COM3=abc names no device").
std::string PortDeviceText(int port);
// Why the last attempt to open port n failed, in the system's words, after its device:
// "/dev/ttyUSB0: No such file or directory", "/dev/ttyS0: in use by another program". Empty before
// any attempt and after one that opened the port.
std::string PortOpenFailure(int port);

}  // namespace q5::comm
