// Reading PDZ files of every version and layout into a slot, as a caller sees the slot afterwards,
// and what the reader refuses.
#include <cmath>
#include <limits>

#include "platform/win32/files.h"
#include "tests/spectrum_library/pdz_test_support.h"

namespace q5::test::pdz {
namespace {

// The header of an instrument file after reading: the switches the system keeps fixed for version
// 19 and up, no upper copy, and the tube bytes by the instrument mode that the read chose.
Record ReadBackHeader(Record h, bool q5Mode) {
  // FileHeader writes 0, 0 and 4 here, so the expected 4, 1 and 2 prove that the reader sets these
  // fields itself and does not take them from the file.
  h.u8(hdr::kAdvancedHeaderBytes, 4).i16(hdr::kAccumulationMode, 1).i16(hdr::kBytesPerChannel, 2);
  h.u8(hdr::kUpperCopyInUse, 0);
  // Times2 is taken before the next line overwrites it, because outside the instrument mode
  // ExtActuals is expected to copy it.
  const std::uint8_t times2 = h.byteAt(hdr::kTube + tube::kTimes2);
  // In the instrument mode both bytes read back as 0xFF. Otherwise ExtActuals takes Times2 and
  // Times2 stays as it was, so FileHeader's 0xFF gives 0xFF, 0xFF.
  h.u8(hdr::kTube + tube::kExtActuals, q5Mode ? 0xFF : times2).u8(hdr::kTube + tube::kTimes2, q5Mode ? 0xFF : times2);
  return h;
}

// A header as files carry it: switches the reader overrides, an upper copy in use.
Record FileHeader(std::int16_t version, std::int16_t channels) {
  // Each field set here is the opposite of what ReadBackHeader expects, so a read that copied the
  // file's value would fail the byte comparison. SystemFlags 0x81 is not reset by ReadBackHeader,
  // so instrument reads must keep it.
  Record h = Header(version, channels);
  h.u8(hdr::kAdvancedHeaderBytes, 0).i16(hdr::kAccumulationMode, 0).i16(hdr::kBytesPerChannel, 4);
  h.u8(hdr::kUpperCopyInUse, 1).i32(hdr::kSystemFlags, 0x81);
  h.u8(hdr::kTube + tube::kExtActuals, 0).u8(hdr::kTube + tube::kTimes2, 0xFF);
  // A fixed assay time lets the cases that expect the clock's time tell a stamped header from a
  // copied one.
  h.record(hdr::kAssayTime, SystemTime(2019, 7, 1, 15, 8, 30, 0, 0));
  return h;
}

// q5Mode is the instrument mode the read is expected to choose, and assayTimeNow says whether the
// reader replaces the file's assay time with the clock's.
struct InstrumentCase {
  std::int16_t version;
  std::int16_t channels;
  bool q5Mode;
  bool assayTimeNow;
};

TEST(PdzReader, InstrumentVersionsReadHeaderExtendedHeaderAndCounts) {
  // By these cases 2048 channels switch the instrument mode on in versions 20, 22, 23 and 24,
  // while 1024, 512 and 4 leave it off. Versions 20, 21 and 22 get the clock's assay time; 23, 24
  // and 30 keep the file's.
  const InstrumentCase cases[] = {
      {23, 2048, true, false}, {23, 1024, false, false}, {22, 2048, true, true},  {21, 4, false, true},
      {20, 2048, true, true},  {24, 2048, true, false},  {30, 512, false, false},
  };
  // FixedClock makes FixedClock::Now() the time the reader stamps, so the expected bytes can be
  // built exactly.
  FixedClock clock;
  TempDir dir;
  for (const InstrumentCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "version " << c.version << ", " << c.channels << " channels");
    const Record header = FileHeader(c.version, c.channels);
    // Counts near the top of the u32 range fail the comparison if any count is narrowed while
    // being read.
    const auto counts = Counts(static_cast<std::size_t>(c.channels), 0xFFFFFF00u);
    ASSERT_EQ(ReadPDZFile(0, WriteFile(dir, InstrumentFile(header, Extended(), counts)).c_str()), 0u);

    Record expected = ReadBackHeader(header, c.q5Mode);
    if (c.assayTimeNow) expected.record(hdr::kAssayTime, FixedClock::Now());
    EXPECT_EQ(HeaderBytes(0), expected.bytes());
    EXPECT_EQ(ExtendedBytes(0), Extended().bytes());
    EXPECT_EQ(SlotCounts(0, counts.size()), counts);
    // Q5Mode_Get reports the mode as -1 when on and 0 when off.
    EXPECT_EQ(Q5Mode_Get(), c.q5Mode ? -1 : 0);
    EXPECT_EQ(IsDualPDZ(), 0);
    EXPECT_EQ(TextOf(PDZ_AlloyList), u"");
  }
}

TEST(PdzReader, TubeBytesAreMendedOnReading) {
  TempDir dir;
  Record header = FileHeader(23, 1024);
  // Filter 9, ExtActuals 0xFF and Times2 17 each get mended; the checks below give the results.
  header.u8(hdr::kTube + tube::kFilter, 9).u8(hdr::kTube + tube::kExtActuals, 0xFF).u8(hdr::kTube + tube::kTimes2, 17);
  ASSERT_EQ(ReadPDZFile(1, WriteFile(dir, InstrumentFile(header, Extended(), Counts(1024, 1))).c_str()), 0u);
  const PDZ_Header h = SlotHeader(1);
  // Filter 9 reads back as 1.
  EXPECT_EQ(h.Tube.Filter, 1);
  // Times2 17 is no valid value and becomes 0; outside the instrument mode ExtActuals follows it.
  EXPECT_EQ(h.Tube.Times2, 0);
  EXPECT_EQ(h.Tube.ExtActuals, 0);
}

TEST(PdzReader, Version20WithoutPacketTimeTakesTheExtendedHeaderFromTheHeader) {
  TempDir dir;
  Record header = FileHeader(20, 4);
  // With a zero packet time in version 20, the duration and the two raw temperatures move into the
  // extended header, as the checks on e below show.
  header.f64(hdr::kDurationSec, 42.5).i16(hdr::kDetectorTempRaw, -66).u16(hdr::kAmbientTempRaw, 233);
  // The four u32 words at the assay time offset become RawCounts, ValidCounts, RawCounts_Accum and
  // ValidCounts_Accum, in that order.
  header.u32(hdr::kAssayTime, 111)
      .u32(hdr::kAssayTime + 4, 99)
      .u32(hdr::kAssayTime + 8, 5555)
      .u32(hdr::kAssayTime + 12, 4444);
  Record extended = Extended();
  // The live time of 3 does not survive: both times read back as 1000 ms.
  extended.u32(ext::kPacketTimeMs, 0).u32(ext::kLiveTimeMs, 3);
  ASSERT_EQ(ReadPDZFile(0, WriteFile(dir, InstrumentFile(header, extended, Counts(4, 9))).c_str()), 0u);

  const PDZ_ExtendedHeader e = SlotExtended(0);
  EXPECT_EQ(e.RawCounts, 111u);
  EXPECT_EQ(e.ValidCounts, 99u);
  EXPECT_EQ(e.RawCounts_Accum, 5555u);
  EXPECT_EQ(e.ValidCounts_Accum, 4444u);
  EXPECT_EQ(e.PacketTimeMs, 1000u);
  EXPECT_EQ(e.LiveTimeMs, 1000u);
  EXPECT_EQ(e.DurationTime, 42.5f);
  EXPECT_EQ(e.DetectorTemp, -66);
  EXPECT_EQ(e.AmbientTemp, 233);
  EXPECT_EQ(e.XilinxVer, 7);  // the rest stays as the file has it
}

TEST(PdzReader, Version19ReadsTheOlderLayoutWithItsCreationTime) {
  TempDir dir;
  Record header = FileHeader(19, 2048);
  header.f64(hdr::kDurationSec, 61.0).i16(hdr::kDetectorTempRaw, -71).u16(hdr::kAmbientTempRaw, 250);
  header.u32(hdr::kAssayTime, 10)
      .u32(hdr::kAssayTime + 4, 20)
      .u32(hdr::kAssayTime + 8, 30)
      .u32(hdr::kAssayTime + 12, 40);
  const auto counts = Counts(2048, 77);
  const std::string path = WriteFile(dir, OlderFile(header, counts));
  // The mode is switched on before the read so that the zero checked below proves the read turned
  // it off.
  Q5Mode_Set(1);
  ASSERT_EQ(ReadPDZ(path.c_str()), 0u);

  // For version 19 the assay time is the file's creation time. CreationTimeUtc returns 0 on
  // success, and the two SYSTEMTIMEs are compared byte for byte.
  win32::SYSTEMTIME created{};
  std::uint32_t err = 0;
  ASSERT_EQ(win32::File::OpenRead(path, err).CreationTimeUtc(created), 0u);
  const PDZ_Header h = SlotHeader(0);
  EXPECT_EQ(std::memcmp(&h.AssayTime, &created, sizeof created), 0);
  EXPECT_EQ(h.FormatVersion, 19);
  EXPECT_EQ(h.AdvancedHeaderBytes, 4);
  EXPECT_EQ(h.AccumulationMode, 1);
  EXPECT_EQ(h.BytesPerChannel, 2);
  // FileHeader wrote Times2 0xFF; with the instrument mode off, ExtActuals copies it.
  EXPECT_EQ(h.Tube.ExtActuals, 0xFF);  // takes Times2 outside the instrument mode
  EXPECT_EQ(Q5Mode_Get(), 0);          // 2048 channels switch it on only from version 20

  const PDZ_ExtendedHeader e = SlotExtended(0);
  EXPECT_EQ(e.RawCounts, 10u);
  EXPECT_EQ(e.ValidCounts, 20u);
  EXPECT_EQ(e.RawCounts_Accum, 30u);
  EXPECT_EQ(e.ValidCounts_Accum, 40u);
  EXPECT_EQ(e.PacketTimeMs, 1000u);
  EXPECT_EQ(e.LiveTimeMs, 1000u);
  EXPECT_EQ(e.DurationTime, 61.0f);
  EXPECT_EQ(e.DetectorTemp, -71);
  EXPECT_EQ(e.AmbientTemp, 250);
  EXPECT_EQ(SlotCounts(0, counts.size()), counts);
}

TEST(PdzReader, Version18BecomesVersion19) {
  struct Case {
    std::int16_t gainMode;
    double gainFactor;
  };
  // Gain mode 1 keeps the file's gain factor of 1.5, while modes 2 and 3 read back with it as 0.
  const Case cases[] = {{1, 1.5}, {2, 0.0}, {3, 0.0}};
  TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "gain mode " << c.gainMode);
    Record header = FileHeader(18, 3);
    // The eV per channel of 19.75 written here reads back as ZeroIntercept once the header becomes
    // version 19.
    header.i16(hdr::kGainMode, c.gainMode).f64(hdr::kGainFactor, 1.5).f64(hdr::kEvCh, 19.75);
    ASSERT_EQ(ReadPDZ(WriteFile(dir, OlderFile(header, {5, 6, 7}, 226)).c_str()), 0u);
    const PDZ_Header h = SlotHeader(0);
    EXPECT_EQ(h.FormatVersion, 19);
    EXPECT_EQ(h.ZeroIntercept, 19.75);
    EXPECT_EQ(h.GainFactor, c.gainFactor);
    // The 0x81 that FileHeader writes is cleared for version 18, whereas instrument files keep it.
    EXPECT_EQ(h.SystemFlags, 0);
    EXPECT_EQ(SlotCounts(0, 3), (std::vector<std::uint32_t>{5, 6, 7}));
    EXPECT_EQ(Q5Mode_Get(), 0);
  }
}

TEST(PdzReader, Version17ReadsItsFieldsAndCounts) {
  Version17 f;
  f.startKeV = 0.01;  // lowest byte 0x7B: the header read takes it as TubeUpdateFlag
  f.channelStart = 1.5;
  f.numChannels = 8;
  f.advancedHeaderBytes = 7;
  const double big = 5e9;
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  TempDir dir;
  // After the shift down one channel, 7.9 truncates to 7, NaN and -3 become 0, and 5e9,
  // 4294967295.5 and infinity become 0xFFFFFFFF. 12 stays 12, and the last channel is left 0.
  ASSERT_EQ(ReadPDZ(WriteFile(dir, Version17File(f, {1, 7.9, nan, -3, big, 4294967295.5, inf, 12.0})).c_str()), 0u);

  const PDZ_Header h = SlotHeader(0);
  EXPECT_EQ(h.FormatVersion, 17);
  EXPECT_EQ(h.DurationSec, 12.0);
  EXPECT_EQ(h.Reserved02, 0x1234);
  EXPECT_EQ(h.Reserved84, 0xCAFEF00Du);
  EXPECT_EQ(h.ChannelStart, 1.5);
  EXPECT_EQ(h.IntensityRatioMode, 1);
  EXPECT_DOUBLE_EQ(h.Compton_Start, 1130.0);
  EXPECT_DOUBLE_EQ(h.Compton_End, 1860.0);
  EXPECT_EQ(h.LBetaMask, 0x3F);
  EXPECT_EQ(h.GainFactor, 0.25);
  EXPECT_EQ(h.AgCentroid[0], 215.0);
  EXPECT_EQ(h.AgCentroid[1], 240.0);
  EXPECT_EQ(h.CentroidRange[0], 200);
  EXPECT_EQ(h.CentroidRange[1], 230);
  EXPECT_EQ(h.MinCount, 500);
  EXPECT_EQ(h.GainMode, 1);  // 0xFF
  EXPECT_EQ(h.ComptonCheckRange[0], 200);
  EXPECT_EQ(h.ComptonCheckRange[1], 202);
  EXPECT_EQ(h.RayCheckRange[0], 214);
  EXPECT_EQ(h.RayCheckRange[1], 216);
  EXPECT_EQ(h.NumChannels, 8);
  EXPECT_EQ(h.AdvancedHeaderBytes, 0);  // only 0 and 4 are kept
  EXPECT_EQ(h.TubeUpdateFlagSaved, 1);
  EXPECT_EQ(h.TubeUpdateFlag, 0x7B);
  EXPECT_EQ(h.BytesPerChannel, 4);
  EXPECT_EQ(h.AccumulationMode, 0);
  // The tube values are read because the tube flag (0x7B) is nonzero; the next test shows them
  // staying 0 when it is 0.
  EXPECT_EQ(h.Tube.HVADC, 35.0f);
  EXPECT_EQ(h.Tube.CurADC, 8.0f);
  // Bytes of the version-17 StarteV land in the switches; none may survive.
  EXPECT_EQ(h.SystemFlags, 0);
  EXPECT_EQ(h.StarteV, 0.0);  // set anew by the calibration
  EXPECT_EQ(h.eVCh, 20.0);    // no energy table: nothing to calibrate from
  // Unlike version 19 with 2048 channels, this 8-channel version 17 file leaves the instrument
  // mode on.
  EXPECT_EQ(Q5Mode_Get(), -1);
  // One channel down; counts no u32 can hold are mended: NaN and negative 0, too large the maximum.
  EXPECT_EQ(SlotCounts(0, 8), (std::vector<std::uint32_t>{7, 0, 0, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 12, 0}));
}

TEST(PdzReader, Version17WithoutTubeFlagKeepsNoTubeValues) {
  Version17 f;  // StarteV 0: its lowest byte, the tube flag, is 0
  TempDir dir;
  ASSERT_EQ(ReadPDZ(WriteFile(dir, Version17File(f, {1, 2, 3, 4})).c_str()), 0u);
  const PDZ_Header h = SlotHeader(0);
  EXPECT_EQ(h.TubeUpdateFlag, 0);
  EXPECT_EQ(h.Tube.HVADC, 0.0f);
  EXPECT_EQ(h.Tube.CurADC, 0.0f);
  // 4 survives the read, being one of the two values that are kept.
  EXPECT_EQ(h.AdvancedHeaderBytes, 4);
}

// tableCount is the number of elements in the test energy table, aluminiumStart the start of
// aluminium's window, and evCh the eV per channel expected after the read.
struct CalibrationCase {
  const char* name;
  std::uint32_t tableCount;
  std::int16_t aluminiumStart;
  int peakPosition;  // after the shift by one channel; -1: no peak
  double channelStart;
  double evCh;
};

TEST(PdzReader, Version17CalibratesFromItsStrongestPeak) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // Taking these cases together: a peak at 320 gives kFe/320, and at 322 with the zero channel at
  // 2 still kFe/320, so the distance from the zero channel counts. A peak far from any element
  // takes tellurium's energy. Every failed case falls back to 20.0.
  const CalibrationCase cases[] = {
      {"Fe peak", 52, 50, 320, 0.0, TestEnergyTable::kFe / 320},
      {"Fe peak above a zero channel", 52, 50, 322, 2.0, TestEnergyTable::kFe / 320},
      {"no element near: tellurium", 52, 50, 500, 0.0, TestEnergyTable::kTe / 500},
      {"window above the search", 52, 1200, 500, 0.0, TestEnergyTable::kTe / 1200},
      {"window below channel 0", 52, -30, 5, 0.0, TestEnergyTable::kTe / 5},
      {"empty spectrum at the zero channel", 52, 0, -1, 0.0, 20.0},
      {"peak below the zero channel", 52, 50, 320, 400.0, 20.0},
      {"zero channel not a number", 52, 50, 320, nan, 20.0},
      {"no aluminium in the table", 12, 50, 320, 0.0, 20.0},
      {"no tellurium in the table", 30, 50, 500, 0.0, 20.0},
  };
  TempDir dir;
  for (const CalibrationCase& c : cases) {
    SCOPED_TRACE(c.name);
    TestEnergyTable table(c.tableCount, c.aluminiumStart);
    Version17 f;
    f.numChannels = 1024;
    f.channelStart = c.channelStart;
    std::vector<double> counts(1024, 3.0);
    if (c.peakPosition < 0)
      counts.assign(1024, 0.0);
    else
      counts[c.peakPosition + 1] = 1000.0;
    ASSERT_EQ(ReadPDZ(WriteFile(dir, Version17File(f, counts)).c_str()), 0u);
    const PDZ_Header h = SlotHeader(0);
    EXPECT_DOUBLE_EQ(h.eVCh, c.evCh);
    // Whatever the case, StarteV is 0 after the read.
    EXPECT_EQ(h.StarteV, 0.0);
  }
}

TEST(PdzReader, LineWindowsFollowTheCalibrationOfSpectrumA) {
  TestEnergyTable table(52, 0);
  TempDir dir;
  Record header = FileHeader(23, 1024);
  ASSERT_EQ(ReadPDZ(WriteFile(dir, InstrumentFile(header, Extended(), Counts(1024, 1))).c_str()), 0u);
  // A version 23 file of 1024 channels calibrates at 20 eV per channel, so iron's window centre is
  // kFe / 20 channels.
  EXPECT_DOUBLE_EQ(EnergyTable_dblCenter(26, 0), TestEnergyTable::kFe / 20.0);

  Record older = FileHeader(19, 1024);
  older.f64(hdr::kEvCh, 10.0).f64(hdr::kChannelStart, 3.0);
  ASSERT_EQ(ReadPDZ(WriteFile(dir, OlderFile(older, Counts(1024, 1))).c_str()), 0u);
  // The centre is energy over eV per channel plus the zero channel: kFe / 10 + 3.
  EXPECT_DOUBLE_EQ(EnergyTable_dblCenter(26, 0), TestEnergyTable::kFe / 10.0 + 3.0);

  // Spectrum B's calibration moves no window.
  ASSERT_EQ(ReadPDZFile(1, WriteFile(dir, InstrumentFile(header, Extended(), Counts(1024, 1))).c_str()), 0u);
  EXPECT_DOUBLE_EQ(EnergyTable_dblCenter(26, 0), TestEnergyTable::kFe / 10.0 + 3.0);
}

// A read whose file leaves the slot's calibration as it was recalculates nothing, so spectrum A's
// temperature-driven gain is not re-derived behind the caller's back.
TEST(PdzReader, UnchangedCalibrationRecalculatesNothing) {
  TestEnergyTable table(52, 0);
  TempDir dir;
  Record a = FileHeader(23, 1024);
  // The expected 20.15 equals 19.9 + 0.001 × 250, the intercept plus the gain factor times the
  // ambient temperature of 250 set below.
  a.i16(hdr::kGainMode, 3).f64(hdr::kGainFactor, 0.001).f64(hdr::kZeroIntercept, 19.9);
  Record warm = Extended();
  warm.u16(ext::kAmbientTemp, 250);
  ASSERT_EQ(ReadPDZ(WriteFile(dir, InstrumentFile(a, warm, Counts(1024, 1)), "a.pdz").c_str()), 0u);
  ASSERT_NEAR(PDZ_eVCh(), 20.15, 1e-12);

  const std::string b = WriteFile(dir, InstrumentFile(FileHeader(23, 1024), Extended(), Counts(1024, 1)), "b.pdz");
  ASSERT_EQ(ReadPDZFile(1, b.c_str()), 0u);
  PDZ_ExtendedHeader hotter{};
  // Slot A's ambient temperature is raised to 500 through the update call. A recalculation would
  // therefore move PDZ_eVCh away from 20.15.
  PDZ_ExtendedHeader_Read(0, &hotter);
  hotter.AmbientTemp = 500;
  PDZ_ExtendedHeader_Update(0, &hotter);
  // The same file read again leaves slot B's calibration unchanged, and that is the case in which
  // nothing may be recalculated.
  ASSERT_EQ(ReadPDZFile(1, b.c_str()), 0u);  // slot B's calibration is the same as before
  EXPECT_NEAR(PDZ_eVCh(), 20.15, 1e-12);
}

TEST(PdzReader, DualFileIntoSlotAHoldsBothSpectra) {
  FixedClock clock;
  TempDir dir;
  const Record header = FileHeader(23, 2048);
  const auto first = Counts(2048, 100);
  const auto second = Counts(2048, 900000);
  Record tube2(tube::kSize);
  // Filter 8 reads back as 1 and ExtActuals 0x33 as 0, per expectedA below.
  tube2.f32(tube::kHighVoltage, 15.0f).u8(tube::kFilter, 8).u8(tube::kExtActuals, 0x33).u8(tube::kTimes2, 0xFF);
  Record filters2(12);
  // The 12 filter-layer bytes of the second spectrum land unchanged in slot A's header.
  filters2.i16(0, 13).i16(2, 200).i16(4, 22).i16(6, 25);
  ByteBuilder file = InstrumentFile(header, Extended(1), first, 2);
  AppendDualBlock(file, Extended(2), tube2, filters2, second);
  // The trailer of one alloy, no results and the text P7 reads back as "1,Fe,70.5" and "0,P7".
  file.bytes(Trailer().count(1).alloy(u"Fe", 70.5f).count(0).text(u"P7").builder().data());
  // A single read into slot 0 fills both slots from the dual file.
  ASSERT_EQ(ReadPDZFile(0, WriteFile(dir, file).c_str()), 0u);

  EXPECT_EQ(IsDualPDZ(), 1);
  EXPECT_EQ(Q5Mode_Get(), -1);
  // Spectrum B is the file's first spectrum.
  EXPECT_EQ(HeaderBytes(1), ReadBackHeader(header, true).bytes());
  EXPECT_EQ(ExtendedBytes(1), Extended(1).bytes());
  EXPECT_EQ(SlotCounts(1, 2048), first);
  // Spectrum A is the second one with its own tube and filter; its tube bytes get only the general
  // mending, not the instrument mode's.
  Record expectedA = ReadBackHeader(header, true);
  expectedA.record(hdr::kTube,
                   Record(tube::kSize).f32(tube::kHighVoltage, 15.0f).u8(tube::kFilter, 1).u8(tube::kTimes2, 0xFF));
  expectedA.record(hdr::kFilterLayers, filters2);
  EXPECT_EQ(HeaderBytes(0), expectedA.bytes());
  EXPECT_EQ(ExtendedBytes(0), Extended(2).bytes());
  EXPECT_EQ(SlotCounts(0, 2048), second);
  EXPECT_EQ(TextOf(PDZ_AlloyList), u"1,Fe,70.5");
  EXPECT_EQ(TextOf(PDZ_ResultsList), u"0,P7");

  // The next read, of either slot, clears the dual flag.
  ASSERT_EQ(ReadPDZFile(1, WriteFile(dir, InstrumentFile(header, Extended(), first)).c_str()), 0u);
  EXPECT_EQ(IsDualPDZ(), 0);
}

TEST(PdzReader, DualFileIntoSlotBHoldsTheFirstSpectrumAndItsTrailer) {
  TempDir dir;
  const Record header = FileHeader(23, 4);
  ByteBuilder file = InstrumentFile(header, Extended(1), {1, 2, 3, 4}, 2);
  // The second spectrum's bytes would read as a trailer of 255 alloys if they were taken for one.
  Record ext2(ext::kSize);
  // Every byte of the second block is 0xFF, so the trailer check fails if slot B's read took these
  // bytes for the trailer.
  for (std::size_t i = 0; i < ext::kSize; i += 4) ext2.u32(i, 0xFFFFFFFFu);
  AppendDualBlock(file, ext2, Record(tube::kSize), Record(12), {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu});
  file.bytes(Trailer().count(2).alloy(u"Cu", 60.0f).alloy(u"Zn", 39.5f).builder().data());
  // Slot A is filled first so that the checks can prove slot B's read of a dual file leaves it
  // untouched.
  ASSERT_EQ(ReadPDZFile(0, WriteFile(dir, InstrumentFile(FileHeader(23, 2), Extended(), {8, 9})).c_str()), 0u);
  const auto slotA = HeaderBytes(0);

  ASSERT_EQ(ReadPDZFile(1, WriteFile(dir, file).c_str()), 0u);
  // A dual file read into slot B does not set the dual flag.
  EXPECT_EQ(IsDualPDZ(), 0);
  EXPECT_EQ(HeaderBytes(1), ReadBackHeader(header, false).bytes());
  EXPECT_EQ(ExtendedBytes(1), Extended(1).bytes());
  EXPECT_EQ(SlotCounts(1, 4), (std::vector<std::uint32_t>{1, 2, 3, 4}));
  EXPECT_EQ(HeaderBytes(0), slotA);
  EXPECT_EQ(SlotCounts(0, 2), (std::vector<std::uint32_t>{8, 9}));
  EXPECT_EQ(TextOf(PDZ_AlloyList), u"2,Cu,60,Zn,39.5");
}

TEST(PdzReader, HostileCalibrationValuesReadWithoutHarm) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // Huge negative, NaN, huge positive, negative infinity and zero each go into the calibration
  // fields of both layouts.
  const double values[] = {-1e9, nan, 1e300, -std::numeric_limits<double>::infinity(), 0.0};
  TestEnergyTable table(52, 50);
  TempDir dir;
  for (double value : values) {
    SCOPED_TRACE(value);
    Record header = FileHeader(23, 2048);
    // Channel start, eV per channel and StarteV all take the same hostile value, and each read
    // must still succeed.
    header.f64(hdr::kChannelStart, value).f64(hdr::kEvCh, value).f64(hdr::kStartEv, value);
    EXPECT_EQ(ReadPDZ(WriteFile(dir, InstrumentFile(header, Extended(), Counts(2048, 1))).c_str()), 0u);
    Version17 f;
    f.channelStart = value;
    f.eVCh = value;
    EXPECT_EQ(ReadPDZ(WriteFile(dir, Version17File(f, {1, 2, 3, 4})).c_str()), 0u);
    // Only the eV per channel left by the version 17 read is checked: it must be finite and
    // positive.
    const double evCh = SlotHeader(0).eVCh;
    EXPECT_TRUE(std::isfinite(evCh) && evCh > 0.0) << evCh;
  }
}

}  // namespace
}  // namespace q5::test::pdz
