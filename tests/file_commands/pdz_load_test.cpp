// The PDZ load against files built byte by byte, with a recording main window and message boxes.
#include "file_commands/pdz_load.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "evaluation/eval_services.h"
#include "platform/oleaut/oleaut.h"
#include "platform/win32/message_box.h"
#include "platform/win32/system.h"
#include "program/globals.h"
#include "program/library_binder.h"
#include "spectrum_library/calibration.h"
#include "spectrum_library/counts.h"
#include "spectrum_library/element_lines.h"
#include "spectrum_library/energy_table.h"
#include "spectrum_library/header_records.h"
#include "spectrum_view/view_rules.h"
#include "tests/support/box_recorder.h"
#include "tests/support/fake_main_form.h"
#include "tests/support/pdz_fixture.h"
#include "tests/support/temp_dir.h"

namespace q5::files {
namespace {

using namespace core;
namespace pdz = test::pdz;

// A fresh fixture, with its own fake main form, temporary folder and message box recorder, is
// built for each test. The program's globals are shared by all tests, so SetUp and TearDown reset
// the ones a test can leave behind.
class PdzLoad : public ::testing::Test {
 protected:
  // Every load ends by restoring the saved pointer, so the pointer histories expected below, {11,
  // 0}, end in this 0.
  void SetUp() override { gSavedMousePointer = 0; }
  // The system flags test installs a handler that captures a local counter by reference; clearing
  // it here keeps a later test's load from calling into a finished test's stack.
  void TearDown() override { SetAdjustQumSettingsHandler({}); }

  // Returns the full path inside the temporary folder. Tests pass it to Load, or set it as
  // gFileName themselves.
  std::string Write(const std::string& name, const test::ByteBuilder& file) {
    const std::string path = dir.file(name);
    file.writeTo(path);
    return path;
  }
  // An instrument-mode file (version 23, 2048 channels) with counts 5, 12, 19, ...
  std::string GoodFile(const std::string& name = "run.01.pdz", const pdz::Record& header = pdz::Header(23, 2048)) {
    return Write(name, pdz::InstrumentFile(header, pdz::Extended(), pdz::Counts(2048, 5)));
  }
  // LoadPdzFile takes no argument and reads the path from gFileName, so the global is set first.
  void Load(const std::string& path) {
    gFileName = path;
    LoadPdzFile();
  }
  // Reads the header the library holds for a slot, as distinct from gPDZHeader, the program's own
  // copy. The failure tests compare both to show that neither took the refused header.
  PDZ_Header LibraryHeader(std::uint32_t slot) {
    PDZ_Header h{};
    Q5_QUARNEX(PDZ_Header_Read)(slot, &h);
    return h;
  }

  test::FakeMainForm form;
  test::TempDir dir;
  test::BoxRecorder recorder;
  // A reference into the recorder, so tests can index and clear the recorded boxes directly.
  std::vector<test::RecordedBox>& boxes = recorder.boxes;
};

TEST_F(PdzLoad, AGoodFileBecomesTheCurrentSpectrum) {
  const std::string path = GoodFile();
  // Five nines give the display a size the load must change; the check of 40962 below shows the
  // resize.
  gDisplaySpectrum.assign(5, 9);
  Load(path);
  EXPECT_TRUE(gPdzLoaded);
  EXPECT_TRUE(boxes.empty());
  // The default name "run.01.pdz" gives "run.01", so only the last extension is removed from the
  // run and sample names.
  EXPECT_EQ(gRunName, "run.01");
  EXPECT_EQ(gSampleName, "run.01");
  EXPECT_EQ(gDataFolder, dir.path().string() + "/");
  EXPECT_EQ(gPDZHeader[0].NumChannels, 2048);
  EXPECT_EQ(gPDZHeader[0].eVCh, 20.0);
  // The count comment of GoodFile gives 5, 12, 19, so PDZSpec(0, 2) is the second count; channel
  // numbers here start at 1, as PDZSpec(0, 1) == 5 in the slot B test also shows.
  EXPECT_EQ(Q5_QUARNEX(PDZSpec)(0, 2), 12);
  // 40960 equals the file's 2048 channels times its 20.0 eV per channel; the display spectrum
  // holds two entries more.
  EXPECT_EQ(gNumChannels, 40960) << "the buffers are sized for the new spectrum";
  EXPECT_EQ(gDisplaySpectrum.size(), 40962u);
  EXPECT_EQ(form.instNameLabel, "XQ5-77");
  EXPECT_EQ(form.labText, "run.01") << "the spectrum name shows the run";
  EXPECT_EQ(form.pointerHistory, (std::vector<std::int16_t>{11, 0})) << "hourglass, then the saved pointer";
  EXPECT_FALSE(gDualPDZ);
  EXPECT_GT(form.refreshes, 0) << "the refresh repaints the main window";
}

// Instrument-mode files give a 60 % window width and tube menus that are checked but hidden. Older
// files give 100 % and visible menus, which are checked only when the header's times-2 byte is
// set.
TEST_F(PdzLoad, TheInstrumentModeOfTheFileSetsTheWindowWidthAndTheTubeMenus) {
  struct Case {
    const char* name;
    test::ByteBuilder file;
    double percent;
    bool checked, visible;
  };
  pdz::Record older = pdz::Header(19, 1024);
  pdz::Record olderTimes2 = pdz::Header(19, 1024);
  // Any nonzero value in the older header's times-2 byte is expected to count; 255 is the extreme
  // case.
  olderTimes2.u8(pdz::hdr::kTube + pdz::tube::kTimes2, 255);
  const Case cases[] = {
      {"instrument mode", pdz::InstrumentFile(pdz::Header(23, 2048), pdz::Extended(), pdz::Counts(2048, 1)), 60, true,
       false},
      {"older file", pdz::OlderFile(older, pdz::Counts(1024, 1)), 100, false, true},
      {"older file, times 2", pdz::OlderFile(olderTimes2, pdz::Counts(1024, 1)), 100, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Every case writes the same name, so each load reads the bytes just written over the last
    // ones.
    Load(Write("mode.pdz", c.file));
    ASSERT_TRUE(gPdzLoaded);
    EXPECT_EQ(Q5_QUARNEX(WindowWidthPercent_Get)(), c.percent);
    for (const char* item : {"mnuZELExtActuals", "mnuZELTimes2"}) {
      EXPECT_EQ(form.menus[item].checked, c.checked) << item;
      EXPECT_EQ(form.menus[item].visible, c.visible) << item;
    }
  }
}

TEST_F(PdzLoad, ARefusedVersionIsReportedAndLeavesNoSpectrum) {
  // A good load first puts a known header in slot 0, which the failed load must leave in place.
  Load(GoodFile());
  ASSERT_TRUE(gPdzLoaded);
  const PDZ_Header good = gPDZHeader[0];
  pdz::Record refused = pdz::Header(16, 4);
  // Writes a distinct instrument name into the refused header, so the label check at the end would
  // show it if the refused header leaked.
  for (std::size_t i = 0; i < 8; ++i) refused.u8(pdz::hdr::kInstName + i, static_cast<std::uint8_t>("REFUSED1"[i]));
  const std::string path = Write("old.pdz", pdz::OlderFile(refused, {1, 2, 3, 4}));
  // The display is filled with nines and its maximum set to 9, so the checks below can see that
  // the failed load clears both.
  gDisplaySpectrum.assign(gNumChannels + 2, 9);
  gDisplayMax = 9;
  Load(path);
  EXPECT_FALSE(gPdzLoaded);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, "Version number 16 for " + path + " is not valid.");
  EXPECT_EQ(boxes[0].title, "PDZ Read Error");
  EXPECT_EQ(boxes[0].flags, 16u);
  EXPECT_EQ(std::count(gDisplaySpectrum.begin(), gDisplaySpectrum.end(), 0),
            static_cast<std::ptrdiff_t>(gDisplaySpectrum.size()))
      << "the display is cleared";
  EXPECT_EQ(gDisplayMax, 0);
  // The slot name follows the file name even though the load was refused.
  EXPECT_EQ(gSlotName[0], "old");
  EXPECT_EQ(form.labText, "old");
  const PDZ_Header slot = LibraryHeader(0);
  EXPECT_EQ(std::memcmp(&slot, &good, sizeof good), 0) << "the refused file's header never reaches the slot";
  EXPECT_EQ(std::memcmp(&gPDZHeader[0], &good, sizeof good), 0);
  EXPECT_EQ(form.instNameLabel, "XQ5-77");
  EXPECT_EQ(form.pointerHistory.back(), 0);
}

// Garbage bytes and a refused header with an absurd eV per channel must not reach any redraw: the
// cursor readout has to keep using the header of the earlier good load.
TEST_F(PdzLoad, EveryRedrawOfAFailedLoadShowsTheHeaderOfBefore) {
  // The window's cursor readout during the load: what status bar 1 shows after each redraw.
  struct Watching : test::FakeMainForm {
    // Records, at each redraw, the channel text of the cursor readout and the eV per channel then
    // in slot 0.
    void ReDrawSpct() override {
      ++redraws;
      readouts.push_back(view::SpecCursor_Readout().chan);
      eVChs.push_back(gPDZHeader[0].eVCh);
    }
    std::vector<std::string> readouts;
    std::vector<double> eVChs;
  };
  Load(GoodFile());
  ASSERT_TRUE(gPdzLoaded);
  const PDZ_Header good = gPDZHeader[0];

  // Bytes of no format at all, and a refused version whose header is full of nonsense.
  std::mt19937 random(25);
  test::ByteBuilder noise;
  for (int i = 0; i < 9000; ++i) noise.u8(static_cast<std::uint8_t>(random()));
  pdz::Record wild = pdz::Header(16, 2048);
  // The version is refused, and this huge negative eV per channel would show up in the readout if
  // the header were used.
  wild.f64(pdz::hdr::kEvCh, -1.75e18);
  for (const std::string& path : {Write("noise.pdz", noise), Write("wild.pdz", pdz::OlderFile(wild, {1, 2, 3}))}) {
    SCOPED_TRACE(path);
    boxes.clear();
    Watching watching;
    // The cursor is placed at channel 300 so the readout has an energy to compute; with the wild
    // calibration that text would grow far longer than the 16-character bound checked below.
    gCursorX = 300;
    Load(path);
    EXPECT_FALSE(gPdzLoaded);
    ASSERT_EQ(boxes.size(), 1u);
    ASSERT_FALSE(watching.eVChs.empty()) << "the failed load clears and redraws the view";
    for (std::size_t i = 0; i < watching.eVChs.size(); ++i) {
      EXPECT_EQ(watching.eVChs[i], good.eVCh) << "redraw " << i << " shows " << watching.readouts[i];
      EXPECT_LT(watching.readouts[i].size(), 16u) << watching.readouts[i];
    }
    EXPECT_EQ(std::memcmp(&gPDZHeader[0], &good, sizeof good), 0);
  }
}

#ifdef Q5_MAKE_DEMO_PDZ
// The demonstration spectrum shows what a real 30-second test shows: the detector's and the
// instrument's temperatures and count rates, not the "-1" of a test without a detector block.
TEST_F(PdzLoad, TheDemonstrationSpectrumShowsTheReadingsOfARealTest) {
  // The demonstration file is made by the program whose path the build defines, fed with the
  // program's energy table.
  const std::string path = dir.file("demo.pdz");
  const std::string table = win32::ProgramFolder() + "/ZELEnergyTableRevision.csv";
  // Single quotes keep paths with spaces together for the shell, and the generator's output is
  // discarded; std::system returns 0 only when the command succeeded.
  const std::string command = std::string("'") + Q5_MAKE_DEMO_PDZ + "' '" + table + "' '" + path + "' >/dev/null";
  ASSERT_EQ(std::system(command.c_str()), 0);
  Load(path);
  ASSERT_TRUE(gPdzLoaded);
  EXPECT_EQ(form.bar1["Det"], "Det:-25.0C");
  EXPECT_EQ(form.bar1["Amb"], "Amb:86.5F");
  EXPECT_EQ(form.bar1["RunSec"], "LSec:30.00");
  const double raw = Q5_QUARNEX(PDZRawCounts_PerSec)(0);
  const double valid = Q5_QUARNEX(PDZValidCounts_PerSec)(0);
  EXPECT_GT(valid, 10000.0) << form.bar1["Valid"];
  EXPECT_NEAR(valid / raw, 0.95, 0.01) << "about 5 % of the pulses are rejected";
  EXPECT_EQ(form.bar1["Raw"].rfind("Raw:", 0), 0u);
  EXPECT_EQ(form.bar1["Raw"].find('-'), std::string::npos) << form.bar1["Raw"];
  // 28.5 s of live time is 95 % of the 30-second run, the same share as valid to raw counts above.
  EXPECT_NEAR(Q5_QUARNEX(PDZAccumLiveTime)(0), 28.5, 0.01);
  EXPECT_GT(Q5_QUARNEX(PDZValidCounts_Accum)(0), 0);
}
#endif

TEST_F(PdzLoad, AMissingFileKeepsThePreviousHeaderInTheSlot) {
  Load(GoodFile());
  ASSERT_TRUE(gPdzLoaded);
  const PDZ_Header good = gPDZHeader[0];
  const std::string missing = dir.file("nothing.pdz");
  Load(missing);
  EXPECT_FALSE(gPdzLoaded);
  ASSERT_EQ(boxes.size(), 1u);
  // A file that cannot be opened gets its own text, distinct from the version message.
  EXPECT_EQ(boxes[0].text, "Error reading " + missing);
  EXPECT_EQ(boxes[0].title, "PDZ Read Error");
  EXPECT_EQ(boxes[0].flags, 16u);
  const PDZ_Header slot = LibraryHeader(0);
  EXPECT_EQ(std::memcmp(&slot, &good, sizeof good), 0) << "not the emptied header of the failed read";
  EXPECT_EQ(std::memcmp(&gPDZHeader[0], &good, sizeof good), 0);
  // As with a refused version, the slot name still follows the failed file's name.
  EXPECT_EQ(gSlotName[0], "nothing");
  EXPECT_EQ(form.instNameLabel, "XQ5-77");
}

TEST_F(PdzLoad, AnEmptyInstrumentNameShowsAPlaceholder) {
  Load(dir.file("missing.pdz"));  // no earlier load: the written-back header is empty
  EXPECT_EQ(form.instNameLabel, "INST FILE #");

  pdz::Record header = pdz::Header(23, 2048);
  // Zeroes all eight bytes of the instrument name, so the label falls back to the placeholder even
  // though the load succeeds.
  for (std::size_t i = 0; i < 8; ++i) header.u8(pdz::hdr::kInstName + i, 0);
  Load(GoodFile("noname.pdz", header));
  ASSERT_TRUE(gPdzLoaded);
  EXPECT_EQ(form.instNameLabel, "INST FILE #");
}

// Each call performs a full load. The last good call shows that no failure state sticks from the
// two calls before it.
TEST_F(PdzLoad, PdzFileLoadFailedAnswersWhetherNoSpectrumIsLoaded) {
  const auto failed = [](const std::string& path) {
    gFileName = path;
    return PdzFile_LoadFailed();
  };
  EXPECT_FALSE(failed(GoodFile()));
  EXPECT_TRUE(failed(dir.file("missing.pdz")));
  EXPECT_TRUE(failed(Write("v16.pdz", pdz::OlderFile(pdz::Header(16, 4), {1, 2, 3, 4}))));
  EXPECT_FALSE(failed(GoodFile())) << "a good load after failures";
}

// ---- Keep flags --------------------------------------------------------------------------------

PDZ_Header PreviousHeader() {
  PDZ_Header h{};
  h.FormatVersion = 23;
  h.NumChannels = 2048;
  h.Compton_Start = 2000;
  h.Compton_End = 3000;
  h.IntensityRatioMode = 2;
  h.LBetaMask = 0x0101;
  h.GainMode = 4;
  h.GainFactor = 0.75;
  h.ZeroIntercept = -3.5;
  h.eVCh = 10.0;
  h.StarteV = 40.0;
  h.ChannelStart = 2.0;
  h.SystemFlags = 0;
  std::memcpy(h.InstName, "OLDNAME1", 8);
  return h;
}

// One flag per group of fields that a keep option or the ignore-gain setting can take from the
// previous header. gain stands for GainMode, GainFactor and ZeroIntercept together, calibration
// for eVCh, StarteV and ChannelStart.
struct KeptFields {
  bool comptonStart = false, comptonEnd = false, ratioMode = false, lBetaMask = false, gain = false,
       calibration = false, systemFlags = false, instName = false;
};

// Compares each group with the previous header when it is marked kept, else with the file's
// header. MinCount and Vacuum have no flag and are always expected from the file.
void ExpectFields(const PDZ_Header& got, const PDZ_Header& previous, const PDZ_Header& file, const KeptFields& kept) {
  const auto& from = [](bool keep, const PDZ_Header& p, const PDZ_Header& f) -> const PDZ_Header& {
    return keep ? p : f;
  };
  EXPECT_EQ(got.Compton_Start, from(kept.comptonStart, previous, file).Compton_Start);
  EXPECT_EQ(got.Compton_End, from(kept.comptonEnd, previous, file).Compton_End);
  EXPECT_EQ(got.IntensityRatioMode, from(kept.ratioMode, previous, file).IntensityRatioMode);
  EXPECT_EQ(got.LBetaMask, from(kept.lBetaMask, previous, file).LBetaMask);
  const PDZ_Header& gain = from(kept.gain, previous, file);
  EXPECT_EQ(got.GainMode, gain.GainMode);
  EXPECT_EQ(got.GainFactor, gain.GainFactor);
  EXPECT_EQ(got.ZeroIntercept, gain.ZeroIntercept);
  const PDZ_Header& calibration = from(kept.calibration, previous, file);
  EXPECT_EQ(got.eVCh, calibration.eVCh);
  EXPECT_EQ(got.StarteV, calibration.StarteV);
  EXPECT_EQ(got.ChannelStart, calibration.ChannelStart);
  EXPECT_EQ(got.SystemFlags, from(kept.systemFlags, previous, file).SystemFlags);
  EXPECT_EQ(std::memcmp(got.InstName, from(kept.instName, previous, file).InstName, 8), 0);
  EXPECT_EQ(got.MinCount, file.MinCount) << "fields without a flag always come from the file";
  EXPECT_EQ(got.Vacuum, file.Vacuum);
}

TEST_F(PdzLoad, KeepFlagsKeepTheirFieldsFromThePreviousHeader) {
  struct Case {
    std::vector<int> flags;
    bool ignoreGain;
    KeptFields kept;
  };
  // Option i keeps one group, in order from Compton start (0) to instrument name (7). Options 8 to
  // 16 keep nothing, and ignoring the gain alone keeps both the gain and the system flags.
  const Case cases[] = {
      {{}, false, {}},
      {{0}, false, {.comptonStart = true}},
      {{1}, false, {.comptonEnd = true}},
      {{2}, false, {.ratioMode = true}},
      {{3}, false, {.lBetaMask = true}},
      {{4}, false, {.gain = true}},
      {{5}, false, {.calibration = true}},
      {{6}, false, {.systemFlags = true}},
      {{7}, false, {.instName = true}},
      {{}, true, {.gain = true, .systemFlags = true}},
      {{8, 9, 10, 11, 12, 13, 14, 15, 16}, false, {}},
      {{0, 1, 2, 3, 4, 5, 6, 7}, false, {true, true, true, true, true, true, true, true}},
  };
  pdz::Record fileRecord = pdz::Header(23, 2048);
  fileRecord.i32(pdz::hdr::kSystemFlags, 0x40).f64(pdz::hdr::kStartEv, 5.0).f64(pdz::hdr::kChannelStart, 0.5);
  const std::string path = GoodFile("keep.pdz", fileRecord);
  // The file's header as the library reads it, with no flag in force.
  Load(path);
  const PDZ_Header file = LibraryHeader(0);
  form.statusBar2Visible = true;  // the evaluation is running: a file's system flags start nothing

  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "flags " << testing::PrintToString(c.flags) << ", ignore gain " << c.ignoreGain);
    const PDZ_Header previous = PreviousHeader();
    // The load takes kept fields from the program's entry for the slot, so that entry is set to
    // the previous header before each load.
    gPDZHeader[0] = previous;
    // All options are cleared first, so each case sets only the flags listed for it.
    gConvertOptions = {};
    for (int f : c.flags) gConvertOptions[static_cast<std::size_t>(f)] = true;
    gIgnorePDZGain = c.ignoreGain;
    Load(path);
    ASSERT_TRUE(gPdzLoaded);
    ExpectFields(gPDZHeader[0], previous, file, c.kept);
    // The kept values must reach the library's header too, not only the program's copy.
    ExpectFields(LibraryHeader(0), previous, file, c.kept);
    EXPECT_EQ(form.instNameLabel, c.kept.instName ? "OLDNAME1" : "XQ5-77");
  }
}

TEST_F(PdzLoad, TheTubeUpdateFlagOfTheFileBecomesTheUpdateOption) {
  // Any nonzero byte in the file becomes option 1; a zero byte becomes 0.
  const std::pair<int, int> cases[] = {{0, 0}, {1, 1}, {7, 1}, {255, 1}};
  for (const auto& [flag, option] : cases) {
    SCOPED_TRACE(flag);
    pdz::Record header = pdz::Header(23, 2048);
    header.u8(pdz::hdr::kTubeUpdateFlag, static_cast<std::uint8_t>(flag));
    // 9 is not a possible result, so each check shows that the load wrote the option.
    gUpdateXRayTube = 9;
    Load(GoodFile("tube.pdz", header));
    EXPECT_EQ(gUpdateXRayTube, option);
  }
}

// ---- Slots, dual files, running measurement, evaluation ------------------------------------------

TEST_F(PdzLoad, LoadsIntoSlotBWithoutTouchingSlotA) {
  Load(GoodFile("a.pdz"));
  const PDZ_Header a = gPDZHeader[0];
  // Slot index 1 makes the next load fill slot B.
  gSpecIndex = 1;
  Load(Write("b.pdz", pdz::OlderFile(pdz::Header(19, 1024), pdz::Counts(1024, 3))));
  EXPECT_TRUE(gPdzLoaded);
  EXPECT_EQ(gPDZHeader[1].NumChannels, 1024);
  EXPECT_EQ(Q5_QUARNEX(PDZSpec)(1, 1), 3);
  // Slot A's header and counts are checked against their values from before the slot B load.
  EXPECT_EQ(std::memcmp(&gPDZHeader[0], &a, sizeof a), 0);
  EXPECT_EQ(Q5_QUARNEX(PDZSpec)(0, 1), 5);
}

TEST_F(PdzLoad, ASingleFileAfterADualOneEmptiesSlotB) {
  test::ByteBuilder dual = pdz::InstrumentFile(pdz::Header(23, 2048), pdz::Extended(), pdz::Counts(2048, 5), 2);
  // Appends the dual file's second block, with counts starting at 50 where the first block's start
  // at 5.
  pdz::AppendDualBlock(dual, pdz::Extended(2), pdz::Record(pdz::tube::kSize), pdz::Record(12), pdz::Counts(2048, 50));
  Load(Write("dual.pdz", dual));
  ASSERT_TRUE(gPdzLoaded);
  EXPECT_TRUE(gDualPDZ);
  EXPECT_EQ(Q5_QUARNEX(PDZSpec)(1, 1), 5) << "slot B holds the file's first spectrum";
  PDZ_ExtendedHeader extB{};
  Q5_QUARNEX(PDZ_ExtendedHeader_Read)(1, &extB);
  ASSERT_NE(extB.RawCounts_Accum, 0u);

  // Slot B's display is filled with fives and its maximum set to 77, so the checks below can see
  // that the single-file load empties them.
  gDisplaySpectrum2.assign(gNumChannels + 2, 5);
  gDisplayMax2 = 77;
  Load(GoodFile("single.pdz"));
  ASSERT_TRUE(gPdzLoaded);
  EXPECT_FALSE(gDualPDZ);
  Q5_QUARNEX(PDZ_ExtendedHeader_Read)(1, &extB);
  EXPECT_EQ(extB.RawCounts_Accum, 0u);
  EXPECT_EQ(extB.DurationTime, 0.0f);
  EXPECT_EQ(gDisplayMax2, 0);
  EXPECT_EQ(std::count(gDisplaySpectrum2.begin(), gDisplaySpectrum2.end(), 0),
            static_cast<std::ptrdiff_t>(gDisplaySpectrum2.size()));

  // Without a dual file before it, slot B is left alone.
  PDZ_ExtendedHeader kept{};
  // Puts a nonzero value into slot B's extended header directly. The load before was a single
  // file, so the next single load must leave the value as it is.
  kept.RawCounts_Accum = 1234;
  Q5_QUARNEX(PDZ_ExtendedHeader_Update)(1, &kept);
  Load(GoodFile("single.pdz"));
  Q5_QUARNEX(PDZ_ExtendedHeader_Read)(1, &extB);
  EXPECT_EQ(extB.RawCounts_Accum, 1234u);
}

TEST_F(PdzLoad, ARunningMeasurementIsStoppedBeforeTheRead) {
  bool loadedWhenStopped = true;
  // Records gPdzLoaded at the moment of the stop. It was set true beforehand, so a stop that came
  // after the load had started would record what the load had already set.
  form.stopHook = [&] { loadedWhenStopped = gPdzLoaded; };
  const std::string path = GoodFile();
  gPdzLoaded = true;
  // With the stop button hidden, no measurement counts as running and no stop is clicked.
  form.cmdStopVisible = false;
  Load(path);
  EXPECT_EQ(form.stopClicks, 0);
  form.cmdStopVisible = true;
  Load(path);
  EXPECT_EQ(form.stopClicks, 1);
  EXPECT_TRUE(loadedWhenStopped) << "the stop comes before anything of the load";
  EXPECT_TRUE(gPdzLoaded);
}

TEST_F(PdzLoad, SystemFlagsStartTheEvaluationOnlyWhenItIsNotShown) {
  int adjusts = 0;
  SetAdjustQumSettingsHandler([&] { ++adjusts; });
  pdz::Record header = pdz::Header(23, 2048);
  header.i32(pdz::hdr::kSystemFlags, 1);
  const std::string path = GoodFile("qum.pdz", header);

  // A visible second status bar means the evaluation is shown, so system flag 1 must start nothing
  // and raise no box.
  form.statusBar2Visible = true;
  Load(path);
  EXPECT_EQ(adjusts, 0);
  EXPECT_TRUE(boxes.empty());

  form.statusBar2Visible = false;
  Load(path);
  EXPECT_TRUE(gPdzLoaded);
  const std::size_t boxesOfLoad = boxes.size();
  // This call repeats the start the load made. Its result says whether the menus should have been
  // adjusted, and its boxes double the count: one box from the load gives two here.
  const bool ready = eval::QUM_Init() == 0;
  EXPECT_EQ(adjusts, ready ? 1 : 0) << "the menus follow only a started evaluation";
  EXPECT_EQ(boxes.size(), 2 * boxesOfLoad) << "the load asked the evaluation exactly once";

  adjusts = 0;
  header.i32(pdz::hdr::kSystemFlags, 0);
  Load(GoodFile("plain.pdz", header));
  EXPECT_EQ(adjusts, 0);
}

TEST_F(PdzLoad, TheLBetaRuleMarksTheElementLinesByTheFilesMask) {
  VARIANT message, systemMessage;
  VariantInit(&message);
  VariantInit(&systemMessage);
  ASSERT_EQ(Q5_QUARNEX(ReadEnergyTable)(&message, &systemMessage), 0u);
  VariantClear(&message);
  VariantClear(&systemMessage);
  // The list pointer must outlive this test body, which a static guarantees.
  static SAFEARRAY* lBetaList = nullptr;  // the library keeps reading the list through this
  const std::string params = win32::ProgramFolder() + "/ZELParam.ini";
  ASSERT_EQ(Q5_QUARNEX(ReadZELParams)(params.c_str(), &lBetaList, gGainLineTable.data()), 0xFFFF);

  pdz::Record header = pdz::Header(23, 2048);
  header.u16(pdz::hdr::kLBetaMask, 0x0001);  // Lb for the first element of the list (82), La for the others
  const std::string path = GoodFile("lbeta.pdz", header);
  constexpr std::int16_t kLa1 = 5, kLb1 = 7;

  gElementLines = {{0, 0}, {82, kLa1}, {74, kLb1}, {26, 0}};
  gNumElementLines = 3;
  gLBetaRule = false;
  Load(path);
  // With the rule off, lead's La line is left unchanged.
  EXPECT_EQ(gElementLines[1].Line, kLa1) << "the rule is off";

  gLBetaRule = true;
  Load(path);
  ASSERT_TRUE(gPdzLoaded);
  // Mask bit 0 belongs to the list's first element, 82, so lead gets the Lb line. Tungsten has no
  // bit and is set back to La.
  EXPECT_EQ(gElementLines[1].Line, kLb1);
  EXPECT_EQ(gElementLines[2].Line, kLa1);
  EXPECT_EQ(gElementLines[3].Line, 0) << "K lines stay";
  EXPECT_EQ(gElementLines[0].Z, 0) << "item 0 is not part of the list";
}

}  // namespace
}  // namespace q5::files
