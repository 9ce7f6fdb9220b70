// A fresh folder for one test, removed at its end.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>

namespace q5::test {

class TempDir {
 public:
  TempDir() {
    // mkdtemp replaces the trailing XXXXXX of the pattern in place and creates that folder, so the
    // string's own buffer must be passed.
    std::string pattern = (std::filesystem::temp_directory_path() / "q5test.XXXXXX").string();
    // On failure path_ stays empty.
    if (::mkdtemp(pattern.data()) != nullptr) path_ = pattern;
  }
  ~TempDir() {
    std::error_code ignored;
    // The error_code form reports failures instead of throwing, so a destructor never throws.
    std::filesystem::remove_all(path_, ignored);
  }
  // Not copyable, so only one object removes the folder.
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::string file(const std::string& name) const { return (path_ / name).string(); }

 private:
  std::filesystem::path path_;
};

}  // namespace q5::test
