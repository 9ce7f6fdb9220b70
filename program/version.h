// The program's version information: title, product, company and version numbers, as the title bar,
// the About box and the result files show them.
#pragma once

namespace q5::core {

inline constexpr const char* kProgramTitle = "Q5KORU";
inline constexpr const char* kProductName = "Q5KORU";
inline constexpr const char* kCompanyName = "Corvan Telso Handheld Inc.";
inline constexpr int kVersionMajor = 1;
inline constexpr int kVersionMinor = 0;
inline constexpr int kVersionRevision = 0;
// Revisions above this one are test builds, marked " BETA" wherever the title is shown with its marks.
inline constexpr int kBetaRevisionAbove = 9000;

// The revision the program runs as: kVersionRevision unless a test set another.
int VersionRevision();
// Tests: the revision to run as.
void SetVersionRevision(int revision);
// True for a test build's revision.
inline bool IsBetaRevision(int revision) { return revision > kBetaRevisionAbove; }

}  // namespace q5::core
