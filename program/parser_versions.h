// The second build of the equation parser, which the program's calls never need but whose file
// lies in the program folder beside the first: the About box names both.
#pragma once

#include <optional>
#include <string>

namespace q5::core {

// The file of the equation parser whose TIME is the test's duration.
inline constexpr char kVranParserFile[] = "libVranParser.so";

// Its version text ("VranParser.DLL\tVersion:1, 0, 0, 3"), asked on a handle of its own from the
// program folder, which is closed again; nothing when the file cannot be opened or lacks the call.
std::optional<std::string> VranParser_VersionText();

}  // namespace q5::core
