// The ground of the element-line and peak-identification tests: the shipped energy table, spectrum
// A of 2048 channels of 20 eV, and a view of 0 to 20 keV across 1000 columns with counts up to
// 1000 (10 eV a display position, 2 positions a column: an energy E stands at column E / 20), on a
// recording main window whose spectrum picture is 3000 twips high (175 twips = 58.33 counts).
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "program/globals.h"
#include "program/library_binder.h"
#include "program/spectrum_utils.h"
#include "spectrum_library/energy_table.h"
#include "spectrum_library/records.h"
#include "tests/support/view_test.h"

namespace q5::test {

inline constexpr std::int16_t kKa1 = 0, kKa2 = 1, kKb1 = 2, kLa1 = 5, kLb1 = 7, kMa1 = 15, kMa2 = 16, kMb1 = 17;
inline constexpr std::int16_t kH = 1, kF = 9, kK = 19, kMn = 25, kFe = 26, kCo = 27, kCu = 29, kZn = 30, kCe = 58,
                              kPb = 82;

using Pair = std::pair<int, int>;

class PeakIdTest : public ViewTest {
 protected:
  void SetUp() override {
    ViewTest::SetUp();
    core::DisplayColors_SetDefaults();
    ASSERT_EQ(Q5_QUARNEX(ReadEnergyTable)(nullptr, nullptr), 0u);
    PDZ_Header header{};
    header.FormatVersion = 23;
    header.NumChannels = 2048;
    header.eVCh = 20.0;
    SetHeader(0, header);
    core::gAxisScale = 10.0f;
    core::gFirstChan = 0.0f;
    core::gChanPerPixel = 2.0f;
    core::gPicWidth = 1000.0f;
    core::gPlotYMax = 1000.0f;
    core::gDisplaySpectrum.assign(2100, 0);
    form_.picture.heightTwips = 3000.0;
    core::gCurrentLine[1] = ElementLine{-1, 0};
  }

  // The list as a file brings it: items 1..n in the given order, the value arrays sized to it.
  static void SetList(std::initializer_list<ElementLine> lines) {
    core::gElementLines.assign(1, ElementLine{0, 0});
    core::gElementLines.insert(core::gElementLines.end(), lines.begin(), lines.end());
    core::gNumElementLines = static_cast<std::int16_t>(lines.size());
    core::gWindowCounts.assign(lines.size() + 2, 7.0);
    core::gIntensities.assign(lines.size() + 2, 8.0);
  }
  static std::vector<Pair> List() {
    std::vector<Pair> pairs;
    for (int i = 1; i <= core::gNumElementLines && i < static_cast<int>(core::gElementLines.size()); ++i)
      pairs.emplace_back(core::gElementLines[static_cast<std::size_t>(i)].Z,
                         core::gElementLines[static_cast<std::size_t>(i)].Line);
    return pairs;
  }
  static Pair Current() { return {core::gCurrentLine[1].Z, core::gCurrentLine[1].Line}; }

  static double Energy(int z, int line) {
    return Q5_QUARNEX(EnergyTable_dblEnergy)(static_cast<std::uint32_t>(z), static_cast<std::uint32_t>(line));
  }
  static double Intensity(int z, int line) {
    return Q5_QUARNEX(EnergyTable_dblIntensity)(static_cast<std::uint32_t>(z), static_cast<std::uint32_t>(line));
  }
};

}  // namespace q5::test
