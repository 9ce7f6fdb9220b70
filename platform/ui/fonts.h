// Font names as the program's forms were designed with them, and the installed families that stand
// in for them. The design fonts are not on this desktop: "MS Sans Serif" draws in DejaVu Sans and
// "Terminal" in DejaVu Sans Mono, families of similar build that every machine of ours has (the
// setup script installs them), so text measures the same everywhere. Every widget that takes a
// font name from the program asks here.
#pragma once

#include <QString>
#include <string>

namespace q5::ui {

// The family to draw a font name in: the stand-in of a design font, the name itself when the
// system has that family, else the fixed-pitch system font's family. Names match without regard
// to case, as the system's do.
QString InstalledFamily(const std::string& designName);

}  // namespace q5::ui
