// The message boxes of the libraries and of the Qt-free modules (raised through
// q5::win32::ShowMessageBox) shown as the program's own boxes, so they look alike and tests script
// them with the rest.
#pragma once

#include "platform/win32/message_box.h"

namespace q5::ui {

// Routes win32::ShowMessageBox to CurrentDialogs().MsgBox: the Win32 box flags and button IDs are the
// program's box flags and answers. Answers the handler it replaces, for a caller that restores it.
win32::MessageBoxHandler InstallLibraryBoxBridge();

}  // namespace q5::ui
