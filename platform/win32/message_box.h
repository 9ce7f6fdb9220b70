// Message boxes of the libraries. A library that must tell the user something calls ShowMessageBox;
// the program routes the call to its user interface, tests record it, and by default the text goes
// to the standard error stream.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>

#include "platform/win32/api.h"

namespace q5::win32 {

// Button and icon bits of a box, with their Win32 values.
inline constexpr std::uint32_t kMbOk = 0x00000000;
inline constexpr std::uint32_t kMbOkCancel = 0x00000001;
inline constexpr std::uint32_t kMbAbortRetryIgnore = 0x00000002;
inline constexpr std::uint32_t kMbYesNoCancel = 0x00000003;
inline constexpr std::uint32_t kMbYesNo = 0x00000004;
inline constexpr std::uint32_t kMbRetryCancel = 0x00000005;
inline constexpr std::uint32_t kMbTypeMask = 0x0000000F;
inline constexpr std::uint32_t kMbIconError = 0x00000010;
inline constexpr std::uint32_t kMbIconExclamation = 0x00000030;

// The answer of a box: the Win32 ID of the button that closed it.
inline constexpr int kIdOk = 1;
inline constexpr int kIdCancel = 2;
inline constexpr int kIdAbort = 3;
inline constexpr int kIdNo = 7;

// The answer of a box with these flags that is backed out of (its Cancel button, or Escape): Cancel
// where the box has it, else OK, Abort or No. A button set the flags do not name shows OK only.
Q5_WIN32_API int BackOutAnswer(std::uint32_t flags);

// Shows one box: text and title in UTF-8 (paths inside a text are native bytes), flags the Win32
// MB_* bits. Answers the pressed button's Win32 ID.
using MessageBoxHandler = std::function<int(std::string_view text, std::string_view title, std::uint32_t flags)>;

// Installs the handler in force and answers the one it replaces; an empty handler restores the
// default, which writes "<title>: <text>" to stderr and, as nobody saw the box, answers as a box
// backed out of would (BackOutAnswer).
Q5_WIN32_API MessageBoxHandler SetMessageBoxHandler(MessageBoxHandler handler);

// Shows a box through the handler in force and answers its result.
Q5_WIN32_API int ShowMessageBox(std::string_view text, std::string_view title, std::uint32_t flags);

}  // namespace q5::win32
