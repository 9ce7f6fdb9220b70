// The program's settings file Q5KORU.Mca and the program defaults: the reader and writer of the
// 1682-byte image with every field at a fixed position, the defaults used when no usable file
// exists, the default spectrum header, and the start-up step that reads the settings and makes the
// serial-port object.
//
// The file is untrusted input: every value read is checked or clamped before the program sees it,
// and a file that cannot be used is set aside as "<name>.bad" rather than destroyed. The writer builds
// the whole image in memory and replaces the old file only once the new one is complete.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "program/globals.h"
#include "spectrum_library/records.h"

namespace q5::setup {

inline constexpr std::size_t kSettingsFileBytes = 1682;
inline constexpr std::int16_t kSettingsVersionOlder = 22;  // read; written back as gSettingsVersion
inline constexpr float kSettingsMarkerValue = 12.0f;
// Bytes of the text fields. A text is kept only when it is shorter than its field (the NUL after it
// must fit), so the data folder holds at most 419 bytes, a sound path 280 and the sample name 201.
inline constexpr std::size_t kSettingsDataFolderField = 420;
inline constexpr std::size_t kSettingsSoundFileField = 281;
inline constexpr std::size_t kSettingsSampleNameField = 202;

// Every value the file holds, in the units and types the program keeps them. Texts are bytes as they
// stand in the file; ElementLines holds the list from its first entry (no unused element 0).
struct SettingsValues {
  float MaxPeakHeight = 0.0f;
  std::int16_t PreviewLeft = 0, PreviewTop = 0, PreviewWidth = 0, PreviewHeight = 0;
  std::array<std::int16_t, 2> PreviewColWidth{};
  std::int32_t PreviewSortColumn = 0;
  std::int16_t PreviewSortOrder = 0;
  std::array<std::int32_t, core::kDisplayItems> DisplayColors{};
  std::array<core::DisplayFont, core::kDisplayItems> DisplayFonts;
  std::int16_t ProcFlags = 0;
  bool PlotStyle = false;
  bool LBetaRule = false;
  std::int16_t MainLeft = 0, MainTop = 0, MainWidth = 0, MainHeight = 0;
  std::uint8_t AutoSaveTXT = 0, AutoSavePDZ = 0, AutoSaveCSV = 0, AutoSave = 0;
  double TestTimeSec = 0.0;
  std::string DataFolder;
  std::vector<ElementLine> ElementLines;
  bool SoundFieldsRead = false;  // a version-22 file has no sound fields
  std::array<std::int16_t, 2> SoundDisabled{};
  std::array<std::string, 2> SoundFile;
  std::int16_t GridMode = 0;
  std::int16_t WarningBeep = 0;
  std::string SampleName;
  std::array<std::int16_t, 2> ElementRange{};
  double CalEnergy1 = 0.0, CalEnergy2 = 0.0;
  std::int16_t BaudIndex = 0;
  std::int16_t CommPort = 0;
  std::int16_t CommType = 0;
  std::int16_t MotorolaFormat = 0;
  std::int16_t EvenParity = 0;
};

// What the reader needs besides the image: the file's version and layout marker verdict, the
// highest atomic number of the energy table (element lines beyond it are dropped), the highest
// processing-option index, and the calibration energies that replace an unusable stored one.
struct SettingsReadRules {
  std::int16_t Version = 23;
  bool MarkerOK = true;
  std::uint32_t MaxAtomicNumber = 0;
  std::int16_t NumProcOptions = 5;
  double DefaultCalEnergy1 = 0.0, DefaultCalEnergy2 = 0.0;
};

// Reads every field after the version and the marker, applying the reader's rules; an image shorter
// than kSettingsFileBytes reads as if zero-padded.
SettingsValues ParseSettings(std::span<const std::uint8_t> image, const SettingsReadRules& rules);

// The file image of the values: version gSettingsVersion, marker 12.0, every field at its position.
// Bytes no field covers keep their values from oldImage (zero where it is shorter). A text that does
// not fit its field is written empty; a font name that would push the nine font records past their
// block is written empty (it reads back as the default font); at most 30 element lines are written. A
// data folder on drive "A:" is written as programFolder & "/".
std::vector<std::uint8_t> BuildSettingsImage(const SettingsValues& values, std::span<const std::uint8_t> oldImage,
                                             const std::string& programFolder);

// The program's settings as they stand in the program-wide variables, and the reverse.
SettingsValues Settings_Capture();
void Settings_Apply(const SettingsValues& values);

// The font a missing or unusable font record reads as: "Terminal", 9 points, bold.
core::DisplayFont DefaultDisplayFont();

// Start-up: reads the settings file gFileName (or takes the defaults and default colours when there
// is none), makes the serial-port object and gives it the line settings of the stored baud rate and
// parity.
void Settings_InitDisplayAndPort();
// Reads the settings file gFileName. A file that cannot be read counts as missing; a file of another
// version or shorter than a complete file is renamed to "<name>.bad", or to the first free
// "<name>.bad.N" when an older one is there. Both leave the defaults and default colours in force. A
// file that cannot be renamed stays untouched: the user is told, and no save of this run writes it.
void Settings_Load();
// The rename that sets an unusable file aside (std::rename; tests put a failing one in). Answers the
// one it replaces; null puts std::rename back.
using SettingsRenameFunction = int (*)(const char* from, const char* to);
SettingsRenameFunction SetSettingsRename(SettingsRenameFunction rename);
// Reads every field after the version and the marker from the image into the program, by
// gSettingsFileVersion and gSettingsMarkerOK, then updates the main window's port caption and element
// lines.
void Settings_ReadBody(std::span<const std::uint8_t> image);
// Writes the settings file gFileName through a temporary file renamed over it and answers whether
// it was written. A failure leaves the old file as it was and shows nothing; Settings_SaveError then
// tells the Win32 code of the failing step (3 without a file name, 5 for a file that could not be
// set aside at the start, over which nothing is written). 0 after a good write.
bool Settings_Save();
std::uint32_t Settings_SaveError();
// True when the file found at the start could neither be used nor set aside: the user was told then,
// and no save of this run writes it.
bool Settings_KeptAsFound();
// The settings defaults.
void Settings_Defaults();
// The default header of the current slot, handed to the library with the follow-up updates.
void Header_InitDefaults();
void RoiWindowsFlag_Clear();

// Instrument mode from the program's file name: off when it is exactly "KORU32", else on.
void InstrumentMode_FromProgramName();

}  // namespace q5::setup
