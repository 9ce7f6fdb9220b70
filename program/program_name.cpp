/*
 * Keeps the start-up name in file-local state; until SetProgramBaseName runs, ProgramBaseName
 * falls back to the executable's name.
 */
#include "program/program_name.h"

#include <utility>

#include "platform/win32/system.h"

namespace q5::core {

namespace {

std::string gProgramBaseName;
// A separate flag, so that an empty name set on purpose still wins over the fallback.
bool gProgramBaseNameSet = false;

}  // namespace

std::string ProgramBaseName() { return gProgramBaseNameSet ? gProgramBaseName : win32::ExeBaseName(); }

void SetProgramBaseName(std::string name) {
  gProgramBaseName = std::move(name);
  gProgramBaseNameSet = true;
}

}  // namespace q5::core
