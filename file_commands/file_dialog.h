// The one common file dialog every part of the program picks its files with, without the toolkit:
// the program installs the platform's dialog as a handler, tests install a script.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace q5::files {

inline constexpr std::int32_t kFileDialogOpen = 1;
inline constexpr std::int32_t kFileDialogSave = 2;
// Filter codes: which files the dialog offers.
inline constexpr std::int32_t kFilterTubeScript = 0x02;   // "ZEL Tube Script (*.csv)|*.csv"
inline constexpr std::int32_t kFilterSpectrumCsv = 0x04;  // "Spectrum (*.csv)|*.csv"
inline constexpr std::int32_t kFilterAlloyLib = 0x08;     // "AlloyLib (*.csv)|*.csv"
inline constexpr std::int32_t kFilterPdz = 0x10;          // "PDZ data (*.pdz)|*.pdz"
inline constexpr std::int32_t kFilterPdzOrCsv = 0x14;     // PDZ data, then Spectrum (*.csv)
inline constexpr std::int32_t kFilterMatchStds = 0x40;    // "Match Stds (*.pmz)|*.pmz"
inline constexpr std::int32_t kFilterCoeff = 0x80;        // "Coeff data (*.CFZ;*.SRZ;*.PMZ)|..."
// The dialog flag that admits only an existing file.
inline constexpr std::uint32_t kFileMustExist = 0x1000;

// What the program's file dialog is asked to show.
struct FileDialogAsk {
  bool save = false;  // a save dialog; else an open dialog
  std::string title;
  std::string filter;      // "PDZ data (*.pdz)|*.pdz": description and pattern pairs
  int filterIndex = 1;     // 1-based pair shown first
  std::string initialDir;  // the folder it starts in
  std::string fileName;    // the name proposed
  std::uint32_t flags = 0;
};
// The program's file dialog: answers the full path chosen, "" when cancelled. The program installs
// the platform's dialog at start-up; without one every dialog counts as cancelled.
using FileDialogHandler = std::function<std::string(const FileDialogAsk& ask)>;
// Installs the handler in force and answers the one it replaces; an empty handler removes it.
FileDialogHandler SetFileDialogHandler(FileDialogHandler handler);

// Shows the common file dialog in gDataFolder (the program folder when that is empty, which
// gDataFolder then becomes): mode kFileDialogOpen is "Read File" for an existing file,
// kFileDialogSave "Save File", which takes a new name as well as an existing one; another mode
// shows nothing. `code` picks the filter (kFilter...); another code keeps the filter of the dialog's
// last use. Answers 1 when no file was chosen, gFileName unchanged; 0 when one was: gFileName := its
// path and, with kFilterPdz, gDataFolder and gSampleName follow it (FilePath_Split). While the
// dialog is open the instrument's packet stream is held by dropping RTS on the DPP's open serial
// port; RTS comes back afterwards only where this call dropped it.
std::int16_t FileDialog_Show(std::int32_t mode, std::int32_t code);

}  // namespace q5::files
