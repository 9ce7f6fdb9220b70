// A German locale (comma as decimal separator) for tests that put it in force. It is built once per
// build tree with localedef, under a lock so that tests running side by side wait for one build
// rather than each making their own.
#pragma once

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace q5::test {

// The folder to give as LOCPATH for "de_DE.UTF-8", or "" when no locale can be built here.
inline std::string GermanLocaleFolder() {
  namespace fs = std::filesystem;
  const fs::path folder = Q5_TEST_LOCALE_DIR;
  std::error_code ec;
  fs::create_directories(folder, ec);
  const fs::path locale = folder / "de_DE.UTF-8";
  const int lock = ::open((folder / ".lock").c_str(), O_CREAT | O_RDWR | O_CLOEXEC, 0644);
  if (lock >= 0) ::flock(lock, LOCK_EX);
  if (!fs::exists(locale / "LC_NUMERIC", ec)) {
    const std::string command = "localedef -i de_DE -f UTF-8 " + locale.string() + " >/dev/null 2>&1";
    if (std::system(command.c_str()) != 0) fs::remove_all(locale, ec);
  }
  const bool built = fs::exists(locale / "LC_NUMERIC", ec);
  if (lock >= 0) {
    ::flock(lock, LOCK_UN);
    ::close(lock);
  }
  return built ? folder.string() : std::string();
}

}  // namespace q5::test
