// The program's command line: any bytes as its arguments (split at NUL bytes, as the system hands
// them over), joined and read as the start-up reads them, the window state it asks for and the
// spectrum file it names, found in the current folder whatever the case of its name. Nothing may
// crash; the items are the line without quotes, split at commas, and a file is named only when it
// exists.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "app_setup/startup_steps.h"
#include "platform/win32/files.h"
#include "program/globals.h"
#include "program/spectrum_utils.h"
#include "tests/fuzz/fuzz_checks.h"
#include "tests/support/scratch_folder.h"

namespace {

using q5::fuzz::Upper;

using namespace q5::core;
using q5::setup::CommandLine_Join;
using q5::setup::CommandLine_Parse;
using q5::setup::CommandLine_SpectrumFile;
using q5::setup::CommandLine_WindowState;
using q5::setup::WindowStateRequest;

constexpr q5::fuzz::Rules kRules("command line");

std::string_view Trim(std::string_view text) {
  const std::size_t first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// The current folder of the run, holding one spectrum file a command line can name.
void EnterFolder() {
  static const q5::test::ScratchFolder folder;
  static const std::string file = folder.Write("Sample.PDZ", "PDZ", 3);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  EnterFolder();
  // Word 0 is the program's own name, as the system gives it.
  std::vector<std::string> words = {"Q5KORU"};
  std::string word;
  for (std::size_t i = 0; i < size; ++i) {
    if (data[i] == 0) {
      words.push_back(word);
      word.clear();
    } else {
      word += static_cast<char>(data[i]);
    }
  }
  if (size > 0) words.push_back(word);
  std::vector<const char*> argv;
  for (const std::string& w : words) argv.push_back(w.c_str());
  argv.push_back(nullptr);

  Globals_InitDefaults();
  gFileName = "unchanged";
  const std::string line = CommandLine_Join(static_cast<int>(words.size()), argv.data());
  CommandLine_Parse(line);
  if (line.empty()) {
    kRules.Require(gCmdArgs.empty() && gFileName == "unchanged", "an empty line changes nothing");
    return 0;
  }

  std::string unquoted;
  for (const char c : line) {
    if (c != '"') unquoted += c;
  }
  kRules.Require(gFileName == unquoted, "the line without its quotes");
  std::string joined;
  for (std::size_t i = 0; i < gCmdArgs.size(); ++i) {
    kRules.Require(gCmdArgs[i].find(',') == std::string::npos, "a comma inside an item");
    joined += (i > 0 ? "," : "") + gCmdArgs[i];
  }
  kRules.Require(joined == unquoted, "the items make the line");

  const WindowStateRequest state = CommandLine_WindowState();
  const std::string item = gCmdArgs.size() >= 2 ? Upper(Trim(gCmdArgs[1])) : std::string();
  const WindowStateRequest expected = (item == "MINIMIZED" || item == "HIDE") ? WindowStateRequest::Minimized
                                      : item == "MAXIMIZED"                   ? WindowStateRequest::Maximized
                                                                              : WindowStateRequest::Normal;
  kRules.Require(state == expected, "window state");

  // As the start-up takes the file: made absolute and split into folder and sample name.
  const std::string file = CommandLine_SpectrumFile();
  if (file.empty()) return 0;
  kRules.Require(q5::win32::FileExists(file), "a file that does not exist");
  std::error_code error;
  const std::filesystem::path absolute = std::filesystem::absolute(file, error);
  gFileName = error ? file : absolute.lexically_normal().string();
  FilePath_Split();
  kRules.Require(!gDataFolder.empty() && gDataFolder.back() == '/', "data folder");
  kRules.Require(gSampleName.find('/') == std::string::npos, "sample name");
  return 0;
}
