// Saving the current spectrum as a PDZ file: the header the save completes, the file it writes
// (read back through the library) and the names that follow a written file.
#include "file_commands/pdz_save.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "platform/win32/errors.h"
#include "program/globals.h"
#include "program/library_binder.h"
#include "spectrum_library/counts.h"
#include "spectrum_library/header_records.h"
#include "spectrum_library/library_info.h"
#include "spectrum_library/pdz_file.h"
#include "tests/support/fake_main_form.h"
#include "tests/support/pdz_fixture.h"
#include "tests/support/temp_dir.h"

namespace q5::files {
namespace {

using namespace core;
namespace pdz = test::pdz;

// The tube settings in force on the instrument, which every save is expected to write into the
// header when the tube is valid.
constexpr XRayTubeSettings kTubeInForce{35.0f, 20.0f, 35, 40, 0, 7, 9, 2, 0, 0};
// The layers the tests expect for filter 2. SetUp stores them as row index 1 of gFilterSpecs, so
// filter n uses row n − 1, and filters 0 and 6 have no row.
constexpr FilterLayer kRow2[3] = {{13, 250}, {22, 50}, {0, 0}};

// Compares the whole object byte by byte, padding included.
bool SameTube(const XRayTubeSettings& a, const XRayTubeSettings& b) { return std::memcmp(&a, &b, sizeof a) == 0; }
// A tube record read from a file: the reader sets the two switch bytes by the file's layout.
bool SameTubeRead(const XRayTubeSettings& read, const XRayTubeSettings& written) {
  // Compares only the bytes before ExtActuals, leaving out the switch bytes the reader fills in.
  return std::memcmp(&read, &written, offsetof(XRayTubeSettings, ExtActuals)) == 0;
}

class PdzSaveTest : public ::testing::Test {
 protected:
  // The rows other than filter 2's get values of their own (Z = row + 1, thickness 10 × layer), so
  // a save that took the wrong row would show.
  void SetUp() override {
    gSavedMousePointer = 0;
    gSpecIndex = 0;
    gXRayTube = kTubeInForce;
    gXRayADCValid = true;
    gUpdateXRayTube = 1;
    for (int row = 0; row < link::kFilterCount; ++row)
      for (int i = 0; i < link::kLayersPerFilter; ++i)
        gFilterSpecs[row][i] = {static_cast<std::int16_t>(row + 1), static_cast<std::int16_t>(10 * i)};
    for (int i = 0; i < 3; ++i) gFilterSpecs[1][i] = kRow2[i];
    // Names that a successful write replaces, so every test can see whether the save renamed
    // anything.
    gDataFolder = "/before/";
    gSampleName = "before";
    gSlotName = {"A name", "B name"};
  }

  // Reads a file built byte by byte into a slot and takes its header as the program's entry, as a
  // load does.
  void LoadSlot(std::uint32_t slot, const std::string& name, const test::ByteBuilder& file) {
    const std::string path = dir.file(name);
    file.writeTo(path);
    // ReadPDZFile answers 0 on success, which every later check of the slot depends on.
    ASSERT_EQ(Q5_QUARNEX(ReadPDZFile)(slot, path.c_str()), 0u);
    Q5_QUARNEX(PDZ_Header_Read)(slot, &gPDZHeader[slot]);
  }
  void LoadInstrumentRun(std::uint32_t slot = 0) {
    LoadSlot(slot, "run.pdz", pdz::InstrumentFile(pdz::Header(23, 2048), pdz::Extended(), pdz::Counts(2048, 5)));
  }
  // Reads channels from index 0 up to n − 1 of the slot; tests compare such lists before and after
  // a save.
  std::vector<std::int32_t> SlotCounts(std::uint32_t slot, int n) {
    std::vector<std::int32_t> counts;
    for (int i = 0; i < n; ++i) counts.push_back(Q5_QUARNEX(PDZSpec)(slot, static_cast<std::uint32_t>(i)));
    return counts;
  }

  test::FakeMainForm form;
  test::TempDir dir;
};

TEST_F(PdzSaveTest, WithoutWritingTheHeaderIsCompletedAndNoFileAppears) {
  pdz::Record noTube = pdz::Header(19, 1024);
  // A zero high voltage makes the file's own tube unusable, for the case where neither tube may be
  // sent.
  noTube.f32(pdz::hdr::kTube + pdz::tube::kHighVoltage, 0.0f);
  struct Case {
    const char* name;
    test::ByteBuilder file;
    bool tubeValid;
    std::uint8_t filter;
    bool layersFromTable;  // else the file's own layers stay
    std::uint8_t updateFlag;
  } const cases[] = {
      {"instrument mode, filter 2", pdz::InstrumentFile(pdz::Header(23, 2048), pdz::Extended(), pdz::Counts(2048, 5)),
       true, 2, true, 1},
      {"older layout keeps the layers", pdz::OlderFile(pdz::Header(19, 1024), pdz::Counts(1024, 1)), true, 2, false, 1},
      {"filter 0 has no row", pdz::InstrumentFile(pdz::Header(23, 2048), pdz::Extended(), pdz::Counts(2048, 5)), true,
       0, false, 1},
      {"filter 6 has no row", pdz::InstrumentFile(pdz::Header(23, 2048), pdz::Extended(), pdz::Counts(2048, 5)), true,
       6, false, 1},
      // The file's own tube is usable, so it may be sent.
      {"no tube calibration", pdz::InstrumentFile(pdz::Header(23, 2048), pdz::Extended(), pdz::Counts(2048, 5)), false,
       2, false, 1},
      {"no tube anywhere", pdz::OlderFile(noTube, pdz::Counts(1024, 1)), false, 2, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LoadSlot(0, "loaded.pdz", c.file);
    const PDZ_Header before = gPDZHeader[0];
    gXRayADCValid = c.tubeValid;
    gXRayTube.Filter = c.filter;
    gFileName = dir.file("not written.pdz");
    form.pointerHistory.clear();
    form.tubeLabel.clear();

    // A second argument of 0 only completes the header: no file may appear and no name may change.
    EXPECT_EQ(PdzSave(0, 0), 0);

    const PDZ_Header& after = gPDZHeader[0];
    // With a valid tube calibration the tube in force replaces the file's tube; without one, the
    // file's own tube stays.
    EXPECT_TRUE(SameTube(after.Tube, c.tubeValid ? gXRayTube : before.Tube));
    const FilterLayer* layers = c.layersFromTable ? kRow2 : before.FilterLayers;
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(after.FilterLayers[i].Z, layers[i].Z) << i;
      EXPECT_EQ(after.FilterLayers[i].Thickness, layers[i].Thickness) << i;
    }
    // The update flag and its saved copy drop to 0 only when no usable tube exists at all.
    EXPECT_EQ(after.TubeUpdateFlag, c.updateFlag);
    EXPECT_EQ(after.TubeUpdateFlagSaved, c.updateFlag);
    EXPECT_EQ(after.NumChannels, before.NumChannels);
    EXPECT_EQ(after.eVCh, before.eVCh);
    if (c.tubeValid) { EXPECT_EQ(form.tubeLabel.rfind("ZEL 35", 0), 0u) << form.tubeLabel; }
    EXPECT_EQ(form.pointerHistory, (std::vector<std::int16_t>{11, 0}));
    EXPECT_FALSE(std::filesystem::exists(gFileName));
    EXPECT_EQ(gSampleName, "before");
    EXPECT_EQ(gSlotName[0], "A name");
  }
}

TEST_F(PdzSaveTest, AWrittenFileReadsBackWithTheSameCountsAndNamesTheSpectrum) {
  LoadInstrumentRun();
  const std::vector<std::int32_t> counts = SlotCounts(0, 2048);
  // The name contains a space, and the written file's stem, without extension, becomes the sample
  // and slot A name.
  gFileName = dir.file("Alloy 9.pdz");

  EXPECT_EQ(PdzSave(0, 1), 0);

  EXPECT_EQ(gSampleName, "Alloy 9");
  EXPECT_EQ(gDataFolder, dir.path().string() + "/");
  EXPECT_EQ(gSlotName[0], "Alloy 9");
  EXPECT_EQ(gSlotName[1], "B name");
  EXPECT_EQ(form.labText, "Alloy 9");
  EXPECT_EQ(form.pointerHistory, (std::vector<std::int16_t>{11, 0}));

  // Reads the written file back into slot 1, so slot 0's counts stay as the reference.
  ASSERT_EQ(Q5_QUARNEX(ReadPDZFile)(1, gFileName.c_str()), 0u);
  EXPECT_EQ(SlotCounts(1, 2048), counts);
  PDZ_Header read{};
  Q5_QUARNEX(PDZ_Header_Read)(1, &read);
  EXPECT_EQ(read.NumChannels, 2048);
  EXPECT_TRUE(SameTubeRead(read.Tube, kTubeInForce));
  EXPECT_EQ(read.FilterLayers[0].Z, kRow2[0].Z);
  EXPECT_EQ(read.FilterLayers[1].Thickness, kRow2[1].Thickness);
  EXPECT_EQ(read.TubeUpdateFlag, 1);
}

TEST_F(PdzSaveTest, SpectrumBKeepsItsOwnHeader) {
  LoadInstrumentRun(0);
  pdz::Record other = pdz::Header(23, 2048);
  // Slot B's eV per channel and duration differ from slot A's, so a save that used A's header
  // would show.
  other.f64(pdz::hdr::kEvCh, 10.0).f64(pdz::hdr::kDurationSec, 60.0);
  LoadSlot(1, "other.pdz", pdz::InstrumentFile(other, pdz::Extended(2), pdz::Counts(2048, 900)));
  const std::vector<std::int32_t> counts = SlotCounts(1, 2048);
  PDZ_Header a{};
  Q5_QUARNEX(PDZ_Header_Read)(0, &a);
  const PDZ_Header aEntry = gPDZHeader[0];
  gSpecIndex = 1;
  gFileName = dir.file("B.pdz");

  EXPECT_EQ(PdzSave(1, 1), 0);

  EXPECT_EQ(gPDZHeader[1].eVCh, 10.0);
  EXPECT_TRUE(SameTube(gPDZHeader[1].Tube, kTubeInForce));
  PDZ_Header aAfter{};
  Q5_QUARNEX(PDZ_Header_Read)(0, &aAfter);
  // Slot A is checked both in the library and in the program's entry.
  EXPECT_EQ(std::memcmp(&aAfter, &a, sizeof a), 0) << "spectrum A is not touched";
  EXPECT_EQ(std::memcmp(&gPDZHeader[0], &aEntry, sizeof aEntry), 0);

  ASSERT_EQ(Q5_QUARNEX(ReadPDZFile)(0, gFileName.c_str()), 0u);
  PDZ_Header read{};
  Q5_QUARNEX(PDZ_Header_Read)(0, &read);
  EXPECT_EQ(read.eVCh, 10.0);
  EXPECT_TRUE(SameTubeRead(read.Tube, kTubeInForce));
  EXPECT_EQ(SlotCounts(0, 2048), counts);
}

// The slot named is saved whichever one is shown: a measurement fills spectrum A while B is shown.
TEST_F(PdzSaveTest, TheSlotNamedIsSavedWhicheverIsShown) {
  LoadInstrumentRun(0);
  const std::vector<std::int32_t> countsA = SlotCounts(0, 2048);
  LoadSlot(1, "other.pdz", pdz::InstrumentFile(pdz::Header(23, 2048), pdz::Extended(2), pdz::Counts(2048, 900)));
  // Slot B is shown while slot A is saved.
  gSpecIndex = 1;
  gFileName = dir.file("A.pdz");

  EXPECT_EQ(PdzSave(0, 1), 0);

  ASSERT_EQ(Q5_QUARNEX(ReadPDZFile)(1, gFileName.c_str()), 0u);
  EXPECT_EQ(SlotCounts(1, 2048), countsA);
  EXPECT_EQ(gSlotName[0], "A");
}

TEST_F(PdzSaveTest, AFailedWriteAnswersItsCodeAndLeavesTheNames) {
  LoadInstrumentRun();
  struct Case {
    const char* name;
    std::int16_t slot;
    std::string path;
  } const cases[] = {
      {"folder missing", 0, dir.file("gone") + "/Alloy.pdz"},
      {"no such slot", 2, dir.file("Alloy.pdz")},
      {"negative slot", -1, dir.file("Alloy.pdz")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    gSpecIndex = c.slot;
    gFileName = c.path;
    form.pointerHistory.clear();
    form.labText = "shown";

    EXPECT_NE(PdzSave(c.slot, 1), 0);

    EXPECT_FALSE(std::filesystem::exists(c.path));
    EXPECT_EQ(gSampleName, "before");
    EXPECT_EQ(gDataFolder, "/before/");
    EXPECT_EQ(gSlotName[0], "A name");
    EXPECT_EQ(form.labText, "shown");
    // Even a failed save restores the saved pointer.
    EXPECT_EQ(form.pointerHistory, (std::vector<std::int16_t>{11, 0})) << "the pointer comes back";
  }
}

// The text spectrum's writer answers only through the last error: its file counts as written only
// when a new one is in place.
TEST(TextSpectrumSave, AFileCountsAsWrittenOnlyWhenANewOneIsInPlace) {
  using Write = std::function<void(const std::string&)>;
  const Write nothing = [](const std::string&) {};
  // Writes a temporary file and renames it over the path, so a new file is in place afterwards.
  const Write replace = [](const std::string& path) {
    std::ofstream(path + ".new") << "1\r\n";
    std::filesystem::rename(path + ".new", path);
  };
  const struct {
    const char* what;
    bool oldFile;
    Write write;
    std::int32_t answer;
  } cases[] = {
      {"a new file", false, replace, 0},
      {"an old file replaced", true, replace, 0},
      {"success answered, nothing written", false, nothing, win32::kErrorIoDevice},
      {"success answered, the old file left", true, nothing, win32::kErrorIoDevice},
      {"a failed step", true, [](const std::string&) { win32::SetLastError(win32::kErrorDiskFull); },
       win32::kErrorDiskFull},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    test::TempDir dir;
    const std::string path = dir.file("run.txt");
    if (c.oldFile) std::ofstream(path) << "old";
    win32::SetLastError(win32::kErrorDiskFull);  // whatever came before does not count
    EXPECT_EQ(TextSpectrum_SaveBy(path, c.write), c.answer);
  }
}

}  // namespace
}  // namespace q5::files
