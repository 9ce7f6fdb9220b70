// Channels and energies by spectrum A's calibration, the line windows and the fractional range sum.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <vector>

#include "spectrum_library/calibration.h"
#include "spectrum_library/counts.h"
#include "spectrum_library/energy_table.h"
#include "spectrum_library/header_records.h"
#include "spectrum_library/library_info.h"
#include "tests/spectrum_library/energy_table_fixture.h"

namespace {

using q5::test::CurrentFolder;
using q5::test::LoadTable;

// Positions in one slot's counts array as these tests use it: SlotACounts clears exactly this
// many, and the bounds tests put values in the last four and expect every sum to stop there.
constexpr std::size_t kSlotPositions = 16384;

// Pushes a calibration into slot 0 with every other header field zero; the traces below give
// channel = (energy - startEv) / evCh + channelStart, e.g. (6403 - 100) / 10 + 5 = 635.3, and
// Calc_eV_From_Chan inverts it.
void SetCalibration(double evCh, double startEv = 0.0, double channelStart = 0.0) {
  PDZ_Header header{};
  header.eVCh = evCh;
  header.StarteV = startEv;
  header.ChannelStart = channelStart;
  PDZ_Header_Update(0, &header);
}

// Expected full width in eV at an energy in eV: at 5894 eV the root is of 27225, so 165 eV, which
// at 20 eV per channel is the 8.25-channel half-width Calc_EV reports at full width percent.
double Fwhm(double energyEv) { return std::sqrt((energyEv * 0.001 - 5.894) * 2735 + 27225); }

TEST(EnergyCalibration, ChannelsAndEnergiesFollowSpectrumA) {
  SetCalibration(20.0);
  double channel = 0.0;
  double halfWidth = 0.0;
  // Calc_EV answers the channel pointer it was given, so its result can be read in one expression,
  // as with the second calibration where a null half-width pointer is also passed.
  EXPECT_EQ(Calc_EV(5894.0, &channel, &halfWidth), &channel);
  EXPECT_NEAR(channel, 294.7, 1e-9);
  EXPECT_NEAR(halfWidth, 8.25, 1e-9);
  EXPECT_EQ(CalcWholeChan(5894.0), 295);
  double value = 6403.0;
  Calc_Chan_From_EV(&value);
  EXPECT_NEAR(value, 320.15, 1e-9);
  EXPECT_NEAR(Calc_eV_From_Chan(294.7), 5894.0, 1e-9);

  SetCalibration(10.0, 100.0, 5.0);
  EXPECT_NEAR(*Calc_EV(6403.0, &channel, nullptr), 635.3, 1e-9);
  EXPECT_NEAR(Calc_eV_From_Chan(635.3), 6403.0, 1e-9);

  // With the zero channel at 10, channel 5 lies below 0 eV and, like NaN, maps to 0 eV rather than
  // to a negative energy.
  SetCalibration(20.0, 0.0, 10.0);
  EXPECT_EQ(Calc_eV_From_Chan(5.0), 0.0) << "below the zero channel";
  EXPECT_EQ(Calc_eV_From_Chan(std::nan("")), 0.0);
}

TEST(EnergyCalibration, WidthPercentScalesTheHalfWidth) {
  EXPECT_EQ(WindowWidthPercent_Get(), 100.0);
  SetCalibration(20.0);
  double channel = 0.0;
  double halfWidth = 0.0;
  WindowWidthPercent_Set(50);
  EXPECT_EQ(WindowWidthPercent_Get(), 50.0);
  Calc_EV(5894.0, &channel, &halfWidth);
  EXPECT_NEAR(halfWidth, 4.125, 1e-9);
  // Values outside 1 to 100 set 100 instead of keeping the 50 set just before.
  for (std::int32_t outside : {0, 101, -5}) {
    WindowWidthPercent_Set(outside);
    EXPECT_EQ(WindowWidthPercent_Get(), 100.0) << outside;
  }
  WindowWidthPercent_Set(1);
  EXPECT_NEAR(WindowWidthPercent_Get(), 1.0, 1e-12);
}

TEST(EnergyCalibration, TinyOrHugeChannelsStayDefined) {
  // A gain of 1e-5 gives zero channel and half-width, while 1.1e-5 is used: 40000 / 1.1e-5 is
  // about 3.6e9 channels, past the int32 range, so CalcWholeChan clamps to its limits, and NaN
  // gives 0.
  SetCalibration(1e-5);
  double channel = 1.0;
  double halfWidth = 1.0;
  Calc_EV(6403.0, &channel, &halfWidth);
  EXPECT_EQ(channel, 0.0);
  EXPECT_EQ(halfWidth, 0.0);
  EXPECT_EQ(CalcWholeChan(6403.0), 0);

  SetCalibration(1.1e-5);
  EXPECT_EQ(CalcWholeChan(40000.0), std::numeric_limits<std::int32_t>::max());
  EXPECT_EQ(CalcWholeChan(-40000.0), std::numeric_limits<std::int32_t>::min());
  EXPECT_EQ(CalcWholeChan(std::nan("")), 0);
}

// One element, Fe Ka1 at 6403 eV with extensions -50 and +30 eV; Ka2 absent but with an intensity.
class LineWindows : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(LoadTable(folder_, "Version,1,0,0\n1,\"Fe\",\"Iron\",0,6.403,-0.05,0.03,100,0,0,0,50\n"), 0u);
  }
  CurrentFolder folder_;
};

TEST_F(LineWindows, WindowsFollowTheCalibrationOfEveryHeaderPush) {
  SetCalibration(20.0);
  // The centre is 320.15 and w is about 8.46 channels; the -50 and +30 eV extensions are -2.5 and
  // +1.5 channels, so the window runs from about 309.19 to 330.11, whose whole channels are 309
  // and 330.
  const double c = 6403.0 / 20.0;
  const double w = Fwhm(6403.0) / 20.0;
  EXPECT_NEAR(EnergyTable_dblCenter(1, 0), c, 1e-9);
  EXPECT_NEAR(EnergyTable_dblStart(1, 0), c - w - 2.5, 1e-9);
  EXPECT_NEAR(EnergyTable_dblEnd(1, 0), c + w + 1.5, 1e-9);
  EXPECT_EQ(EnergyTable_iCenter(1, 0), 320);
  EXPECT_EQ(EnergyTable_iStart(1, 0), 309);
  EXPECT_EQ(EnergyTable_iEnd(1, 0), 330);
  EXPECT_EQ(EnergyTable_dblIntensity(1, 1), 0.0) << "an absent line's record is zeroed";

  // At 10 eV per channel the same extensions become -5 and +3 channels and the width doubles to
  // Fwhm / 10.
  SetCalibration(10.0, 100.0, 5.0);
  EXPECT_NEAR(EnergyTable_dblCenter(1, 0), 635.3, 1e-9);
  EXPECT_NEAR(EnergyTable_dblStart(1, 0), 635.3 - Fwhm(6403.0) / 10.0 - 5.0, 1e-9);
  EXPECT_EQ(EnergyTable_iCenter(1, 0), 635);

  // Half width at 10 eV per channel is Fwhm / 20, the same number of channels as the full width at
  // 20 eV per channel.
  WindowWidthPercent_Set(50);
  EXPECT_NEAR(EnergyTable_dblEnd(1, 0), 635.3 + Fwhm(6403.0) / 20.0 + 3.0, 1e-9);

  // A calibration without a gain leaves the windows as they were.
  SetCalibration(0.0);
  EXPECT_NEAR(EnergyTable_dblCenter(1, 0), 635.3, 1e-9);
}

// The windows are kept while nothing they come from has changed; each of those alone makes them be
// worked out again: the calibration's three values, the width, the library's table, and a table a
// caller owns and changed in place.
TEST_F(LineWindows, EachOfTheirSourcesAloneWorksTheWindowsOutAgain) {
  constexpr char kTable[] = "Version,1,0,0\n1,\"Fe\",\"Iron\",0,6.403,-0.05,0.03,100,0,0,0,50\n";
  // A caller's table as callers write it: no window extensions.
  folder_.write("caller.csv", "atomic#\n1,\"Fe\",\"Iron\",0,6.403,100\n");
  // Holds the caller's table across all cases; its Symbol and Name variants are cleared once at
  // the end, after every case has used it.
  std::vector<AtomicEntry> callers(3);  // two entries and room
  const double w = Fwhm(6403.0) / 20.0;
  const double moved = Fwhm(6500.0) / 20.0;
  const struct {
    const char* what;
    bool callersTable;
    std::function<void()> change;
    double centre;
    double end;
  } cases[] = {
      {"eV per channel", false, [] { SetCalibration(10.0); }, 640.3, 640.3 + 2 * w + 3.0},
      {"start energy", false, [] { SetCalibration(20.0, 100.0); }, 315.15, 315.15 + w + 1.5},
      {"start channel", false, [] { SetCalibration(20.0, 0.0, 5.0); }, 325.15, 325.15 + w + 1.5},
      {"width", false, [] { WindowWidthPercent_Set(50); }, 320.15, 320.15 + w / 2 + 1.5},
      {"the library's table", false,
       [this] {
         // The calibration pushed after the reload is the one already in force, so only the
         // table's 6500 eV can move the centre to 6500 / 20 = 325.
         ASSERT_EQ(LoadTable(folder_, "Version,1,0,0\n1,\"Fe\",\"Iron\",0,6.5,-0.05,0.03,100,0,0,0,50\n"), 0u);
         SetCalibration(20.0);
       },
       325.0, 325.0 + moved + 1.5},
      {"a caller's table changed in place", true,
       [&callers] {
         // Edits the caller's array without reading it again and pushes the same 20 eV per
         // channel, so only the edit itself can move the windows; this table has no extensions, so
         // its end lacks the +1.5.
         callers[1].Lines[0].Energy = 6500.0;
         SetCalibration(20.0);
       },
       325.0, 325.0 + moved},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.callersTable) {
      ASSERT_EQ(ReadEnergy(folder_.file("caller.csv").c_str(), callers.data(), 2), 0u);
    } else {
      ASSERT_EQ(LoadTable(folder_, kTable), 0u);
    }
    // Each case starts from the same windows, centre 6403 / 20 = 320.15, so its change alone
    // accounts for the expected centre and end.
    WindowWidthPercent_Set(100);
    SetCalibration(20.0);
    ASSERT_NEAR(EnergyTable_dblCenter(1, 0), 320.15, 1e-9);
    c.change();
    EXPECT_NEAR(EnergyTable_dblCenter(1, 0), c.centre, 1e-9);
    EXPECT_NEAR(EnergyTable_dblEnd(1, 0), c.end, 1e-9);
  }
  for (AtomicEntry& entry : callers) {
    VariantClear(&entry.Symbol);
    VariantClear(&entry.Name);
  }
}

TEST_F(LineWindows, WindowChannelsSaturateAtTinyGains) {
  SetCalibration(1e-4);
  // 6403 / 1e-4 = 64030000 stays as a double while the whole-channel forms saturate at the int16
  // limits; a start energy of 1e6 drives the end far below zero, to -32768.
  EXPECT_NEAR(EnergyTable_dblCenter(1, 0), 64030000.0, 1e-3);
  EXPECT_EQ(EnergyTable_iCenter(1, 0), 32767);
  EXPECT_EQ(EnergyTable_iStart(1, 0), 32767);
  SetCalibration(1e-4, 1e6);
  EXPECT_EQ(EnergyTable_iEnd(1, 0), -32768);
}

TEST_F(LineWindows, TemperatureGainModeAdoptsOnlyUsableGains) {
  const struct {
    double gainFactor;
    double zeroIntercept;
    double expectedEvCh;
  } cases[] = {
      {0.001, 19.9, 20.15},        // ambient 250 x 0.001 + 19.9
      {0.0, 19.9, 19.9},           // no factor: the intercept
      {0.001, 0.0, 30.0},          // intercept 0 would give gain 0: kept
      {-1.0, 19.9, 30.0},          // negative: kept
      {std::nan(""), 19.9, 30.0},  // not a number: kept
  };
  for (const auto& c : cases) {
    PDZ_ExtendedHeader extended{};
    extended.AmbientTemp = 250;
    PDZ_ExtendedHeader_Update(0, &extended);
    // The calibration is pushed first, then reread, so the gain-mode fields are set on the header
    // as slot 0 holds it.
    SetCalibration(30.0);
    PDZ_Header header{};
    PDZ_Header_Read(0, &header);
    header.GainMode = 3;
    header.GainFactor = c.gainFactor;
    header.ZeroIntercept = c.zeroIntercept;
    header.eVCh = 30.0;
    PDZ_Header_Update(0, &header);
    // Calc_Peak applies the gain mode; the centre check shows the line windows follow whatever
    // gain it adopted, e.g. 6403 / 20.15.
    Calc_Peak();
    EXPECT_NEAR(PDZ_eVCh(), c.expectedEvCh, 1e-12) << c.gainFactor << " " << c.zeroIntercept;
    EXPECT_NEAR(EnergyTable_dblCenter(1, 0), 6403.0 / c.expectedEvCh, 1e-9);
  }
}

// Counts of slot A as SpecAddress hands them out, cleared.
std::uint32_t* SlotACounts() {
  std::uint32_t* counts = SpecAddress();
  // Clears every position, so counts left by an earlier test cannot enter a sum.
  std::memset(counts, 0, kSlotPositions * sizeof(std::uint32_t));
  return counts;
}

TEST(CalculateRange, FractionalChannelsInBothChannelBases) {
  std::uint32_t* counts = SlotACounts();
  counts[10] = counts[11] = counts[12] = 100;
  Q5Mode_Set(1);
  // Mode 1 reads channel c at element c: 0.75 x 100 + 100 + 0.5 x 100 = 225.
  EXPECT_DOUBLE_EQ(CalculateRange(10.25, 12.5, counts), 225.0);
  EXPECT_DOUBLE_EQ(CalculateRange(10.25, 10.75, counts), 150.0) << "one channel: (1 + e - s) x count";
  EXPECT_DOUBLE_EQ(CalculateRange(12.5, 10.25, counts), 75.0) << "reversed: the two end shares";
  // Mode 0 reads channel c at element c - 1, so element 9 adds 0.75 x 0, element 10 adds 100 and
  // element 11 adds 0.5 x 100, giving 150.
  Q5Mode_Set(0);
  EXPECT_DOUBLE_EQ(CalculateRange(10.25, 12.5, counts), 150.0) << "elements 9, 10 and 11";
}

TEST_F(LineWindows, RangeOverAWindowCountsTheWindowsChannelsInBothModes) {
  for (const std::int16_t mode : {1, 0}) {
    Q5Mode_Set(mode);
    // Channel c sits at element c - base, matching the two modes traced in the test above.
    const int base = mode != 0 ? 0 : 1;
    SetCalibration(20.0, 0.0, 2.0);
    const double s = EnergyTable_dblStart(1, 0);
    const double e = EnergyTable_dblEnd(1, 0);
    const int i = static_cast<int>(s);
    const int j = static_cast<int>(e);
    std::uint32_t* counts = SlotACounts();
    for (int channel = i; channel <= j; ++channel) counts[channel - base] = 100;
    // A single read of either neighbour would add 100000, far beyond the tolerance; the expected
    // sum is the start's share, the end's share and the whole channels between them.
    counts[i - 1 - base] = counts[j + 1 - base] = 100000;  // just outside the window
    EXPECT_NEAR(CalculateRange(s, e, counts), (1 - (s - i)) * 100 + (e - j) * 100 + (j - i - 1) * 100.0, 1e-9)
        << "mode " << mode;
  }
}

TEST(CalculateRange, NeverReadsOutsideTheSlot) {
  // The bytes around slot A's counts hold other records of the workspace.
  PDZ_ExtendedHeader extended{};
  extended.AccumLiveTime = 1.0f;  // the last field before the counts
  PDZ_ExtendedHeader_Update(0, &extended);
  PDZ_Header slotB{};
  slotB.FormatVersion = 23;
  slotB.NumChannels = 2048;
  PDZ_Header_Update(1, &slotB);  // the first record after them
  // Both neighbours of slot A now hold nonzero bytes, so a read past either end of its counts
  // would show in the sums below.
  std::uint32_t* counts = SlotACounts();
  counts[0] = 7;
  for (std::size_t p = kSlotPositions - 4; p < kSlotPositions; ++p) counts[p] = 1;

  Q5Mode_Set(0);
  EXPECT_EQ(CalculateRange(0.25, 0.75, counts), 0.0) << "channel 0 is element -1";
  EXPECT_DOUBLE_EQ(CalculateRange(0.0, 1.5, counts), 3.5);
  Q5Mode_Set(1);
  // From the fourth-last position only four positions of the slot remain, so ten channels sum to
  // 4; over the whole slot the sum is 7 + 4 = 11 however wide or infinite the range.
  EXPECT_DOUBLE_EQ(CalculateRange(0.0, 10.0, counts + kSlotPositions - 4), 4.0);
  EXPECT_DOUBLE_EQ(CalculateRange(-1e300, 1e300, counts), 11.0);
  EXPECT_DOUBLE_EQ(CalculateRange(-INFINITY, INFINITY, counts), 11.0);
  // NaN bounds, a null array and a pointer off four-byte alignment each give 0.
  EXPECT_EQ(CalculateRange(std::nan(""), 5.0, counts), 0.0);
  EXPECT_EQ(CalculateRange(0.0, std::nan(""), counts), 0.0);
  EXPECT_EQ(CalculateRange(0.0, 5.0, nullptr), 0.0);
  const auto* misaligned = reinterpret_cast<const std::uint32_t*>(reinterpret_cast<const char*>(counts) + 2);
  EXPECT_EQ(CalculateRange(0.0, 5.0, misaligned), 0.0);

  // Slot B's counts end where the workspace ends.
  std::uint32_t* countsB = PDZSpec_AtoB();
  // Slot B's last position is the last of the workspace, so the sum stops there at its 9.
  countsB[kSlotPositions - 1] = 9;
  EXPECT_DOUBLE_EQ(CalculateRange(0.0, 100.0, countsB + kSlotPositions - 1), 9.0);
}

TEST(CalculateRange, OtherArraysAreReadOnlyWithinASlotsLength) {
  // An array outside the workspace is read for at most 16384 positions, however far the range
  // reaches, in both modes.
  std::vector<std::uint32_t> counts(kSlotPositions, 1);
  Q5Mode_Set(0);
  EXPECT_DOUBLE_EQ(CalculateRange(0.0, 1e9, counts.data()), 16384.0);
  Q5Mode_Set(1);
  EXPECT_DOUBLE_EQ(CalculateRange(-5.0, 1e9, counts.data()), 16384.0);
}

}  // namespace
