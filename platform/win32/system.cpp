#include "platform/win32/system.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string_view>
#include <vector>

namespace q5::win32 {

namespace {

// The running executable's path ("" when it cannot be read). A replaced or removed executable
// reads with " (deleted)" appended; that mark is no part of the name.
std::string ExecutablePath() {
  std::vector<char> buffer(256);
  for (;;) {
    const ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
    if (n < 0) return {};
    if (static_cast<std::size_t>(n) < buffer.size()) {
      std::string path(buffer.data(), static_cast<std::size_t>(n));
      constexpr std::string_view kDeleted = " (deleted)";
      if (path.size() > kDeleted.size() && path.ends_with(kDeleted)) path.resize(path.size() - kDeleted.size());
      return path;
    }
    buffer.resize(buffer.size() * 2);
  }
}

// Drops trailing "/" but keeps the root itself.
std::string WithoutTrailingSlash(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

}  // namespace

std::string ProgramFolder() {
  const char* home = std::getenv("Q5KORU_HOME");
  if (home != nullptr && *home != '\0') return WithoutTrailingSlash(home);
  const std::string exe = ExecutablePath();
  const std::size_t slash = exe.rfind('/');
  if (slash == std::string::npos) return {};
  if (slash == 0) return "/";
  return exe.substr(0, slash);
}

std::string SystemDirectory() { return ProgramFolder(); }

std::string CurrentDirectory() {
  std::vector<char> buffer(256);
  for (;;) {
    if (::getcwd(buffer.data(), buffer.size()) != nullptr) return std::string(buffer.data());
    if (errno != ERANGE) return {};
    buffer.resize(buffer.size() * 2);
  }
}

std::string ExeBaseName() {
  const std::string exe = ExecutablePath();
  std::string name = exe.substr(exe.rfind('/') + 1);
  // A leading dot belongs to the name, not to an extension.
  const std::size_t dot = name.rfind('.');
  if (dot != std::string::npos && dot > 0) name.resize(dot);
  return name;
}

}  // namespace q5::win32
