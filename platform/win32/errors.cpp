/*
 * Maps errno values to a fixed set of Win32 error codes, looks up each code's English text in one
 * constant table, and keeps the calling thread's last error. A compile-time check ties the table
 * to the enumeration: IsErrorCode lists every enumerator, and TableMatchesCodes requires the table
 * to have exactly that many entries, each a known code and none repeated. SystemErrorText builds
 * on SystemMessage by converting to UTF-8 and trimming the line end.
 */
#include "platform/win32/errors.h"

#include <array>
#include <cerrno>
#include <string>

#include "platform/win32/text.h"

namespace q5::win32 {

namespace {

struct MessageEntry {
  std::uint32_t code;
  // Points at a string literal with static storage, so the entries can live in a constexpr array.
  const char16_t* text;
};

// The one table of system texts. Every ErrorCode has its line here; the assertions below fail to
// compile when a code is added to the enumeration without a text.
constexpr std::array kMessages{
    MessageEntry{kErrorSuccess, u"The operation completed successfully.\r\n"},
    MessageEntry{kErrorFileNotFound, u"The system cannot find the file specified.\r\n"},
    MessageEntry{kErrorPathNotFound, u"The system cannot find the path specified.\r\n"},
    MessageEntry{kErrorTooManyOpenFiles, u"The system cannot open the file.\r\n"},
    MessageEntry{kErrorAccessDenied, u"Access is denied.\r\n"},
    MessageEntry{kErrorInvalidHandle, u"The handle is invalid.\r\n"},
    MessageEntry{kErrorNotEnoughMemory, u"Not enough memory resources are available to process this command.\r\n"},
    MessageEntry{kErrorInvalidData, u"The data is invalid.\r\n"},
    MessageEntry{kErrorNoMoreFiles, u"There are no more files.\r\n"},
    MessageEntry{kErrorWriteProtect, u"The media is write protected.\r\n"},
    MessageEntry{kErrorSharingViolation,
                 u"The process cannot access the file because it is being used by another process.\r\n"},
    MessageEntry{kErrorHandleEof, u"Reached the end of the file.\r\n"},
    MessageEntry{kErrorInvalidParameter, u"The parameter is incorrect.\r\n"},
    MessageEntry{kErrorDiskFull, u"There is not enough space on the disk.\r\n"},
    MessageEntry{kErrorFilenameTooLong, u"The filename or extension is too long.\r\n"},
    MessageEntry{kErrorIoDevice, u"The request could not be performed because of an I/O device error.\r\n"},
};

// One case per enumerator and no default: -Wswitch names an enumerator that is missing here.
constexpr bool IsErrorCode(ErrorCode code) {
  switch (code) {
    case kErrorSuccess:
    case kErrorFileNotFound:
    case kErrorPathNotFound:
    case kErrorTooManyOpenFiles:
    case kErrorAccessDenied:
    case kErrorInvalidHandle:
    case kErrorNotEnoughMemory:
    case kErrorInvalidData:
    case kErrorNoMoreFiles:
    case kErrorWriteProtect:
    case kErrorSharingViolation:
    case kErrorHandleEof:
    case kErrorInvalidParameter:
    case kErrorDiskFull:
    case kErrorFilenameTooLong:
    case kErrorIoDevice: return true;
  }
  // Reached only for a value outside the enumeration, such as a cast from a code the table does
  // not know.
  return false;
}
// Must be raised by hand with each new case; the size check below then fails until the table gains
// its text.
constexpr std::size_t kErrorCodeCount = 16;  // the cases above

constexpr bool TableMatchesCodes() {
  if (kMessages.size() != kErrorCodeCount) return false;
  for (std::size_t i = 0; i < kMessages.size(); ++i) {
    // Known codes, no repeats and the right count together mean each enumerator has exactly one
    // entry.
    if (!IsErrorCode(static_cast<ErrorCode>(kMessages[i].code))) return false;
    for (std::size_t j = 0; j < i; ++j) {
      if (kMessages[j].code == kMessages[i].code) return false;
    }
  }
  return true;
}
static_assert(TableMatchesCodes(), "every ErrorCode needs exactly one text in kMessages");

// thread_local gives each thread its own last error, so one thread's file call does not overwrite
// another's.
thread_local std::uint32_t tLastError = 0;

}  // namespace

std::uint32_t ErrorFromErrno(int err) {
  if (err == 0) return kErrorSuccess;
  if (err == ENOENT) return kErrorFileNotFound;
  if (err == ENOTDIR) return kErrorPathNotFound;
  if (err == EMFILE || err == ENFILE) return kErrorTooManyOpenFiles;
  if (err == EACCES || err == EPERM || err == EISDIR) return kErrorAccessDenied;
  if (err == EBADF) return kErrorInvalidHandle;
  if (err == ENOMEM) return kErrorNotEnoughMemory;
  if (err == EROFS) return kErrorWriteProtect;
  // EWOULDBLOCK and EAGAIN may be the same value on a platform; listing both covers either case.
  if (err == EBUSY || err == ETXTBSY || err == EWOULDBLOCK || err == EAGAIN) return kErrorSharingViolation;
  if (err == EINVAL) return kErrorInvalidParameter;
  if (err == ENOSPC || err == EDQUOT || err == EFBIG) return kErrorDiskFull;
  if (err == ENAMETOOLONG) return kErrorFilenameTooLong;
  // Any errno not named above, EIO included, falls to the device error.
  return kErrorIoDevice;
}

std::u16string SystemMessage(std::uint32_t code) {
  for (const MessageEntry& entry : kMessages) {
    // The literal is copied into the returned u16string.
    if (entry.code == code) return entry.text;
  }
  return {};
}

std::string SystemErrorText(std::uint32_t code) {
  std::string text = Utf16ToUtf8(SystemMessage(code));
  while (!text.empty() && (text.back() == '\r' || text.back() == '\n' || text.back() == ' ')) text.pop_back();
  // A code missing from the table, such as 1, gives "Error 1".
  return text.empty() ? "Error " + std::to_string(code) : text;
}

std::uint32_t GetLastError() { return tLastError; }

void SetLastError(std::uint32_t code) { tLastError = code; }

}  // namespace q5::win32
