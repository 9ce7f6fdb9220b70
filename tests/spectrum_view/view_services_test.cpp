// The spectrum view's services against the spectrum library (bound as the program binds it) and a
// recording main window.
#include "spectrum_view/view_services.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "instrument_link/port_module.h"
#include "instrument_link/xray_tube_globals.h"
#include "platform/vbrt/numbers.h"
#include "platform/win32/clock.h"
#include "program/globals.h"
#include "program/library_binder.h"
#include "spectrum_library/counts.h"
#include "spectrum_library/energy_table.h"
#include "spectrum_library/header_records.h"
#include "spectrum_library/library_info.h"
#include "spectrum_library/pdz_file.h"
#include "tests/support/fake_main_form.h"
#include "tests/support/pdz_fixture.h"
#include "tests/support/temp_dir.h"
#include "tests/support/view_test.h"

namespace q5::view {
namespace {

using namespace q5::core;

// Drives the spectrum view's services one at a time against the bound spectrum library and a
// recording main window. Each test sets the globals and library slots a service reads, calls that
// service, then checks the texts in form_'s two status bars, its labels and lists, or the globals
// the service writes. MakeHeader gives a minimal format-23 header with a channel count and an
// energy step, which tests then adjust and store through the fixture's SetHeader. gSpecIndex
// chooses the current slot. The re-binning tests call DisplayScale_Recalc before
// Spectrum_AfterChange, so the axis scale (1.5 for 64 channels of 20 eV) is set before the bins
// are built.
PDZ_Header MakeHeader(std::int16_t channels, double eVCh) {
  PDZ_Header h{};
  h.FormatVersion = 23;
  h.NumChannels = channels;
  h.eVCh = eVCh;
  return h;
}

class ViewServicesTest : public test::ViewTest {
 protected:
  // A 64-channel spectrum of 20 eV channels, sized and scaled for display as a load does.
  static void LoadedSpectrum(std::uint32_t slot) {
    SetHeader(slot, MakeHeader(64, 20.0));
    // The display arrays are sized from this count plus two, so 1280 gives the 1282-entry array
    // checked after a refresh.
    gNumChannels = 64 * 20;
    // DisplayScale_Recalc leaves the scale untouched unless a spectrum counts as loaded, as the
    // unloaded case of the scale test shows.
    gPdzLoaded = true;
    DisplayScale_Recalc();
  }
};

TEST_F(ViewServicesTest, StatusBarsShowTheCurrentSlotsHeaderAndDetector) {
  // Slot 0 holds different values (10 eV, vacuum 99), so any text taken from the wrong slot would
  // show them.
  PDZ_Header other = MakeHeader(64, 10.0);
  other.Vacuum = 99;
  SetHeader(0, other);
  PDZ_Header header = MakeHeader(64, 20.0);
  header.StarteV = -12.5;
  header.Vacuum = -5;
  // A nonzero size marks the detector block as present; setting it back to 0 below makes the
  // detector values go.
  header.AdvancedHeaderBytes = 4;
  SetHeader(1, header);
  PDZ_ExtendedHeader ext{};
  ext.DetectorTemp = -70;  // half degrees
  ext.AmbientTemp = 251;   // tenths
  ext.RawCounts = 1000;
  ext.ValidCounts = 900;
  ext.PacketTimeMs = 500;
  Q5_QUARNEX(PDZ_ExtendedHeader_Update)(1, &ext);
  // Instrument mode is needed for the vacuum and detector values to appear.
  Q5_QUARNEX(Q5Mode_Set)(1);
  gSpecIndex = 1;
  gDurationText = "LSec:3.00";

  StatusBars_Update();

  EXPECT_EQ(form_.bar2["evch"], "evch:20.0000");
  EXPECT_EQ(form_.bar2["Vacuum"], "Vac:-5");
  EXPECT_EQ(form_.bar2["Shift"], "Shift:-12.50000");
  EXPECT_EQ(form_.bar2["SampleName"], "");
  EXPECT_EQ(form_.bar2["Line"], "");
  EXPECT_EQ(form_.bar2.count("Multi"), 0u);
  // -70 half degrees gives -35.0.
  EXPECT_EQ(form_.bar1["Det"], "Det:-35.0C");
  EXPECT_EQ(form_.bar1["Amb"], "Amb:25.1F");
  // Rates are counts over the packet time: 1000 counts in 500 ms give 2,000.00 a second, and 900
  // give 1,800.00.
  EXPECT_EQ(form_.bar1["Raw"], "Raw:2,000.00");
  EXPECT_EQ(form_.bar1["Valid"], "Valid:1,800.00");
  // The run-seconds panel shows gDurationText as it stands.
  EXPECT_EQ(form_.bar1["RunSec"], "LSec:3.00");

  // Outside instrument mode and without the detector block the values go, the labels stay.
  Q5_QUARNEX(Q5Mode_Set)(0);
  header.AdvancedHeaderBytes = 0;
  SetHeader(1, header);
  StatusBars_Update();
  EXPECT_EQ(form_.bar2["Vacuum"], "");
  EXPECT_EQ(form_.bar1["Det"], "Det:");
  EXPECT_EQ(form_.bar1["Amb"], "Amb:");
  EXPECT_EQ(form_.bar1["Raw"], "Raw:");
  EXPECT_EQ(form_.bar1["Valid"], "Valid:");
}

TEST_F(ViewServicesTest, StatusTextsFollowTheRegionalNumberFormat) {
  vbrt::NumberFormat german;
  german.decimalSeparator = u',';
  german.groupSeparator = u'.';
  // With a decimal comma and a group dot, 1234.5 is shown as 1.234,50000.
  vbrt::SetRegionalNumberFormat(german);
  PDZ_Header header = MakeHeader(64, 20.0);
  header.StarteV = 1234.5;
  SetHeader(0, header);
  StatusBars_Update();
  EXPECT_EQ(form_.bar2["evch"], "evch:20,0000");
  EXPECT_EQ(form_.bar2["Shift"], "Shift:1.234,50000");
}

TEST_F(ViewServicesTest, OptionWordRunsTheEvaluationWithFreshTexts) {
  PDZ_Header header = MakeHeader(64, 20.0);
  // Preset texts show which ones a refresh keeps and which it replaces.
  gStatusRunTimeText = "Time:1.50";
  gStatusSampleName = "Old sample";
  SetHeader(0, header);

  // Option word 0: the evaluation's texts stay as they were; the sample name goes.
  StatusBars_Update();
  EXPECT_EQ(form_.bar2["RunTime"], "Time:1.50");
  EXPECT_EQ(form_.bar2["SampleName"], "");
  EXPECT_EQ(form_.bar2["evch"], "evch:20.0000");

  // Only the zero-shift bit set: the evaluation runs all the same.
  header.SystemFlags = 1;
  SetHeader(0, header);
  StatusBars_Update();
  // With nothing to evaluate, the evaluation's panels show their labels with "?".
  EXPECT_EQ(form_.bar2["Line"], "Line:?");
  EXPECT_EQ(form_.bar2["Signature"], "MD:?");
  EXPECT_EQ(form_.bar2["MinScore"], "D:?");
  EXPECT_EQ(form_.bar2["RR"], "RR:?");
  EXPECT_EQ(form_.bar2["SigmaErr"], "Err:?");
  // The set bit adds "-Off" to the evch label.
  EXPECT_EQ(form_.bar2["evch"], "evch-Off:20.0000");
  // The evaluation writes its own time over the preset "Time:1.50".
  EXPECT_EQ(form_.bar2["RunTime"], "Time:0.00");
  EXPECT_EQ(form_.bar2["Shift"], "Shift:0.00000");
}

TEST_F(ViewServicesTest, TubeLabelNamesTheSettingInForceAndTheSpectrumsTube) {
  const struct {
    bool adcValid;
    float pdzKv, pdzUa;
    std::uint8_t sendFlag;
    std::int16_t motorola;
    const char* expected;
  } cases[] = {
      {true, 40.0f, 15.0f, 1, 0, "ZEL 40.00kV, 15.00\u00b5A (.PDZ 40.00kV, 15.00\u00b5A send)"},
      {true, 0.0f, 15.0f, 1, 0, "ZEL 40.00kV, 15.00\u00b5A"},
      {false, 35.0f, 10.0f, 0, 0, "ZEL  (.PDZ 35.00kV, 10.00\u00b5A)"},
      {false, 35.0f, 0.0f, 0, 0, ""},
      {true, 35.0f, 10.0f, 0, 1, "unchanged"},
  };
  for (const auto& c : cases) {
    // A sentinel text shows whether the call left the label alone, as it does in the
    // Motorola-format case.
    form_.tubeLabel = "unchanged";
    link::gXRayADCValid = c.adcValid;
    // The whole link tube record is reset each time so no value from an earlier case carries over.
    link::gXRayTube = XRayTubeSettings{};
    link::gXRayTube.HVADC = 40.0f;
    link::gXRayTube.CurADC = 15.0f;
    link::gMotorolaFormat = c.motorola;
    gPDZHeader[0].Tube.HVADC = c.pdzKv;
    gPDZHeader[0].Tube.CurADC = c.pdzUa;
    // The send flag adds " send" inside the .PDZ part. With a zero kV or µA reading that part is
    // left out. With the link readings invalid as well, the label is emptied.
    gPDZHeader[0].TubeUpdateFlag = c.sendFlag;
    TubeLabel_Update();
    EXPECT_EQ(form_.tubeLabel, c.expected) << c.adcValid << " " << c.pdzKv << " " << c.pdzUa;
  }
}

TEST_F(ViewServicesTest, SpectrumNameShowsTheOverlaidSlot) {
  const struct {
    std::int16_t overlay;
    const char* nameA;
    const char* nameB;
    const char* expected;
  } cases[] = {
      {0, "Alpha", "Beta", "Alpha"},      {1, "Alpha", "Beta", "Beta"}, {2, "Alpha", "Beta", "Alpha/Beta"},
      {3, "Alpha", "Beta", "Beta/Alpha"}, {2, "Alpha", "", "Alpha/"},
  };
  for (const auto& c : cases) {
    form_.overlayIndex = c.overlay;
    // The current slot follows the overlay choice: odd indices make slot B current.
    gSpecIndex = static_cast<std::int16_t>(c.overlay % 2);
    gSlotName = {c.nameA, c.nameB};
    SpectrumName_Show();
    EXPECT_EQ(form_.labText, c.expected) << c.overlay;
  }
}

TEST_F(ViewServicesTest, SpectrumNameMarksADualFile) {
  test::TempDir dir;
  using namespace test::pdz;
  // A header of 16 channels with one count each. AppendDualBlock then adds a second spectrum block
  // of 100 counts a channel.
  test::ByteBuilder file = InstrumentFile(Header(23, 16), Extended(1), Counts(16, 1), 2);
  AppendDualBlock(file, Extended(2), Record(tube::kSize), Record(12), Counts(16, 100));
  const std::string path = dir.file("dual.pdz");
  file.writeTo(path);
  // A read returns 0 when it succeeds.
  ASSERT_EQ(Q5_QUARNEX(ReadPDZFile)(0, path.c_str()), 0u);
  ASSERT_NE(Q5_QUARNEX(IsDualPDZ)(), 0);

  form_.overlayIndex = 1;
  gSpecIndex = 1;
  gSlotName = {"Alpha", "Beta"};
  SpectrumName_Show();
  // A dual file adds " Dual" after the shown slot's name.
  EXPECT_EQ(form_.labText, "Beta Dual");
}

TEST_F(ViewServicesTest, DisplayScaleFollowsSpectrumAsCalibration) {
  const struct {
    bool loaded, calOpen;
    std::int16_t channels;
    double eVCh, startEv, channelStart;
    float axisScale, zoomMin;
  } cases[] = {
      {true, false, 2048, 20.0, 0.0, 0.0, 1.5f, 0.1171875f},     // 800 x 4 x 1.5 / 40960 eV
      {true, false, 1024, 10.0, 100.0, 10.0, 0.75f, 0.234375f},  // top (1024 - 10) x 10 + 100 eV
      {true, true, 2048, 20.0, 0.0, 0.0, 1.0f, 1.5625f},         // channel axis: 800 x 4 / 2048
      {false, false, 2048, 20.0, 0.0, 0.0, 9.0f, 7.0f},          // nothing loaded: unchanged
      {true, false, 2048, 0.0, 0.0, 0.0, 0.0f, 7.0f},            // no gain: no zoom to compute
      // An energy step that gives no positive finite scale: no scale, and the zoom stays.
      {true, false, 2048, 0.0, 100.0, 0.0, 0.0f, 7.0f},
      {true, false, 2048, -20.0, -1e6, 0.0, 0.0f, 7.0f},
      {true, false, 2048, std::nan(""), 0.0, 0.0, 0.0f, 7.0f},
      {true, false, 2048, 1e300, 0.0, 0.0, 0.0f, 7.0f},
      {true, false, 2048, 1e-300, 0.0, 0.0, 0.0f, 7.0f},
      {true, false, 2048, 20.0, -1e300, 0.0, 1.5f, 7.0f},  // no energy range
      {true, true, 0, 20.0, 0.0, 0.0, 1.0f, 7.0f},         // channel axis without channels
  };
  for (const auto& c : cases) {
    // Sentinel values show the cases in which the recalculation leaves the scale or the zoom
    // untouched.
    gAxisScale = 9.0f;
    gZoomMin = 7.0f;
    // The zoom is 800 x 4 x scale over the energy span: 3200 x 1.5 / 40960 = 0.1171875 for 2048
    // channels of 20 eV.
    gPicWidth = 800.0f;
    gPdzLoaded = c.loaded;
    gEnergyCalOpen = c.calOpen;
    PDZ_Header h = MakeHeader(c.channels, c.eVCh);
    h.StarteV = c.startEv;
    h.ChannelStart = c.channelStart;
    // Only the program's copy is written; the library's header is not touched here.
    gPDZHeader[0] = h;
    DisplayScale_Recalc();
    EXPECT_FLOAT_EQ(gAxisScale, c.axisScale) << c.channels << " " << c.eVCh;
    EXPECT_FLOAT_EQ(gZoomMin, c.zoomMin) << c.channels << " " << c.eVCh;
  }
}

TEST_F(ViewServicesTest, CurrentSpectrumClearEmptiesTheSlotButKeepsItsCounts) {
  const struct {
    bool testRunning;
    double seconds;
    const char* text;
  } cases[] = {
      {true, 180.0, "RSec:180.00"},
      {true, 1234.5, "RSec:1,234.50"},
      {false, 180.0, "LSec:0"},
  };
  for (const auto& c : cases) {
    gNumChannels = 100;
    gSpecIndex = 1;
    PDZ_Header header = MakeHeader(64, 20.0);
    header.Vacuum = 7;
    // The header goes to the library and the program's copy is blanked, so a vacuum of 7
    // afterwards proves the clear reads the header back.
    Q5_QUARNEX(PDZ_Header_Update)(1, &header);
    gPDZHeader[1] = PDZ_Header{};
    SetCounts(1, {5, 6, 7});
    PDZ_ExtendedHeader ext{};
    ext.RawCounts = 1234;
    ext.DurationTime = 9.5f;
    Q5_QUARNEX(PDZ_ExtendedHeader_Update)(1, &ext);
    // Both display arrays are filled so that only the current slot's (slot B, the second array)
    // can be seen to be cleared.
    gDisplaySpectrum = {1, 2, 3};
    gDisplayMax = 3;
    gDisplaySpectrum2 = {4, 5, 6};
    gDisplayMax2 = 6;
    // A running test shows its own time under "RSec:" with grouped digits; otherwise "LSec:0" is
    // shown.
    gTestRunning = c.testRunning;
    gTestTimeSec = c.seconds;
    // The clear must repaint exactly once.
    const int redraws = form_.redraws;

    CurrentSpectrum_Clear();

    EXPECT_EQ(gDurationText, c.text);
    EXPECT_EQ(form_.bar1["RunSec"], c.text);
    EXPECT_EQ(gDisplaySpectrum2, std::vector<std::int32_t>(102, 0));
    EXPECT_EQ(gDisplayMax2, 0);
    EXPECT_EQ(gDisplaySpectrum, (std::vector<std::int32_t>{1, 2, 3}));  // the other slot's display stays
    EXPECT_EQ(gDisplayMax, 3);
    EXPECT_EQ(Q5_QUARNEX(PDZSpec)(1, 1), 5);
    EXPECT_EQ(Q5_QUARNEX(PDZSpec)(1, 3), 7);
    EXPECT_EQ(Q5_QUARNEX(PDZRawCounts)(1), 0);
    EXPECT_EQ(Q5_QUARNEX(PDZDurationTime)(1), 0.0f);
    EXPECT_EQ(gPDZHeader[1].Vacuum, 7);  // read back from the library
    EXPECT_EQ(form_.redraws, redraws + 1);
  }
}

TEST_F(ViewServicesTest, ElementLineNamesComeFromTheEnergyTable) {
  ASSERT_EQ(Q5_QUARNEX(ReadEnergyTable)(nullptr, nullptr), 0u);
  gElementLines = {{0, 0}, {26, 0}, {19, 0}, {82, 7}, {29, 2}};
  gNumElementLines = 3;  // the last entry lies beyond the count
  // Entry 0 is never named; names start at index 1 and stop at gNumElementLines. A one-letter
  // symbol such as K is padded with a space.
  ElementLineCombo_Fill();
  EXPECT_EQ(form_.emList, (std::vector<std::string>{"FeKa1", "K Ka1", "PbLb1"}));

  gNumElementLines = 0;
  // A zero count empties the list.
  ElementLineCombo_Fill();
  EXPECT_TRUE(form_.emList.empty());

  const struct {
    std::int32_t index;
    ElementLine line;
    const char* name;
  } cases[] = {
      {1, {26, 0}, "FeKa1"}, {1, {19, 0}, "K Ka1"}, {1, {0, 0}, "??Ka1"}, {1, {82, 17}, "PbMb1"},
      {1, {26, 18}, ""},     {1, {26, -1}, ""},     {2, {26, 0}, ""},     {-1, {26, 0}, ""},
  };
  for (const auto& c : cases) {
    const std::vector<ElementLine> list = {{0, 0}, c.line};
    EXPECT_EQ(EnergyLine_Name(c.index, list), c.name) << c.index << " " << c.line.Z << " " << c.line.Line;
  }
}

TEST_F(ViewServicesTest, PeakIdClearEmptiesTheListAndTheSelector) {
  form_.emList = {"FeKa1", "CuKa1"};
  gElementLines = {{0, 0}, {26, 0}, {29, 0}};
  gNumElementLines = 2;
  gWindowCounts = {0, 1, 2, 3};
  gIntensities = {0, 4, 5, 6};
  gCurrentLine[1] = {26, 5};
  gLineSeries = 1;

  // The lists shrink to their entry 0; the window counts and intensities are left as two zeros.
  PeakID_Clear(0);

  EXPECT_EQ(gNumElementLines, 0);
  EXPECT_TRUE(form_.emList.empty());
  EXPECT_EQ(gElementLines.size(), 1u);
  EXPECT_EQ(gWindowCounts, (std::vector<double>{0, 0}));
  EXPECT_EQ(gIntensities, (std::vector<double>{0, 0}));
  EXPECT_EQ(gCurrentLine[1].Z, -1);
  EXPECT_EQ(gCurrentLine[1].Line, 0);
  EXPECT_EQ(gLineSeries, 0);
  // The Sort and Conc menus go back to "no coefficient file".
  EXPECT_EQ(form_.sortConcStates, (std::vector<std::int32_t>{-1}));
}

TEST_F(ViewServicesTest, ViewHomeResetsZoomGainAndCursor) {
  const struct {
    float zoomMin, picWidth;
    std::int32_t channels;
    float chanPerPixel, firstChan;
  } cases[] = {
      {0.5f, 500.0f, 30000, 8.0f, 0.0f},  // the cursor's half-width reaches below position 0
      {4.0f, 22.0f, 30000, 1.0f, 41.0f},  // 51 - 22 x 1 / 2.2
      {4.0f, 22.0f, 60, 1.0f, 39.0f},     // the right edge (61) beyond the last position 59
  };
  for (const auto& c : cases) {
    gZoomMin = c.zoomMin;
    gPicWidth = c.picWidth;
    gNumChannels = c.channels;
    // Each starting value differs from its expected result, so each reset is seen.
    gZoomSpan = 16.0f;
    gVertGain = 8.0f;
    gCursorChan = 900.0f;
    gFirstChan = 700.0f;
    const int redraws = form_.redraws;
    View_Home();
    EXPECT_FLOAT_EQ(gZoomSpan, c.zoomMin);
    EXPECT_FLOAT_EQ(gVertGain, 1.0f);
    // The cursor always returns to position 51.
    EXPECT_FLOAT_EQ(gCursorChan, 51.0f);
    EXPECT_FLOAT_EQ(gChanPerPixel, c.chanPerPixel);
    EXPECT_NEAR(gFirstChan, c.firstChan, 1e-4) << c.picWidth << " " << c.channels;
    EXPECT_EQ(form_.redraws, redraws + 1);
  }
}

TEST_F(ViewServicesTest, AfterChangeRebinsTheCountsAndNamesTheSpectrum) {
  LoadedSpectrum(0);
  ASSERT_FLOAT_EQ(gAxisScale, 1.5f);
  // A flat 100 with 200 in channel 2 makes bin 1 lean towards the higher count.
  std::vector<std::uint32_t> counts(64, 100);
  counts[1] = 200;
  SetCounts(0, counts);
  // The run name becomes slot A's name and the label's text.
  gRunName = "Sample 1";
  PDZ_ExtendedHeader ext{};
  ext.DurationTime = 12.25f;
  Q5_QUARNEX(PDZ_ExtendedHeader_Update)(0, &ext);
  // Set so that the refresh can be seen to turn the ROI windows off.
  gShowRoiWindows = true;

  Spectrum_AfterChange();

  // Bin 0 lies at the start of channel 1; bin 1 is 1.5 eV into it, towards channel 2's 200 counts.
  EXPECT_EQ(gDisplaySpectrum[0], 150);
  EXPECT_EQ(gDisplaySpectrum[1], 161);  // ((18.5 x 100 + 1.5 x 200) / 20) x 1.5
  // A flat stretch fills every bin with the count times the bin width, across channel ends too.
  for (std::size_t i = 40; i < 800; ++i) ASSERT_EQ(gDisplaySpectrum[i], 150) << i;
  // The bins stop three channels before the end.
  for (std::size_t i = 830; i < gDisplaySpectrum.size(); ++i) ASSERT_EQ(gDisplaySpectrum[i], 0) << i;
  EXPECT_EQ(gDisplaySpectrum.size(), 1282u);
  EXPECT_EQ(gMaxCounts, gDisplayMax);
  EXPECT_GE(gDisplayMax, 161);
  EXPECT_EQ(gSlotName[0], "Sample 1");
  EXPECT_EQ(form_.labText, "Sample 1");
  // With no test running, the extended header's 12.25 s is shown under "LSec:".
  EXPECT_EQ(form_.bar1["RunSec"], "LSec:12.25");
  EXPECT_EQ(form_.bar2["SigmaErr"], "");  // outside instrument mode
  EXPECT_FALSE(gShowRoiWindows);
  EXPECT_EQ(gPDZHeader[0].UpperCopyInUse, 1);  // the header is read back after the upper copy
  EXPECT_GE(form_.refreshes, 1) << "the main window repaints itself";
}

TEST_F(ViewServicesTest, AfterChangeKeepsTheRunningTestsTime) {
  LoadedSpectrum(0);
  PDZ_ExtendedHeader ext{};
  ext.DurationTime = 12.25f;
  Q5_QUARNEX(PDZ_ExtendedHeader_Update)(0, &ext);
  // While a test runs, its "RSec:" text outranks the spectrum's own 12.25 s.
  gTestRunning = true;
  gDurationText = "RSec:30.00";
  Spectrum_AfterChange();
  EXPECT_EQ(gDurationText, "RSec:30.00");
  EXPECT_EQ(form_.bar1["RunSec"], "RSec:30.00");
}

TEST_F(ViewServicesTest, AfterChangeOfADualFileShowsSlotBInBothArrays) {
  test::TempDir dir;
  using namespace test::pdz;
  Record header = Header(23, 64);
  // Gain mode 0 keeps the gain factor and the silver search out of this refresh.
  header.i16(hdr::kGainMode, 0);
  test::ByteBuilder file = InstrumentFile(header, Extended(1), std::vector<std::uint32_t>(64, 100), 2);
  AppendDualBlock(file, Extended(2), Record(tube::kSize), Record(12), std::vector<std::uint32_t>(64, 40));
  const std::string path = dir.file("dual.pdz");
  file.writeTo(path);
  ASSERT_EQ(Q5_QUARNEX(ReadPDZFile)(0, path.c_str()), 0u);
  ASSERT_NE(Q5_QUARNEX(IsDualPDZ)(), 0);
  // The program's copies are loaded from the library as a file load would leave them.
  Q5_QUARNEX(PDZ_Header_Read)(0, &gPDZHeader[0]);
  Q5_QUARNEX(PDZ_Header_Read)(1, &gPDZHeader[1]);
  // Instrument mode makes the SigmaErr panel show the firmware text.
  Q5_QUARNEX(Q5Mode_Set)(1);
  gSpecIndex = 1;
  gNumChannels = 64 * 20;
  gPdzLoaded = true;
  DisplayScale_Recalc();

  Spectrum_AfterChange();

  // Slot B holds the file's first spectrum (100 counts a channel); every bin is 100 x 1.5, also
  // the bins that cross a channel's end.
  for (std::size_t i = 0; i < 800; ++i) {
    ASSERT_EQ(gDisplaySpectrum[i], 150) << i;
    ASSERT_EQ(gDisplaySpectrum2[i], 150) << i;
  }
  EXPECT_EQ(gDisplayMax, 150);
  EXPECT_EQ(gDisplayMax2, 150);
  EXPECT_EQ(gStatusSigmaErrText, "Q5 VESPER");  // instrument mode, FPGA version 7
  EXPECT_EQ(form_.bar2["SigmaErr"], "Q5 VESPER");
}

// Counts of a symmetric peak over a flat background, so that its centroid is its centre channel.
void AddPeak(std::vector<std::uint32_t>& counts, std::size_t centre, std::uint32_t height) {
  // Heights halve at each step out from the centre, d from 0 to 5, and both sides match, so the
  // centroid lies exactly on 0-based index centre - 1. Indices are not checked, so the centre must
  // be at least 6 and at most the size minus 5.
  for (std::size_t d = 0; d < 6; ++d) {
    const std::uint32_t value = height >> d;
    counts[centre - 1 + d] += value;
    if (d > 0) counts[centre - 1 - d] += value;
  }
}

TEST_F(ViewServicesTest, ShiftModeSetsTheGainFactorFromTheSilverPeak) {
  ASSERT_EQ(Q5_QUARNEX(ReadEnergyTable)(nullptr, nullptr), 0u);
  PDZ_Header header = MakeHeader(2048, 20.0);
  header.GainMode = 1;
  header.GainFactor = 1.0;
  header.CentroidRange[0] = 200;
  header.CentroidRange[1] = 230;
  // The silver reference centroid. A peak found at 215 gives the factor 215 / 200 = 1.075.
  header.AgCentroid[0] = 200.0;
  // Both test peaks rise above this least count.
  header.MinCount = 500;
  SetHeader(0, header);
  std::vector<std::uint32_t> counts(2048, 10);
  // Centred at 0-based 215, inside the 200 to 230 search range.
  AddPeak(counts, 216, 1000);  // the reference peak in the silver search range
  AddPeak(counts, 321, 4000);  // iron Ka1 (6.40 keV) at 20 eV a channel, the strongest element
  SetCounts(0, counts);
  gNumChannels = 2048 * 20;
  gPdzLoaded = true;
  DisplayScale_Recalc();

  Spectrum_AfterChange();

  ASSERT_EQ(gMaxPeakZ, 26);
  // Centroids are 0-based channels: 215 for silver, 320 for iron. The zero channel lies where the
  // line through (keV, channel) of both peaks meets 0 keV.
  const double e0 = Q5_QUARNEX(EnergyTable_dblEnergy)(47, 0), e1 = Q5_QUARNEX(EnergyTable_dblEnergy)(47, 1);
  const double i0 = Q5_QUARNEX(EnergyTable_dblIntensity)(47, 0), i1 = Q5_QUARNEX(EnergyTable_dblIntensity)(47, 1);
  const double silverKeV = (e0 * i0 + e1 * i1) / (i0 + i1) / 1000.0;
  const double ironKeV = Q5_QUARNEX(EnergyTable_dblEnergy)(26, 0) / 1000.0;
  const double zero = 215.0 - silverKeV * (320.0 - 215.0) / (ironKeV - silverKeV);
  char expected[32];
  std::snprintf(expected, sizeof expected, "Zero:%.3f", zero);
  EXPECT_EQ(form_.bar2["Multi"], expected);
  EXPECT_DOUBLE_EQ(gPDZHeader[0].GainFactor, 215.0 / 200.0);
  // The new factor stays in the program's copy; the search range is left as it was set.
  PDZ_Header library{};
  Q5_QUARNEX(PDZ_Header_Read)(0, &library);
  // The library's header keeps its factor of 1.0; only the program's copy took 1.075.
  EXPECT_DOUBLE_EQ(library.GainFactor, 1.0);
  EXPECT_EQ(gPDZHeader[0].CentroidRange[1], 230);
  EXPECT_EQ(gPDZHeader[0].UpperCopyInUse, 1);
}

TEST_F(ViewServicesTest, ShiftModeWithoutAReferenceOnlyRebuildsTheUpperCopy) {
  PDZ_Header header = MakeHeader(2048, 20.0);
  header.GainMode = 1;
  header.GainFactor = 1.0;
  // A reference below 1 stops the silver search, so the factor is neither computed nor changed.
  header.AgCentroid[0] = 0.5;  // no usable reference centroid
  SetHeader(0, header);
  SetCounts(0, std::vector<std::uint32_t>(2048, 10));
  gPDZHeader[0].GainFactor = 2.0;  // the program's copy is not read back in this mode
  form_.bar2["Multi"] = "Zero:1.000";
  gNumChannels = 2048 * 20;

  Spectrum_AfterChange();

  // No zero is computed, so the Multi panel keeps its earlier text.
  EXPECT_EQ(form_.bar2["Multi"], "Zero:1.000");
  EXPECT_DOUBLE_EQ(gPDZHeader[0].GainFactor, 2.0);
  // The upper copy is rebuilt even without a reference.
  EXPECT_EQ(gPDZHeader[0].UpperCopyInUse, 1);
}

TEST_F(ViewServicesTest, OverlayClickSwitchesTheSlot) {
  gSlotName = {"Alpha", "Beta"};
  gDisplayMax = 10;
  gDisplayMax2 = 25;
  PDZ_ExtendedHeader ext{};
  ext.DurationTime = 4.5f;
  Q5_QUARNEX(PDZ_ExtendedHeader_Update)(1, &ext);
  const struct {
    std::int16_t overlay, slot;
    const char* name;
  } cases[] = {{3, 1, "Beta/Alpha"}, {2, 0, "Alpha/Beta"}, {1, 1, "Beta"}, {-1, 0, "Alpha"}};
  for (const auto& c : cases) {
    form_.overlayIndex = c.overlay;
    comboboxOverLay_Click();
    EXPECT_EQ(gSpecIndex, c.slot) << c.overlay;
    EXPECT_EQ(form_.labText, c.name) << c.overlay;
    // The vertical range always takes the larger of both slots' maxima (10 and 25).
    EXPECT_EQ(gMaxCounts, 25);
  }
  form_.overlayIndex = 1;
  // With slot B shown, the run seconds come from slot B's extended header: 4.5 s.
  comboboxOverLay_Click();
  EXPECT_EQ(form_.bar1["RunSec"], "LSec:4.50");
}

}  // namespace
}  // namespace q5::view
