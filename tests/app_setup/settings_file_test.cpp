// The settings file Q5KORU.Mca: its byte layout, the reader's rules, the defaults, and what happens
// to files the program cannot use or cannot write.
#include "app_setup/settings_file.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

#include "app_setup/startup_steps.h"
#include "instrument_link/port_module.h"
#include "platform/oleaut/oleaut.h"
#include "platform/win32/errors.h"
#include "platform/win32/system.h"
#include "platform/win32/text.h"
#include "program/globals.h"
#include "program/library_binder.h"
#include "spectrum_library/energy_table.h"
#include "spectrum_library/header_records.h"
#include "spectrum_library/library_info.h"
#include "tests/support/box_recorder.h"
#include "tests/support/byte_builder.h"
#include "tests/support/fake_main_form.h"
#include "tests/support/temp_dir.h"

namespace q5::setup {
namespace {

using namespace q5::core;

using test::ByteBuilder;

// Reads the whole file as raw bytes. A path that cannot be opened gives an empty vector, so a
// missing file and an empty one compare the same.
std::vector<std::uint8_t> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<std::uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Truncates, then writes the bytes exactly. The tests use it to plant settings images, the older
// `.bad` files and the one-byte sound files.
void WriteFile(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Pokes little-endian values into an image by 1-based position.
void PutI16(std::vector<std::uint8_t>& image, std::size_t pos, std::int16_t v) {
  // Positions are 1-based, as in the layout the tests describe, so the low byte goes to index
  // pos-1 and the high byte to pos. For example, PutI16(image, 1, 23) stores 0x17, 0x00 in the
  // first two bytes.
  image[pos - 1] = static_cast<std::uint8_t>(v);
  image[pos] = static_cast<std::uint8_t>(static_cast<std::uint16_t>(v) >> 8);
}
// Copies the value's bytes as the host holds them, starting at 1-based pos. The float and double
// fields of the image are written this way.
void PutF32(std::vector<std::uint8_t>& image, std::size_t pos, float v) { std::memcpy(&image[pos - 1], &v, 4); }
void PutF64(std::vector<std::uint8_t>& image, std::size_t pos, double v) { std::memcpy(&image[pos - 1], &v, 8); }
// The OR is done in int and only then narrowed, so bytes 0xFF, 0xFF read back as -1, which is how
// negative counts and switches are checked.
std::int16_t GetI16(const std::vector<std::uint8_t>& image, std::size_t pos) {
  return static_cast<std::int16_t>(image[pos - 1] | (image[pos] << 8));
}
// Reads from 1-based pos up to the first NUL. The text fields are checked through this, so a field
// written empty reads as "".
std::string GetText(const std::vector<std::uint8_t>& image, std::size_t pos) {
  return std::string(reinterpret_cast<const char*>(&image[pos - 1]));
}

// A state of every stored setting, different from the defaults wherever it can be.
struct Sample {
  // The sound paths live in the test's temporary folder, which changes from run to run, so they
  // travel with the sample and are not fixed in the image.
  std::string startSound, endSound;
};

// Sets every global the settings file stores. Each colour is 0x010203 times its 1-based item
// number, so item 2 is 0x020406. The first font's name differs in length from the rest, so the
// first record has its own size. gElementLines slot 0 is left unused, and slots 1 to 3 match
// gNumElementLines.
void SetSampleState(const Sample& s) {
  gMaxPeakHeight = 1.25f;
  gPreviewLeft = 100;
  gPreviewTop = 200;
  gPreviewWidth = 3000;
  gPreviewHeight = 4000;
  gPreviewColWidth = {0, 600, 700};
  gPreviewSortColumn = 1;
  gPreviewSortOrder = 1;
  for (int i = 0; i < kDisplayItems; ++i) gDisplayColors[i] = 0x010203 * (i + 1);
  gDisplayFonts[0] = {"DejaVu Sans", 10, -1};
  for (int i = 1; i < kDisplayItems; ++i) gDisplayFonts[i] = {"Mono", 9, 0};
  gProcFlags = 5;
  gPlotStyle = true;
  gLBetaRule = true;
  gMainLeft = 300;
  gMainTop = 400;
  gMainWidth = 9000;
  gMainHeight = 7000;
  gAutoSaveTXT = 1;
  gAutoSavePDZ = 0;
  gAutoSaveCSV = 1;
  gAutoSave = 0;
  gTestTimeSec = 42.5;
  gDataFolder = "/data/run/";
  gNumElementLines = 3;
  gElementLines = {{0, 0}, {26, 0}, {29, 1}, {82, 5}};
  gSoundDisabled = {-1, 0};
  gSoundFile = {s.startSound, s.endSound};
  gGridMode = 3;
  gWarningBeep = 1;
  gSampleName = "Alloy-1";
  gElementRange = {20, 40};
  gCalEnergy1 = 6.4;
  gCalEnergy2 = 8.05;
  gBaudIndex = 1;
  gCommPort = 3;
  gCommType = 2;
  gMotorolaFormat = 1;
  gEvenParity = 1;
}

// The file the sample state gives, stated field by field apart from the writer.
std::vector<std::uint8_t> SampleImage(const Sample& s) {
  // Builds the file byte by byte without the writer's code, so comparing against it tests the
  // writer and not itself.
  ByteBuilder b;
  // padTo(n) extends the image to n bytes, so the next field starts at 1-based position n+1. Thus
  // the version 23 sits at 1, the layout marker 12.0 at 5 and the peak height at 41.
  b.i16(23).padTo(4).f32(12.0f).padTo(40).f32(1.25f);
  // The window values follow the peak height from 45. Two column widths are stored but column 0 is
  // not, then one four-byte and one two-byte value end at 62, and the gap runs to 104.
  b.i16(100).i16(200).i16(3000).i16(4000).i16(600).i16(700).i32(1).i16(1);
  b.padTo(104);
  // Nine four-byte colours fill 105 to 140.
  for (int i = 0; i < 9; ++i) b.i32(0x010203 * (i + 1));
  // A font record is a two-byte name length, the name without a terminator, the size and the bold
  // value. The first record takes 17 bytes and the other eight take 10 each, so together they fill
  // 141 to 237 of the block that ends at 268.
  b.u16(11).bytes("DejaVu Sans").i16(10).i16(-1);
  for (int i = 1; i < 9; ++i) b.u16(4).bytes("Mono").i16(9).i16(0);
  // Processing flags sit at 269 and plot style at 271. L-beta sits at 279, after a gap of six
  // bytes.
  b.padTo(268).i16(5).i16(-1).padTo(278).i16(-1);
  // The main window's left, top, width and height take 281 to 288.
  b.i16(300).i16(400).i16(9000).i16(7000);
  // The autosave bytes sit at 289 and 290, then at 292 and 293 after a one-byte gap. The test time
  // is a double at 294.
  b.u8(1).u8(0).padTo(291).u8(1).u8(0).f64(42.5);
  // The data folder field runs from 302 to 721, which is 420 bytes. The element count is at 723,
  // and (Z, line) pairs start at 725. Slot 0 of the list is never stored.
  b.bytes("/data/run/").padTo(722).i16(3).i16(26).i16(0).i16(29).i16(1).i16(82).i16(5);
  // The two sound switches sit at 846 and 848. The start sound fills 850 to 1130 and the end sound
  // 1131 to 1411, each 281 bytes.
  b.padTo(845).i16(-1).i16(0).bytes(s.startSound).padTo(1130).bytes(s.endSound);
  // Grid sits at 1413 and beep at 1415. The sample name fills 1417 to 1618 (202 bytes), and the
  // element range sits at 1619 and 1621.
  b.padTo(1412).i16(3).i16(1).bytes("Alloy-1").padTo(1618).i16(20).i16(40);
  // The calibration floats sit at 1665 and 1669. Baud, port, type, Motorola format and parity
  // follow from 1673, with parity ending the image at byte 1682.
  b.padTo(1664).f32(6.4f).f32(8.05f).i16(1).i16(3).i16(2).i16(1).i16(1);
  return b.data();
}

// Checks only some entries, such as column widths 1 and 2 and fonts 0 and 8. The byte comparison
// in the first test covers the rest of what the sample writes.
void ExpectSampleState(const Sample& s) {
  EXPECT_EQ(gMaxPeakHeight, 1.25f);
  EXPECT_EQ(gPreviewLeft, 100);
  EXPECT_EQ(gPreviewTop, 200);
  EXPECT_EQ(gPreviewWidth, 3000);
  EXPECT_EQ(gPreviewHeight, 4000);
  EXPECT_EQ(gPreviewColWidth[1], 600);
  EXPECT_EQ(gPreviewColWidth[2], 700);
  EXPECT_EQ(gPreviewSortColumn, 1);
  EXPECT_EQ(gPreviewSortOrder, 1);
  for (int i = 0; i < kDisplayItems; ++i) EXPECT_EQ(gDisplayColors[i], 0x010203 * (i + 1));
  EXPECT_EQ(gDisplayFonts[0].Name, "DejaVu Sans");
  EXPECT_EQ(gDisplayFonts[0].Size, 10);
  EXPECT_EQ(gDisplayFonts[0].Bold, -1);
  EXPECT_EQ(gDisplayFonts[8].Name, "Mono");
  EXPECT_EQ(gDisplayFonts[8].Bold, 0);
  EXPECT_EQ(gProcFlags, 5);
  EXPECT_TRUE(gPlotStyle);
  EXPECT_TRUE(gLBetaRule);
  EXPECT_EQ(gMainLeft, 300);
  EXPECT_EQ(gMainTop, 400);
  EXPECT_EQ(gMainWidth, 9000);
  EXPECT_EQ(gMainHeight, 7000);
  EXPECT_EQ(gAutoSaveTXT, 1);
  EXPECT_EQ(gAutoSavePDZ, 0);
  EXPECT_EQ(gAutoSaveCSV, 1);
  EXPECT_EQ(gAutoSave, 0);
  EXPECT_EQ(gTestTimeSec, 42.5);
  EXPECT_EQ(gDataFolder, "/data/run/");
  ASSERT_EQ(gNumElementLines, 3);
  ASSERT_GE(gElementLines.size(), 4u);
  EXPECT_EQ(gElementLines[1].Z, 26);
  EXPECT_EQ(gElementLines[2].Line, 1);
  EXPECT_EQ(gElementLines[3].Z, 82);
  EXPECT_EQ(gElementLines[3].Line, 5);
  EXPECT_EQ(gSoundDisabled[0], -1);
  EXPECT_EQ(gSoundDisabled[1], 0);
  EXPECT_EQ(gSoundFile[0], s.startSound);
  EXPECT_EQ(gSoundFile[1], s.endSound);
  EXPECT_EQ(gGridMode, 3);
  EXPECT_EQ(gWarningBeep, 1);
  EXPECT_EQ(gSampleName, "Alloy-1");
  EXPECT_EQ(gElementRange[0], 20);
  EXPECT_EQ(gElementRange[1], 40);
  EXPECT_EQ(gCalEnergy1, 6.4);
  EXPECT_EQ(gCalEnergy2, 8.05);
  EXPECT_EQ(gBaudIndex, 1);
  EXPECT_EQ(gCommPort, 3);
  EXPECT_EQ(gCommType, 2);
  EXPECT_EQ(gMotorolaFormat, 1);
  EXPECT_EQ(gEvenParity, 1);
}

// Every value back at a start state the sample differs from.
void ClearState() {
  // Starts from the program's defaults and then zeroes every stored value. A load that skipped any
  // field would then leave a value the sample never has.
  Globals_InitDefaults();
  gMaxPeakHeight = 0;
  gPreviewLeft = gPreviewTop = gPreviewWidth = gPreviewHeight = 0;
  gPreviewColWidth = {};
  gPreviewSortColumn = 0;
  gPreviewSortOrder = 0;
  gDisplayColors = {};
  gDisplayFonts = {};
  gProcFlags = 0;
  gPlotStyle = gLBetaRule = false;
  gMainLeft = gMainTop = gMainWidth = gMainHeight = 0;
  gAutoSaveTXT = gAutoSavePDZ = gAutoSaveCSV = gAutoSave = 0;
  gTestTimeSec = 0;
  gDataFolder.clear();
  // One empty entry keeps slot 0, which the element list does not use.
  gElementLines.assign(1, ElementLine{});
  gSoundDisabled = {};
  gSoundFile = {};
  gWarningBeep = 0;
  gSampleName.clear();
  gElementRange = {};
  gCalEnergy1 = gCalEnergy2 = 0;
  gBaudIndex = 0;
  gCommPort = 0;
  gCommType = 0;
  gMotorolaFormat = 0;
  gEvenParity = 0;
}

// Column 0 of the energy table for atomic number z, divided by 1000. The default calibration test
// below compares this with gCalEnergy1 in keV.
double TableKeV(std::uint32_t z) { return Q5_QUARNEX(EnergyTable_dblEnergy)(z, 0) / 1000.0; }

class SettingsFileTest : public ::testing::Test {
 protected:
  // The energy table is read before anything else because the default calibration energies come
  // from it.
  void SetUp() override {
    VARIANT message, title;
    VariantInit(&message);
    VariantInit(&title);
    // A nonzero result fails setup. VariantClear then releases whatever the call put into the
    // message and title.
    ASSERT_EQ(Q5_QUARNEX(ReadEnergyTable)(&message, &title), 0u);
    VariantClear(&message);
    VariantClear(&title);
    // The base name picks the settings file's name, and the mode test below shows it also picks
    // the instrument mode and baud rate.
    SetProgramBaseName("Q5KORU");
    ClearState();
    settings = dir.file("Q5KORU.Mca");
    // Every Settings_Load and Settings_Save call goes through gFileName, so the tests work only
    // inside the temporary folder.
    gFileName = settings;
    // The sample's sound paths name files that exist, so the reader has real files behind them.
    sample = {dir.file("start.wav"), dir.file("end.wav")};
    WriteFile(sample.startSound, {1});
    WriteFile(sample.endSound, {2});
  }

  // The sample image with one change, written as the settings file.
  void WriteSample(const std::function<void(std::vector<std::uint8_t>&)>& change = {}) {
    // With no change given, the file is the sample image exactly.
    std::vector<std::uint8_t> image = SampleImage(sample);
    if (change) change(image);
    WriteFile(settings, image);
  }

  // The temporary folder that holds the settings file and the two sound files.
  test::TempDir dir;
  // Records the menus, the element list, the font and the baud clicks that loading and port set-up
  // apply to the main form.
  test::FakeMainForm form;
  std::string settings;
  Sample sample;
};

// The saved bytes must equal the independently built image. Clearing and loading must then restore
// every value.
TEST_F(SettingsFileTest, SavedFileHasEveryValueAtItsPositionAndReadsBackTheSameState) {
  SetSampleState(sample);
  Settings_Save();
  const std::vector<std::uint8_t> written = ReadFile(settings);
  ASSERT_EQ(written.size(), kSettingsFileBytes);
  EXPECT_EQ(written, SampleImage(sample));

  ClearState();
  // Set before the load so the test can show that loading resets it.
  gShowRoiWindows = true;
  Settings_Load();
  ExpectSampleState(sample);
  EXPECT_FALSE(gShowRoiWindows);
  // The caption follows the stored port number 3. The element list gets one entry for each of the
  // three stored lines.
  EXPECT_EQ(form.menus["MnComm(0)"].caption, "COMM 3");
  EXPECT_EQ(form.emList.size(), 3u);
  // Reading leaves the file as it was.
  EXPECT_EQ(ReadFile(settings), written);
}

TEST_F(SettingsFileTest, OldFileBytesThatNoFieldCoversKeepTheirValues) {
  // Filling with 0xAB, with only version 23 at position 1, makes every byte the writer leaves
  // alone easy to see after the save.
  std::vector<std::uint8_t> old(kSettingsFileBytes, 0xAB);
  PutI16(old, 1, 23);
  WriteFile(settings, old);
  SetSampleState(sample);
  Settings_Save();
  const std::vector<std::uint8_t> written = ReadFile(settings);
  ASSERT_EQ(written.size(), kSettingsFileBytes);
  // Each position lies outside every field. For example, 3 and 4 lie between the version and the
  // marker, 291 between the PDZ and CSV bytes, and 738 inside the fourth element slot when only
  // three are counted.
  for (std::size_t pos : {3, 4, 9, 40, 63, 104, 273, 278, 291, 722, 738, 845, 1623, 1664}) {
    EXPECT_EQ(written[pos - 1], 0xAB) << "position " << pos;
  }
  // Bytes between the font records' end and the processing bits belong to no field either.
  EXPECT_EQ(written[268 - 1], 0xAB);
  // The blanking of the text fields reaches what the fields own, and 1412 with the sound paths.
  for (std::size_t pos : {721, 1411, 1412, 1618}) EXPECT_EQ(written[pos - 1], 0) << "position " << pos;
  // The fields themselves are those of a new file.
  std::vector<std::uint8_t> expected = SampleImage(sample);
  // The first byte of each field matches the sample image. These are the version, peak height,
  // colours, fonts, flags, data folder, switches, grid, sample name, range, calibration and
  // parity.
  for (std::size_t pos : {1, 41, 105, 141, 269, 302, 723, 846, 1413, 1417, 1619, 1665, 1681}) {
    EXPECT_EQ(written[pos - 1], expected[pos - 1]) << "position " << pos;
  }
}

// In version 22 the grid and beep values sit at 1189 and 1337, inside what version 23 uses for the
// end sound. The values at 1413 and 1415 are ignored.
TEST_F(SettingsFileTest, Version22ReadsOptionsAtOlderPlacesAndIsWrittenBackAs23) {
  std::vector<std::uint8_t> image = SampleImage(sample);
  PutI16(image, 1, 22);
  PutI16(image, 1189, 2);  // grid
  PutI16(image, 1337, 0);  // beep
  PutI16(image, 1413, 1);  // not read in this version
  PutI16(image, 1415, 1);
  WriteFile(settings, image);
  // The switches are set off before the load. The image holds -1 at 846, so seeing 0 afterwards
  // shows version 22 does not read them.
  gSoundDisabled = {0, 0};
  Settings_Load();

  EXPECT_EQ(gSettingsFileVersion, 22);
  EXPECT_EQ(gGridMode, 2);
  EXPECT_EQ(gWarningBeep, 0);
  EXPECT_EQ(gSoundDisabled[0], 0);  // the switches stay off
  const std::string home = win32::ProgramFolder();
  // With no sound paths read, both sounds fall back to the named files in the program folder.
  EXPECT_EQ(gSoundFile[0], home + "/SeqRuns_Start.wav");
  EXPECT_EQ(gSoundFile[1], home + "/SeqRuns_Stop.wav");
  EXPECT_EQ(gSampleName, "Alloy-1");
  EXPECT_EQ(gCommPort, 3);

  // Saving writes the full version 23 layout. The grid and beep move to 1413 and 1415, and the
  // default start sound lands at 850.
  Settings_Save();
  const std::vector<std::uint8_t> written = ReadFile(settings);
  ASSERT_EQ(written.size(), kSettingsFileBytes);
  EXPECT_EQ(GetI16(written, 1), 23);
  EXPECT_EQ(GetI16(written, 1413), 2);
  EXPECT_EQ(GetI16(written, 1415), 0);
  EXPECT_EQ(GetText(written, 850), home + "/SeqRuns_Start.wav");
}

TEST_F(SettingsFileTest, UnusableFileIsSetAsideAndDefaultsAreUsed) {
  // Each case sets the version at position 1 and cuts the image to a length. Both too-old and
  // too-new versions count as unusable, and so does a version 22 file one byte short.
  struct Case {
    const char* what;
    std::int16_t version;
    std::size_t size;
  };
  // clang-format off
  const Case cases[] = {
      {"older version", 21, kSettingsFileBytes},  {"newer version", 24, kSettingsFileBytes},
      {"negative version", -1, kSettingsFileBytes}, {"short version 23", 23, 1000},
      {"short version 22", 22, kSettingsFileBytes - 1}, {"one byte", 23, 1},
      {"empty", 0, 0},
  };
  // clang-format on
  for (const Case& c : cases) {
    // Every unusable file is moved aside whole, the path is left empty and the defaults are used.
    // For example, the test time reads 180 and the port 1.
    SCOPED_TRACE(c.what);
    ClearState();
    std::vector<std::uint8_t> image = SampleImage(sample);
    PutI16(image, 1, c.version);
    image.resize(c.size);
    WriteFile(settings, image);
    // Clearing `.bad.1` and planting `.bad` each round shows the rejected file goes to the first
    // free name and never over the older one.
    std::filesystem::remove(settings + ".bad.1");
    WriteFile(settings + ".bad", {9, 9, 9});  // an older one is kept
    Settings_Load();
    EXPECT_FALSE(std::filesystem::exists(settings));
    EXPECT_EQ(ReadFile(settings + ".bad"), (std::vector<std::uint8_t>{9, 9, 9}));
    EXPECT_EQ(ReadFile(settings + ".bad.1"), image);
    EXPECT_EQ(gTestTimeSec, 180.0);
    EXPECT_EQ(gCommPort, 1);
    EXPECT_EQ(gSampleName, "");
    EXPECT_EQ(gDisplayFonts[0].Name, "Terminal");
    EXPECT_NE(gDisplayColors[1], 0);  // default colours
  }
}

// Three failed loads in a row give `.bad`, `.bad.1` and `.bad.2`, each holding the file rejected
// at that step.
TEST_F(SettingsFileTest, TwoUnusableFilesInARowAreBothKept) {
  WriteFile(settings, {1, 2, 3});
  Settings_Load();
  WriteFile(settings, {4, 5});
  Settings_Load();
  WriteFile(settings, {6});
  Settings_Load();
  EXPECT_EQ(ReadFile(settings + ".bad"), (std::vector<std::uint8_t>{1, 2, 3}));
  EXPECT_EQ(ReadFile(settings + ".bad.1"), (std::vector<std::uint8_t>{4, 5}));
  EXPECT_EQ(ReadFile(settings + ".bad.2"), (std::vector<std::uint8_t>{6}));
}

// Stands in for the rename call so that moving the unusable file fails with EACCES.
int RenameRefused(const char*, const char*) {
  errno = EACCES;
  return -1;
}

// When the unusable file cannot be moved, the run goes on with the defaults, says so once with the
// system's reason, and the shut-down leaves the file as it was.
TEST_F(SettingsFileTest, AFileThatCannotBeSetAsideIsNeverOverwritten) {
  test::BoxRecorder boxes;
  // SetSettingsRename returns the previous function, which is restored right after the load. The
  // save's refusal below therefore comes from what the load remembered, not from the rename.
  const SettingsRenameFunction before = SetSettingsRename(&RenameRefused);
  // The version is 23 but the file is only five bytes long, so it is unusable.
  const std::vector<std::uint8_t> unusable = {23, 0, 7, 7, 7};
  WriteFile(settings, unusable);
  Settings_Load();
  SetSettingsRename(before);
  EXPECT_EQ(gTestTimeSec, 180.0);
  // The load shows exactly one box, holding the path and the system's text for EACCES. The save
  // below adds none and leaves the file's bytes unchanged.
  ASSERT_EQ(boxes.boxes.size(), 1u);
  EXPECT_NE(boxes.boxes[0].text.find(settings), std::string::npos);
  EXPECT_NE(boxes.boxes[0].text.find(win32::Utf16ToUtf8(win32::SystemMessage(win32::ErrorFromErrno(EACCES)))),
            std::string::npos);
  Settings_Save();
  EXPECT_EQ(ReadFile(settings), unusable);
  EXPECT_FALSE(std::filesystem::exists(settings + ".bad"));
  EXPECT_EQ(boxes.boxes.size(), 1u);
}

TEST_F(SettingsFileTest, FileThatCannotBeReadCountsAsMissingAndIsKept) {
  // A directory at the settings path cannot be read as a file. It is treated as no file, nothing
  // is moved aside and the defaults follow.
  std::filesystem::create_directory(settings);
  Settings_Load();
  EXPECT_TRUE(std::filesystem::is_directory(settings));
  EXPECT_FALSE(std::filesystem::exists(settings + ".bad"));
  EXPECT_EQ(gTestTimeSec, 180.0);
  EXPECT_EQ(gCommPort, 1);
}

TEST_F(SettingsFileTest, FileIsFoundWhateverTheCaseOfItsName) {
  // The file exists only under a lower-case name. Loading finds it, and saving writes into it
  // rather than creating Q5KORU.Mca.
  const std::string other = dir.file("q5koru.mca");
  WriteFile(other, SampleImage(sample));
  Settings_InitDisplayAndPort();
  ExpectSampleState(sample);
  gTestTimeSec = 99;
  Settings_Save();
  EXPECT_FALSE(std::filesystem::exists(settings));
  const std::vector<std::uint8_t> written = ReadFile(other);
  ASSERT_EQ(written.size(), kSettingsFileBytes);
  double stored;
  // The test time is the double at 294, so it shows the save went into the lower-case file.
  std::memcpy(&stored, &written[294 - 1], 8);
  EXPECT_EQ(stored, 99.0);
}

// Marker 11.0 at position 5 selects the older element layout. There the count stays at 723, atomic
// numbers start at 341 and line indexes, stored plus one, start at 437.
TEST_F(SettingsFileTest, ElementLinesAreReadInTheLayoutTheMarkerSelectsAndChecked) {
  // Older layout: atomic numbers from 341, line indexes plus one from 437.
  WriteSample([](std::vector<std::uint8_t>& image) {
    PutF32(image, 5, 11.0f);
    PutI16(image, 723, 6);
    const std::int16_t z[] = {26, 0, 200, 29, 30, 79};
    const std::int16_t line[] = {1, 1, 1, 0, 19, 2};
    for (int i = 0; i < 6; ++i) {
      PutI16(image, 341 + 2 * i, z[i]);
      PutI16(image, 437 + 2 * i, line[i]);
    }
  });
  Settings_Load();
  EXPECT_FALSE(gSettingsMarkerOK);
  ASSERT_EQ(gNumElementLines, 2);  // Z 0, Z 200, line -1 and line 18 are dropped
  EXPECT_EQ(gElementLines[1].Z, 26);
  EXPECT_EQ(gElementLines[1].Line, 0);
  EXPECT_EQ(gElementLines[2].Z, 79);
  EXPECT_EQ(gElementLines[2].Line, 1);

  // Current layout: a count beyond the 30 entries the field holds reads 30 at most.
  ClearState();
  WriteSample([](std::vector<std::uint8_t>& image) {
    PutI16(image, 723, 40);
    for (int i = 0; i < 40 && 725 + 4 * i + 3 <= 845; ++i) {
      PutI16(image, 725 + 4 * i, static_cast<std::int16_t>(20 + i));
      PutI16(image, 727 + 4 * i, static_cast<std::int16_t>(i % 18));
    }
  });
  Settings_Load();
  EXPECT_TRUE(gSettingsMarkerOK);
  ASSERT_EQ(gNumElementLines, 30);
  EXPECT_EQ(gElementLines[30].Z, 49);
  EXPECT_EQ(gElementLines[30].Line, 11);

  // A negative count reads as an empty list.
  ClearState();
  // A count of -5 at 723 must not be taken as a length.
  WriteSample([](std::vector<std::uint8_t>& image) { PutI16(image, 723, -5); });
  Settings_Load();
  EXPECT_EQ(gNumElementLines, 0);
}

// Each stored value against what the reader makes of it.
TEST(SettingsReaderRules, StoredValuesAreCheckedOrClamped) {
  // ParseSettings works on an image and the rules alone, with no globals and no file. The atomic
  // number limit and the default calibration energies are therefore given here.
  Sample sample{"/s", "/e"};
  SettingsReadRules rules;
  rules.MaxAtomicNumber = 98;
  rules.DefaultCalEnergy1 = 6.404;
  rules.DefaultCalEnergy2 = 68.8;
  const float nan = std::numeric_limits<float>::quiet_NaN();
  using Image = std::vector<std::uint8_t>;
  // clang-format off
  struct Case {
    const char* what;
    std::function<void(Image&)> store;
    std::function<void(const SettingsValues&)> check;
  };
  // Each case changes one or two fields of the sample image and checks the parsed value. An
  // out-of-range value takes a fixed default rather than the nearest bound: port 256 reads 1 and
  // baud 7 reads 2, while the edges 255 and 3 pass.
  const std::vector<Case> cases = {
      {"connection type 5", [](Image& i) { PutI16(i, 1677, 5); }, [](auto& v) { EXPECT_EQ(v.CommType, 0); }},
      {"connection type -1", [](Image& i) { PutI16(i, 1677, -1); }, [](auto& v) { EXPECT_EQ(v.CommType, 0); }},
      {"connection type 2", [](Image& i) { PutI16(i, 1677, 2); }, [](auto& v) { EXPECT_EQ(v.CommType, 2); }},
      {"port 0", [](Image& i) { PutI16(i, 1675, 0); }, [](auto& v) { EXPECT_EQ(v.CommPort, 1); }},
      {"port -3", [](Image& i) { PutI16(i, 1675, -3); }, [](auto& v) { EXPECT_EQ(v.CommPort, 1); }},
      {"port 256", [](Image& i) { PutI16(i, 1675, 256); }, [](auto& v) { EXPECT_EQ(v.CommPort, 1); }},
      {"port 255", [](Image& i) { PutI16(i, 1675, 255); }, [](auto& v) { EXPECT_EQ(v.CommPort, 255); }},
      {"baud 7", [](Image& i) { PutI16(i, 1673, 7); }, [](auto& v) { EXPECT_EQ(v.BaudIndex, 2); }},
      {"baud -1", [](Image& i) { PutI16(i, 1673, -1); }, [](auto& v) { EXPECT_EQ(v.BaudIndex, 2); }},
      {"baud 3", [](Image& i) { PutI16(i, 1673, 3); }, [](auto& v) { EXPECT_EQ(v.BaudIndex, 3); }},
      {"processing 0", [](Image& i) { PutI16(i, 269, 0); }, [](auto& v) { EXPECT_EQ(v.ProcFlags, 63); }},
      {"processing 64", [](Image& i) { PutI16(i, 269, 64); }, [](auto& v) { EXPECT_EQ(v.ProcFlags, 63); }},
      {"processing -1", [](Image& i) { PutI16(i, 269, -1); }, [](auto& v) { EXPECT_EQ(v.ProcFlags, 63); }},
      {"processing 63", [](Image& i) { PutI16(i, 269, 63); }, [](auto& v) { EXPECT_EQ(v.ProcFlags, 63); }},
      {"autosave byte 2", [](Image& i) { i[289 - 1] = 2; i[293 - 1] = 255; },
       [](auto& v) { EXPECT_EQ(v.AutoSaveTXT, 1); EXPECT_EQ(v.AutoSave, 1); }},
      {"element range 0 and 58", [](Image& i) { PutI16(i, 1619, 0); PutI16(i, 1621, 58); },
       [](auto& v) { EXPECT_EQ(v.ElementRange[0], 25); EXPECT_EQ(v.ElementRange[1], 30); }},
      {"element range 1 and 57", [](Image& i) { PutI16(i, 1619, 1); PutI16(i, 1621, 57); },
       [](auto& v) { EXPECT_EQ(v.ElementRange[0], 1); EXPECT_EQ(v.ElementRange[1], 57); }},
      {"test time NaN", [](Image& i) { PutF64(i, 294, std::nan("")); },
       [](auto& v) { EXPECT_EQ(v.TestTimeSec, 180.0); }},
      {"test time 0", [](Image& i) { PutF64(i, 294, 0.0); }, [](auto& v) { EXPECT_EQ(v.TestTimeSec, 180.0); }},
      {"test time 10000", [](Image& i) { PutF64(i, 294, 10000.0); },
       [](auto& v) { EXPECT_EQ(v.TestTimeSec, 180.0); }},
      {"test time 9999", [](Image& i) { PutF64(i, 294, 9999.0); },
       [](auto& v) { EXPECT_EQ(v.TestTimeSec, 9999.0); }},
      {"peak height 2", [](Image& i) { PutF32(i, 41, 2.0f); }, [](auto& v) { EXPECT_EQ(v.MaxPeakHeight, 0.9f); }},
      {"peak height NaN", [nan](Image& i) { PutF32(i, 41, nan); },
       [](auto& v) { EXPECT_EQ(v.MaxPeakHeight, 0.9f); }},
      {"peak height 0.4", [](Image& i) { PutF32(i, 41, 0.4f); },
       [](auto& v) { EXPECT_EQ(v.MaxPeakHeight, 0.9f); }},
      {"peak height 0.5", [](Image& i) { PutF32(i, 41, 0.5f); },
       [](auto& v) { EXPECT_EQ(v.MaxPeakHeight, 0.5f); }},
      {"Motorola 5, parity -1", [](Image& i) { PutI16(i, 1679, 5); PutI16(i, 1681, -1); },
       [](auto& v) { EXPECT_EQ(v.MotorolaFormat, 1); EXPECT_EQ(v.EvenParity, 1); }},
      {"Motorola 0, parity 0", [](Image& i) { PutI16(i, 1679, 0); PutI16(i, 1681, 0); },
       [](auto& v) { EXPECT_EQ(v.MotorolaFormat, 0); EXPECT_EQ(v.EvenParity, 0); }},
      {"plot style 7, L-beta 1", [](Image& i) { PutI16(i, 271, 7); PutI16(i, 279, 1); },
       [](auto& v) { EXPECT_TRUE(v.PlotStyle); EXPECT_FALSE(v.LBetaRule); }},
      {"grid 4", [](Image& i) { PutI16(i, 1413, 4); }, [](auto& v) { EXPECT_EQ(v.GridMode, 0); }},
      {"grid -1", [](Image& i) { PutI16(i, 1413, -1); }, [](auto& v) { EXPECT_EQ(v.GridMode, 0); }},
      {"sound switch 5", [](Image& i) { PutI16(i, 846, 5); }, [](auto& v) { EXPECT_EQ(v.SoundDisabled[0], -1); }},
      {"calibration energy 6.4", [](Image& i) { PutF32(i, 1665, 6.4f); },
       [](auto& v) { EXPECT_EQ(v.CalEnergy1, 6.4); }},
      {"calibration energy NaN and 0", [nan](Image& i) { PutF32(i, 1665, nan); PutF32(i, 1669, 0.0f); },
       [](auto& v) { EXPECT_EQ(v.CalEnergy1, 6.404); EXPECT_EQ(v.CalEnergy2, 68.8); }},
      {"colour beyond RGB", [](Image& i) { i[108 - 1] = 0x80; },
       [](auto& v) { EXPECT_EQ(v.DisplayColors[0], 0x010203); }},
      {"data folder without a NUL", [](Image& i) { std::fill(i.begin() + 301, i.begin() + 721, 'x'); },
       [](auto& v) { EXPECT_EQ(v.DataFolder, ""); }},
      {"data folder without a trailing slash", [](Image& i) { std::memcpy(&i[301], "/d\0", 3); },
       [](auto& v) { EXPECT_EQ(v.DataFolder, "/d/"); }},
      {"sample name without a NUL", [](Image& i) { std::fill(i.begin() + 1416, i.begin() + 1618, 'x'); },
       [](auto& v) { EXPECT_EQ(v.SampleName, ""); }},
      {"empty and blank font names",
       [](Image& i) {
         // An empty name (6 bytes) and five spaces (11 bytes) make 17 bytes, the first record's
         // length. Both read as the default font, size and bold included.
         ByteBuilder b;
         // Together as long as the first record they replace.
         b.u16(0).i16(20).i16(0).u16(5).bytes("     ").i16(20).i16(0);
         std::copy(b.data().begin(), b.data().end(), i.begin() + 140);
       },
       [](auto& v) {
         for (int k : {0, 1}) {
           EXPECT_EQ(v.DisplayFonts[k].Name, "Terminal");
           EXPECT_EQ(v.DisplayFonts[k].Size, 9);
           EXPECT_EQ(v.DisplayFonts[k].Bold, -1);
         }
         // The records after them are where their lengths put them.
         EXPECT_EQ(v.DisplayFonts[2].Name, "Mono");
       }},
      {"font size 100 and bold 5",
       [](Image& i) { PutI16(i, 141 + 2 + 11, 100); PutI16(i, 141 + 4 + 11, 5); },
       [](auto& v) { EXPECT_EQ(v.DisplayFonts[0].Size, 9); EXPECT_EQ(v.DisplayFonts[0].Bold, -1); }},
      {"font record longer than the block",
       [](Image& i) { PutI16(i, 141 + 17, 200); },  // the second record's name length
       [](auto& v) {
         EXPECT_EQ(v.DisplayFonts[0].Name, "DejaVu Sans");
         for (int k = 1; k < 9; ++k) EXPECT_EQ(v.DisplayFonts[k].Name, "Terminal") << k;
       }},
      {"font name leaving no room for the records after it",
       [](Image& i) {
         // The three records take 6, 7 and 106 bytes, 119 in all, leaving 9 of the 128. Six more
         // empty records would need 36, so the long name is rejected too.
         ByteBuilder b;
         // Whole within the block, but the six records after it would not fit.
         b.u16(0).i16(9).i16(0).u16(1).bytes("S").i16(9).i16(0).u16(100).bytes(std::string(100, 'n')).i16(9).i16(0);
         std::fill(i.begin() + 140, i.begin() + 268, 0);
         std::copy(b.data().begin(), b.data().end(), i.begin() + 140);
       },
       [](auto& v) {
         EXPECT_EQ(v.DisplayFonts[1].Name, "S");
         for (int k = 2; k < 9; ++k) EXPECT_EQ(v.DisplayFonts[k].Name, "Terminal") << k;
       }},
      {"font length 0xFFFF", [](Image& i) { PutI16(i, 141, -1); },
       [](auto& v) { for (int k = 0; k < 9; ++k) EXPECT_EQ(v.DisplayFonts[k].Name, "Terminal") << k; }},
  };
  // clang-format on
  for (const Case& c : cases) {
    // Every case starts from a fresh sample image, so no change carries into the next case.
    SCOPED_TRACE(c.what);
    Image image = SampleImage(sample);
    c.store(image);
    c.check(ParseSettings(image, rules));
  }
}

// No file exists, so the display and port set-up fall back to the defaults. The first calibration
// energy comes from the table's value for Z 26.
TEST_F(SettingsFileTest, DefaultsWhenNoFileExists) {
  Settings_InitDisplayAndPort();
  EXPECT_NEAR(gCalEnergy1, 6.40, 0.01);  // Fe Ka1 in keV
  EXPECT_NEAR(gCalEnergy2, 68.8, 0.1);   // Au Ka1 in keV
  EXPECT_NEAR(gCalEnergy1, TableKeV(26), 1e-5);
  // Held as the file keeps it, so a save and a load change nothing.
  EXPECT_EQ(static_cast<float>(gCalEnergy1), static_cast<float>(TableKeV(26)));
  EXPECT_EQ(gCommPort, 1);
  EXPECT_EQ(gTestTimeSec, 180.0);
  EXPECT_EQ(gMaxPeakHeight, 0.9f);
  EXPECT_EQ(gElementRange[0], 25);
  EXPECT_EQ(gElementRange[1], 30);
  EXPECT_TRUE(gLBetaRule);
  EXPECT_EQ(gWarningBeep, 1);
  EXPECT_EQ(gAutoSave + gAutoSaveCSV + gAutoSavePDZ + gAutoSaveTXT, 4);
  EXPECT_EQ(gMotorolaFormat, 0);
  EXPECT_EQ(gEvenParity, 0);
  EXPECT_EQ(gMaxPeakZ, -1);
  EXPECT_EQ(gMainLeft, 210);
  EXPECT_EQ(gMainTop, 45);
  EXPECT_EQ(gMainWidth, 9180);
  EXPECT_EQ(gMainHeight, 6000);
  for (const DisplayFont& font : gDisplayFonts) {
    EXPECT_EQ(font.Name, "Terminal");
    EXPECT_EQ(font.Size, 9);
    EXPECT_EQ(font.Bold, -1);
  }
  EXPECT_EQ(form.spectrumFont.Name, "Terminal");
  EXPECT_NE(gDisplayColors[1], 0);
  // ClearState set this to 0. The defaults leave it alone, and the set-up does not create a file.
  EXPECT_EQ(gProcFlags, 0);  // untouched by the defaults
  EXPECT_FALSE(std::filesystem::exists(settings));

  // A save and load of the defaults must keep the energy to the last bit.
  Settings_Save();
  const double energy = gCalEnergy1;
  ClearState();
  Settings_Load();
  EXPECT_EQ(gCalEnergy1, energy);
  EXPECT_EQ(gCommPort, 1);
}

// The base name picks the mode and baud. "Q5KORU" gives mode -1 and index 3 (115200), while
// "KORU32" gives mode 0 and index 2 (57600). Lower-case "koru32" behaves like Q5KORU, so the match
// is case-sensitive.
TEST_F(SettingsFileTest, InstrumentModeAndBaudRateFollowTheProgramName) {
  struct Case {
    const char* name;
    std::int32_t mode;
    std::int16_t baud;
    const char* line;
  };
  for (const Case& c : {Case{"Q5KORU", -1, 3, "115200,N,8,1"}, Case{"KORU32", 0, 2, "57600,N,8,1"},
                        Case{"koru32", -1, 3, "115200,N,8,1"}}) {
    SCOPED_TRACE(c.name);
    SetProgramBaseName(c.name);
    form.baudClicks.clear();
    Settings_InitDisplayAndPort();
    EXPECT_EQ(Q5_QUARNEX(Q5Mode_Get)(), c.mode);
    // The set-up clicks the baud menu exactly once, with the index chosen, and opens the port with
    // the matching line settings.
    ASSERT_EQ(form.baudClicks.size(), 1u);
    EXPECT_EQ(form.baudClicks[0], c.baud);
    ASSERT_NE(link::gComm, nullptr);
    EXPECT_EQ(link::gComm->Settings(), c.line);
  }
}

TEST_F(SettingsFileTest, PortLineSettingsFollowTheStoredBaudRateAndParity) {
  struct Case {
    std::int16_t baud, parity;
    const char* line;
  };
  // Baud index 0, 1 and 3 give 19200, 38400 and 115200. Index 7 reads as 2 (57600), and parity 1
  // adds E. Port 0 reads as 1, so the caption shows COMM 1.
  for (const Case& c :
       {Case{0, 0, "19200,N,8,1"}, Case{1, 1, "38400,E,8,1"}, Case{3, 1, "115200,E,8,1"}, Case{7, 0, "57600,N,8,1"}}) {
    SCOPED_TRACE(c.line);
    WriteSample([&](std::vector<std::uint8_t>& image) {
      PutI16(image, 1673, c.baud);
      PutI16(image, 1681, c.parity);
      PutI16(image, 1675, 0);
    });
    Settings_InitDisplayAndPort();
    EXPECT_EQ(link::gComm->Settings(), c.line);
    EXPECT_EQ(gCommPort, 1);
    EXPECT_EQ(form.menus["MnComm(0)"].caption, "COMM 1");
  }
}

// A 16-character name makes a 22-byte record. Four records take 88 bytes and leave 40, enough for
// five empty 6-byte records. A fifth name would leave 18 bytes, short of the 24 the last four
// need.
TEST_F(SettingsFileTest, FontNamesThatOverflowTheirBlockAreWrittenEmpty) {
  SetSampleState(sample);
  for (DisplayFont& font : gDisplayFonts) font = {"DejaVu Sans Mono", 11, 0};
  Settings_Save();
  const std::vector<std::uint8_t> written = ReadFile(settings);
  ASSERT_EQ(written.size(), kSettingsFileBytes);
  EXPECT_EQ(GetI16(written, 269), 5);  // the fields after the block are whole

  ClearState();
  Settings_Load();
  // Four names fit with room left for five empty records; those read as the default font.
  for (int i = 0; i < 4; ++i) EXPECT_EQ(gDisplayFonts[i].Name, "DejaVu Sans Mono") << i;
  for (int i = 4; i < 9; ++i) EXPECT_EQ(gDisplayFonts[i].Name, "Terminal") << i;
  EXPECT_EQ(gDisplayFonts[3].Size, 11);
  EXPECT_EQ(gProcFlags, 5);
  EXPECT_TRUE(gPlotStyle);
  EXPECT_EQ(gDataFolder, "/data/run/");
}

// The default name is 8 characters, a 14-byte record. Eight blanks written back that way would
// take 112 bytes, leaving too few of 128 for the 51-byte long record.
TEST_F(SettingsFileTest, BlankFontRecordsLeaveRoomForTheLongNamesAfterThem) {
  // Blank records read as the default font, whose name is longer than theirs: written back with that
  // name they would crowd out the long name after them.
  const std::string longName(45, 'L');
  struct Case {
    const char* what;
    int blanks;                      // leading records with an empty name
    std::vector<std::string> names;  // the records after them
  };
  const Case cases[] = {
      {"eight blanks then a long name", 8, {longName}},
      {"blanks, a long name and a short one", 7, {longName, "Mono"}},
      {"a long name between blanks", 0, {"", "", "", longName, "", "", "", "", ""}},
      // Only the default font itself may go empty: its name at another size is written out.
      {"the default name at another size", 6, {"Terminal", longName}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteSample([&](std::vector<std::uint8_t>& image) {
      ByteBuilder b;
      for (int i = 0; i < c.blanks; ++i) b.u16(0).i16(12).i16(0);
      for (const std::string& name : c.names) b.u16(static_cast<std::uint16_t>(name.size())).bytes(name).i16(12).i16(0);
      ASSERT_LE(b.data().size(), 128u);
      std::fill(image.begin() + 140, image.begin() + 268, 0);
      std::copy(b.data().begin(), b.data().end(), image.begin() + 140);
    });
    ClearState();
    // Load, save, then load again must give the fonts of the first load. That only holds if the
    // writer empties records holding the default font to make room.
    Settings_Load();
    const auto fonts = gDisplayFonts;
    Settings_Save();
    ClearState();
    Settings_Load();
    for (int i = 0; i < kDisplayItems; ++i) {
      EXPECT_EQ(gDisplayFonts[i].Name, fonts[i].Name) << i;
      EXPECT_EQ(gDisplayFonts[i].Size, fonts[i].Size) << i;
      EXPECT_EQ(gDisplayFonts[i].Bold, fonts[i].Bold) << i;
    }
    EXPECT_NE(std::find_if(fonts.begin(), fonts.end(), [&](const DisplayFont& f) { return f.Name == longName; }),
              fonts.end());
    EXPECT_EQ(GetI16(ReadFile(settings), 269), 5);  // the fields after the block are whole
  }

  // Names that fit are written as they are, the default font's too: the program's own files keep
  // their bytes.
  gDisplayFonts.fill(DefaultDisplayFont());
  Settings_Save();
  const std::vector<std::uint8_t> written = ReadFile(settings);
  // Each default record is 14 bytes: the length 8 at pos, then "Terminal" starting at index pos+1,
  // which is 1-based pos+2.
  for (std::size_t i = 0, pos = 141; i < kDisplayItems; ++i, pos += 14) {
    EXPECT_EQ(GetI16(written, pos), 8) << i;
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&written[pos + 1]), 8), "Terminal") << i;
  }
}

// Each case names a text global, its 1-based start and its field length. A text one byte shorter
// than the field is written, while one as long as the field or longer is written empty.
TEST_F(SettingsFileTest, TextsLongerThanTheirFieldsAreNotWritten) {
  struct Case {
    const char* what;
    std::string* text;
    std::size_t pos, field;
  };
  const Case cases[] = {
      {"data folder", &gDataFolder, 302, 420},
      {"start sound", &gSoundFile[0], 850, 281},
      {"end sound", &gSoundFile[1], 1131, 281},
      {"sample name", &gSampleName, 1417, 202},
  };
  for (const Case& c : cases) {
    for (std::size_t length : {c.field - 1, c.field, c.field + 50}) {
      SCOPED_TRACE(std::string(c.what) + " of " + std::to_string(length));
      SetSampleState(sample);
      *c.text = std::string(length - 1, 'n') + "/";
      Settings_Save();
      const std::vector<std::uint8_t> written = ReadFile(settings);
      ASSERT_EQ(written.size(), kSettingsFileBytes);
      EXPECT_EQ(GetText(written, c.pos), length < c.field ? *c.text : std::string());
      // The neighbours stay whole.
      EXPECT_EQ(GetI16(written, 723), 3);
      EXPECT_EQ(GetI16(written, 1413), 3);
      EXPECT_EQ(GetI16(written, 1619), 20);
    }
  }
}

// Thirty entries from 725 end at 844. The writer stores 30 as the count and stops there, so the
// switch at 846 keeps -1.
TEST_F(SettingsFileTest, ElementListBeyondThirtyEntriesIsWrittenShortened) {
  SetSampleState(sample);
  gNumElementLines = 35;
  gElementLines.assign(36, ElementLine{26, 0});
  Settings_Save();
  const std::vector<std::uint8_t> written = ReadFile(settings);
  EXPECT_EQ(GetI16(written, 723), 30);
  EXPECT_EQ(GetI16(written, 846), -1);  // the sound switches are not overrun
}

TEST_F(SettingsFileTest, DataFolderOnDriveAIsSavedAsTheProgramFolder) {
  // Both the bare drive and a folder on it, in either letter case, are saved as the program folder
  // with a trailing slash.
  for (const char* folder : {"A:/", "a:/data/"}) {
    SCOPED_TRACE(folder);
    SetSampleState(sample);
    gDataFolder = folder;
    Settings_Save();
    const std::vector<std::uint8_t> written = ReadFile(settings);
    EXPECT_EQ(GetText(written, 302), win32::ProgramFolder() + "/");
  }
}

TEST_F(SettingsFileTest, FailedWriteLeavesTheOldFileAsItWas) {
  WriteSample();
  const std::vector<std::uint8_t> before = ReadFile(settings);
  SetSampleState(sample);
  gTestTimeSec = 77;

  // A file-size limit below a complete file makes the write fail part-way.
  ::signal(SIGXFSZ, SIG_IGN);
  rlimit saved{};
  ::getrlimit(RLIMIT_FSIZE, &saved);
  rlimit limit = saved;
  limit.rlim_cur = 1000;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);
  Settings_Save();
  ::setrlimit(RLIMIT_FSIZE, &saved);

  EXPECT_EQ(ReadFile(settings), before);
  std::size_t files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    (void)entry;
    ++files;
  }
  EXPECT_EQ(files, 3u);  // the settings and the two sounds: no temporary file is left

  // A folder where nothing can be created: nothing happens either.
  gFileName = dir.file("missing/Q5KORU.Mca");
  // A path inside a folder that does not exist cannot be written. No file appears there.
  Settings_Save();
  EXPECT_FALSE(std::filesystem::exists(gFileName));
}

TEST_F(SettingsFileTest, EmptyFileNameDoesNothing) {
  // A readable settings file (test time 42.5) lies in the working folder: nothing may read it, write
  // it or put another file beside it.
  WriteSample();
  const std::vector<std::uint8_t> image = ReadFile(settings);
  const std::filesystem::path before = std::filesystem::current_path();
  // Moving into the temporary folder means a load or save that used the empty name as a relative
  // path would touch the planted file.
  std::filesystem::current_path(dir.path());
  gFileName.clear();
  gTestTimeSec = 5;
  Settings_Load();
  // The empty name reads nothing, so the test time keeps the 5 set before the load.
  EXPECT_EQ(gTestTimeSec, 5.0);
  Settings_Save();
  std::filesystem::current_path(before);
  EXPECT_EQ(ReadFile(settings), image);
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"Q5KORU.Mca", "end.wav", "start.wav"}));
}

TEST_F(SettingsFileTest, DefaultHeaderFollowsTheInstrumentMode) {
  struct Case {
    std::int16_t mode;
    std::int16_t channels;
    double eVCh;
  };
  // Mode -1 gives 2048 channels at 20 eV each, and mode 0 gives 1024 at 40. The other header
  // defaults checked below are the same in both modes.
  for (const Case& c : {Case{-1, 2048, 20.0}, Case{0, 1024, 40.0}}) {
    SCOPED_TRACE(c.channels);
    Q5_QUARNEX(Q5Mode_Set)(c.mode);
    gSpecIndex = 1;
    gPdzLoaded = false;
    // Header slot 1 is the one gSpecIndex selects, and Header_InitDefaults fills it. It is then
    // read back through the library to check the defaults.
    gPDZHeader[1].FormatVersion = 23;  // not one of the defaults: kept
    Header_InitDefaults();
    PDZ_Header stored{};
    Q5_QUARNEX(PDZ_Header_Read)(1, &stored);
    EXPECT_EQ(stored.NumChannels, c.channels);
    EXPECT_EQ(stored.eVCh, c.eVCh);
    EXPECT_EQ(stored.FormatVersion, 23);
    EXPECT_EQ(stored.IntensityRatioMode, 2);
    EXPECT_EQ(stored.Compton_Start, 1130.0);
    EXPECT_EQ(stored.Compton_End, 1860.0);
    EXPECT_EQ(stored.LBetaMask, 63);
    EXPECT_EQ(stored.CentroidRange[1], 230);
    EXPECT_EQ(stored.ComptonCheckRange[1], 202);
    EXPECT_EQ(stored.RayCheckRange[0], 214);
    EXPECT_EQ(stored.AgCentroid[1], 240.0);
    EXPECT_EQ(stored.MinCount, 500);
    EXPECT_EQ(stored.AdvancedHeaderBytes, 4);
    EXPECT_EQ(stored.BytesPerChannel, 2);
    EXPECT_EQ(stored.AccumulationMode, 1);
    EXPECT_EQ(stored.Tube.Times2, 255);
    // Filling the defaults marks the header as loaded and checks the two menus that show its
    // options.
    EXPECT_TRUE(gPdzLoaded);
    EXPECT_TRUE(form.menus["mnuZELExtActuals"].checked);
    EXPECT_TRUE(form.menus["mnuZELTimes2"].checked);
  }
}

}  // namespace
}  // namespace q5::setup
