// The steps of the program's start-up and shut-down that need no toolkit: the library check with
// its version text, the energy-adjustment settings, the command line, the window state it asks
// for, the stored window rectangle and the one way the process ends.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "program/program_name.h"
#include "program/version.h"

namespace q5::setup {

// Win32 box flags as the start-up uses them (VB values).
inline constexpr std::uint32_t kBoxCritical = 16;

// Appends CR LF and the text to gVersionInfo, each character below 32 replaced by a blank.
void VersionInfo_Append(std::string_view text);

// Checks that Quarnex, ZELQ5Parser and Drevik can be reached (in that order, collecting their
// version texts) and has Quarnex load the energy table. A library that cannot be loaded shows the
// critical "Please load file ..." box and stops the check at once: the answer is then false and
// nothing further is called in any library. An energy table that cannot be loaded shows the
// library's message and ends the program.
bool Libraries_Check();

// Has Quarnex load the energy table ahead of Libraries_Check, so that the start-up can do it while
// the toolkit starts; the next check takes this result instead of loading the table again. Only
// when all three libraries can be loaded: a check that stops at a missing library still finds that
// nothing was called in any library. Must not overlap a check.
void EnergyTable_ReadAhead();

// The energy-adjustment settings: when ZELQ5LE.INI lies in the program folder, Drevik takes its copy
// of the energy table and reads the file; gEnergyAdjIniOK tells whether it was read.
void EnergyAdjust_Init();

// The process's arguments joined with one blank (the command line as one text).
std::string CommandLine_Join(int argc, const char* const* argv);
// gFileName := the command line without double quotes; gCmdArgs := its items split at ",".
void CommandLine_Parse(std::string_view commandLine);

enum class WindowStateRequest { Normal, Minimized, Maximized };
// Item 1 of the command line, trimmed and upper-cased: "MINIMIZED" or "HIDE" -> minimized,
// "MAXIMIZED" -> maximized.
WindowStateRequest CommandLine_WindowState();
// The existing file named by item 0 of the command line, whatever the case of the name's last part
// (the file's own name), "" when there is none.
std::string CommandLine_SpectrumFile();

// The name the instrument mode is taken from (ProgramBaseName) lives with the program's core, where
// the instrument dialogs reach it too.

// The window rectangle kept at shut-down, in twips. A normal window's is kept as it is, a maximized
// one's 80 twips further in and 160 smaller each way, a minimized one's not at all; a value that does
// not fit the file's 16-bit fields keeps the previous rectangle.
enum class WindowShowState { Normal, Minimized, Maximized };
void WindowRect_Store(WindowShowState state, double left, double top, double width, double height);

// The stored rectangle, moved back to the default when it lies off every screen area given.
struct TwipsRect {
  int left = 0, top = 0, width = 0, height = 0;
  bool operator==(const TwipsRect&) const = default;
};
// The window's rectangle when none is stored or the stored one cannot be reached.
inline constexpr TwipsRect kDefaultWindowRect{210, 45, 9180, 6000};
TwipsRect WindowRect_Placement(const TwipsRect& desktop);

// Ends the process. The handler in force runs first (tests install one that throws); it must not
// return. The default flushes the standard streams and ends the process at once.
[[noreturn]] void EndProgram(int code);
using EndHandler = std::function<void(int code)>;
EndHandler SetEndHandler(EndHandler handler);

// Thrown by the end handler that tests install.
struct ProgramEnded {
  int code;
};

}  // namespace q5::setup
