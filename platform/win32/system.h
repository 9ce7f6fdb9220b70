// Folders of the process.
#pragma once

#include <string>

#include "platform/win32/api.h"

namespace q5::win32 {

// The program folder: Q5KORU_HOME when set, else the folder of the running executable. No trailing
// "/".
Q5_WIN32_API std::string ProgramFolder();
// The folder the system calls the Windows system folder: the program folder.
Q5_WIN32_API std::string SystemDirectory();
// The process's current directory ("" when it cannot be read).
Q5_WIN32_API std::string CurrentDirectory();
// The executable's file name without folder and extension.
Q5_WIN32_API std::string ExeBaseName();

}  // namespace q5::win32
