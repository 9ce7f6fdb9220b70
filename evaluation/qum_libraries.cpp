// The evaluation's two libraries, QUM_Init and the option test.
#include <string>

#include "evaluation/eval_services.h"
#include "evaluation/option_word.h"
#include "evaluation/qum.h"
#include "evaluation/qum_tables.h"
#include "platform/vbrt/paths.h"
#include "platform/win32/message_box.h"
#include "platform/win32/system.h"
#include "program/globals.h"

namespace q5::eval {

using namespace q5::app;

namespace {

constexpr const char* kLineLibraryName = "ZELQrt7.INI";
constexpr const char* kSampleLibraryName = "SAMPLES.INI";
constexpr std::uint32_t kMbCritical = 16;

// Tells the user that a library file is not in the program folder; true when it is there.
bool Library_Present(const std::string& folder, const char* name) {
  if (vbrt::FindFileIgnoringCase(folder, name)) return true;
  const std::string path = vbrt::JoinPath(folder, name);
  win32::ShowMessageBox("The " + path + " is\nmissing.  Please load the file and try again", "Missing File",
                        kMbCritical);
  return false;
}

}  // namespace

std::int16_t QUM_LoadLineLibrary() {
  const std::string folder = win32::ProgramFolder();
  if (!Library_Present(folder, kLineLibraryName)) {
    gPDZHeader[0].SystemFlags = 0;
    return -1;
  }
  return 0;
}

std::int16_t QUM_LoadSampleLibrary() {
  if (!Library_Present(win32::ProgramFolder(), kSampleLibraryName)) return -1;
  return 0;
}

std::int16_t QUM_Init() {
  std::int16_t result = QUM_LoadLineLibrary();
  if (result == 0) result = QUM_LoadSampleLibrary();
  return result;
}

bool QUM_OptionIsSet(std::int16_t n) { return OptionWord_IsSet(gPDZHeader[0].SystemFlags, n); }

}  // namespace q5::eval
