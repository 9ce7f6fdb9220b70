// The counts of the two slots: channel access, packet update, upper copy, clear and resize, copies
// between slots, halving and doubling the channel count, rates.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "spectrum_library/counts.h"
#include "spectrum_library/header_records.h"

namespace {

// Each slot holds 16384 positions: 8192 channels of counts followed by the same number for the
// upper copy.
constexpr std::uint32_t kPositions = 16384;

// Starts from a zeroed header, so every field the slot's header fills comes from PDZ_Header_Read.
PDZ_Header HeaderOf(std::uint32_t slot) {
  PDZ_Header h{};
  PDZ_Header_Read(slot, &h);
  return h;
}

// Gives the slot a header with these fields and the counts in channels 1, 2, ...
void Prepare(std::uint32_t slot, std::int16_t channels, const std::vector<std::uint32_t>& counts,
             double channelStart = 0.0, std::int16_t accumulation = 1, std::int16_t version = 23) {
  // Starting from the slot's current header keeps every field this helper does not set.
  PDZ_Header h = HeaderOf(slot);
  h.NumChannels = channels;
  h.ChannelStart = channelStart;
  h.AccumulationMode = accumulation;
  h.FormatVersion = version;
  h.eVCh = 20.0;
  PDZ_Header_Update(slot, &h);
  // Channels count from 1, so counts[i] lands at position i.
  for (std::uint32_t i = 0; i < counts.size(); ++i) PDZSpec_Set(slot, i + 1, counts[i]);
}

// Positions first .. first + n - 1 of the slot.
std::vector<std::uint32_t> Positions(std::uint32_t slot, std::uint32_t first, std::uint32_t n) {
  std::vector<std::uint32_t> out;
  // Maps 0-based positions to 1-based channels. PDZSpec answers i32, so the cast restores u32
  // counts such as 0xFFFFFFFF.
  for (std::uint32_t p = first; p < first + n; ++p) out.push_back(static_cast<std::uint32_t>(PDZSpec(slot, p + 1)));
  return out;
}

using Counts = std::vector<std::uint32_t>;

TEST(Channels, CountFromOneOverTheWholeSlot) {
  // On success the answer is the 0-based position stored: channel 1 gives 0 and channel 16384
  // gives 16383.
  EXPECT_EQ(PDZSpec_Set(0, 1, 7), 0u);
  EXPECT_EQ(PDZSpec(0, 1), 7);
  EXPECT_EQ(PDZSpec_Set(1, kPositions, 0xFFFFFFFFu), kPositions - 1);
  EXPECT_EQ(PDZSpec(1, kPositions), -1);  // u32 counts answer as i32
  EXPECT_EQ(PDZSpec(0, kPositions), 0);
}

TEST(Channels, OutOfRangeReadsZeroAndStoresNothing) {
  struct Case {
    std::uint32_t slot, channel;
  };
  // Channel 0, channels past 16384, and slots other than 0 and 1 are all out of range.
  const Case cases[] = {{0, 0},           {1, 0}, {0, kPositions + 1}, {1, kPositions + 1},
                        {0, 0xFFFFFFFFu}, {2, 1}, {0xFFFFFFFFu, 1}};
  Prepare(0, 8, {}, 0.0, 1);
  Prepare(1, 8, {}, 0.0, 1);
  // Nonzero times keep the rate checks below from dividing by zero.
  PDZ_ExtendedHeader e{};
  e.DurationTime = 2.0f;
  e.RawCounts_Accum = e.ValidCounts_Accum = 10;
  PDZ_ExtendedHeader_Set(&e);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.slot << "," << c.channel);
    // A failed store answers 0xFFFFFFFF.
    EXPECT_EQ(PDZSpec_Set(c.slot, c.channel, 5), 0xFFFFFFFFu);
    EXPECT_EQ(PDZSpec(c.slot, c.channel), 0);
    EXPECT_EQ(PDZSpec_CPSDuration(c.slot, c.channel), 0.0);
    EXPECT_EQ(PDZSpec_CPSLive(c.slot, c.channel), 0.0);
  }
  // A full scan of both slots proves the value 5 was stored nowhere.
  for (std::uint32_t slot = 0; slot < 2; ++slot) {
    for (std::uint32_t channel = 1; channel <= kPositions; ++channel) ASSERT_EQ(PDZSpec(slot, channel), 0);
  }
  // Nothing landed in the records behind the counts either.
  EXPECT_EQ(PDZNumChannels(1), 8);
  EXPECT_EQ(PDZ_ChannelStart(), 0.0);
}

TEST(PacketUpdate, AddsOrReplacesByAccumulationMode) {
  // The packet holds 16-bit counts that are added to or replace the slot's 32-bit counts.
  const std::uint16_t packet[] = {3, 0, 0, 0};
  // Accumulation mode 1 adds each packet: 3 + 3 = 6. Mode 0 replaces the counts, so the result
  // stays 3.
  Prepare(0, 4, {}, 0.0, 1);
  PDZSpec_Update(0, packet, 4);
  PDZSpec_Update(0, packet, 4);
  EXPECT_EQ(PDZSpec(0, 1), 6);
  Prepare(1, 4, {}, 0.0, 0);
  PDZSpec_Update(1, packet, 4);
  PDZSpec_Update(1, packet, 4);
  EXPECT_EQ(PDZSpec(1, 1), 3);

  Prepare(0, 4, {0xFFFFFFFFu}, 0.0, 1);
  const std::uint16_t two[] = {2, 0, 0, 0};
  PDZSpec_Update(0, two, 4);
  EXPECT_EQ(PDZSpec(0, 1), 1);  // wraps at 32 bits
}

TEST(PacketUpdate, OnlyTheChannelsThePacketHoldsChange) {
  struct Case {
    std::uint32_t given;
    Counts lower;
  };
  const std::uint16_t packet[] = {10, 20, 30, 40, 50, 60};
  // The third field is the number of packet values given. Only the first min(given, 4) channels
  // change: 0 changes nothing, and 6 leaves 50 and 60 unused.
  const Case cases[] = {
      {0, {1, 1, 1, 1}},
      {2, {10, 20, 1, 1}},
      {4, {10, 20, 30, 40}},
      {6, {10, 20, 30, 40}},  // more than the spectrum: the rest of the packet is not used
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.given);
    Prepare(0, 4, {1, 1, 1, 1, 7, 7, 7, 7, 9}, 0.0, 0);
    PDZSpec_Update(0, packet, c.given);
    EXPECT_EQ(Positions(0, 0, 4), c.lower);
    // Position 8 (channel 9) lies beyond both parts and keeps 9.
    EXPECT_EQ(Positions(0, 4, 4), c.lower);  // the upper copy follows from the zero channel 0
    EXPECT_EQ(PDZSpec(0, 9), 9);
  }
}

TEST(UpperCopy, StartsAtTheZeroChannelAndRepeatsItsOwnValues) {
  // ChannelStart 1.9 truncates to position 1, so the copy reads positions 1, 2, 3 and then
  // position 4. Position 4 is the copy's own first value, which gives 2, 3, 4, 2.
  Prepare(0, 4, {1, 2, 3, 4}, 1.9, 1);
  const std::uint16_t zeros[] = {0, 0, 0, 0};
  // Zeros added in mode 1 leave the counts alone, but the update still rebuilds the upper copy.
  PDZSpec_Update(0, zeros, 4);
  EXPECT_EQ(Positions(0, 4, 4), (Counts{2, 3, 4, 2}));
  // While UpperCopyInUse is 1, SpecAddress answers the copy at position 4.
  EXPECT_EQ(HeaderOf(0).UpperCopyInUse, 1);
  const std::uint32_t* upper = SpecAddress();
  EXPECT_EQ(Counts(upper, upper + 4), (Counts{2, 3, 4, 2}));

  // A version-17 header keeps SpecAddress on the measured counts.
  Prepare(0, 4, {1, 2, 3, 4}, 0.0, 1, 17);
  // An explicit start of 2 gives 3, 4 and then the copy's own 3, 4. A version-17 header leaves
  // UpperCopyInUse at 0.
  PDZSpec_CopytoUpper(0, 2);
  EXPECT_EQ(HeaderOf(0).UpperCopyInUse, 0);
  EXPECT_EQ(Positions(0, 4, 4), (Counts{3, 4, 3, 4}));
  upper = SpecAddress();
  EXPECT_EQ(Counts(upper, upper + 4), (Counts{1, 2, 3, 4}));
}

TEST(UpperCopy, ZeroChannelFromAnyHeaderStaysInsideTheSlot) {
  struct Case {
    double channelStart;
    Counts upper;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // Truncation toward zero picks the start: -2.7 becomes -2, so two zeros come first and then
  // positions 0 and 1. NaN acts as 0, and starts beyond the slot or infinite read zeros.
  const Case cases[] = {
      // clang-format off
      {0.0,      {1, 2, 3, 4}},
      {3.2,      {4, 4, 4, 4}},      // from position 3: the copy repeats its own first value
      {4.0,      {50, 60, 70, 80}},  // the copy reads itself: the old upper values stay
      {-2.7,     {0, 0, 1, 2}},      // before the slot reads as 0
      {-1e9,     {0, 0, 0, 0}},
      {nan,      {1, 2, 3, 4}},
      {20000.0,  {0, 0, 0, 0}},
      {16381.0,  {7, 8, 9, 0}},      // the last three positions, then beyond the slot
      {1e300,    {0, 0, 0, 0}},
      {-std::numeric_limits<double>::infinity(), {0, 0, 0, 0}},
      // clang-format on
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.channelStart);
    // Slot 1 sits right behind slot 0: reading before slot 1 must not reach slot 0's counts.
    PDZSpec_Set(0, kPositions, 99);
    Prepare(1, 4, {1, 2, 3, 4, 50, 60, 70, 80}, c.channelStart, 1);
    PDZSpec_Set(1, kPositions - 2, 7);
    PDZSpec_Set(1, kPositions - 1, 8);
    PDZSpec_Set(1, kPositions, 9);
    const std::uint16_t zeros[] = {0, 0, 0, 0};
    PDZSpec_Update(1, zeros, 4);
    EXPECT_EQ(Positions(1, 4, 4), c.upper);
    EXPECT_EQ(Positions(1, 0, 4), (Counts{1, 2, 3, 4}));
  }
}

TEST(UpperCopy, FirstPositionBeyondTheSlotReadsZero) {
  Prepare(0, 4, {1, 2, 3, 4, 5, 6, 7, 8});
  // A start beyond the slot gives zeros. Slot 2 is ignored, and start 1 repeats the earlier
  // pattern.
  PDZSpec_CopytoUpper(0, 0xFFFFFFFFu);
  EXPECT_EQ(Positions(0, 4, 4), (Counts{0, 0, 0, 0}));
  PDZSpec_CopytoUpper(2, 0);  // no such slot: nothing
  PDZSpec_CopytoUpper(0, 1);
  EXPECT_EQ(Positions(0, 4, 4), (Counts{2, 3, 4, 2}));
}

TEST(ChannelCount, ResizeKeepsToWhatTheSlotHolds) {
  struct Case {
    std::int16_t given;
    std::int16_t stored;
    std::uint32_t size;
  };
  // The stored count is limited to 0 to 8192. Resize zeroes positions 1 to 2 × stored and keeps
  // the rest; for 2048, positions 1 to 4096 become 0 and position 4097 keeps 5.
  const Case cases[] = {{2048, 2048, 4096}, {8192, 8192, 16384}, {9000, 8192, 16384}, {32767, 8192, 16384},
                        {0, 0, 0},          {-5, 0, 0},          {-32768, 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.given);
    Prepare(1, 4, {1, 2, 3, 4});
    for (std::uint32_t channel = 1; channel <= kPositions; ++channel) PDZSpec_Set(0, channel, 5);
    PDZSpec_Resize(0, c.given);
    EXPECT_EQ(PDZNumChannels(0), c.stored);
    // PDZSpec_Size answers positions (twice the channels) and is shared, so slot 1 reports slot
    // 0's resize.
    EXPECT_EQ(PDZSpec_Size(1), c.size);
    if (c.stored > 0) {
      EXPECT_EQ(PDZSpec(0, 1), 0);
      EXPECT_EQ(PDZSpec(0, 2 * c.stored), 0);
    }
    if (2 * c.stored < static_cast<int>(kPositions)) { EXPECT_EQ(PDZSpec(0, 2 * c.stored + 1), 5); }
    // Slot 1 behind slot 0 keeps its header and counts.
    EXPECT_EQ(PDZNumChannels(1), 4);
    EXPECT_EQ(Positions(1, 0, 4), (Counts{1, 2, 3, 4}));
  }
  PDZSpec_Resize(1, 1024);
  // Resizing slot 1 changes the shared size; slot 2 is ignored.
  EXPECT_EQ(PDZSpec_Size(0), 2048u);  // one value for both slots
  PDZSpec_Resize(2, 512);
  EXPECT_EQ(PDZSpec_Size(0), 2048u);
}

TEST(ChannelCount, PushedHeaderBeyondTheSlotCannotOverrun) {
  // Slot 1's records lie right behind slot 0's counts.
  Prepare(1, 4, {1, 2, 3, 4});
  std::vector<std::uint16_t> packet(9000, 1);
  // The header claims 9000 channels, but only 8192 are written. Their upper copy fills positions
  // 8192 to 16383.
  Prepare(0, 9000, {}, 0.0, 1);
  PDZSpec_Update(0, packet.data(), static_cast<std::uint32_t>(packet.size()));
  EXPECT_EQ(PDZNumChannels(0), 9000);  // the header keeps what was pushed
  EXPECT_EQ(PDZSpec(0, 8192), 1);
  EXPECT_EQ(PDZSpec(0, kPositions), 1);  // the upper copy of 8192 channels ends with the slot
  PDZSpec_CopytoUpper(0, 100);
  PDZSpec_Clear(0);
  EXPECT_EQ(PDZSpec(0, kPositions), 0);
  EXPECT_EQ(PDZNumChannels(1), 4);
  EXPECT_EQ(Positions(1, 0, 4), (Counts{1, 2, 3, 4}));
  PDZSpec_AtoB();
  // AtoB copies the header as it stands, including 9000 channels, while the counts copied stay
  // within the slot.
  EXPECT_EQ(PDZNumChannels(1), 9000);
  PDZSpec_BtoA();

  // A negative count holds no channels.
  Prepare(0, -5, {6, 6});
  PDZSpec_Clear(0);
  PDZSpec_Update(0, packet.data(), 4);
  EXPECT_EQ(Positions(0, 0, 2), (Counts{6, 6}));
}

TEST(ChannelCount, ClearZeroesTheSpectrumAndItsUpperCopyOnly) {
  Prepare(0, 4, {1, 2, 3, 4, 5, 6, 7, 8, 9});
  // Clear zeroes 2 × 4 = 8 positions; position 8 keeps 9.
  PDZSpec_Clear(0);
  EXPECT_EQ(Positions(0, 0, 9), (Counts{0, 0, 0, 0, 0, 0, 0, 0, 9}));
}

TEST(SlotCopies, AtoBAndBtoACopyBothPartsAndBothRecords) {
  Prepare(0, 2, {1, 2, 3, 4, 5});
  PDZ_ExtendedHeader e{};
  e.RawCounts = 42;
  PDZ_ExtendedHeader_Set(&e);
  Prepare(1, 3, {9, 9, 9, 9, 9, 9, 9});
  // AtoB copies 2 × 2 = 4 positions (both parts), the header and the extended header, then answers
  // slot 1's counts. Positions 4 to 6 keep 9.
  std::uint32_t* b = PDZSpec_AtoB();
  EXPECT_EQ(Counts(b, b + 7), (Counts{1, 2, 3, 4, 9, 9, 9}));
  EXPECT_EQ(PDZNumChannels(1), 2);
  EXPECT_EQ(PDZRawCounts(1), 42);

  Prepare(1, 1, {7, 8});
  // BtoA copies 2 × 1 = 2 positions and the header.
  PDZSpec_BtoA();
  EXPECT_EQ(Positions(0, 0, 5), (Counts{7, 8, 3, 4, 5}));
  EXPECT_EQ(PDZNumChannels(0), 1);
}

TEST(Compress, SumsPairsOf2048ChannelsInto1024) {
  PDZ_Header h{};
  h.NumChannels = 2048;
  h.eVCh = 10.0;
  h.ChannelStart = 3.0;
  h.StarteV = 150.0;
  PDZ_Header_Update(1, &h);
  for (std::uint32_t c = 1; c <= 2048; ++c) PDZSpec_Set(1, c, 1);
  PDZSpec_Set(1, 3, 0xFFFFFFFFu);
  PDZSpec_Set(1, 4, 2);
  PDZSpec_Set(1, 2047, 5);
  PDZSpec_Set(1, 2049, 77);

  // Position i becomes positions 2i + 2i+1 summed: position 0 is 1 + 1 = 2 and position 1023 is 5
  // + 1 = 6. eVCh doubles and the slot's header is replaced by h.
  EXPECT_EQ(CompressSpectrum(1, &h), 0);

  EXPECT_EQ(Positions(1, 0, 3), (Counts{2, 1, 2}));  // 0xFFFFFFFF + 2 wraps to 1
  EXPECT_EQ(PDZSpec(1, 1024), 6);
  Counts secondHalf(1024, 1);  // the old second half stays
  secondHalf[1022] = 5;
  EXPECT_EQ(Positions(1, 1024, 1024), secondHalf);
  EXPECT_EQ(PDZSpec(1, 2049), 77);
  EXPECT_EQ(h.NumChannels, 1024);
  EXPECT_EQ(h.eVCh, 20.0);
  EXPECT_EQ(h.ChannelStart, 3.0);
  EXPECT_EQ(h.StarteV, 150.0);
  const PDZ_Header stored = HeaderOf(1);
  EXPECT_EQ(std::memcmp(&h, &stored, sizeof h), 0);
}

TEST(Expand, DoublesTheChannelsWithRoundedMeansBetween) {
  struct Case {
    Counts narrow;
    Counts wide;  // first channels after doubling
  };
  // The wide count at 2i + 1 is n[i] / 2, and at 2i it is (n[i-1] + n[i]) / 4, both rounded half
  // to even. Example: 4, 8, 0 gives 1, 2, 3, 4, 2, 0.
  const Case cases[] = {
      // clang-format off
      {{4, 8, 0},  {1, 2, 3, 4, 2, 0}},
      {{1, 2, 0},  {0, 0, 1, 1, 0, 0}},  // 0.25 down, 0.75 up, 0.5 to even 0
      {{3, 3, 0},  {1, 1, 2, 1, 1, 0}},  // 1.5 to even 2, 0.75 up
      {{2, 4, 0},  {0, 1, 2, 2, 1, 0}},  // 0.5 to 0, 1.5 to 2
      {{10, 0, 0}, {2, 5, 2, 0, 0, 0}},  // 2.5 to even 2
      {{6, 0, 0},  {2, 3, 2, 0, 0, 0}},  // 1.5 to 2
      {{5, 0, 0},  {1, 2, 1, 0, 0, 0}},  // 1.25 down
      // clang-format on
  };
  for (const Case& c : cases) {
    Counts counts = c.narrow;
    counts.resize(2049, 0);
    counts[1023] = 8;   // the last count still averages with its neighbour
    counts[2048] = 99;  // beyond the doubled spectrum
    PDZ_Header h{};
    h.NumChannels = 1024;
    h.eVCh = 20.0;
    PDZ_Header_Update(0, &h);
    for (std::uint32_t i = 0; i < counts.size(); ++i) PDZSpec_Set(0, i + 1, counts[i]);

    EXPECT_EQ(ExpandSpectrum(0, &h), 0);

    SCOPED_TRACE(c.narrow[0]);
    EXPECT_EQ(Positions(0, 0, 6), c.wide);
    // Positions 2046 and 2047 are (0 + 8) / 4 = 2 and 8 / 2 = 4.
    EXPECT_EQ(Positions(0, 2044, 4), (Counts{0, 0, 2, 4}));
    EXPECT_EQ(PDZSpec(0, 2049), 99);
    EXPECT_EQ(h.NumChannels, 2048);
    EXPECT_EQ(h.eVCh, 10.0);
    EXPECT_EQ(PDZ_NumChannels(), 2048);
  }
}

TEST(Expand, LargestCountsStayWithinU32) {
  PDZ_Header h{};
  h.NumChannels = 1024;
  PDZ_Header_Set(&h);
  PDZSpec_Set(0, 1, 0xFFFFFFFFu);
  PDZSpec_Set(0, 2, 0xFFFFFFFFu);
  ExpandSpectrum(0, &h);
  // Both halves are 4294967295 / 2 = 2147483647.5, which rounds to even 2147483648. The sum of two
  // counts is not held in 32 bits.
  EXPECT_EQ(static_cast<std::uint32_t>(PDZSpec(0, 2)), 2147483648u);
  EXPECT_EQ(static_cast<std::uint32_t>(PDZSpec(0, 3)), 2147483648u);
}

TEST(CompressExpand, OtherChannelCountsOnlyPushTheHeader) {
  struct Case {
    std::int16_t channels;
    bool expand;
  };
  // Compress acts only on 2048 channels and expand only on 1024. Any other count only stores h, so
  // eVCh 17 and the counts stay.
  const Case cases[] = {{1024, false}, {4096, false}, {2048, true}, {512, true}, {-1024, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.channels);
    Prepare(0, 4, {4, 8, 12, 16});
    PDZ_Header h = HeaderOf(0);
    h.NumChannels = c.channels;
    h.eVCh = 17.0;
    EXPECT_EQ(c.expand ? ExpandSpectrum(0, &h) : CompressSpectrum(0, &h), 0);
    EXPECT_EQ(h.eVCh, 17.0);
    EXPECT_EQ(PDZ_eVCh(), 17.0);
    EXPECT_EQ(PDZ_NumChannels(), c.channels);
    EXPECT_EQ(Positions(0, 0, 4), (Counts{4, 8, 12, 16}));
  }
  PDZ_Header h = HeaderOf(0);
  h.NumChannels = 2048;
  // Slot 2 and a null header leave the slot's header alone: the last case's -1024 remains.
  EXPECT_EQ(CompressSpectrum(2, &h), 0);
  EXPECT_EQ(ExpandSpectrum(0, nullptr), 0);
  EXPECT_EQ(h.NumChannels, 2048);
  EXPECT_EQ(PDZ_NumChannels(), -1024);
}

TEST(Rates, CountsPerSecondFollowIeeeForZeroTimes) {
  Prepare(1, 4, {100});
  PDZ_ExtendedHeader e{};
  e.DurationTime = 4.0f;
  e.RawCounts_Accum = 100;
  e.ValidCounts_Accum = 50;
  PDZ_ExtendedHeader_Update(1, &e);
  // 100 counts over a duration of 4 s give 25 per second.
  EXPECT_DOUBLE_EQ(PDZSpec_CPSDuration(1, 1), 25.0);
  EXPECT_DOUBLE_EQ(PDZSpec_CPSLive(1, 1), 50.0);  // live time 4 x 50 / 100 = 2 s

  e.DurationTime = 0.0f;
  PDZ_ExtendedHeader_Update(1, &e);
  // With a zero duration, 100 / 0 gives infinity for both rates.
  EXPECT_EQ(PDZSpec_CPSDuration(1, 1), std::numeric_limits<double>::infinity());
  EXPECT_EQ(PDZSpec_CPSLive(1, 1), std::numeric_limits<double>::infinity());
  e.RawCounts_Accum = 0;
  e.ValidCounts_Accum = 0;
  PDZ_ExtendedHeader_Update(1, &e);
  // Zero raw and valid counts make the live time 0 × 0 / 0, a NaN, so the rate is NaN.
  EXPECT_TRUE(std::isnan(PDZSpec_CPSLive(1, 1)));
}

TEST(SpecAddressTest, PointsAtTheUpperCopyOnlyWhileInUse) {
  Prepare(0, 4, {1, 2, 3, 4});
  PDZ_Header h = HeaderOf(0);
  h.UpperCopyInUse = 0;
  PDZ_Header_Set(&h);
  const std::uint32_t* lower = SpecAddress();
  EXPECT_EQ(lower[0], 1u);
  h.UpperCopyInUse = 1;
  PDZ_Header_Set(&h);
  // The copy begins NumChannels positions after the lower counts: 4 here.
  EXPECT_EQ(SpecAddress(), lower + 4);
  h.NumChannels = 20000;
  PDZ_Header_Set(&h);
  // A count above 8192 is limited to 8192, and 20000 would point past the slot.
  EXPECT_EQ(SpecAddress(), lower + 8192);
  h.NumChannels = -3;
  PDZ_Header_Set(&h);
  // A negative count answers the lower counts themselves.
  EXPECT_EQ(SpecAddress(), lower);
}

}  // namespace
