// The ranges every settings value keeps once read, whether parsed alone or taken into the program:
// the rules the settings targets share. maxZ is the energy table's last atomic number, maxLines the
// element lines the file's layout holds.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>

#include "app_setup/settings_file.h"
#include "program/globals.h"
#include "spectrum_library/records.h"
#include "tests/fuzz/fuzz_checks.h"

namespace q5::fuzz {

// The same bounds apply to the parse-only values and to the values captured from the program.
// Callers pass maxZ from kMaxZ or from the energy table, and maxLines as 30 or 48 by the file's
// marker.
inline void CheckSettingsRanges(const Rules& rules, const setup::SettingsValues& v, std::uint32_t maxZ,
                                std::size_t maxLines) {
  rules.Require(v.MaxPeakHeight >= 0.5f && v.MaxPeakHeight <= 1.5f, "peak height");
  // Each colour must fit in 24 bits; a negative int32 fails.
  for (std::int32_t colour : v.DisplayColors) rules.Require(colour >= 0 && colour <= 0xFFFFFF, "colour");
  for (const q5::core::DisplayFont& font : v.DisplayFonts) {
    // A font name needs at least one non-space character and at most 122 bytes. Bold is stored as
    // 0 or -1.
    rules.Require(font.Name.find_first_not_of(' ') != std::string::npos, "font name");
    rules.Require(font.Name.size() <= 122, "font name length");
    rules.Require(font.Size >= 4 && font.Size <= 72, "font size");
    rules.Require(font.Bold == 0 || font.Bold == -1, "font bold");
  }
  // At least one of the six processing bits must be set; zero, the defaults' start value, fails.
  rules.Require(v.ProcFlags >= 1 && v.ProcFlags <= 63, "processing bits");
  rules.Require(v.AutoSaveTXT <= 1 && v.AutoSavePDZ <= 1 && v.AutoSaveCSV <= 1 && v.AutoSave <= 1, "autosave");
  rules.Require(v.TestTimeSec >= 1.0 && v.TestTimeSec <= 9999.0, "test time");
  rules.Require(v.DataFolder.size() <= 420, "data folder length");
  // An empty data folder passes; a non-empty one must end in a slash.
  rules.Require(v.DataFolder.empty() || v.DataFolder.back() == '/', "data folder ending");
  rules.Require(v.ElementLines.size() <= maxLines, "element-line count");
  for (const ElementLine& line : v.ElementLines) {
    // Z is cast to unsigned only after Z >= 1 holds, so a negative Z fails on the lower bound
    // first.
    rules.Require(line.Z >= 1 && static_cast<std::uint32_t>(line.Z) <= maxZ, "atomic number");
    rules.Require(line.Line >= 0 && line.Line <= 17, "line index");
  }
  for (int i = 0; i < 2; ++i) { rules.Require(v.SoundDisabled[i] == 0 || v.SoundDisabled[i] == -1, "sound switch"); }
  rules.Require(v.GridMode >= 0 && v.GridMode <= 3, "grid");
  rules.Require(v.SampleName.size() <= 201, "sample name length");
  for (std::int16_t z : v.ElementRange) rules.Require(z >= 1 && z <= 57, "element range");
  // isfinite rejects +infinity, which a bare > 0 test would let through; NaN already fails > 0.
  rules.Require(std::isfinite(v.CalEnergy1) && v.CalEnergy1 > 0, "calibration energy 1");
  rules.Require(std::isfinite(v.CalEnergy2) && v.CalEnergy2 > 0, "calibration energy 2");
  rules.Require(v.BaudIndex >= 0 && v.BaudIndex <= 3, "baud index");
  rules.Require(v.CommPort >= 1 && v.CommPort <= 255, "port number");
  rules.Require(v.CommType >= 0 && v.CommType <= 2, "connection type");
  rules.Require(v.MotorolaFormat == 0 || v.MotorolaFormat == 1, "Motorola flag");
  rules.Require(v.EvenParity == 0 || v.EvenParity == 1, "parity");
}

}  // namespace q5::fuzz
