// Win32 error codes the system can produce, their English system texts, and the thread's last error.
#pragma once

#include <cstdint>
#include <string>

#include "platform/win32/api.h"

namespace q5::win32 {

enum ErrorCode : std::uint32_t {
  kErrorSuccess = 0,
  kErrorFileNotFound = 2,
  kErrorPathNotFound = 3,
  kErrorTooManyOpenFiles = 4,
  kErrorAccessDenied = 5,
  kErrorInvalidHandle = 6,
  kErrorNotEnoughMemory = 8,
  kErrorInvalidData = 13,
  kErrorNoMoreFiles = 18,
  kErrorWriteProtect = 19,
  kErrorSharingViolation = 32,
  kErrorHandleEof = 38,
  kErrorInvalidParameter = 87,
  kErrorDiskFull = 112,
  kErrorFilenameTooLong = 206,
  kErrorIoDevice = 1117,
};

// The Win32 code for an errno value: ENOENT 2, ENOTDIR 3, EMFILE/ENFILE 4, EACCES/EPERM/EISDIR 5,
// EBADF 6, ENOMEM 8, EROFS 19, EBUSY/ETXTBSY/EWOULDBLOCK 32, EINVAL 87, ENOSPC/EDQUOT/EFBIG 112,
// ENAMETOOLONG 206, EIO and anything else 1117; 0 gives 0.
Q5_WIN32_API std::uint32_t ErrorFromErrno(int err);

// The system's English message for a code, with its trailing "\r\n"; "" for a code without text.
Q5_WIN32_API std::u16string SystemMessage(std::uint32_t code);
// The system's message for a code as a line of a box or a status text: UTF-8, without its line end
// or trailing blanks; "Error <code>" for a code without text.
Q5_WIN32_API std::string SystemErrorText(std::uint32_t code);

// The calling thread's last error, as the file functions leave it.
Q5_WIN32_API std::uint32_t GetLastError();
Q5_WIN32_API void SetLastError(std::uint32_t code);

}  // namespace q5::win32
