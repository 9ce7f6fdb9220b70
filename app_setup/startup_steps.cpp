/*
 * Carries out the start-up steps that need no toolkit, with their results kept in program-wide
 * variables. The library check collects each library's version text into gVersionInfo. It then
 * uses the energy table read that EnergyTable_ReadAhead may have left in gEnergyTableAhead, or
 * reads the table itself. CommandLine_Parse must run before CommandLine_WindowState and
 * CommandLine_SpectrumFile, which read its gCmdArgs items. EndProgram is the one exit: it runs the
 * installed handler, then flushes the streams and ends the process without running destructors.
 */
#include "app_setup/startup_steps.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <optional>
#include <string>
#include <utility>

#include "energy_adjust/drevik.h"
#include "equation_parser/equation_parser.h"
#include "platform/oleaut/oleaut.h"
#include "platform/vbrt/paths.h"
#include "platform/win32/files.h"
#include "platform/win32/message_box.h"
#include "platform/win32/system.h"
#include "platform/win32/text.h"
#include "program/globals.h"
#include "program/library_binder.h"
#include "program/variant_text.h"
#include "spectrum_library/energy_table.h"
#include "spectrum_library/library_info.h"

namespace q5::setup {

using namespace q5::core;

namespace {

// Empty by default, in which case EndProgram skips straight to flushing and exiting.
EndHandler gEndHandler;

// Only ASCII a to z change; every other byte, including non-ASCII ones, is kept as it is.
std::string Upper(std::string text) {
  for (char& c : text)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return text;
}

// Strips only blanks, not tabs; a text of blanks alone gives "". For example, "  maximized "
// becomes "maximized" before Upper.
std::string Trim(std::string_view text) {
  const auto first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(' ');
  return std::string(text.substr(first, last - first + 1));
}

// Answers false only for a library that cannot be loaded, after its box. A missing entry point
// answers true and appends no version text, so the check goes on.
template <typename Call>
bool CallVersion(Call call) {
  VARIANT text;
  ::VariantInit(&text);
  try {
    call(&text);
  } catch (const LibraryMissing& missing) {
    ::VariantClear(&text);
    const std::string prompt =
        std::string("Please load file") + " into the " + win32::SystemDirectory() + " directory.";
    win32::ShowMessageBox(prompt, missing.what(), kBoxCritical);
    return false;
  } catch (const EntryPointMissing&) {
    // Any other failure of a version call: the check goes on with the next library.
    ::VariantClear(&text);
    return true;
  }
  VersionInfo_Append(TakeVariantText(text));
  return true;
}

// Quarnex's answer to ReadEnergyTable: its result and the texts of its message.
struct EnergyTableRead {
  std::uint32_t result = 0;
  std::string message;
  std::string title;
};

EnergyTableRead EnergyTable_Read() {
  VARIANT message, title;
  ::VariantInit(&message);
  ::VariantInit(&title);
  EnergyTableRead read;
  read.result = Q5_QUARNEX(ReadEnergyTable)(&message, &title);
  read.message = TakeVariantText(message);
  read.title = TakeVariantText(title);
  return read;
}

// Filled by EnergyTable_ReadAhead and emptied by the check that uses it, so a later check reads
// the table afresh.
std::optional<EnergyTableRead> gEnergyTableAhead;

}  // namespace

void EnergyTable_ReadAhead() {
  for (const Library library : {Library::Quarnex, Library::ZELQ5Parser, Library::Drevik}) {
    // One unavailable library leaves nothing called and nothing stored.
    if (!LibraryAvailable(library)) return;
  }
  try {
    gEnergyTableAhead = EnergyTable_Read();
  } catch (const std::exception&) {
    // The check reads it again and meets the failure itself.
    gEnergyTableAhead.reset();
  }
}

void VersionInfo_Append(std::string_view text) {
  gVersionInfo += "\r\n";
  for (char c : text) gVersionInfo += (static_cast<unsigned char>(c) < 32) ? ' ' : c;
}

bool Libraries_Check() {
  gVersionInfo = "Version:" + std::to_string(kVersionMajor) + "." + std::to_string(kVersionMinor) + "." +
                 std::to_string(kVersionRevision) + "\r\n";
  if (!CallVersion([](VARIANT* v) { Q5_QUARNEX(Version_Quarnex)(v); })) return false;
  if (!CallVersion([](VARIANT* v) { Q5_PARSER(Version_ZELParser)(v); })) return false;
  if (!CallVersion([](VARIANT* v) { Q5_DREVIK(Version_Drevik)(v); })) return false;

  // std::exchange takes the stored result and empties the slot in one step.
  const EnergyTableRead read = gEnergyTableAhead ? *std::exchange(gEnergyTableAhead, std::nullopt) : EnergyTable_Read();
  if (read.result != 0) {
    win32::ShowMessageBox(read.message, read.title, kBoxCritical);
    // Under the tests' throwing handler this does not return.
    EndProgram(1);
  }
  return true;
}

void EnergyAdjust_Init() {
  // gFileName is left holding the INI path whether or not the file exists.
  gFileName = vbrt::ResolveFileIgnoringCase(vbrt::JoinPath(win32::ProgramFolder(), "ZELQ5LE.INI"));
  gEnergyAdjIniOK = win32::FileExists(gFileName);
  if (!gEnergyAdjIniOK) return;
  Q5_DREVIK(ReadEnergyTable_Adj)();
  gEnergyAdjIniOK = Q5_DREVIK(ReadINI)(gFileName.c_str()) != 0;
}

std::string CommandLine_Join(int argc, const char* const* argv) {
  std::string line;
  // Starts at 1 to skip the program's own name: {prog, "a", "b"} gives "a b".
  for (int i = 1; i < argc; ++i) {
    if (i > 1) line += ' ';
    line += argv[i];
  }
  return line;
}

void CommandLine_Parse(std::string_view commandLine) {
  gCmdArgs.clear();
  // An empty line leaves gFileName as it was.
  if (commandLine.empty()) return;
  gFileName.clear();
  // Quotes are removed everywhere, not only at the ends. "\"C:\\s.pdz\",MAXIMIZED" gives the items
  // C:\s.pdz and MAXIMIZED; a trailing comma adds an empty last item.
  for (char c : commandLine)
    if (c != '"') gFileName += c;
  std::size_t start = 0;
  while (true) {
    const std::size_t comma = gFileName.find(',', start);
    gCmdArgs.push_back(gFileName.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
}

WindowStateRequest CommandLine_WindowState() {
  // With no second item, the window opens normally.
  if (gCmdArgs.size() < 2) return WindowStateRequest::Normal;
  const std::string item = Upper(Trim(gCmdArgs[1]));
  if (item == "MINIMIZED" || item == "HIDE") return WindowStateRequest::Minimized;
  if (item == "MAXIMIZED") return WindowStateRequest::Maximized;
  return WindowStateRequest::Normal;
}

std::string CommandLine_SpectrumFile() {
  if (gCmdArgs.empty() || gCmdArgs[0].empty()) return {};
  // Found as every file of the program is: whatever the case of its name's last part.
  const std::string path = vbrt::ResolveFileIgnoringCase(gCmdArgs[0]);
  return win32::FileExists(path) ? path : std::string();
}

void WindowRect_Store(WindowShowState state, double left, double top, double width, double height) {
  if (state == WindowShowState::Minimized) return;
  if (state == WindowShowState::Maximized) {
    // A maximized window at left -120 and width 19440 is stored as left -40 and width 19280.
    left += 80;
    top += 80;
    width -= 160;
    height -= 160;
  }
  const double values[] = {left, top, width, height};
  std::int16_t stored[4];
  for (int i = 0; i < 4; ++i) {
    const double rounded = std::nearbyint(values[i]);
    // Returning before any store keeps all four old values together.
    if (!std::isfinite(rounded) || rounded < -32768.0 || rounded > 32767.0) return;  // keep the old one
    stored[i] = static_cast<std::int16_t>(rounded);
  }
  gMainLeft = stored[0];
  gMainTop = stored[1];
  gMainWidth = stored[2];
  gMainHeight = stored[3];
}

TwipsRect WindowRect_Placement(const TwipsRect& desktop) {
  TwipsRect rect{gMainLeft, gMainTop, gMainWidth, gMainHeight};
  // A window that shows less than a small corner of itself on the desktop, or has no size, could not
  // be reached by the user: it goes back to the default place.
  constexpr int kReachable = 1500;  // about 100 pixels
  const bool sized = rect.width > 0 && rect.height > 0;
  // With a desktop of {0,0,19200,10800} and a window at left 18500 of width 9180, overlapX is 700.
  // That is below 1500, so the default is used. Vertically, only 500 twips must show.
  const int overlapX =
      std::min(rect.left + rect.width, desktop.left + desktop.width) - std::max(rect.left, desktop.left);
  const int overlapY = std::min(rect.top + rect.height, desktop.top + desktop.height) - std::max(rect.top, desktop.top);
  if (!sized || overlapX < std::min(kReachable, rect.width) || overlapY < std::min(kReachable / 3, rect.height))
    rect = kDefaultWindowRect;
  return rect;
}

EndHandler SetEndHandler(EndHandler handler) {
  // The previous handler is answered so that a test can put it back.
  EndHandler old = std::move(gEndHandler);
  gEndHandler = std::move(handler);
  return old;
}

void EndProgram(int code) {
  // A handler that throws skips the flushing and the exit.
  if (gEndHandler) gEndHandler(code);
  std::cout.flush();
  std::cerr.flush();
  std::fflush(nullptr);
  // std::_Exit runs no atexit functions or destructors, which is why the streams are flushed just
  // before.
  std::_Exit(code);
}

}  // namespace q5::setup
