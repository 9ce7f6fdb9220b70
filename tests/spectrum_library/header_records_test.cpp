// The header records of a slot: transfer, packet accumulation, tube record, getters and texts.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "platform/oleaut/oleaut.h"
#include "spectrum_library/counts.h"
#include "spectrum_library/header_records.h"

namespace {

// A VARIANT that frees its text at the end of the test.
struct Text {
  VARIANT v{};
  Text() { VariantInit(&v); }
  ~Text() { VariantClear(&v); }
  std::u16string str() const { return v.vt == VT_BSTR ? std::u16string(q5::oleaut::View(v.bstrVal)) : u"<none>"; }
};

// Every field not set here stays zero, so an accumulation test sees only the packet time, raw
// counts and Count5 it chose.
PDZ_ExtendedHeader Packet(std::uint32_t packetMs, std::uint32_t raw = 0, std::uint32_t count5 = 0) {
  PDZ_ExtendedHeader p{};
  p.PacketTimeMs = packetMs;
  p.RawCounts = raw;
  p.Count5 = count5;
  return p;
}

TEST(PacketAccumulation, TwoPacketsAddTheirCountsAndTimes) {
  PDZ_Header pushed{};
  pushed.NumChannels = 2048;
  pushed.eVCh = 20.0;
  // Slot 1's header is set first so that LoadPacket has a header to copy back into its out
  // parameter, checked below.
  PDZ_Header_Update(1, &pushed);
  PDZ_ExtendedHeader packet = Packet(500, 100, 0x12345);
  packet.ValidCounts = 90;
  packet.ValidPercent = 97;
  packet.Time0Ms = 250;
  packet.Status2C[5] = 0x5A;  // status bytes travel unchanged

  PDZ_Header out{};
  // LoadPacket answers the slot number it was given, here 1. The bad-slot test shows it answers
  // that number there too.
  EXPECT_EQ(PDZ_ExtendedHeader_LoadPacket(1, &out, &packet, 0), 1u);
  EXPECT_EQ(PDZ_ExtendedHeader_LoadPacket(1, &out, &packet, 0), 1u);

  PDZ_ExtendedHeader slot{};
  PDZ_ExtendedHeader_Read(1, &slot);
  EXPECT_FLOAT_EQ(slot.DurationTime, 1.0f);
  EXPECT_FLOAT_EQ(slot.Time0_Accum, 0.5f);
  EXPECT_EQ(slot.RawCounts_Accum, 200u);
  EXPECT_EQ(slot.ValidCounts_Accum, 180u);
  EXPECT_EQ(slot.ValidPercent_Accum, 194u);
  // 0x12345 keeps 0x2345 in its low 16 bits, and twice that is 0x468A.
  EXPECT_EQ(slot.Count5_Accum, 0x468Au);  // only the low 16 bits of Count5 accumulate
  // The per-packet field keeps the last packet's value rather than a sum.
  EXPECT_EQ(slot.RawCounts, 100u);
  EXPECT_EQ(slot.Status2C[5], 0x5A);
  EXPECT_EQ(out.NumChannels, 2048);  // the slot's header comes back
  EXPECT_EQ(out.eVCh, 20.0);
  // Slot 0 was not touched.
  EXPECT_EQ(PDZRawCounts_Accum(0), 0);
}

// Raw: 0xFFFFFFF0 + 0x20 = 0x1_00000010, which wraps to 0x10. Count5: 0xFFFFFFFF plus the low 16
// bits 0x0001 wraps to 0.
TEST(PacketAccumulation, CountersWrapAtThirtyTwoBits) {
  PDZ_ExtendedHeader start{};
  start.RawCounts_Accum = 0xFFFFFFF0u;
  start.Count5_Accum = 0xFFFFFFFFu;
  // Set and Grab move slot 0's extended record, as Update and Read do for a numbered slot.
  PDZ_ExtendedHeader_Set(&start);
  PDZ_ExtendedHeader packet = Packet(0, 0x20, 0xFFFF0001u);
  // A null header pointer still accumulates the packet into slot 0; only the copy of the header
  // back is skipped.
  PDZ_ExtendedHeader_Load(nullptr, &packet, 0);
  EXPECT_EQ(PDZRawCounts_Accum(0), 0x10);
  EXPECT_EQ(PDZ_Raw_Counts_Accum(), 0x10);
  PDZ_ExtendedHeader slot{};
  PDZ_ExtendedHeader_Grab(&slot);
  EXPECT_EQ(slot.Count5_Accum, 0u);
}

TEST(PacketAccumulation, TimesUseTheSinglePrecisionMillisecondAndRoundOnce) {
  // 0.001f is a little above 0.001: three million ms come to one f32 step above 3000 s.
  PDZ_ExtendedHeader packet = Packet(3000000);
  PDZ_ExtendedHeader_Load(nullptr, &packet, 0);
  // EXPECT_EQ rather than EXPECT_FLOAT_EQ pins the exact float, so the conversion factor and the
  // single rounding are both checked.
  EXPECT_EQ(PDZDurationTime(0), 3000.000244140625f);

  // The live time is summed in double and rounded once; rounding after each step would give
  // 0.40099999f.
  PDZ_ExtendedHeader start{};
  start.AccumLiveTime = 0.3f;
  PDZ_ExtendedHeader_Update(1, &start);
  PDZ_ExtendedHeader live{};
  live.LiveTimeMs = 1;
  // The packet's own 0.1 s is added as well as its 1 ms, so the exact sum is 0.3 + 0.001 + 0.1.
  live.AccumLiveTime = 0.1f;
  // A null header pointer is allowed here too: slot 1 accumulates and nothing is copied out.
  PDZ_ExtendedHeader_LoadPacket(1, nullptr, &live, 0);
  EXPECT_EQ(PDZAccumLiveTime(1), 0.4010000228881836f);
}

// A packet's carried timer value is added only when it is finite and not negative. Otherwise only
// its milliseconds count, which gives the rise of 1.0 s in the last three cases.
TEST(PacketAccumulation, PacketsOwnTimerValuesAreAddedWhenTheyAreSeconds) {
  struct Case {
    float carried;
    float expectedRise;
  };
  const Case cases[] = {
      {2.0f, 3.0f},  // 1000 ms + 2.0 s carried
      {0.0f, 1.0f},
      {-4.0f, 1.0f},                                    // negative: ignored
      {std::numeric_limits<float>::quiet_NaN(), 1.0f},  // counts read as a float: ignored
      {std::numeric_limits<float>::infinity(), 1.0f},
  };
  for (const Case& c : cases) {
    PDZ_ExtendedHeader start{};
    start.AccumLiveTime = 5.0f;
    start.Time2_Accum = 5.0f;
    start.Time3_Accum = 5.0f;
    // Each case restarts slot 0 at 5.0 s, so the cases do not build on one another.
    PDZ_ExtendedHeader_Set(&start);
    PDZ_ExtendedHeader packet{};
    packet.LiveTimeMs = 1000;
    packet.Time2Ms = 1000;
    packet.Time3Ms = 1000;
    packet.AccumLiveTime = c.carried;
    packet.Time2_Accum = c.carried;
    packet.Time3_Accum = c.carried;
    PDZ_ExtendedHeader_Load(nullptr, &packet, 0);
    PDZ_ExtendedHeader slot{};
    PDZ_ExtendedHeader_Grab(&slot);
    SCOPED_TRACE(c.carried);
    EXPECT_FLOAT_EQ(slot.AccumLiveTime, 5.0f + c.expectedRise);
    EXPECT_FLOAT_EQ(slot.Time2_Accum, 5.0f + c.expectedRise);
    EXPECT_FLOAT_EQ(slot.Time3_Accum, 5.0f + c.expectedRise);
  }
}

// Slot 0 is written with Set and slot 1 with Update. memcmp over the whole record shows neither
// write reaches the other slot.
TEST(HeaderRecords, EachSlotKeepsItsOwnRecords) {
  PDZ_Header a{};
  a.NumChannels = 1024;
  a.eVCh = 20.0;
  std::memcpy(a.InstName, "ALPHA", 5);
  PDZ_Header b = a;
  b.NumChannels = 2048;
  b.eVCh = 10.0;
  PDZ_Header_Set(&a);
  PDZ_Header_Update(1, &b);

  PDZ_Header back{};
  // Read answers the slot number, 1, and Grab answers 0, slot 0's number.
  EXPECT_EQ(PDZ_Header_Read(1, &back), 1u);
  EXPECT_EQ(std::memcmp(&back, &b, sizeof back), 0);
  EXPECT_EQ(PDZ_Header_Grab(&back), 0);
  EXPECT_EQ(std::memcmp(&back, &a, sizeof back), 0);

  // Emptying slot 1's header zeroes its channel count but leaves slot 0's 1024.
  PDZ_Header_Empty(1);
  EXPECT_EQ(PDZNumChannels(1), 0);
  EXPECT_EQ(PDZNumChannels(0), 1024);
}

TEST(HeaderRecords, EmptyClearsOnlyTheExtendedHeader) {
  PDZ_Header header{};
  header.NumChannels = 4;
  header.eVCh = 20.0;
  PDZ_Header_Set(&header);
  // A count of 77 in channel 2 of slot 0 shows that the spectrum survives the clear.
  PDZSpec_Set(0, 2, 77);
  PDZ_ExtendedHeader extended = Packet(500, 100);
  PDZ_ExtendedHeader_Set(&extended);

  // PDZ_Clear zeroes slot 0's extended record and answers 0; the header and counts stay.
  EXPECT_EQ(PDZ_Clear(), 0);

  PDZ_ExtendedHeader slot{};
  PDZ_ExtendedHeader_Grab(&slot);
  EXPECT_EQ(slot.RawCounts, 0u);
  EXPECT_EQ(slot.PacketTimeMs, 0u);
  EXPECT_EQ(PDZ_NumChannels(), 4);
  EXPECT_EQ(PDZ_eVCh(), 20.0);
  EXPECT_EQ(PDZSpec(0, 2), 77);
}

// The live-time getters answer DurationTime (30), not AccumLiveTime (27.5).
TEST(HeaderRecords, LiveTimeGettersAnswerTheDuration) {
  PDZ_ExtendedHeader e{};
  e.DurationTime = 30.0f;
  e.AccumLiveTime = 27.5f;
  PDZ_ExtendedHeader_Update(1, &e);
  PDZ_ExtendedHeader_Set(&e);
  EXPECT_EQ(PDZLiveTime(1), 30.0f);
  EXPECT_EQ(PDZ_LiveTime(), 30.0f);
  EXPECT_EQ(PDZDurationTime(1), 30.0f);
  EXPECT_EQ(PDZAccumLiveTime(1), 27.5f);

  // PDZAccumTime_Update replaces AccumLiveTime, it does not add to it, and answers the slot.
  EXPECT_EQ(PDZAccumTime_Update(1, 12.25f), 1u);
  EXPECT_EQ(PDZAccumLiveTime(1), 12.25f);
  EXPECT_EQ(PDZLiveTime_Update(1, 0.1), 1u);
  EXPECT_EQ(PDZAccumLiveTime(1), 0.1f);
  // The double is narrowed to float: 1e300 is beyond float range and becomes infinity, while the
  // duration is not touched.
  PDZLiveTime_Update(1, 1e300);
  EXPECT_EQ(PDZAccumLiveTime(1), std::numeric_limits<float>::infinity());
  EXPECT_EQ(PDZDurationTime(1), 30.0f);
}

// Per-packet rates divide by PacketTimeMs / 1000 and accumulated rates by DurationTime. For
// example 1000 / 0.25 s = 4000 and 10000 / 2.0 s = 5000. A zero time makes only its own pair
// answer -1.
TEST(HeaderRecords, RatesAnswerMinusOneForZeroTime) {
  struct Case {
    std::uint32_t packetMs;
    float duration;
    double rawPerSec, validPerSec, rawAccumPerSec, validAccumPerSec;
  };
  const Case cases[] = {
      {250, 2.0f, 4000.0, 2000.0, 5000.0, 2500.0},
      {0, 2.0f, -1.0, -1.0, 5000.0, 2500.0},
      {250, 0.0f, 4000.0, 2000.0, -1.0, -1.0},
  };
  for (const Case& c : cases) {
    PDZ_ExtendedHeader e{};
    e.RawCounts = 1000;
    e.ValidCounts = 500;
    e.PacketTimeMs = c.packetMs;
    e.RawCounts_Accum = 10000;
    e.ValidCounts_Accum = 5000;
    e.DurationTime = c.duration;
    PDZ_ExtendedHeader_Update(1, &e);
    SCOPED_TRACE(c.packetMs);
    EXPECT_DOUBLE_EQ(PDZRawCounts_PerSec(1), c.rawPerSec);
    EXPECT_DOUBLE_EQ(PDZValidCounts_PerSec(1), c.validPerSec);
    EXPECT_DOUBLE_EQ(PDZRawCounts_Accum_PerSec(1), c.rawAccumPerSec);
    EXPECT_DOUBLE_EQ(PDZValidCounts_Accum_PerSec(1), c.validAccumPerSec);
  }
}

// Signed fields keep their sign and unsigned ones read as unsigned. Raw 0xFFFFFFFF reads as -1 and
// 0x80000000 as INT32_MIN through the int32 getters. The tube's 0xC8 and 0xF0 read as 200 and 240
// volts and current, and 0xFE reads as 254.
TEST(HeaderRecords, NarrowFieldsWidenBySignedness) {
  PDZ_Header h{};
  h.NumChannels = -2;
  h.Vacuum = -7;
  h.Tube = {38.5f, 12.25f, 0xC8, 0xF0, 1, 0xAB, 0xCD, 0xFE, 0, 0};
  h.FilterLayers[0] = {13, 25};
  h.FilterLayers[2] = {-1, 300};
  PDZ_Header_Set(&h);
  PDZ_ExtendedHeader e{};
  e.XilinxVer = 0xFE;
  e.XilinxSubVer = 3;
  e.RawCounts = 0xFFFFFFFFu;
  e.ValidCounts = 0x80000000u;
  // The detector temperature is signed and halved, -41 giving -20.5; the ambient is unsigned and
  // divided by ten, 65535 giving 6553.5.
  e.DetectorTemp = -41;
  e.AmbientTemp = 0xFFFF;
  PDZ_ExtendedHeader_Set(&e);

  EXPECT_EQ(PDZ_NumChannels(), -2);
  EXPECT_EQ(PDZVacuum(0), -7);
  EXPECT_EQ(PDZ_HVADC(), 38.5f);
  EXPECT_EQ(PDZXRAY_HVADC(), 38.5f);
  EXPECT_EQ(PDZ_CurADC(), 12.25f);
  EXPECT_EQ(PDZXRAY_CurADC(), 12.25f);
  EXPECT_EQ(PDZ_Volt(), 200);
  EXPECT_EQ(PDZXRAY_Volt(), 200);
  EXPECT_EQ(PDZ_Current(), 240);
  EXPECT_EQ(PDZXRAY_Current(), 240);
  EXPECT_EQ(PDZ_PulseLength(), 0xAB);
  EXPECT_EQ(PDZXRAY_PulseLength(), 0xAB);
  EXPECT_EQ(PDZXRAY_PulsePeriod(), 0xCD);
  EXPECT_EQ(PDZ_Filter(), 254);
  EXPECT_EQ(PDZXRAY_Filter(), 254);
  EXPECT_EQ(Xilinx_Ver(), 254);
  EXPECT_EQ(Xilinx_SubVer(), 3);
  EXPECT_EQ(PDZ_Raw_Counts(), -1);
  EXPECT_EQ(PDZ_Valid_Counts(), std::numeric_limits<std::int32_t>::min());
  EXPECT_DOUBLE_EQ(PDZ_Detector_Temp(), -20.5);
  EXPECT_DOUBLE_EQ(PDZ_Ambient_Temp(), 6553.5);
  // A filter layer packs its first value into the low 16 bits and its second into the high 16; -1
  // becomes 0xFFFF. Unset layer 1 answers 0, as does any index outside 0 to 2.
  EXPECT_EQ(PDZXRAY_FilterLayers(0), 13u | (25u << 16));
  EXPECT_EQ(PDZXRAY_FilterLayers(1), 0u);
  EXPECT_EQ(PDZXRAY_FilterLayers(2), 0xFFFFu | (300u << 16));
  for (std::int32_t outside : {-1, 3, 1 << 30}) EXPECT_EQ(PDZXRAY_FilterLayers(outside), 0u) << outside;
}

// Load copies the tube into slot 1's header and returns a pointer to that copy. Save writes it
// into slot 0 and copies slot 0's whole header to the caller.
TEST(HeaderRecords, TubeRecordGoesIntoTheSlotHeader) {
  const XRayTubeSettings tube{40.0f, 25.5f, 40, 25, 1, 2, 3, 4, 255, 0};
  XRayTubeSettings* stored = PDZXRayTube_Load(1, &tube);
  PDZ_Header slot1{};
  PDZ_Header_Read(1, &slot1);
  ASSERT_NE(stored, nullptr);
  EXPECT_EQ(std::memcmp(stored, &tube, sizeof tube), 0);
  EXPECT_EQ(std::memcmp(&slot1.Tube, &tube, sizeof tube), 0);
  EXPECT_EQ(PDZ_Volt(), 0);  // slot 0 untouched

  PDZ_Header header{};
  header.NumChannels = 2048;
  PDZ_Header_Set(&header);
  PDZ_Header out{};
  XRayTubeSettings* saved = PDZXRayTube_Save(&out, &tube);
  ASSERT_NE(saved, nullptr);
  EXPECT_EQ(out.NumChannels, 2048);
  EXPECT_EQ(std::memcmp(&out.Tube, &tube, sizeof tube), 0);
  EXPECT_EQ(PDZ_Filter(), 4);
  // The answer is the live field: writing through it changes the slot.
  saved->HV = 45;
  EXPECT_EQ(PDZXRAY_Volt(), 45);
}

// Major 200 reads as 200, so the byte is treated as unsigned.
TEST(HeaderTexts, PicVersionIsUnsignedMajorDotMinor) {
  PDZ_ExtendedHeader e{};
  e.PICMajor = 200;
  e.PICMinor = 7;
  PDZ_ExtendedHeader_Update(1, &e);
  Text text;
  text.v.vt = VT_BSTR;  // a text held before is freed and replaced
  text.v.bstrVal = SysAllocString(u"old");
  BSTR answer = PDZ_PICVersion_Read(1, &text.v);
  // The answer is the same BSTR that was stored in the VARIANT.
  EXPECT_EQ(answer, text.v.bstrVal);
  EXPECT_EQ(text.str(), u"200.7");
  // The slot 0 form reads slot 0, whose record was not given these version fields.
  PDZ_PICVersion(&text.v);
  EXPECT_EQ(text.str(), u"0.0");
}

// The text is month/day/year with a 12-hour clock: hour 0 reads 12 AM and hour 12 reads 12 PM.
// Milliseconds and day of week are ignored, and any impossible date or time gives a single space.
TEST(HeaderTexts, AssayDateTimeIsShortDateAndTime) {
  struct Case {
    SYSTEMTIME when;
    const char16_t* expected;
  };
  const Case cases[] = {
      {{2024, 3, 2, 5, 14, 7, 9, 500}, u"3/5/2024 2:07:09 PM"},
      {{2023, 12, 0, 31, 0, 0, 0, 0}, u"12/31/2023 12:00:00 AM"},
      {{2024, 2, 0, 29, 12, 59, 59, 999}, u"2/29/2024 12:59:59 PM"},
      {{}, u" "},                             // a zero record
      {{2024, 13, 0, 5, 14, 7, 9, 0}, u" "},  // month 13
      {{2023, 2, 0, 29, 14, 7, 9, 0}, u" "},  // no 29 February
      {{2024, 3, 0, 5, 24, 0, 0, 0}, u" "},   // hour 24
  };
  for (const Case& c : cases) {
    PDZ_Header h{};
    h.AssayTime = c.when;
    PDZ_Header_Update(1, &h);
    Text text;
    PDZAssayDateTime(1, &text.v);
    EXPECT_EQ(text.str(), c.expected) << c.when.wYear << "-" << c.when.wMonth << "-" << c.when.wDay;
  }
}

// A slot other than 0 or 1 makes every writer store nothing and every reader zero its output.
// Rates answer -1, the version reads 0.0 and the date reads a single space. Byte snapshots of both
// real slots are compared before and after.
TEST(HeaderRecords, SlotOutsideZeroAndOneReadsEmptyAndStoresNothing) {
  PDZ_Header header{};
  header.NumChannels = 1024;
  header.eVCh = 20.0;
  PDZ_Header_Set(&header);
  PDZ_Header_Update(1, &header);
  PDZ_ExtendedHeader extended = Packet(500, 100);
  extended.DurationTime = 3.0f;
  PDZ_ExtendedHeader_Set(&extended);
  PDZ_ExtendedHeader_Update(1, &extended);
  PDZ_Header headerBefore[2];
  PDZ_ExtendedHeader extendedBefore[2];
  for (std::uint32_t s = 0; s < 2; ++s) {
    PDZ_Header_Read(s, &headerBefore[s]);
    PDZ_ExtendedHeader_Read(s, &extendedBefore[s]);
  }

  // The cases include a number with the high bit set and the largest number, so neither is taken
  // for slot 0 or 1.
  for (std::uint32_t bad : {2u, 3u, 0x80000000u, 0xFFFFFFFFu}) {
    SCOPED_TRACE(bad);
    PDZ_Header changed = header;
    changed.NumChannels = 4;
    PDZ_Header_Update(bad, &changed);
    PDZ_Header_Empty(bad);
    PDZ_ExtendedHeader_Update(bad, &extended);
    PDZ_ExtendedHeader_Empty(bad);
    PDZ_Empty(bad);
    PDZ_Header untouched{};
    untouched.NumChannels = 99;
    EXPECT_EQ(PDZ_ExtendedHeader_LoadPacket(bad, &untouched, &extended, 0), bad);
    // LoadPacket on a bad slot leaves the caller's header alone rather than zeroing it.
    EXPECT_EQ(untouched.NumChannels, 99);
    const XRayTubeSettings tube{1.0f, 1.0f, 1, 1, 1, 1, 1, 1, 1, 1};
    EXPECT_EQ(PDZXRayTube_Load(bad, &tube), nullptr);
    PDZAccumTime_Update(bad, 9.0f);
    PDZLiveTime_Update(bad, 9.0);

    PDZ_Header read{};
    read.NumChannels = 99;
    EXPECT_EQ(PDZ_Header_Read(bad, &read), bad);
    // Read overwrites the caller's 99 with zeros rather than leaving it as it was.
    EXPECT_EQ(read.NumChannels, 0);
    PDZ_ExtendedHeader readExtended{};
    readExtended.RawCounts = 99;
    PDZ_ExtendedHeader_Read(bad, &readExtended);
    EXPECT_EQ(readExtended.RawCounts, 0u);
    EXPECT_EQ(PDZeVCh(bad), 0.0);
    EXPECT_EQ(PDZNumChannels(bad), 0);
    EXPECT_EQ(PDZDurationTime(bad), 0.0f);
    EXPECT_EQ(PDZRawCounts(bad), 0);
    EXPECT_EQ(PDZRawCounts_PerSec(bad), -1.0);  // an empty slot has no time yet
    Text version, when;
    PDZ_PICVersion_Read(bad, &version.v);
    EXPECT_EQ(version.str(), u"0.0");
    PDZAssayDateTime(bad, &when.v);
    EXPECT_EQ(when.str(), u" ");
  }

  for (std::uint32_t s = 0; s < 2; ++s) {
    PDZ_Header h{};
    PDZ_ExtendedHeader e{};
    PDZ_Header_Read(s, &h);
    PDZ_ExtendedHeader_Read(s, &e);
    EXPECT_EQ(std::memcmp(&h, &headerBefore[s], sizeof h), 0) << s;
    EXPECT_EQ(std::memcmp(&e, &extendedBefore[s], sizeof e), 0) << s;
  }
}

// Null records make the calls do nothing: slot 0 keeps its 1024 channels, Load and Grab answer 0,
// and Save answers null.
TEST(HeaderRecords, NullRecordsTransferNothing) {
  PDZ_Header header{};
  header.NumChannels = 1024;
  PDZ_Header_Set(&header);
  PDZ_Header_Set(nullptr);
  PDZ_ExtendedHeader_Set(nullptr);
  EXPECT_EQ(PDZ_ExtendedHeader_Load(nullptr, nullptr, 0), 0);
  EXPECT_EQ(PDZXRayTube_Save(nullptr, nullptr), nullptr);
  EXPECT_EQ(PDZ_Header_Grab(nullptr), 0);
  EXPECT_EQ(PDZ_NumChannels(), 1024);
}

}  // namespace
