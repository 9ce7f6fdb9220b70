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
inline constexpr std::uint32_t kMbIconError = 0x00000010;
inline constexpr std::uint32_t kMbIconExclamation = 0x00000030;

// The answer of a box closed with its OK button.
inline constexpr int kIdOk = 1;

// Shows one box: text and title in UTF-8 (paths inside a text are native bytes), flags the Win32
// MB_* bits. Answers the pressed button's Win32 ID.
using MessageBoxHandler = std::function<int(std::string_view text, std::string_view title, std::uint32_t flags)>;

// Installs the handler in force and answers the one it replaces; an empty handler restores the
// default, which writes "<title>: <text>" to stderr and answers kIdOk.
Q5_WIN32_API MessageBoxHandler SetMessageBoxHandler(MessageBoxHandler handler);

// Shows a box through the handler in force and answers its result.
Q5_WIN32_API int ShowMessageBox(std::string_view text, std::string_view title, std::uint32_t flags);

}  // namespace q5::win32
