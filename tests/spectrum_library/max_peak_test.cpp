// The element with the strongest K peak of spectrum A.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "spectrum_library/window_counts.h"
#include "tests/spectrum_library/window_counts_fixture.h"
#include "tests/support/synthetic_spectrum.h"

namespace {

using q5::test::SetSlot;

// Every element from 1 to `last` has a Ka1 line; after the header push each Ka1 window is placed
// by hand at channels 10 Z to 10 Z + 12, so neighbours share two channels (10 Z + 10 to 10 Z + 12).
class MaxPeakTest : public ::testing::Test {
 protected:
  void LoadTable(int last) {
    std::string text;
    for (int z = 1; z <= last; ++z) {
      const std::string number = (z < 10 ? "0" : "") + std::to_string(z);
      text += std::to_string(z) + ",\"" + number + "\",\"Element\",0," + std::to_string(0.0102 * z * z) + ",100\n";
    }
    ASSERT_EQ(q5::test::LoadTable(folder_, text), 0u);
  }

  void PlaceWindows(int last) {
    for (int z = 1; z <= last; ++z) {
      AtomicArray[z].Lines[0].iStart = static_cast<std::int16_t>(10 * z);
      AtomicArray[z].Lines[0].iEnd = static_cast<std::int16_t>(10 * z + 12);
    }
  }

  // Slot 0 of 2048 channels holding the spikes (channel, count); channel c is position c - 1.
  void Spectrum(const std::vector<std::pair<std::size_t, std::uint32_t>>& spikes, int last = 90,
                std::int16_t channels = 2048) {
    SetSlot(0, {channels});
    PlaceWindows(last);
    std::vector<std::pair<std::size_t, std::uint32_t>> positions;
    for (const auto& [channel, count] : spikes) positions.emplace_back(channel - 1, count);
    q5::test::StoreCounts(0, q5::test::SpikeSpectrum(2048, positions));
  }

  q5::test::CurrentFolder folder_;
};

TEST_F(MaxPeakTest, StrongestWeightedChannelNamesTheFirstWindowHoldingIt) {
  LoadTable(90);
  struct Case {
    const char* what;
    std::vector<std::pair<std::size_t, std::uint32_t>> spikes;
    std::uint32_t expected;
  };
  const std::vector<Case> cases = {
      {"a peak in iron's window", {{265, 100}, {295, 40}}, 26},
      {"a peak in copper's window", {{265, 40}, {295, 100}}, 29},
      {"a channel two windows share goes to the lower element", {{271, 100}}, 26},
      {"a window's end channel belongs to it", {{262, 100}}, 25},
      {"molybdenum's first channel weighs half", {{420, 150}, {265, 100}}, 26},
      {"molybdenum's last channel weighs half", {{432, 150}, {265, 100}}, 26},
      {"molybdenum counts half: 150 weighs 75", {{425, 150}, {265, 100}}, 26},
      {"molybdenum counts half: 250 weighs 125", {{425, 250}, {265, 100}}, 42},
      {"the first of equal maxima", {{295, 100}, {265, 100}}, 26},
      {"an empty spectrum keeps boron's first channel", {}, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Spectrum(c.spikes);
    EXPECT_EQ(MaxPeak_AtomicNumber_KLine(0), c.expected);
    EXPECT_EQ(MaxPeak_AtomicNumber(), c.expected);
  }
}

TEST_F(MaxPeakTest, UpperElementEndsFiveChannelsBeforeTheSpectrumEnds) {
  LoadTable(90);
  // 400 channels: element 38's window ends at 392 (below 395), element 39's at 402; the scan ends
  // at channel 392, so the far larger count at 396 is not seen.
  Spectrum({{396, 1000}, {265, 100}}, 90, 400);
  EXPECT_EQ(MaxPeak_AtomicNumber_KLine(0), 26u);
  Spectrum({{392, 1000}, {265, 100}}, 90, 400);
  EXPECT_EQ(MaxPeak_AtomicNumber_KLine(0), 38u);

  // Carbon's window (60 to 72) reaching NumChannels - 5 leaves no element at all.
  Spectrum({{55, 1000}}, 90, 77);
  EXPECT_EQ(MaxPeak_AtomicNumber_KLine(0), 0u);
  Spectrum({{55, 1000}}, 90, 78);
  EXPECT_EQ(MaxPeak_AtomicNumber_KLine(0), 5u);
}

TEST_F(MaxPeakTest, SlotGivesTheChannelLimitButSlotAsCountsAreScanned) {
  LoadTable(90);
  Spectrum({{505, 1000}, {265, 100}});
  SetSlot(1, {400});
  PlaceWindows(90);
  q5::test::StoreCounts(1, q5::test::SpikeSpectrum(2048, {{294, 5000}}));
  EXPECT_EQ(MaxPeak_AtomicNumber_KLine(0), 50u);
  EXPECT_EQ(MaxPeak_AtomicNumber_KLine(1), 26u) << "slot B's 400 channels end the scan at element 38";
  EXPECT_EQ(MaxPeak_AtomicNumber_KLine(2), 0u);
}

TEST_F(MaxPeakTest, ShortTablesAndWindowsOutsideTheSpectrumStayInside) {
  // A table of 20 elements: no molybdenum, the upper element is at most 20.
  LoadTable(20);
  Spectrum({{205, 1000}, {150, 10}}, 20);
  EXPECT_EQ(MaxPeak_AtomicNumber_KLine(0), 20u);

  // Boron's window starting before channel 1 and the upper window running past the counts: the
  // scan keeps to channels 1 to NumChannels.
  SetSlot(0, {100});
  PlaceWindows(20);
  AtomicArray[5].Lines[0].iStart = -300;
  AtomicArray[6].Lines[0].iEnd = 60;
  for (int z = 7; z <= 20; ++z) AtomicArray[z].Lines[0].iEnd = 30000;  // all past 95: upper is carbon
  q5::test::StoreCounts(0, q5::test::SpikeSpectrum(2048, {{0, 50}}));
  EXPECT_EQ(MaxPeak_AtomicNumber_KLine(0), 5u) << "channel 1 lies in boron's window";

  // No table reaching carbon.
  LoadTable(5);
  Spectrum({{55, 1000}}, 5);
  EXPECT_EQ(MaxPeak_AtomicNumber_KLine(0), 0u);
}

}  // namespace
