/*
 * Splits and joins "/" paths and separates a name's last extension, then uses these to find an
 * existing regular file whose name matches one given, ignoring ASCII case. FindFileIgnoringCase
 * tries the exact joined path first and scans the folder only when that is not a regular file.
 * ResolveFileIgnoringCase splits a full path into folder and name, passes them to it, and falls
 * back to the path as given.
 */
#include "platform/vbrt/paths.h"

#include <dirent.h>
#include <sys/stat.h>

#include <memory>

namespace q5::vbrt {

namespace {

bool IsRegularFile(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool EqualIgnoringAsciiCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
  }
  return true;
}

// The position of the dot that starts the extension of a file name, or npos. A leading dot is part
// of the name (".hidden" has no extension).
std::size_t ExtensionDot(std::string_view name) {
  const std::size_t slash = name.rfind('/');
  const std::size_t start = slash == std::string_view::npos ? 0 : slash + 1;
  const std::size_t dot = name.rfind('.');
  // dot <= start counts a dot that opens the last part, or one that lies only in a folder part, as
  // no extension: for "a.b/c" the slash is at 3, so start is 4, and the dot at 1 gives npos.
  if (dot == std::string_view::npos || dot <= start) return std::string_view::npos;
  return dot;
}

}  // namespace

PathParts SplitPath(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string_view::npos) return {std::string(), std::string(path)};
  // The root keeps its "/": "/a" is "a" in "/".
  const std::size_t folderEnd = slash == 0 ? 1 : slash;
  return {std::string(path.substr(0, folderEnd)), std::string(path.substr(slash + 1))};
}

std::string JoinPath(std::string_view folder, std::string_view name) {
  while (!name.empty() && name.front() == '/' && !folder.empty()) name.remove_prefix(1);
  if (folder.empty()) return std::string(name);
  std::string out(folder);
  while (out.size() > 1 && out.back() == '/') out.pop_back();
  if (out.back() != '/') out.push_back('/');
  out.append(name);
  return out;
}

std::string BaseName(std::string_view name) {
  const std::size_t dot = ExtensionDot(name);
  return std::string(dot == std::string_view::npos ? name : name.substr(0, dot));
}

std::string Extension(std::string_view name) {
  const std::size_t dot = ExtensionDot(name);
  return dot == std::string_view::npos ? std::string() : std::string(name.substr(dot));
}

std::optional<std::string> FindFileIgnoringCase(std::string_view folder, std::string_view name) {
  // An empty name, or one with a "/", is refused before any lookup: only the last part of a path
  // is matched by case.
  if (name.empty() || name.find('/') != std::string_view::npos) return std::nullopt;
  const std::string exact = JoinPath(folder, name);
  if (IsRegularFile(exact)) return exact;
  // An empty folder means the current directory for the scan, while JoinPath keeps the returned
  // path relative.
  const std::string scanned = folder.empty() ? std::string(".") : std::string(folder);
  // The unique_ptr closes the directory on every return, including the early return with a match.
  std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(scanned.c_str()), ::closedir);
  if (!dir) return std::nullopt;
  while (const dirent* entry = ::readdir(dir.get())) {
    const std::string_view candidate(entry->d_name);
    if (!EqualIgnoringAsciiCase(candidate, name)) continue;
    std::string path = JoinPath(folder, candidate);
    // A matching entry that is not a regular file is passed over and the scan goes on; the first
    // regular match in readdir order wins.
    if (IsRegularFile(path)) return path;
  }
  return std::nullopt;
}

std::string ResolveFileIgnoringCase(std::string_view path) {
  const PathParts parts = SplitPath(path);
  return FindFileIgnoringCase(parts.folder, parts.name).value_or(std::string(path));
}

}  // namespace q5::vbrt
