// Drevik as the program binds it: its exports on its own handle, the one workspace it shares with
// Quarnex, its version text, its energy-table copy and the PDZ write into the AutoGain folder.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/oleaut/oleaut.h"
#include "spectrum_library/library_info.h"
#include "spectrum_library/pdz_file.h"
#include "tests/energy_adjust/drevik_fixture.h"

namespace {

using q5::test::BoxRecorder;
using q5::test::CurrentFolder;
using q5::test::DrevikAutoGain;
using q5::test::GainTestTable;
using q5::test::kCuKa1;
using q5::test::kFeKa1;
using q5::test::kHeaderGain;
using q5::test::kMoKa1;
using q5::test::LoadGainTestTable;
using q5::test::LoadPeaks;
using q5::test::ReadSettings;
using q5::test::SlotAGain;

const std::vector<double> kFeCuMo = {kFeKa1, kCuKa1, kMoKa1};
constexpr char kSettings[] = "GainControlLines: 26,29,42\n";

void* Open(const char* name) {
  return dlopen((q5::win32::ProgramFolder() + "/" + name).c_str(), RTLD_NOW | RTLD_LOCAL);
}

TEST(DrevikLibrary, ExportsItsSevenNamesAndHidesTheRest) {
  void* handle = Open("libDrevik.so");
  ASSERT_NE(handle, nullptr) << dlerror();
  for (const char* name : {"AutoGain", "ReadEnergyAdj", "ReadEnergyTable_Adj", "ReadEnergy_andAdj", "ReadINI",
                           "Version_Drevik", "WritePDZ_AutoGain"}) {
    EXPECT_NE(dlsym(handle, name), nullptr) << name;
  }
  EXPECT_EQ(dlsym(handle, "_ZN6drevik8SettingsEv"), nullptr);  // drevik::Settings()
  // Drevik's AutoGain is its own, not Quarnex's of the same name.
  void* quarnex = Open("libQuarnex.so");
  ASSERT_NE(quarnex, nullptr) << dlerror();
  if (void* other = dlsym(quarnex, "AutoGain")) { EXPECT_NE(other, dlsym(handle, "AutoGain")); }
  dlclose(quarnex);
  dlclose(handle);
}

// The program loads Quarnex, fills slot A, then binds Drevik: Drevik reads that spectrum and its gain
// comes back through Quarnex.
TEST(DrevikLibrary, SeesTheSpectrumTheProgramPutIntoSlotA) {
  CurrentFolder folder;
  folder.write(q5::test::kTableName, GainTestTable());
  folder.write("ZELQ5LE.INI", kSettings);

  void* quarnex = Open("libQuarnex.so");
  ASSERT_NE(quarnex, nullptr) << dlerror();
  auto* readTable = reinterpret_cast<std::uint32_t (*)(VARIANT*, VARIANT*)>(dlsym(quarnex, "ReadEnergyTable"));
  auto* headerSet = reinterpret_cast<void (*)(const PDZ_Header*)>(dlsym(quarnex, "PDZ_Header_Set"));
  auto* headerRead = reinterpret_cast<std::uint32_t (*)(std::uint32_t, PDZ_Header*)>(dlsym(quarnex, "PDZ_Header_Read"));
  auto* countSet =
      reinterpret_cast<std::uint32_t (*)(std::uint32_t, std::uint32_t, std::uint32_t)>(dlsym(quarnex, "PDZSpec_Set"));
  ASSERT_TRUE(readTable && headerSet && headerRead && countSet);
  ASSERT_EQ(readTable(nullptr, nullptr), 0u);
  PDZ_Header header{};
  header.NumChannels = 2048;
  header.eVCh = kHeaderGain;
  headerSet(&header);
  std::vector<q5::test::GaussianPeak> peaks;
  for (double energy : kFeCuMo) peaks.push_back({q5::test::PeakIndex(energy, 20.05), 1000.0});
  const std::vector<std::uint32_t> counts = q5::test::GaussianSpectrum(2048, peaks);
  for (std::uint32_t c = 1; c <= counts.size(); ++c) countSet(0, c, counts[c - 1]);

  void* drevik = Open("libDrevik.so");
  ASSERT_NE(drevik, nullptr) << dlerror();
  auto* takeTable = reinterpret_cast<void (*)()>(dlsym(drevik, "ReadEnergyTable_Adj"));
  auto* readIni = reinterpret_cast<std::int32_t (*)(const char*)>(dlsym(drevik, "ReadINI"));
  auto* autoGain = reinterpret_cast<void (*)()>(dlsym(drevik, "AutoGain"));
  ASSERT_TRUE(takeTable && readIni && autoGain);
  takeTable();
  ASSERT_EQ(readIni(folder.file("ZELQ5LE.INI").c_str()), 1);
  autoGain();

  PDZ_Header after{};
  headerRead(0, &after);
  EXPECT_NEAR(after.eVCh, 20.05, 0.0005);
  EXPECT_EQ(after.NumChannels, 2048);
  dlclose(drevik);
  dlclose(quarnex);
}

TEST(DrevikLibrary, VersionText) {
  VARIANT text;
  VariantInit(&text);
  text.vt = VT_BSTR;
  text.bstrVal = SysAllocString(u"old text");  // freed by the call (the leak check would see it)
  Version_Drevik(&text);
  ASSERT_EQ(text.vt, VT_BSTR);
  EXPECT_EQ(q5::oleaut::View(text.bstrVal), u"Drevik.DLL\tVersion:1, 0, 0, 1");
  VariantClear(&text);
  Version_Drevik(nullptr);
}

TEST(DrevikLibrary, EnergyTableCopyComesFromQuarnexOrTheCaller) {
  CurrentFolder folder;
  // Before any copy the gain lines name no element.
  ASSERT_EQ(ReadSettings(folder, kSettings), 1);
  ASSERT_EQ(q5::test::LoadTable(folder, GainTestTable()), 0u);
  LoadPeaks(2048, 20.05, kFeCuMo);
  DrevikAutoGain();
  EXPECT_EQ(SlotAGain(), kHeaderGain);

  // The load through Drevik takes the copy.
  BoxRecorder boxes;
  EXPECT_EQ(ReadEnergy_andAdj(), 0u);
  EXPECT_TRUE(boxes.boxes().empty());
  ASSERT_EQ(ReadSettings(folder, kSettings), 1);
  LoadPeaks(2048, 20.05, kFeCuMo);
  DrevikAutoGain();
  EXPECT_NEAR(SlotAGain(), 20.05, 0.0005);

  // A caller's table of the same count replaces it: here one without lines.
  std::vector<AtomicEntry> empty(EnergyTable_TotalEntries() + 1);
  ReadEnergyAdj(empty.data());
  ASSERT_EQ(ReadSettings(folder, kSettings), 1);
  LoadPeaks(2048, 20.05, kFeCuMo);
  DrevikAutoGain();
  EXPECT_EQ(SlotAGain(), kHeaderGain);
  ReadEnergyAdj(nullptr);
}

TEST(DrevikLibrary, FailedTableLoadIsShownAndNotCopied) {
  CurrentFolder folder;
  LoadGainTestTable(folder);
  std::filesystem::remove(folder.file(q5::test::kTableName));
  // Neither the current folder nor the program folder holds a table.
  const q5::test::TempDir emptyHome;
  ::setenv("Q5KORU_HOME", emptyHome.path().c_str(), 1);

  BoxRecorder boxes;
  EXPECT_EQ(ReadEnergy_andAdj(), 2u);
  ASSERT_EQ(boxes.boxes().size(), 1u);
  const std::string& text = boxes.boxes()[0].text;
  EXPECT_EQ(text.rfind("Error (2) reading ", 0), 0u) << text;
  EXPECT_NE(text.find(". The system cannot find the file specified."), std::string::npos) << text;
}

class WritePdzTest : public ::testing::Test {
 protected:
  void SetUp() override {
    LoadGainTestTable(folder_);
    Q5Mode_Set(1);
  }
  PDZ_Header ReadBack(const std::string& path) {
    PDZ_Header header{};
    EXPECT_EQ(ReadPDZFile(1, path.c_str()), 0u) << path;
    PDZ_Header_Read(1, &header);
    return header;
  }
  CurrentFolder folder_;
};

TEST_F(WritePdzTest, WritesSlotAIntoTheAutoGainFolderWithTheAdjustedGain) {
  ASSERT_EQ(ReadSettings(folder_, kSettings), 1);
  LoadPeaks(2048, 20.05, kFeCuMo);
  // Before any AutoGain slot A is written as it is.
  EXPECT_EQ(WritePDZ_AutoGain(folder_.file("first.pdz").c_str()), 0u);
  PDZ_Header written = ReadBack(folder_.file("AutoGain/first.pdz"));
  EXPECT_EQ(written.NumChannels, 2048);
  EXPECT_EQ(written.eVCh, kHeaderGain);

  DrevikAutoGain();
  const double adjusted = SlotAGain();
  EXPECT_NEAR(adjusted, 20.05, 0.0005);
  // A later change of another field is kept; the gain is the adjusted one.
  PDZ_Header header{};
  PDZ_Header_Read(0, &header);
  header.DurationSec = 60.0;
  PDZ_Header_Set(&header);
  EXPECT_EQ(WritePDZ_AutoGain(folder_.file("second.pdz").c_str()), 0u);
  written = ReadBack(folder_.file("AutoGain/second.pdz"));
  EXPECT_EQ(written.eVCh, adjusted);
  EXPECT_EQ(written.NumChannels, 2048);
  // Nor is a gain set after the adjustment undone.
  header.eVCh = 19.5;
  PDZ_Header_Set(&header);
  EXPECT_EQ(WritePDZ_AutoGain(folder_.file("third.pdz").c_str()), 0u);
  EXPECT_EQ(ReadBack(folder_.file("AutoGain/third.pdz")).eVCh, 19.5);
  EXPECT_EQ(SlotAGain(), 19.5);
  const auto moChannel = static_cast<std::uint32_t>(q5::test::PeakIndex(kMoKa1, 20.05) + 1.5);
  EXPECT_EQ(PDZSpec(1, moChannel), PDZSpec(0, moChannel));
  EXPECT_GT(PDZSpec(1, moChannel), 900);
}

TEST_F(WritePdzTest, PathWithoutFolderWritesNothing) {
  EXPECT_EQ(WritePDZ_AutoGain("sample7.pdz"), 0u);
  EXPECT_FALSE(std::filesystem::exists(folder_.file("AutoGain")));
  EXPECT_EQ(WritePDZ_AutoGain(nullptr), 0u);
}

TEST_F(WritePdzTest, FolderThatCannotBeMadeIsShown) {
  BoxRecorder boxes;
  const std::string missingParent = folder_.file("absent/sample7.pdz");
  EXPECT_EQ(WritePDZ_AutoGain(missingParent.c_str()), 3u);
  ASSERT_EQ(boxes.boxes().size(), 1u);
  EXPECT_EQ(boxes.boxes()[0].text,
            "The system cannot find the path specified.\r\n \"" + folder_.file("absent/AutoGain") + "\"");
  EXPECT_FALSE(std::filesystem::exists(folder_.file("absent")));

  // A file in the folder's place: no folder is made and Quarnex's write fails.
  folder_.write("AutoGain", "a file");
  EXPECT_NE(WritePDZ_AutoGain(folder_.file("sample7.pdz").c_str()), 0u);
  EXPECT_EQ(boxes.boxes().size(), 1u);
}

}  // namespace
