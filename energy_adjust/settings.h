// The settings of the automatic gain, the library's copy of the energy table, and the reader of the
// settings file ZELQ5LE.INI with the conversion of its gain-line items into energies.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "spectrum_library/records.h"

namespace drevik {

inline constexpr std::size_t kMaxGainLines = 100;
inline constexpr int kKernelHalfWidth = 9;
inline constexpr int kKernelSize = 2 * kKernelHalfWidth + 1;

// One process-wide object: the defaults hold until a settings file names a key, and each read
// overwrites only the keys it names.
struct AutoGainSettings {
  double NominalGain = 19.9;             // eV per channel: the lowest trial gain
  double AutoGainThreshold = 100.0;      // minimum score for a gain to be computed and adopted
  bool AutoGainEnable = false;           // kept; nothing reads it
  std::vector<double> GainControlLines;  // eV, at most kMaxGainLines
  double AutoShiftThreshold = 50.0;      // minimum score for the zero-shift correction
  bool AutoShiftEnable = false;
  double ZeroShift = 4.0;  // eV; ZeroShift / NominalGain channels join every line position
  bool UseAperture = false;
  std::int32_t AutoGainIterations = 100;  // trial gains
  double AutoGainIncrement = 0.002;       // eV per channel between trials
  bool SmoothDataEnable = false;
  bool UseWeightedAve = true;  // merge a gain line with its close twin line

  // Smoothing kernel K(-9) .. K(9) at [0] .. [18]; zero until a settings file is read.
  std::array<double, kKernelSize> Kernel{};
};

AutoGainSettings& Settings();

// The line energies and intensities of one element of the energy table.
struct CopiedLine {
  double Energy = 0.0;
  double Intensity = 0.0;
};
using CopiedEntry = std::array<CopiedLine, kLineCount>;

// Entry 0 stays empty; entry Z is element Z. Never empty.
const std::vector<CopiedEntry>& EnergyTableCopy();
// Replaces the copy by an empty entry 0 and entries 1 to count of the table (none for a null table).
void CopyEnergyTable(const AtomicEntry* table, std::uint32_t count);

// K(x) = exp(-x^2 / 18), normalised to a sum of 1 (a Gaussian of 3 channels' standard deviation).
void BuildGaussKernel(AutoGainSettings& settings);

// The leading decimal number of a text: blanks, a sign, digits with an optional '.' and fraction,
// an optional exponent. 0 for a text without one and for values beyond the double range; never
// "nan", "inf" or hexadecimal.
double LeadingNumber(std::string_view text);

// The energy (eV) of one gain-line item such as "26", "29B", "82L", "82LB" through the energy-table
// copy; 0 when it names no element of 1 to 98 in the copy or no line.
double GainLineEnergy(std::string_view item, bool weightedAverage);

// Applies one line of the settings file; true when it named a key.
bool ApplySettingsLine(std::string_view line, AutoGainSettings& settings);

enum class SettingsRead {
  kRead,        // the file was read and at least one line named a key
  kOpenFailed,  // nothing changed
  kNoKey,       // the file names no key
  kReadFailed,  // a read failed; the lines before stay applied
};

// Reads the settings file into the settings, line by line: a line feed ends a line, the last line
// ends at the end of the file, empty lines are skipped.
SettingsRead ReadSettingsFile(const std::string& path, AutoGainSettings& settings);

}  // namespace drevik
