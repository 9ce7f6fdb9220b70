// Win32 error codes: the texts the user sees, the errno mapping, the thread's last error.
#include "platform/win32/errors.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <thread>

namespace q5::win32 {
namespace {

// Each text is compared whole, including the CR LF that the system's message texts end with, as
// UTF-16.
TEST(SystemMessage, EveryCodeHasItsEnglishTextWithCrLf) {
  const struct {
    std::uint32_t code;
    const char16_t* text;
  } kCases[] = {
      {0, u"The operation completed successfully.\r\n"},
      {2, u"The system cannot find the file specified.\r\n"},
      {3, u"The system cannot find the path specified.\r\n"},
      {4, u"The system cannot open the file.\r\n"},
      {5, u"Access is denied.\r\n"},
      {6, u"The handle is invalid.\r\n"},
      {8, u"Not enough memory resources are available to process this command.\r\n"},
      {13, u"The data is invalid.\r\n"},
      {18, u"There are no more files.\r\n"},
      {19, u"The media is write protected.\r\n"},
      {32, u"The process cannot access the file because it is being used by another process.\r\n"},
      {38, u"Reached the end of the file.\r\n"},
      {87, u"The parameter is incorrect.\r\n"},
      {112, u"There is not enough space on the disk.\r\n"},
      {206, u"The filename or extension is too long.\r\n"},
      {1117, u"The request could not be performed because of an I/O device error.\r\n"},
  };
  for (const auto& c : kCases) { EXPECT_EQ(SystemMessage(c.code), c.text) << "code " << c.code; }
  // The enumeration names the same codes.
  for (ErrorCode code : {kErrorSuccess, kErrorFileNotFound, kErrorPathNotFound, kErrorTooManyOpenFiles,
                         kErrorAccessDenied, kErrorInvalidHandle, kErrorNotEnoughMemory, kErrorInvalidData,
                         kErrorNoMoreFiles, kErrorWriteProtect, kErrorSharingViolation, kErrorHandleEof,
                         kErrorInvalidParameter, kErrorDiskFull, kErrorFilenameTooLong, kErrorIoDevice}) {
    // The named constants must be the codes in the table above. A constant with a wrong value
    // would most likely land on a code with no text and fail here.
    EXPECT_FALSE(SystemMessage(code).empty()) << "code " << code;
  }
}

TEST(SystemMessage, CodesWithoutTextAnswerEmpty) {
  // Neighbours of known codes, such as 1 beside 2 and 1116 beside 1117, and the 16- and 32-bit
  // extremes have no text.
  for (std::uint32_t code : {1u, 7u, 14u, 39u, 111u, 1116u, 0xFFFEu, 0xFFFFu, 0xFFFFFFFFu}) {
    EXPECT_EQ(SystemMessage(code), u"") << "code " << code;
  }
}

// As a line of a box or a notice: the text without its line end, or the code's number.
TEST(SystemErrorText, TheTextWithoutItsLineEndOrTheNumber) {
  const struct {
    std::uint32_t code;
    const char* text;
  } kCases[] = {
      {5, "Access is denied."},
      {112, "There is not enough space on the disk."},
      {1, "Error 1"},
      {0xFFFFFFFFu, "Error 4294967295"},
  };
  // A code without text becomes "Error " and its decimal number, read unsigned, so 0xFFFFFFFF
  // gives 4294967295.
  for (const auto& c : kCases) EXPECT_EQ(SystemErrorText(c.code), c.text) << "code " << c.code;
}

// Several errno values share one code, such as EMFILE and ENFILE giving 4. Anything unlisted, here
// -1, falls to 1117, the I/O device error.
TEST(ErrorFromErrno, MapsEveryListedErrno) {
  // clang-format off
  const struct {
    int err;
    std::uint32_t code;
  } kCases[] = {
      {0, 0},          {ENOENT, 2},    {ENOTDIR, 3},       {EMFILE, 4},  {ENFILE, 4},    {EACCES, 5},
      {EPERM, 5},      {EISDIR, 5},    {EBADF, 6},         {ENOMEM, 8},  {EROFS, 19},    {EBUSY, 32},
      {ETXTBSY, 32},   {EWOULDBLOCK, 32}, {EINVAL, 87},    {ENOSPC, 112}, {EDQUOT, 112}, {EFBIG, 112},
      {ENAMETOOLONG, 206}, {EIO, 1117}, {EXDEV, 1117},     {ELOOP, 1117}, {-1, 1117},
  };
  // clang-format on
  for (const auto& c : kCases) { EXPECT_EQ(ErrorFromErrno(c.err), c.code) << "errno " << c.err; }
}

TEST(LastError, BelongsToTheCallingThread) {
  SetLastError(kErrorDiskFull);
  std::uint32_t seenByOther = 99;
  // The new thread starts at 0, not at the main thread's value, and its own set does not reach
  // back.
  std::thread other([&] {
    seenByOther = GetLastError();
    SetLastError(kErrorAccessDenied);
  });
  other.join();
  EXPECT_EQ(seenByOther, 0u);
  EXPECT_EQ(GetLastError(), kErrorDiskFull);
}

}  // namespace
}  // namespace q5::win32
