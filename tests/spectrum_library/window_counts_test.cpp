// Window counts of element lines and Compton counts over a slot's counts.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <numeric>
#include <vector>

#include "spectrum_library/window_counts.h"
#include "tests/spectrum_library/window_counts_fixture.h"
#include "tests/support/synthetic_spectrum.h"

namespace {

using q5::test::kCr;
using q5::test::kFe;
using q5::test::kKa1;
using q5::test::SetSlot;
using q5::test::SetWindow;
using q5::test::WindowCountsTest;

constexpr std::size_t kSlotPositions = 16384;

// Position p of a slot holds base + p, so every count names its position.
std::vector<std::uint32_t> Ramp(std::uint32_t base, std::size_t positions) {
  std::vector<std::uint32_t> counts(positions);
  std::iota(counts.begin(), counts.end(), base);
  return counts;
}

TEST_F(WindowCountsTest, FractionalWindowOverTheSlotsCountsAsAddressed) {
  struct Case {
    bool q5Mode;
    std::uint32_t slot;
    std::uint8_t upperCopy;
    double expected;
  };
  // Slot 0: lower positions 1000 + p, upper copy 5000 + p; slot 1: 2000 + p and 7000 + p. The window
  // 10.25 to 12.5 takes 0.75 of channel 10, channel 11 and 0.5 of channel 12; channel c is element c
  // of the counts with the instrument mode on, element c - 1 with it off; with the upper copy in use
  // element k is position 1024 + k.
  const Case cases[] = {
      {true, 0, 0, 0.75 * 1010 + 1011 + 0.5 * 1012},  {false, 0, 0, 0.75 * 1009 + 1010 + 0.5 * 1011},
      {true, 0, 1, 0.75 * 5010 + 5011 + 0.5 * 5012},  {true, 1, 0, 0.75 * 2010 + 2011 + 0.5 * 2012},
      {false, 1, 1, 0.75 * 7009 + 7010 + 0.5 * 7011},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "q5 " << c.q5Mode << " slot " << c.slot << " upper " << int(c.upperCopy));
    Q5Mode_Set(c.q5Mode ? 1 : 0);
    SetSlot(0, {1024, c.slot == 0 ? c.upperCopy : std::uint8_t{0}});
    SetSlot(1, {1024, c.slot == 1 ? c.upperCopy : std::uint8_t{0}});
    q5::test::StoreCounts(0, Ramp(1000, 1024));
    q5::test::StoreCounts(0, Ramp(5000, 1024), 1024);
    q5::test::StoreCounts(1, Ramp(2000, 1024));
    q5::test::StoreCounts(1, Ramp(7000, 1024), 1024);
    SetWindow(kFe, kKa1, 10.25, 12.5);
    SetWindow(kCr, kKa1, 20.0, 20.0);  // inside one channel: (1 + e - s) of it

    const ElementLine lines[] = {{kFe, kKa1}, {kCr, kKa1}, {kFe, kKa1}};
    double out[3] = {};
    CalculateWindowCounts(c.slot, 3, lines, out);
    EXPECT_DOUBLE_EQ(out[0], c.expected);
    EXPECT_DOUBLE_EQ(out[2], c.expected);
    const std::int64_t element20 = (c.q5Mode ? 20 : 19) + (c.upperCopy != 0 ? 1024 : 0);
    const std::uint32_t base =
        c.slot == 0 ? (c.upperCopy != 0 ? 5000 - 1024 : 1000) : (c.upperCopy != 0 ? 7000 - 1024 : 2000);
    EXPECT_DOUBLE_EQ(out[1], static_cast<double>(base + element20));
  }
}

TEST_F(WindowCountsTest, SlotZeroFormMatchesSlotZero) {
  q5::test::StoreCounts(0, Ramp(1000, 1024));
  SetWindow(kFe, kKa1, 10.25, 12.5);
  const ElementLine line{kFe, kKa1};
  double out = 0.0;
  CalcWindowCounts(1, &line, &out);
  EXPECT_DOUBLE_EQ(out, 0.75 * 1010 + 1011 + 0.5 * 1012);
}

TEST_F(WindowCountsTest, AbsentOrUnknownLinesCountZero) {
  // Channel 0 holds counts, as a zeroed window (0 to 0) would pick them up.
  q5::test::StoreCounts(0, q5::test::FlatSpectrum(1024, 999));
  SetWindow(kFe, kKa1, 10.0, 11.0);
  const ElementLine lines[] = {
      {kFe, 3},                                               // no such line in the table: its window record is zero
      {0, 0},                                                 // entry 0 holds no element
      {31, 0},                                                // beyond the table
      {-1, 0},  {500, 0}, {kFe, 18}, {kFe, -1}, {kFe, kKa1},  // a good line after them still counts in its place
  };
  constexpr int kN = static_cast<int>(std::size(lines));
  std::vector<double> out(kN, -1.0);
  CalculateWindowCounts(0, kN, lines, out.data());
  for (int k = 0; k + 1 < kN; ++k) EXPECT_EQ(out[k], 0.0) << "line " << k;
  EXPECT_DOUBLE_EQ(out[kN - 1], 999.0) << "all of channel 10, none of channel 11";

  std::vector<double> other(kN, -1.0);
  CalculateWindowCounts(2, kN, lines, other.data());
  for (double value : other) EXPECT_EQ(value, 0.0) << "a slot that does not exist has no counts";
}

TEST_F(WindowCountsTest, WindowsReachingPastTheSlotCountOnlyItsPositions) {
  std::vector<std::uint32_t> all = Ramp(1, kSlotPositions);
  q5::test::StoreCounts(0, all);
  const double wholeSlot = std::accumulate(all.begin(), all.end(), 0.0);
  struct Case {
    std::uint8_t upperCopy;
    double start;
    double end;
    double expected;
  };
  const Case cases[] = {
      // Upper copy of 8192 channels: element k is position 8192 + k, the slot ends at element 8191.
      {1, 8190.0, 8195.5, 16383.0 + 16384.0},
      // trunc(-3.5) = -3 takes 1.5 of a channel before the slot (none), then channels -2 to 1 and
      // 0.25 of channel 2.
      {0, -3.5, 2.25, 1.0 + 2.0 + 0.25 * 3.0},
      {0, 0.0, 1e300, wholeSlot},
      {0, std::nan(""), 5.0, 0.0},
      {0, -std::numeric_limits<double>::infinity(), std::numeric_limits<double>::infinity(), wholeSlot},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.start << " to " << c.end);
    SetSlot(0, {8192, c.upperCopy});
    SetWindow(kFe, kKa1, c.start, c.end);
    const ElementLine line{kFe, kKa1};
    double out = -1.0;
    CalculateWindowCounts(0, 1, &line, &out);
    EXPECT_DOUBLE_EQ(out, c.expected);
  }
}

TEST_F(WindowCountsTest, TheCallersCountDecidesHowManyLines) {
  q5::test::StoreCounts(0, q5::test::FlatSpectrum(1024, 10));
  SetWindow(kFe, kKa1, 10.0, 12.0);
  q5::test::SetLiveTime(0, 2.0f);

  // More lines than the system ever used at once: every one is counted and normalised.
  constexpr int kMany = 60;
  const std::vector<ElementLine> lines(kMany, ElementLine{kFe, kKa1});
  std::vector<double> counts(kMany, -1.0);
  CalculateWindowCounts(0, kMany, lines.data(), counts.data());
  std::vector<double> intensities(kMany, -1.0);
  EXPECT_EQ(CalculateIntensity(0, kMany, intensities.data()), 0xFFFF);
  for (int k = 0; k < kMany; ++k) {
    EXPECT_DOUBLE_EQ(counts[k], 20.0) << k;
    EXPECT_DOUBLE_EQ(intensities[k], 10.0) << k;
  }

  // A negative count reads and writes nothing and leaves an empty table behind.
  double untouched[2] = {-1.0, -1.0};
  CalculateWindowCounts(0, -1, lines.data(), untouched);
  EXPECT_EQ(untouched[0], -1.0);
  double after[2] = {-1.0, -1.0};
  EXPECT_EQ(CalculateIntensity(0, 2, after), 0xFFFF);
  EXPECT_EQ(after[0], 0.0);
  EXPECT_EQ(after[1], 0.0);

  CalculateWindowCounts(0, 2, nullptr, untouched);
  CalculateWindowCounts(0, 2, lines.data(), nullptr);
  EXPECT_EQ(untouched[0], -1.0);
}

// The Compton window at 20 eV per channel: 2050 to 2110 eV is channels 102.5 to 105.5, 4010 to
// 4030 eV is 200.5 to 201.5.
TEST_F(WindowCountsTest, ComptonWindowFollowsTheCalibrationVersion) {
  SetSlot(0, {1024, 0, 0, 2050.0, 2110.0});
  SetSlot(1, {1024, 0, 0, 4010.0, 4030.0});
  q5::test::StoreCounts(0, Ramp(1000, 1024));
  q5::test::StoreCounts(1, Ramp(2000, 1024));
  const double headerWindowA = (0.5 * 1102 + 1103 + 1104 + 0.5 * 1105) * 0.01;
  const double givenWindowA = (0.5 * 1200 + 0.5 * 1201) * 0.01;
  const double headerWindowB = (0.5 * 2200 + 0.5 * 2201) * 0.01;

  // No calibration of the instrument's format loaded: the given energies are not used.
  EXPECT_DOUBLE_EQ(CalcCompton(0, 4010.0, 4030.0), headerWindowA);
  EXPECT_DOUBLE_EQ(CalculateCompton(4010.0, 4030.0), headerWindowA);
  EXPECT_DOUBLE_EQ(CalcCompton(1, 2050.0, 2110.0), headerWindowB);
  EXPECT_DOUBLE_EQ(CalculateWindowCompton(0), headerWindowA);
  EXPECT_DOUBLE_EQ(CalcWindowCompton(), headerWindowA);
  EXPECT_DOUBLE_EQ(CalculateWindowCompton(1), headerWindowB);
  EXPECT_DOUBLE_EQ(CalculateCompton_ForChem(), headerWindowA) << "the calibration holds no window of its own";

  LoadComptonLines(4010.0, 4030.0);  // the calibration becomes version 152
  EXPECT_DOUBLE_EQ(CalcCompton(0, 4010.0, 4030.0), givenWindowA);
  EXPECT_DOUBLE_EQ(CalculateCompton(4010.0, 4030.0), givenWindowA);
  EXPECT_DOUBLE_EQ(CalculateCompton_ForChem(), givenWindowA);
  EXPECT_DOUBLE_EQ(CalculateWindowCompton(0), headerWindowA) << "always the header's window";

  EXPECT_EQ(CalcCompton(2, 4010.0, 4030.0), 0.0);
  EXPECT_EQ(CalculateWindowCompton(7), 0.0);
}

TEST_F(WindowCountsTest, ComptonWindowOfACalibrationFileWithTheUpperCopy) {
  SetSlot(0, {1024, 1});
  q5::test::StoreCounts(0, Ramp(1000, 1024));
  q5::test::StoreCounts(0, Ramp(5000, 1024), 1024);
  ASSERT_EQ(
      q5::test::LoadCalibration(folder_, q5::test::CalibrationFile152({{kFe, kKa1, {0, 1}}}, 1, {}, 4010.0, 4030.0)),
      0);
  EXPECT_DOUBLE_EQ(CalculateCompton_ForChem(), (0.5 * 5200 + 0.5 * 5201) * 0.01);
}

}  // namespace
