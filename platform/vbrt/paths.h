// Paths: split and join with "/", and lookup of an existing file's name whatever its case.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace q5::vbrt {

// "a/b/c.pdz" -> folder "a/b", name "c.pdz"; no "/" gives folder "".
struct PathParts {
  std::string folder;
  std::string name;
};
PathParts SplitPath(std::string_view path);
// Joins with exactly one "/" between (an empty folder gives the name alone).
std::string JoinPath(std::string_view folder, std::string_view name);
// The name without its last extension ("c.pdz" -> "c"), and the extension with its dot.
std::string BaseName(std::string_view name);
std::string Extension(std::string_view name);

// The path of an existing regular file in the folder whose name equals `name` ignoring ASCII case,
// preferring the exact name; empty when there is none.
std::optional<std::string> FindFileIgnoringCase(std::string_view folder, std::string_view name);
// The path of an existing regular file named like `path` whatever the case of its last part (the
// exact name first); `path` itself when there is none, so a new file takes the name as given.
std::string ResolveFileIgnoringCase(std::string_view path);

}  // namespace q5::vbrt
