// The shared spectrum procedures against spectra placed in the library's slots.
#include "program/spectrum_utils.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "platform/vbrt/numbers.h"
#include "platform/win32/system.h"
#include "program/globals.h"
#include "program/library_binder.h"
#include "spectrum_library/calibration.h"
#include "spectrum_library/counts.h"
#include "spectrum_library/header_records.h"

namespace q5::core {
namespace {

// Builds a header with only the fields these tests depend on: format version, channel count, 4
// bytes a channel and the energy step (20 eV a channel unless given). Every other field is
// value-initialized to zero, so minimum counts, centroids, gain and flags start at zero.
PDZ_Header MakeHeader(std::int16_t channels, double eVCh = 20.0) {
  PDZ_Header h{};
  h.FormatVersion = 23;
  h.NumChannels = channels;
  h.BytesPerChannel = 4;
  h.eVCh = eVCh;
  return h;
}

// Puts the header into the library's slot and the program's copy, and the counts into channels
// 1, 2, ... of the slot.
void LoadSlot(std::uint32_t slot, const PDZ_Header& header, const std::vector<std::uint32_t>& counts = {}) {
  // The library's header goes in before the resize, so the slot is sized for the channel count
  // just set. The buffer tests show a 2048-channel slot holding 4096 entries, so channels N + 1 to
  // 2N form the upper copy that later tests write into.
  Q5_QUARNEX(PDZ_Header_Update)(slot, &header);
  Q5_QUARNEX(PDZSpec_Resize)(slot, header.NumChannels);
  // Channels are 1-based: counts[0] lands in channel 1, and nothing is written to channel 0.
  for (std::size_t i = 0; i < counts.size(); ++i)
    Q5_QUARNEX(PDZSpec_Set)(slot, static_cast<std::uint32_t>(i + 1), counts[i]);
  // The program keeps its own header copy apart from the library's. Some procedures read one and
  // some the other, as the energy-offset and rebin tests show, so both must match unless a test
  // sets them apart on purpose.
  gPDZHeader[slot] = header;
}

void SetCount(std::uint32_t slot, std::uint32_t channel, std::uint32_t count) {
  Q5_QUARNEX(PDZSpec_Set)(slot, channel, count);
}

// Reads back as signed 32-bit so the result compares directly with the int32 display arrays.
std::int32_t CountAt(std::uint32_t slot, std::uint32_t channel) { return Q5_QUARNEX(PDZSpec)(slot, channel); }

// ---- LinearFit2_Intercept ----------------------------------------------------------------------

TEST(LinearFit2Intercept, InterceptOfTheLineThroughTwoPoints) {
  struct Case {
    double x1, x2, y1, y2, intercept;
  };
  // Traces: (1,2) and (3,6) give slope 2 and intercept 2 - 2·1 = 0. (5,-2) and (1,6) give slope 8
  // / -4 = -2 and intercept -2 + 2·5 = 8. The last case gives slope 788 / 15760 = 0.05 and
  // intercept 320.3 - 320 = 0.3.
  for (const Case& c : {Case{1, 3, 2, 6, 0}, Case{0, 2, 1, 5, 1}, Case{2, 4, 7, 11, 3}, Case{5, 1, -2, 6, 8},
                        Case{6400, 22160, 320.3, 1108.3, 0.3}}) {
    SCOPED_TRACE(testing::Message() << c.x1 << "," << c.x2 << "," << c.y1 << "," << c.y2);
    // The tolerance grows with |y2|, so the last case allows about 1.1e-3 and the small cases
    // about 1e-6.
    EXPECT_NEAR(LinearFit2_Intercept(c.x1, c.x2, c.y1, c.y2), c.intercept, 1e-6 * (1 + std::abs(c.y2)));
  }
}

TEST(LinearFit2Intercept, EqualXValuesAnswerNaNInsteadOfFailing) {
  // Equal x values would put a zero into the slope's denominator, and NaN is answered for a
  // nonzero and a 0/0 numerator alike.
  EXPECT_TRUE(std::isnan(LinearFit2_Intercept(22162.9, 22162.9, 1000, 1100)));
  EXPECT_TRUE(std::isnan(LinearFit2_Intercept(0, 0, 0, 0)));
}

// ---- Peak_Centroid -----------------------------------------------------------------------------

TEST(PeakCentroid, ZeroCountsGiveMinusOneAndASingleChannelGivesItsZeroBasedPosition) {
  // 2048 channels give a half width of 8, and every count starts at zero.
  LoadSlot(0, MakeHeader(2048));
  EXPECT_EQ(Peak_Centroid(100, 0, 1), -1.0);
  SetCount(0, 100, 50);
  // The answer is the channel number minus one, so channel 100 reports 99.
  EXPECT_DOUBLE_EQ(Peak_Centroid(100, 0, 1), 99.0);
  // From centre 95 the window is 87 to 103, which still contains channel 100.
  EXPECT_DOUBLE_EQ(Peak_Centroid(95, 0, 1), 99.0) << "the channel lies within the half width of 8";
}

TEST(PeakCentroid, WeightsTheChannelsByTheFourthPowerOfTheirCounts) {
  LoadSlot(0, MakeHeader(2048));
  SetCount(0, 100, 2);
  SetCount(0, 101, 1);
  // Fourth powers: 2^4 = 16 and 1^4 = 1, so (1600 + 101) / 17 = 100.0588. Minus one for the
  // zero-based result gives 99.0588.
  EXPECT_DOUBLE_EQ(Peak_Centroid(100, 0, 1), (100.0 * 16 + 101.0) / 17 - 1);
}

TEST(PeakCentroid, HalfWidthIsTheChannelCountOver256RoundedHalfToEven) {
  struct Case {
    std::int16_t channels, width, offset;
    bool inside;
  };
  // 2048/256 = 8; 2176/256 = 8.5 -> 8; 2432/256 = 9.5 -> 10; width 2 doubles the half width.
  for (const Case& c :
       {Case{2048, 1, 8, true}, Case{2048, 1, 9, false}, Case{2176, 1, 8, true}, Case{2176, 1, 9, false},
        Case{2432, 1, 10, true}, Case{2432, 1, 11, false}, Case{2048, 2, 16, true}, Case{2048, 2, 17, false}}) {
    SCOPED_TRACE(testing::Message() << c.channels << " channels, width " << c.width << ", offset " << c.offset);
    LoadSlot(0, MakeHeader(c.channels));
    // A count within the half width moves the centroid to offset - 1 above the centre; one outside
    // it leaves the window empty.
    SetCount(0, 500 + c.offset, 10);
    EXPECT_EQ(Peak_Centroid(500, 0, c.width), c.inside ? 500.0 + c.offset - 1 : -1.0);
    // A second, equal count the same distance below balances the first, so the centroid falls back
    // to centre 500, reported as 499. When both lie outside, the answer stays -1.
    SetCount(0, 500 - c.offset, 10);
    EXPECT_EQ(Peak_Centroid(500, 0, c.width), c.inside ? 499.0 : -1.0) << "the window is symmetric";
  }
}

TEST(PeakCentroid, MeasuresTheGivenSlotWithTheHalfWidthOfSpectrumA) {
  LoadSlot(0, MakeHeader(2048));
  // Slot B has 256 channels, which on its own would give a half width of 1. Channel 108 is only
  // found from 100 because the width is taken from slot A.
  LoadSlot(1, MakeHeader(256));
  SetCount(1, 108, 40);
  EXPECT_DOUBLE_EQ(Peak_Centroid(100, 1, 1), 107.0) << "half width 8 from slot A's 2048 channels";
  // Slot A itself is empty, so measuring it finds nothing.
  EXPECT_EQ(Peak_Centroid(100, 0, 1), -1.0);
}

TEST(PeakCentroid, WindowsAtTheSlotEdgesOrWithoutWidthStaySafe) {
  LoadSlot(0, MakeHeader(2048));
  SetCount(0, 1, 30);
  // The window from -8 to 8 contributes only channels 1 to 8, so channel 1 alone reports 0.
  EXPECT_DOUBLE_EQ(Peak_Centroid(0, 0, 1), 0.0) << "channels below 1 count nothing";
  // A half width of 8 × 32767 from centre 32767 still reaches down to channel 1.
  EXPECT_EQ(Peak_Centroid(32767, 0, 32767), 0.0) << "a huge window still finds channel 1";
  // A width of zero or below gives an empty window, answered as -1, not as a division by zero.
  EXPECT_EQ(Peak_Centroid(1, 0, 0), -1.0);
  EXPECT_EQ(Peak_Centroid(1, 0, -4), -1.0);
}

// ---- Peak_FindCentroid -------------------------------------------------------------------------

TEST(PeakFindCentroid, AWindowNarrowerThanTheStepHasNoPeak) {
  LoadSlot(0, MakeHeader(2048));
  SetCount(0, 104, 100);
  std::int16_t lo = 100, hi = 107;
  // The span 100 to 107 is 7, below the step of 8 (2048 / 256), so the search never starts.
  EXPECT_EQ(Peak_FindCentroid(lo, hi), -1.0);
  hi = 108;
  // With a span of 8 the maximum at 104 is found and reported as 103; hi is left as given when a
  // peak is found.
  EXPECT_DOUBLE_EQ(Peak_FindCentroid(lo, hi), 103.0);
  EXPECT_EQ(hi, 108);
}

TEST(PeakFindCentroid, TheFirstOfEqualMaximaWins) {
  LoadSlot(0, MakeHeader(2048));
  SetCount(0, 150, 80);
  SetCount(0, 170, 80);
  std::int16_t lo = 100, hi = 200;
  // The centroid window around 150 (142 to 158) does not reach 170, so the second maximum adds
  // nothing.
  EXPECT_DOUBLE_EQ(Peak_FindCentroid(lo, hi), 149.0);
}

TEST(PeakFindCentroid, AMaximumOnTheFlankOfALargerPeakLowersHiAndSearchesBelow) {
  LoadSlot(0, MakeHeader(2048));
  // A large peak at 300 whose flank rises through the top of the window, and a small true peak.
  for (std::uint32_t c = 271; c <= 329; ++c) SetCount(0, c, 1000 - 33 * (c > 300 ? c - 300 : 300 - c));
  SetCount(0, 239, 100);
  SetCount(0, 240, 200);
  SetCount(0, 241, 100);
  std::int16_t lo = 200, hi = 280;
  // Channel 280 is the window's top and its maximum, a rising edge, so hi drops by the step to
  // 272. In 200 to 272 the maximum is 240 (200 counts, against 76 at 272). Its symmetric
  // neighbours keep the centroid at 240, reported as 239.
  EXPECT_DOUBLE_EQ(Peak_FindCentroid(lo, hi), 239.0);
  EXPECT_EQ(hi, 272) << "the flank maximum 280 minus the step 8";
  EXPECT_EQ(lo, 200);
}

TEST(PeakFindCentroid, ARisingEdgeToTheWindowBottomEndsWithoutAPeak) {
  LoadSlot(0, MakeHeader(2048));
  // Counts fall from 996 at channel 1, so in any window the largest count sits at the bottom edge.
  for (std::uint32_t c = 1; c <= 200; ++c) SetCount(0, c, 1000 - 4 * c);  // falling all the way
  std::int16_t lo = 100, hi = 160;
  EXPECT_EQ(Peak_FindCentroid(lo, hi), -1.0);
  // The window keeps narrowing by the step until its span is under 8, and then the search gives
  // up.
  EXPECT_LT(hi - lo, 8);
}

TEST(PeakSearch, WindowsReachingPastEitherEndReadOnlyTheSpectrum) {
  // 2048 channels with a small peak near each end, and a much larger one in the upper copy just
  // above the spectrum, where a window past the top would otherwise find it.
  LoadSlot(0, MakeHeader(2048));
  // Peaks near the top (2040 to 2042, centroid 2041) and the bottom (2 to 4, centroid 3), and
  // 5000-count channels at 2056 and 2100 in the upper copy beyond channel 2048.
  for (const auto& [channel, count] : {std::pair{2040u, 50u},
                                       {2041u, 100u},
                                       {2042u, 50u},
                                       {2u, 40u},
                                       {3u, 80u},
                                       {4u, 40u},
                                       {2056u, 5000u},
                                       {2100u, 5000u}})
    SetCount(0, channel, count);
  struct Case {
    std::int16_t lo, hi;
    double found;
  };
  // Windows crossing 2048 are cut there and find 2041, reported as 2040. A window wholly above
  // 2048 finds nothing despite the 5000s. A window from -30 is cut at 1 and finds 3, reported as
  // 2. Windows at the int16 extremes find nothing.
  for (const Case& c : {Case{2020, 2070, 2040.0}, Case{2030, 2047, 2040.0}, Case{2050, 2120, -1.0}, Case{-30, 20, 2.0},
                        Case{-32768, 0, -1.0}, Case{32700, 32767, -1.0}}) {
    SCOPED_TRACE(testing::Message() << "window " << c.lo << " to " << c.hi);
    std::int16_t lo = c.lo, hi = c.hi;
    const double found = Peak_FindCentroid(lo, hi);
    if (c.found < 0) {
      EXPECT_EQ(found, -1.0);
    } else {
      EXPECT_NEAR(found, c.found, 1e-9);
    }
  }
  // The centroid's own window is clipped as well: centred on the top channel it weighs nothing above.
  EXPECT_NEAR(Peak_Centroid(2047, 0, 2), 2040.0, 1e-9);
  // Centre 1 reaches down to -7, cut at 1, and up to 9, which takes in the low peak.
  EXPECT_NEAR(Peak_Centroid(1, 0, 1), 2.0, 1e-9);
}

TEST(PeakCentroid, ClipsAtTheChannelCountOfTheSlotMeasured) {
  LoadSlot(0, MakeHeader(2048));
  LoadSlot(1, MakeHeader(256));
  SetCount(1, 250, 40);
  SetCount(1, 258, 400);  // slot B's upper copy
  // The window 244 to 260 (half width 8 from slot A) is cut at slot B's 256 channels. It keeps
  // 250, reported as 249, and not the 400 at 258.
  EXPECT_DOUBLE_EQ(Peak_Centroid(252, 1, 1), 249.0);
}

// ---- Run-time text, mode name, channel entry ---------------------------------------------------

TEST(DurationText, ShowsTheCurrentSlotsDurationWithTwoDecimalsInTheRegionalFormat) {
  PDZ_ExtendedHeader ext{};
  ext.DurationTime = 12.345f;
  Q5_QUARNEX(PDZ_ExtendedHeader_Update)(1, &ext);
  // The current slot index picks whose extended header is read; here it is the slot just updated.
  gSpecIndex = 1;
  DurationText_Update();
  // Two decimals, with the float's value rounded to 12.35.
  EXPECT_EQ(gDurationText, "LSec:12.35");

  vbrt::NumberFormat german;
  german.decimalSeparator = u',';
  german.groupSeparator = u'.';
  // Comma as decimal separator and dot for groups: 1234.5 shows as 1.234,50.
  vbrt::SetRegionalNumberFormat(german);
  ext.DurationTime = 1234.5f;
  Q5_QUARNEX(PDZ_ExtendedHeader_Update)(1, &ext);
  DurationText_Update();
  EXPECT_EQ(gDurationText, "LSec:1.234,50");
  // Restores the default format so later tests see the usual separators.
  vbrt::SetRegionalNumberFormat(vbrt::NumberFormat{});

  // A duration from a damaged file that is no number shows no number.
  ext.DurationTime = std::numeric_limits<float>::quiet_NaN();
  Q5_QUARNEX(PDZ_ExtendedHeader_Update)(1, &ext);
  DurationText_Update();
  EXPECT_EQ(gDurationText, "LSec:");
}

TEST(NormModeName, NamesTheCurrentSlotsModeAndNothingElse) {
  struct Case {
    std::int16_t mode;
    bool userList;
    const char* name;
  };
  for (const Case& c : {Case{0, false, "Time"}, Case{1, false, "Compton"}, Case{2, false, "ROI"}, Case{3, false, ""},
                        Case{-1, false, ""}, Case{1, true, ""}}) {
    SCOPED_TRACE(c.mode);
    // Slot 0 holds mode 0, so reading the wrong slot would answer "Time" and fail the other cases.
    gPDZHeader[0].IntensityRatioMode = 0;
    gPDZHeader[1].IntensityRatioMode = c.mode;
    gSpecIndex = 1;
    // With the user's element list set, no name is given even for a known mode such as 1.
    gUserElementList = c.userList;
    EXPECT_EQ(NormModeName_Get(), c.name);
  }
}

TEST(PPDInfoChannelIndex, FindsTheEntryOfTheCurrentChannelCount) {
  const std::vector<std::string> entries = {"256", "512", " 1024", "2048 channels", "2048"};
  struct Case {
    std::int16_t channels, motorola, index;
  };
  // An entry matches when its leading number equals the count. Leading spaces (" 1024") and
  // trailing text ("2048 channels") do not stop a match, and the first match wins (index 3, not
  // 4). No match answers 0, the same as the first entry. With the Motorola format set, the answer
  // is 0 even for 2048.
  for (const Case& c : {Case{512, 0, 1}, Case{1024, 0, 2}, Case{2048, 0, 3}, Case{4096, 0, 0}, Case{2048, 1, 0}}) {
    SCOPED_TRACE(c.channels);
    gPDZHeader[1].NumChannels = c.channels;
    gSpecIndex = 1;
    gMotorolaFormat = c.motorola;
    EXPECT_EQ(PPDInfo_ChannelIndex(entries), c.index);
  }
  // Reset so later tests see the default format.
  gMotorolaFormat = 0;
  // An empty list answers 0 too.
  EXPECT_EQ(PPDInfo_ChannelIndex({}), 0);
}

// ---- Energy offset -----------------------------------------------------------------------------

TEST(EnergyOffset, FromTheProgramsHeaderAndTheLibrarysSlotACalibration) {
  LoadSlot(0, MakeHeader(2048));  // library: 20 eV per channel from 0 eV at channel 0
  // The library's calibration puts channel 0.5 at 10 eV, which is the value the offset uses.
  ASSERT_DOUBLE_EQ(Q5_QUARNEX(Calc_eV_From_Chan)(0.5), 10.0);
  gPDZHeader[0].ChannelStart = 3.25;
  gPDZHeader[0].StarteV = 100.0;
  gPDZHeader[0].eVCh = 20.0;
  // This works out to (100 - 5) / 1000 = 0.095 keV.
  EnergyOffset_Update();
  // t = 3.25 - 10 = -6.75, its fraction above floor 0.25.
  EXPECT_DOUBLE_EQ(gEnergyOffsetKeV, (100.0 - 0.25 * 20.0) / 1000.0);
}

// ---- Display copy ------------------------------------------------------------------------------

TEST(DisplaySpectrumCopy, CopiesTheUpperCopyAndZeroesEverythingAbove) {
  constexpr std::int16_t n = 16;
  LoadSlot(0, MakeHeader(n));
  // Only the upper copy, channels 17 to 32, gets counts, so anything copied from the lower
  // channels would show as 0.
  for (std::uint32_t i = 0; i < n; ++i) SetCount(0, n + 1 + i, 10 + (i * 37) % 23);
  gNumChannels = 320;
  gDisplaySpectrum.assign(322, 7);
  // A stale maximum must be replaced by the largest copied count, not kept.
  gDisplayMax = 12345;
  DisplaySpectrum_Copy();
  ASSERT_EQ(gDisplaySpectrum.size(), 322u);
  std::int32_t largest = 0;
  for (std::uint32_t i = 0; i < n; ++i) {
    // Display index i takes upper channel N + 1 + i, so index 0 holds channel 17.
    EXPECT_EQ(gDisplaySpectrum[i], CountAt(0, n + 1 + i)) << i;
    largest = std::max(largest, gDisplaySpectrum[i]);
  }
  // Everything past the N copied channels, including the old 7s, is zeroed.
  for (std::size_t i = n; i < gDisplaySpectrum.size(); ++i) ASSERT_EQ(gDisplaySpectrum[i], 0) << i;
  EXPECT_EQ(gDisplayMax, largest);
}

TEST(DisplaySpectrumCopy, GrowsAnArrayTooShortForTheChannelsInsteadOfWritingPastIt) {
  constexpr std::int16_t n = 64;
  LoadSlot(0, MakeHeader(n, 0.25));
  SetCount(0, 2 * n, 99);  // the last channel of the upper copy
  gNumChannels = 16;
  gDisplaySpectrum.assign(18, 0);
  DisplaySpectrum_Copy();
  // The 18-entry array is grown to N + 2 = 66, so upper channel 128 lands at index 63.
  ASSERT_EQ(gDisplaySpectrum.size(), 66u);
  EXPECT_EQ(gDisplaySpectrum[n - 1], 99);
  EXPECT_EQ(gDisplayMax, 99);
}

// ---- Element-line arrays -----------------------------------------------------------------------

TEST(ElementLineArrays, ResizeKeepsTheValuesAndIgnoresAnEmptyList) {
  gElementLines = {{0, 0}, {26, 0}};
  gWindowCounts = {0, 5.5, 6.5};
  gIntensities = {0, 1.5, 2.5};
  gNumElementLines = 0;
  // With zero lines, the arrays keep their sizes.
  ElementLineArrays_Resize();
  EXPECT_EQ(gElementLines.size(), 2u);
  gNumElementLines = 3;
  ElementLineArrays_Resize();
  // Three lines give 4 element-line entries (indices 0 to 3) and 5 of each count array. Existing
  // values stay in place.
  ASSERT_EQ(gElementLines.size(), 4u);
  EXPECT_EQ(gElementLines[1].Z, 26);
  ASSERT_EQ(gWindowCounts.size(), 5u);
  EXPECT_EQ(gWindowCounts[2], 6.5);
  ASSERT_EQ(gIntensities.size(), 5u);
  EXPECT_EQ(gIntensities[1], 1.5);
}

// ---- Spectrum buffers --------------------------------------------------------------------------

TEST(SpectrumBuffers, PacketLengthDoublesTheChannelPartInTheMotorolaFormat) {
  struct Case {
    std::int16_t channels, bytes;
    std::uint8_t extra;
    std::int16_t motorola;
    std::int32_t packet;
  };
  for (const Case& c :
       {Case{2048, 2, 4, 1, 8216}, Case{2048, 2, 4, 0, 4120}, Case{1024, 4, 0, 0, 4116}, Case{8192, 4, 4, 1, 65560}}) {
    SCOPED_TRACE(testing::Message() << c.channels << " x " << c.bytes << ", Motorola " << c.motorola);
    PDZ_Header h = MakeHeader(c.channels);
    h.BytesPerChannel = c.bytes;
    h.AdvancedHeaderBytes = c.extra;
    gPDZHeader[0] = h;
    gSpecIndex = 0;
    gMotorolaFormat = c.motorola;
    SpectrumBuffers_Resize();
    EXPECT_EQ(gPacketBytes, c.packet);
  }
}

TEST(SpectrumBuffers, ResizeSetsTheFullScaleAndMakesTheSlotAndDisplayArraysAnew) {
  LoadSlot(1, MakeHeader(1024), {5, 6, 7});
  // The program's header now claims 2048 channels against the slot's 1024, which forces the
  // resize.
  gPDZHeader[1] = MakeHeader(2048, 20.0);
  gSpecIndex = 1;
  gDisplaySpectrum.assign(10, 3);
  gDisplaySpectrum2.assign(10, 3);
  SpectrumBuffers_Resize();
  // The full scale is 2048 × 20 eV = 40960.
  EXPECT_EQ(gNumChannels, 40960);
  // The slot gets two copies of 2048 channels.
  EXPECT_EQ(Q5_QUARNEX(PDZSpec_Size)(1), 4096u);
  EXPECT_EQ(Q5_QUARNEX(PDZNumChannels)(1), 2048);
  EXPECT_EQ(CountAt(1, 1), 0) << "the resize clears the slot";
  for (const auto* display : {&gDisplaySpectrum, &gDisplaySpectrum2}) {
    ASSERT_EQ(display->size(), 40962u) << "bounds 0 to gNumChannels + 1";
    EXPECT_EQ(std::count(display->begin(), display->end(), 0), 40962);
  }
}

TEST(SpectrumBuffers, ASlotOfTheRightSizeKeepsItsCountsAndTheDisplay) {
  LoadSlot(0, MakeHeader(2048), {5, 6, 7});
  gSpecIndex = 0;
  gDisplaySpectrum.assign(10, 3);
  SpectrumBuffers_Resize();
  // A slot already sized for its channels is left alone: counts stay and the display keeps its 10
  // entries of 3.
  EXPECT_EQ(CountAt(0, 2), 6);
  EXPECT_EQ(gDisplaySpectrum, std::vector<std::int32_t>(10, 3));
}

TEST(SpectrumBuffers, TheLastDisplayPositionCoversTheFullScaleAndEveryChannel) {
  struct Case {
    std::int16_t channels;
    double eVCh;
    std::int32_t numChannels;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  // The full scale in eV, rounded half to even, where a channel spans more than 13.33 positions of
  // the display (20.5 -> 20, 21.5 -> 22); otherwise the positions the channels fill, rounded up, so
  // that a fine spectrum shows whole. Without a usable energy step the channels alone count.
  for (const Case& c :
       {Case{1, 20.5, 20}, Case{1, 21.5, 22}, Case{2048, 20, 40960}, Case{3, 1, 40}, Case{2048, 10, 27307},
        Case{2048, 0.5, 27307}, Case{2048, -20, 27307}, Case{2048, nan, 27307}, Case{2048, inf, 27307},
        Case{2048, -inf, 27307}, Case{2048, 1e-300, 27307}, Case{8192, 1e12, kMaxDisplayChannels},
        Case{8192, 1e300, kMaxDisplayChannels}, Case{0, 20, 0}, Case{-5, 20, 0}}) {
    SCOPED_TRACE(testing::Message() << c.channels << " x " << c.eVCh);
    // A size that matches no case keeps the resize from being skipped as unchanged.
    Q5_QUARNEX(PDZSpec_Resize)(0, 77);  // force the resize
    gPDZHeader[0] = MakeHeader(c.channels, c.eVCh);
    gSpecIndex = 0;
    SpectrumBuffers_Resize();
    EXPECT_EQ(gNumChannels, c.numChannels);
    // Two more entries than positions, so a count of 0 still leaves 2.
    EXPECT_EQ(gDisplaySpectrum.size(), static_cast<std::size_t>(c.numChannels) + 2);
    EXPECT_EQ(gDisplaySpectrum2.size(), static_cast<std::size_t>(c.numChannels) + 2);
  }
}

// ---- File path ---------------------------------------------------------------------------------

TEST(FilePathSplit, SplitsAtTheLastSlashAndTheLastDotOfTheName) {
  const std::string program = win32::ProgramFolder() + "/";
  struct Case {
    std::string path, folder, sample;
  };
  // The folder keeps its trailing slash. The sample is cut at the last dot after the last slash,
  // so "run.01.pdz" keeps "run.01", and a dot in the folder is ignored. A path without a slash
  // takes the program folder, and a trailing slash leaves an empty sample.
  for (const Case& c : {Case{"/data/run.01.pdz", "/data/", "run.01"}, Case{"/data/run", "/data/", "run"},
                        Case{"/data.d/run", "/data.d/", "run"}, Case{"/x.pdz", "/", "x"}, Case{"/data/", "/data/", ""},
                        Case{"rel/dir/s.PDZ", "rel/dir/", "s"}, Case{"run.pdz", program, "run"},
                        Case{"Sample1", program, "Sample1"}, Case{"", program, ""}}) {
    SCOPED_TRACE(c.path);
    gFileName = c.path;
    FilePath_Split();
    EXPECT_EQ(gDataFolder, c.folder);
    EXPECT_EQ(gSampleName, c.sample);
  }
}

// ---- Silver window -----------------------------------------------------------------------------

TEST(AgWindowCounts, NoSilverCentroidAnswersFalseWithoutSumming) {
  PDZ_Header h = MakeHeader(256);
  h.MinCount = -1;  // any sum, even of no counts, would pass
  std::vector<std::uint32_t> counts(256, 50);
  h.AgCentroid[0] = 0;
  h.AgCentroid[1] = 0;
  LoadSlot(0, h, counts);
  // With both centroids at 0 there is no centre, and the answer is false though 50 counts in every
  // channel would pass.
  EXPECT_FALSE(AgWindow_Counts());
  gPDZHeader[0].AgCentroid[1] = 120;  // the second alone does not give a centre
  EXPECT_FALSE(AgWindow_Counts());
  // The centre is the first centroid rounded, so 0.4 counts as 0.
  gPDZHeader[0].AgCentroid[0] = 0.4;  // rounds to 0
  EXPECT_FALSE(AgWindow_Counts());
  gPDZHeader[0].AgCentroid[0] = 120;
  EXPECT_TRUE(AgWindow_Counts());
}

TEST(AgWindowCounts, SumsTheRoundedWindowUpToChannelNAgainstTheMinimum) {
  struct Case {
    double centroid;
    std::uint32_t channel;
    bool above;
  };
  // N = 256: half width 3. 100.5 rounds to 100 (window 97..103); 101.5 to 102 (99..105); 255 gives
  // 252..258, cut after channel 256.
  for (const Case& c : {Case{100.5, 103, true}, Case{100.5, 104, false}, Case{100.5, 97, true}, Case{100.5, 96, false},
                        Case{101.5, 105, true}, Case{255, 256, true}, Case{255, 257, false}}) {
    SCOPED_TRACE(testing::Message() << c.centroid << ", count in channel " << c.channel);
    PDZ_Header h = MakeHeader(256);
    h.AgCentroid[0] = c.centroid;
    h.MinCount = 9;
    LoadSlot(0, h);
    // A single count of 10 against a minimum of 9 passes only when it lies inside the window.
    SetCount(0, c.channel, 10);
    EXPECT_EQ(AgWindow_Counts(), c.above);
  }
  PDZ_Header h = MakeHeader(256);
  h.AgCentroid[0] = 100;
  h.MinCount = 10;
  LoadSlot(0, h);
  SetCount(0, 100, 10);
  // A sum of 10 equal to the minimum of 10 fails.
  EXPECT_FALSE(AgWindow_Counts()) << "the sum must exceed the minimum";
}

// ---- Rebinning ---------------------------------------------------------------------------------

// Upper channel k of the rebinned spectrum: each lower channel j (spanning j - 1 to j, at most N - 1)
// weighted by its overlap with [(k - 1) g, k g], rounded half to even.
std::int32_t ExpectedRebin(const std::vector<std::uint32_t>& counts, double g, std::int64_t k) {
  // Lower channel j spans [j - 1, j] against the interval [(k - 1)g, kg]. For example, g = 0.5 and
  // k = 3 give [1, 1.5], half of channel 2.
  const double a = static_cast<double>(k - 1) * g, b = static_cast<double>(k) * g;
  double sum = 0;
  // Lower channel N is never read, matching the rebin leaving its own top unused.
  for (std::size_t j = 1; j <= counts.size() - 1; ++j) {
    const double overlap = std::min(b, double(j)) - std::max(a, double(j) - 1);
    if (overlap > 0) sum += counts[j - 1] * overlap;
  }
  // nearbyint in the default mode rounds half to even, as the rebin does: 2.5 gives 2 and 3.5
  // gives 4.
  return static_cast<std::int32_t>(std::nearbyint(sum));
}

TEST(RebinToUpper, GainOneCopiesEachChannelToItsUpperPlaceAndLeavesTheLastOne) {
  constexpr std::int16_t n = 64;
  std::vector<std::uint32_t> counts(n);
  for (std::uint32_t i = 0; i < n; ++i) counts[i] = 100 + 13 * i;
  PDZ_Header h = MakeHeader(n);
  h.GainFactor = 1.0;
  LoadSlot(0, h, counts);
  SetCount(0, 2 * n, 4242);
  Spectrum_RebinToUpper();
  // At gain 1, upper channel N + k equals lower channel k for k up to N - 1.
  for (std::uint32_t k = 1; k < n; ++k) ASSERT_EQ(CountAt(0, n + k), counts[k - 1]) << k;
  EXPECT_EQ(CountAt(0, 2 * n), 4242) << "upper channel 2N is not written";
  // The program's header marks the upper copy in use.
  EXPECT_EQ(gPDZHeader[0].UpperCopyInUse, 1);
  PDZ_Header library{};
  // The library's header is read back to show it stayed unmarked.
  Q5_QUARNEX(PDZ_Header_Read)(0, &library);
  EXPECT_EQ(library.UpperCopyInUse, 0) << "only the program's copy is marked";
}

TEST(RebinToUpper, EachLowerChannelContributesItsOverlapWithTheStretchedInterval) {
  constexpr std::int16_t n = 128;
  std::vector<std::uint32_t> counts(n);
  for (std::uint32_t i = 0; i < n; ++i) counts[i] = 1000 + (i * 7919) % 503;
  // The gains run below, at and above 1, up to 200, where the first interval already covers every
  // lower channel.
  for (double g : {0.5, 0.25, 0.3, 0.77, 1.0, 1.37, 2.0, 3.0, 200.0}) {
    SCOPED_TRACE(g);
    PDZ_Header h = MakeHeader(n);
    h.GainFactor = g;
    LoadSlot(0, h, counts);
    Spectrum_RebinToUpper();  // gains of 1 and above once looped for ever at the top channel
    for (std::int64_t k = 1; k < n; ++k)
      ASSERT_EQ(CountAt(0, static_cast<std::uint32_t>(n + k)), ExpectedRebin(counts, g, k)) << k;
  }
}

TEST(RebinToUpper, ChannelsSplitByAFineGainShareTheirCountsExactly) {
  constexpr std::int16_t n = 16;
  std::vector<std::uint32_t> counts(n, 0);
  counts[0] = 1000;
  counts[1] = 5;
  counts[2] = 7;
  PDZ_Header h = MakeHeader(n);
  h.GainFactor = 0.25;
  LoadSlot(0, h, counts);
  Spectrum_RebinToUpper();
  // At gain 0.25, channel 1 (0 to 1) is split over four intervals of 0.25, each taking 250.
  for (std::uint32_t k = 1; k <= 4; ++k) EXPECT_EQ(CountAt(0, n + k), 250) << "quarter " << k;

  // At gain 0.5: channel 1 gives 500 and 500; channel 2 gives 2.5 and 2.5, both 2; channel 3 gives
  // 3.5 and 3.5, both 4.
  h.GainFactor = 0.5;
  LoadSlot(0, h, counts);
  Spectrum_RebinToUpper();
  EXPECT_EQ(CountAt(0, n + 1), 500);
  EXPECT_EQ(CountAt(0, n + 2), 500);
  EXPECT_EQ(CountAt(0, n + 3), 2) << "2.5 rounds to even";
  EXPECT_EQ(CountAt(0, n + 4), 2);
  EXPECT_EQ(CountAt(0, n + 5), 4) << "3.5 rounds to even";
  EXPECT_EQ(CountAt(0, n + 6), 4);
}

TEST(RebinToUpper, AGainFactorThatIsNoPositiveNumberLeavesTheUpperCopyAsItWas) {
  constexpr std::int16_t n = 32;
  std::vector<std::uint32_t> counts(n);
  for (std::uint32_t i = 0; i < n; ++i) counts[i] = 3 * i + 1;
  // Zero, negative, NaN and infinite gains leave the upper copy and its flag untouched, whatever
  // the flag was.
  for (double g : {0.0, -1.5, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()}) {
    for (std::uint8_t inUse : {0, 1}) {
      SCOPED_TRACE(testing::Message() << "gain " << g << ", upper copy in use " << int{inUse});
      PDZ_Header h = MakeHeader(n);
      h.GainFactor = g;
      h.UpperCopyInUse = inUse;
      LoadSlot(0, h, counts);
      // Marker values in the upper copy reveal any write the rebin makes.
      for (std::uint32_t k = 1; k <= n; ++k) SetCount(0, n + k, 7000 + k);
      Spectrum_RebinToUpper();
      for (std::uint32_t k = 1; k <= n; ++k) ASSERT_EQ(CountAt(0, n + k), 7000 + k) << k;
      EXPECT_EQ(gPDZHeader[0].UpperCopyInUse, inUse);
    }
  }
}

}  // namespace
}  // namespace q5::core
