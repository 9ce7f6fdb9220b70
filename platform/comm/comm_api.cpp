/*
 * Emulates the Win32 serial calls over SerialDevice objects kept in a process-wide handle table.
 * CreateFileA maps a COM name to a port number, opens the device and registers it under a fresh
 * handle. Most later calls look the handle up under the table's lock through WithPort, run one
 * device operation and leave either success or the failure code in the thread's last error. Each
 * entry keeps the last accepted DCB and timeouts beside its device, so GetCommState answers what
 * SetCommState stored and WriteFile derives its wait from the stored timeouts.
 */
#include "platform/comm/comm_api.h"

#include <map>
#include <memory>
#include <mutex>

#include "platform/comm/port_resolver.h"
#include "platform/win32/errors.h"

namespace q5::comm {

namespace {

// One open port: the device plus the last state and timeouts accepted for it; dcb starts at the
// struct defaults of 8 data bits, no parity and one stop bit, and CreateFileA sets its baud.
struct OpenPort {
  std::unique_ptr<SerialDevice> device;
  Dcb dcb;
  CommTimeouts timeouts;
};

// Handles of this process. The program uses one port from one thread; the lock only keeps the table
// sound if a test or tool opens ports from several. The table is never destroyed: an object that
// closes its port from a destructor at the end of the process (a port object held in a static) must
// find it whatever the order in which the statics go.
struct HandleTable {
  std::mutex lock;
  std::map<Handle, OpenPort> ports;
  // Handles count up and an erased one is never issued again, so a stale handle cannot reach a
  // newer port.
  Handle next = 0x100;
  // Raised by CloseHandle for a handle not in the table and read through UnknownHandleCloses.
  std::uint64_t unknownCloses = 0;
};
HandleTable& Table() {
  // The function-local static is initialized once, thread-safely, on the first call.
  static HandleTable* const table = new HandleTable;
  return *table;
}

// Sets the thread's last error and answers false, so a bool function can end with return
// Fail(code).
bool Fail(std::uint32_t code) {
  win32::SetLastError(code);
  return false;
}

// The caller must already hold the table's lock; the pointer stays valid until that entry is
// erased.
OpenPort* Find(Handle handle) {
  auto it = Table().ports.find(handle);
  return it == Table().ports.end() ? nullptr : &it->second;
}

// Runs fn on the port behind a handle; an unknown handle fails with 6.
template <typename Fn>
bool WithPort(Handle handle, Fn fn) {
  // The lock is held for the whole of fn, so a device call serializes with every other table
  // operation, including opens and closes of other ports.
  std::lock_guard lock(Table().lock);
  OpenPort* port = Find(handle);
  if (port == nullptr) return Fail(win32::kErrorInvalidHandle);
  std::uint32_t err = 0;
  // fn reports its own Win32 code through err; a success sets the last error to kErrorSuccess.
  if (!fn(*port, err)) return Fail(err);
  win32::SetLastError(win32::kErrorSuccess);
  return true;
}

// Maps the Win32 codes back onto LineSettings; a zero baud, a byte size outside 5..8, or a parity
// or stop code beyond the known constants (parity 5, for example) gives nullopt, which
// SetCommState reports as an invalid parameter.
std::optional<LineSettings> SettingsFromDcb(const Dcb& dcb) {
  LineSettings settings;
  if (dcb.baudRate == 0 || dcb.byteSize < 5 || dcb.byteSize > 8) return std::nullopt;
  settings.baud = dcb.baudRate;
  settings.dataBits = dcb.byteSize;
  switch (dcb.parity) {
    case kNoParity: settings.parity = Parity::kNone; break;
    case kOddParity: settings.parity = Parity::kOdd; break;
    case kEvenParity: settings.parity = Parity::kEven; break;
    case kMarkParity: settings.parity = Parity::kMark; break;
    case kSpaceParity: settings.parity = Parity::kSpace; break;
    default: return std::nullopt;
  }
  switch (dcb.stopBits) {
    case kOneStopBit: settings.stopBits = StopBits::kOne; break;
    case kOne5StopBits: settings.stopBits = StopBits::kOnePointFive; break;
    case kTwoStopBits: settings.stopBits = StopBits::kTwo; break;
    default: return std::nullopt;
  }
  return settings;
}

}  // namespace

Handle CreateFileA(std::string_view name, std::uint32_t access, std::uint32_t shareMode, std::uint32_t creation,
                   std::uint32_t flags) {
  // A name the resolver cannot turn into a port number fails as file not found.
  int number = PortNumberFromName(name);
  if (number < 0) {
    Fail(win32::kErrorFileNotFound);
    return kInvalidHandleValue;
  }
  std::uint32_t err = 0;
  // The opener fills err with its failure code, which is passed on unchanged.
  std::unique_ptr<SerialDevice> device = OpenPortDevice(number, err);
  if (!device) {
    Fail(err);
    return kInvalidHandleValue;
  }
  // The lock is taken only after the device is open, so a slow open does not hold up calls on
  // other ports.
  std::lock_guard lock(Table().lock);
  Handle handle = Table().next++;
  OpenPort& port = Table().ports[handle];
  port.device = std::move(device);
  // A new port starts at the Windows default of 9600,N,8,1 until a state is set.
  port.dcb.baudRate = 9600;
  win32::SetLastError(win32::kErrorSuccess);
  return handle;
}

bool CloseHandle(Handle handle) {
  // The entry is erased under the lock and the device closed after the lock is released; the
  // handle is gone even when close fails, so a second close counts as an unknown one.
  std::unique_ptr<SerialDevice> device;
  {
    std::lock_guard lock(Table().lock);
    auto it = Table().ports.find(handle);
    if (it == Table().ports.end()) {
      ++Table().unknownCloses;
      return Fail(win32::kErrorInvalidHandle);
    }
    device = std::move(it->second.device);
    Table().ports.erase(it);
  }
  std::uint32_t err = 0;
  if (!device->close(err)) return Fail(err);
  win32::SetLastError(win32::kErrorSuccess);
  return true;
}

std::uint64_t UnknownHandleCloses() {
  std::lock_guard lock(Table().lock);
  return Table().unknownCloses;
}

bool SetupComm(Handle handle, std::uint32_t inQueue, std::uint32_t outQueue) {
  // The queue sizes are ignored; the call only checks that the handle is open.
  return WithPort(handle, [](OpenPort&, std::uint32_t&) { return true; });
}

bool PurgeComm(Handle handle, std::uint32_t flags) {
  return WithPort(handle, [&](OpenPort& port, std::uint32_t& err) {
    // Any bit outside the four purge flags fails before the device is touched: 0x10 fails, 0xF
    // purges.
    if ((flags & ~(kPurgeTxAbort | kPurgeRxAbort | kPurgeTxClear | kPurgeRxClear)) != 0) {
      err = win32::kErrorInvalidParameter;
      return false;
    }
    // Nothing is ever pending on a synchronous handle, so a purge clears both queues.
    return port.device->purge(err);
  });
}

bool SetCommTimeouts(Handle handle, const CommTimeouts& timeouts) {
  return WithPort(handle, [&](OpenPort& port, std::uint32_t&) {
    // Only stored: ReadFile never consults them, and WriteFile reads only the two write fields.
    port.timeouts = timeouts;
    return true;
  });
}

bool GetCommState(Handle handle, Dcb& dcb) {
  return WithPort(handle, [&](OpenPort& port, std::uint32_t&) {
    dcb = port.dcb;
    return true;
  });
}

// Needs no handle; on a parse failure it returns before writing, so dcb keeps its old contents.
bool BuildCommDCBA(std::string_view text, Dcb& dcb) {
  std::optional<LineSettings> settings = ParseLineSettings(text);
  if (!settings) return Fail(win32::kErrorInvalidParameter);
  dcb.baudRate = settings->baud;
  dcb.byteSize = static_cast<std::uint8_t>(settings->dataBits);
  switch (settings->parity) {
    case Parity::kNone: dcb.parity = kNoParity; break;
    case Parity::kOdd: dcb.parity = kOddParity; break;
    case Parity::kEven: dcb.parity = kEvenParity; break;
    case Parity::kMark: dcb.parity = kMarkParity; break;
    case Parity::kSpace: dcb.parity = kSpaceParity; break;
  }
  switch (settings->stopBits) {
    case StopBits::kOne: dcb.stopBits = kOneStopBit; break;
    case StopBits::kOnePointFive: dcb.stopBits = kOne5StopBits; break;
    case StopBits::kTwo: dcb.stopBits = kTwoStopBits; break;
  }
  win32::SetLastError(win32::kErrorSuccess);
  return true;
}

bool SetCommState(Handle handle, const Dcb& dcb) {
  return WithPort(handle, [&](OpenPort& port, std::uint32_t& err) {
    std::optional<LineSettings> settings = SettingsFromDcb(dcb);
    if (!settings) {
      err = win32::kErrorInvalidParameter;
      return false;
    }
    // The device is reconfigured before the block is stored, so a rejected setting leaves
    // GetCommState answering the previous state.
    if (!port.device->apply(*settings, err)) return false;
    port.dcb = dcb;
    return true;
  });
}

bool ReadFile(Handle handle, void* buffer, std::uint32_t size, std::uint32_t& got) {
  // Zeroed before any check, so every failure reports zero bytes read.
  got = 0;
  // A null buffer is accepted only with a size of zero.
  if (buffer == nullptr && size > 0) return Fail(win32::kErrorInvalidParameter);
  return WithPort(handle, [&](OpenPort& port, std::uint32_t& err) {
    // A negative count from the device means failure, with err already filled in by the device.
    long n = port.device->read(std::span(static_cast<std::uint8_t*>(buffer), size), err);
    if (n < 0) return false;
    got = static_cast<std::uint32_t>(n);
    return true;
  });
}

bool WriteFile(Handle handle, const void* buffer, std::uint32_t size, std::uint32_t& written) {
  written = 0;
  if (buffer == nullptr && size > 0) return Fail(win32::kErrorInvalidParameter);
  return WithPort(handle, [&](OpenPort& port, std::uint32_t& err) {
    const CommTimeouts& t = port.timeouts;
    // Computed in 64 bits so it cannot overflow: multiplier 2, constant 500 and 100 bytes give 700
    // ms, while both fields at zero fall back to kMaxWriteWaitMs.
    std::uint64_t limit = std::uint64_t{t.writeTotalTimeoutMultiplier} * size + t.writeTotalTimeoutConstant;
    // Zero means "no limit" to Windows; here every write has one.
    if (limit == 0 || limit > kMaxWriteWaitMs) limit = kMaxWriteWaitMs;
    long n = port.device->write(std::span(static_cast<const std::uint8_t*>(buffer), size),
                                static_cast<std::uint32_t>(limit), err);
    if (n < 0) return false;
    written = static_cast<std::uint32_t>(n);
    return true;
  });
}

bool ClearCommError(Handle handle, std::uint32_t& errors, ComStat* stat) {
  // Zeroed first, so a failure, including an unknown handle, reports no flags.
  errors = 0;
  return WithPort(handle, [&](OpenPort& port, std::uint32_t& err) {
    long queued = port.device->available(err);
    if (queued < 0) return false;
    errors = port.device->takeErrorFlags();
    if (stat != nullptr) {
      stat->cbInQue = static_cast<std::uint32_t>(queued);
      // The output count is always reported as zero.
      stat->cbOutQue = 0;
    }
    return true;
  });
}

bool EscapeCommFunction(Handle handle, std::uint32_t code) {
  // The code goes straight to the device, which decides whether it is valid and fills err.
  return WithPort(handle, [&](OpenPort& port, std::uint32_t& err) { return port.device->escape(code, err); });
}

bool GetCommModemStatus(Handle handle, std::uint32_t& status) {
  // Zeroed first, so a failed call leaves no stale bits.
  status = 0;
  return WithPort(handle, [&](OpenPort& port, std::uint32_t& err) { return port.device->modemStatus(status, err); });
}

}  // namespace q5::comm
