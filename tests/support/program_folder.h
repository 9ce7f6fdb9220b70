// A copy of the program folder (libraries and data files) in a fresh folder, made the program
// folder of this process through Q5KORU_HOME; files can be left out to show what start-up does
// without them.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>

#include "tests/support/temp_dir.h"

namespace q5::test {

class ProgramFolderCopy {
 public:
  explicit ProgramFolderCopy(const std::set<std::string>& leaveOut = {}) {
    const char* home = std::getenv("Q5KORU_HOME");
    original_ = home != nullptr ? home : "";
    namespace fs = std::filesystem;
    for (const auto& entry : fs::directory_iterator(original_)) {
      const std::string name = entry.path().filename().string();
      if (!entry.is_regular_file() || leaveOut.count(name) != 0) continue;
      const bool library = name.rfind("lib", 0) == 0 && name.find(".so") != std::string::npos;
      const bool data = name.ends_with(".csv") || name.ends_with(".ini") || name.ends_with(".INI");
      if (library || data) fs::copy_file(entry.path(), dir_.path() / name);
    }
    ::setenv("Q5KORU_HOME", dir_.path().c_str(), 1);
  }
  ~ProgramFolderCopy() { ::setenv("Q5KORU_HOME", original_.c_str(), 1); }

  std::string path() const { return dir_.path().string(); }
  std::string file(const std::string& name) const { return dir_.file(name); }

 private:
  std::string original_;
  TempDir dir_;
};

}  // namespace q5::test
