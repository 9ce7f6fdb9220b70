// The name the program was started by: its file name without folder and extension, or the name of
// the link it was started through. Rules that depend on it (the instrument mode of a program named
// "KORU32") compare it case-sensitively.
#pragma once

#include <string>

namespace q5::core {

// The name start-up took from the command line, else the executable's file name without extension.
std::string ProgramBaseName();
// Start-up sets it from the first command-line word; tests set the name they run as.
void SetProgramBaseName(std::string name);

}  // namespace q5::core
