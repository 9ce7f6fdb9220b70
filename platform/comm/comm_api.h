// The Win32 serial calls the port class is written against. Each answers as its Win32 namesake does
// (a handle, true/false) and leaves the failure's Win32 code in the thread's last error
// (q5::win32::GetLastError). Handles are synchronous; the overlapped paths of the Win32 calls
// cannot occur and have no counterpart here.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/comm/serial_device.h"

namespace q5::comm {

using Handle = std::intptr_t;
inline constexpr Handle kInvalidHandleValue = -1;

inline constexpr std::uint32_t kGenericRead = 0x80000000u;
inline constexpr std::uint32_t kGenericWrite = 0x40000000u;
inline constexpr std::uint32_t kOpenExisting = 3;
inline constexpr std::uint32_t kFileAttributeNormal = 0x80;

inline constexpr std::uint32_t kPurgeTxAbort = 0x1;
inline constexpr std::uint32_t kPurgeRxAbort = 0x2;
inline constexpr std::uint32_t kPurgeTxClear = 0x4;
inline constexpr std::uint32_t kPurgeRxClear = 0x8;

inline constexpr std::uint32_t kMaxDword = 0xFFFFFFFFu;

// Win32 DCB parity and stop-bit codes.
inline constexpr std::uint8_t kNoParity = 0, kOddParity = 1, kEvenParity = 2, kMarkParity = 3, kSpaceParity = 4;
inline constexpr std::uint8_t kOneStopBit = 0, kOne5StopBits = 1, kTwoStopBits = 2;

struct CommTimeouts {
  std::uint32_t readIntervalTimeout = 0;
  std::uint32_t readTotalTimeoutMultiplier = 0;
  std::uint32_t readTotalTimeoutConstant = 0;
  std::uint32_t writeTotalTimeoutMultiplier = 0;
  std::uint32_t writeTotalTimeoutConstant = 0;
};

// The part of the device control block the system uses. Flow control is always off.
struct Dcb {
  std::uint32_t baudRate = 0;
  std::uint8_t byteSize = 8;
  std::uint8_t parity = kNoParity;
  std::uint8_t stopBits = kOneStopBit;
};

struct ComStat {
  std::uint32_t cbInQue = 0;
  std::uint32_t cbOutQue = 0;
};

// Opens "\\.\COM<n>" through the port resolver. COM ports are exclusive whatever the share mode: the
// open fails with 5 while anyone holds the port, with 2 when there is no such device.
Handle CreateFileA(std::string_view name, std::uint32_t access, std::uint32_t shareMode, std::uint32_t creation,
                   std::uint32_t flags);
bool CloseHandle(Handle handle);
// How many closes this process asked for a handle it did not have open (one closed already, or none
// at all). Handles are never reused, so a port closed twice counts here.
std::uint64_t UnknownHandleCloses();

// Queue sizes are recorded only: every backend keeps an input queue of kInputQueueBytes.
bool SetupComm(Handle handle, std::uint32_t inQueue, std::uint32_t outQueue);
bool PurgeComm(Handle handle, std::uint32_t flags);
// Reads never wait (the class asks only for what is queued); writes wait for their bytes to leave
// for at most the write timeouts, and never longer than kMaxWriteWaitMs.
bool SetCommTimeouts(Handle handle, const CommTimeouts& timeouts);
bool GetCommState(Handle handle, Dcb& dcb);
// Builds a block from "baud=9600 parity=N data=8 stop=1" or "9600,N,8,1"; 87 for any other text.
bool BuildCommDCBA(std::string_view text, Dcb& dcb);
bool SetCommState(Handle handle, const Dcb& dcb);
bool ReadFile(Handle handle, void* buffer, std::uint32_t size, std::uint32_t& got);
bool WriteFile(Handle handle, const void* buffer, std::uint32_t size, std::uint32_t& written);
// The error flags since the last call (cleared by it) and the queued counts.
bool ClearCommError(Handle handle, std::uint32_t& errors, ComStat* stat);
bool EscapeCommFunction(Handle handle, std::uint32_t code);
bool GetCommModemStatus(Handle handle, std::uint32_t& status);

}  // namespace q5::comm
