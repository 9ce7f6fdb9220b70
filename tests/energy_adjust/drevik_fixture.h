// Fixtures of the energy-adjustment tests: an energy table with the gain lines the tests use, settings
// files, synthetic spectra in slot A, Drevik's AutoGain bound on Drevik's own handle (Quarnex exports
// an AutoGain too), and a recorder of message boxes.
#pragma once

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "energy_adjust/drevik.h"
#include "platform/win32/message_box.h"
#include "platform/win32/system.h"
#include "spectrum_library/counts.h"
#include "spectrum_library/header_records.h"
#include "tests/spectrum_library/energy_table_fixture.h"
#include "tests/support/synthetic_spectrum.h"

namespace q5::test {

// Line energies (eV) of the test table.
inline constexpr double kFeKa1 = 6400.0;
inline constexpr double kCuKa1 = 8040.0;
inline constexpr double kCuKb1 = 8905.0;
inline constexpr double kZnKa1 = 8700.0;
inline constexpr double kZnKa2 = 8640.0;                      // within half the FWHM of Ka1: the two merge
inline constexpr double kZnMerged = (kZnKa1 + kZnKa2) / 2.0;  // equal intensities
inline constexpr double kMoKa1 = 17480.0;
inline constexpr double kPbLa1 = 10551.0;
inline constexpr double kPbLb1 = 12614.0;

// Fe, Cu and Mo with Ka2 lines of no intensity (their weighted energy is Ka1), Zn with a Ka2 of
// equal intensity close by, Pb with L lines, and Sn (Z 50) with a Ka1 of 8010 eV, which 20 eV per
// channel puts on index 400 without zero shift; 92 rows.
inline std::string GainTestTable() {
  return TableRows(92, {
                           {26, "26,\"Fe\",\"Iron\",7.87,6.400,100,6.3908,0,7.058,17"},
                           {29, "29,\"Cu\",\"Copper\",8.96,8.040,100,8.020,0,8.905,17"},
                           {30, "30,\"Zn\",\"Zinc\",7.13,8.700,100,8.640,100"},
                           {42, "42,\"Mo\",\"Molybdenum\",10.2,17.480,100,17.370,0"},
                           {50, "50,\"Sn\",\"Tin\",7.3,8.010,100,7.9,0"},
                           {82,
                            "82,\"Pb\",\"Lead\",11.3,75.0,100,72.8,0,84.9,20,87.3,0,0,0,10.551,100,"
                            "10.449,0,12.614,60,12.622,0"},
                       });
}

// Loads the test table into Quarnex (from a fresh current folder) and gives Drevik its copy.
inline void LoadGainTestTable(const CurrentFolder& folder) {
  ASSERT_EQ(LoadTable(folder, GainTestTable()), 0u);
  ReadEnergyTable_Adj();
}

// Drevik's library handle, as the program binds it: the file in the program folder.
inline void* DrevikHandle() {
  static void* handle = dlopen((q5::win32::ProgramFolder() + "/libDrevik.so").c_str(), RTLD_NOW | RTLD_LOCAL);
  return handle;
}

inline void DrevikAutoGain() {
  static auto* autoGain = reinterpret_cast<void (*)()>(dlsym(DrevikHandle(), "AutoGain"));
  ASSERT_NE(autoGain, nullptr);
  autoGain();
}

// Writes the settings file into the folder and reads it; answers ReadINI's result.
inline std::int32_t ReadSettings(const CurrentFolder& folder, std::string_view text,
                                 const std::string& name = "ZELQ5LE.INI") {
  folder.write(name, text);
  return ReadINI(folder.file(name).c_str());
}

// Index of a line's peak for a spectrum made at `gain` eV per channel: where the search predicts it
// with the default zero shift (4 eV at 19.9 eV per channel) plus `zeroMove` channels.
inline double PeakIndex(double energy, double gain, double zeroMove = 0.0) {
  return energy / gain + 4.0 / 19.9 + 0.5 - 1.0 + zeroMove;
}

inline constexpr double kHeaderGain = 20.0;

// Slot A with a spectrum of Gaussian peaks (sigma 3 channels) at the lines' positions and a header of
// `channels` channels calibrated at `headerGain`, its other fields set to values the search must keep.
inline PDZ_Header LoadPeaks(int channels, double gain, const std::vector<double>& energies, double amplitude = 1000.0,
                            double zeroMove = 0.0, double headerGain = kHeaderGain) {
  PDZ_Header header{};
  header.FormatVersion = 23;
  header.NumChannels = static_cast<std::int16_t>(channels);
  header.eVCh = headerGain;
  header.StarteV = 12.5;
  header.ChannelStart = 0.5;
  header.GainMode = 2;
  header.DurationSec = 30.0;
  header.ZeroIntercept = -3.25;
  PDZ_Header_Set(&header);
  PDZSpec_Clear(0);
  std::vector<GaussianPeak> peaks;
  for (double energy : energies) peaks.push_back({PeakIndex(energy, gain, zeroMove), amplitude});
  StoreCounts(0, GaussianSpectrum(static_cast<std::size_t>(channels), peaks));
  return header;
}

inline double SlotAGain() {
  PDZ_Header header{};
  PDZ_Header_Read(0, &header);
  return header.eVCh;
}

// Records every message box while it lives.
class BoxRecorder {
 public:
  struct Box {
    std::string text;
    std::string title;
    std::uint32_t flags;
  };
  BoxRecorder() {
    previous_ =
        q5::win32::SetMessageBoxHandler([this](std::string_view text, std::string_view title, std::uint32_t flags) {
          boxes_.push_back({std::string(text), std::string(title), flags});
          return q5::win32::kIdOk;
        });
  }
  ~BoxRecorder() { q5::win32::SetMessageBoxHandler(previous_); }
  BoxRecorder(const BoxRecorder&) = delete;
  BoxRecorder& operator=(const BoxRecorder&) = delete;

  const std::vector<Box>& boxes() const { return boxes_; }

 private:
  std::vector<Box> boxes_;
  q5::win32::MessageBoxHandler previous_;
};

}  // namespace q5::test
