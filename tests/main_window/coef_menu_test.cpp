// The evaluation files from the main window's menus: Setup > "Select Coef" names the loaded file on
// the Sort and Conc menus, and "Conc" opens the result table over a long element-line list.
#include "main_window/coef_menu.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QTimer>

#include <filesystem>
#include <memory>
#include <string>
#include <utility>

#include "file_commands/file_dialog.h"
#include "file_commands/result_export.h"
#include "main_window/qv_pilot.h"
#include "program/globals.h"
#include "program/library_binder.h"
#include "spectrum_library/counts.h"
#include "spectrum_library/energy_table.h"
#include "spectrum_library/header_records.h"
#include "spectrum_view/forms/ed_rtbl.h"
#include "spectrum_view/result_table.h"
#include "tests/support/cfz_fixture.h"
#include "tests/support/modal_script.h"
#include "tests/support/pmz_fixture.h"
#include "tests/support/qt_app_test.h"
#include "tests/support/srz_fixture.h"
#include "tests/support/temp_dir.h"

namespace q5::app {
using namespace q5::core;
namespace {

class CoefMenuTest : public test::QtAppTest {
 protected:
  // The tables are modal windows that the test drives with its own timers.
  test::ModalLoopsRun modalLoops_;

 protected:
  void SetUp() override {
    Globals_InitDefaults();
    ASSERT_EQ(Q5_QUARNEX(ReadEnergyTable)(nullptr, nullptr), 0u);
    window_ = std::make_unique<QvPilot>();
    CoefMenu_Connect(*window_);
    previous_ = files::SetFileDialogHandler([this](const files::FileDialogAsk&) { return pick_; });
  }
  void TearDown() override {
    files::SetFileDialogHandler(std::move(previous_));
    window_.reset();
  }

  // Setup > "Select Coef" with `path` chosen.
  void Pick(const std::string& path) {
    pick_ = path;
    window_->Menus().Action("MnSelectCoef")->trigger();
  }

  std::unique_ptr<QvPilot> window_;
  test::TempDir dir_;
  std::string pick_;

 private:
  files::FileDialogHandler previous_;
};

TEST_F(CoefMenuTest, TheDisabledMenuNamesTheLoadedFile) {
  const ui::MenuTable& menus = window_->Menus();
  std::filesystem::create_directories(dir_.path() / "cal" / "my.dir");
  const std::string cal = dir_.file("cal/");
  test::srz::Build(test::srz::Stainless51()).writeTo(cal + "Brass.srz");
  test::cfz::Write(test::cfz::TwoElements(152), cal + "Alloys.cfz");
  test::cfz::Write(test::cfz::TwoElements(152), cal + "a.b.cfz");
  test::cfz::Write(test::cfz::TwoElements(152), cal + "my.dir/name");
  test::pmz::Build(test::pmz::ThreeReferences(std::vector<float>(100, 1.0f), std::vector<float>(100, 2.0f),
                                              std::vector<float>(100, 3.0f)))
      .writeTo(cal + "Steels.pmz");
  const struct {
    std::string file;
    std::string sort, conc;
    bool sortEnabled, concEnabled, sortMenuOn;
    std::string baseName;
  } cases[] = {
      {"Brass.srz", "Sort", "Brass", true, false, false, "Brass"},
      {"Alloys.cfz", "Alloys", "Conc", false, true, false, "Alloys"},
      {"Steels.pmz", "Match", "Steels", true, false, true, "Steels"},
      {"a.b.cfz", "a.b", "Conc", false, true, false, "a.b"},
      // Without an extension the cut starts at the dot of the folder.
      {"my.dir/name", "my", "Conc", false, true, false, "my"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    Pick(cal + c.file);
    EXPECT_EQ(menus.Caption("MSort"), c.sort);
    EXPECT_EQ(menus.Caption("M1Conc"), c.conc);
    EXPECT_EQ(menus.Enabled("MSort"), c.sortEnabled);
    EXPECT_EQ(menus.Enabled("M1Conc"), c.concEnabled);
    EXPECT_EQ(gSortMenuOn, c.sortMenuOn);
    EXPECT_EQ(gBaseName, c.baseName);
  }
}

TEST_F(CoefMenuTest, ConcShowsEveryLineOfAThirtyLineCalibration) {
  // Spectrum A: 1000 counts in each of 2048 channels, 30 s measured.
  PDZ_Header h{};
  h.FormatVersion = 23;
  h.NumChannels = 2048;
  h.eVCh = 20.0;
  h.IntensityRatioMode = 2;
  gPDZHeader[0] = h;
  Q5_QUARNEX(PDZ_Header_Update)(0, &h);
  for (std::uint32_t c = 1; c <= 2048; ++c) Q5_QUARNEX(PDZSpec_Set)(0, c, 1000);
  PDZ_ExtendedHeader ext{};
  ext.DurationTime = 30.0f;
  ext.AccumLiveTime = 25.0f;
  Q5_QUARNEX(PDZ_ExtendedHeader_Update)(0, &ext);
  gPdzLoaded = true;

  test::cfz::CalibrationFile file;
  for (std::uint16_t z = 20; z < 50; ++z) file.records.push_back({z, 0, "TIME", {}});
  test::cfz::Write(file, dir_.file("thirty.cfz"));
  Pick(dir_.file("thirty.cfz"));
  ASSERT_EQ(gNumElementLines, 30);
  ASSERT_TRUE(window_->Menus().Enabled("M1Conc"));
  gMaxCounts = 1000;  // counts shown

  int rows = 0;
  std::string intensity, concentration;
  bool open = false;
  QTimer::singleShot(0, [&] {
    viewforms::EdRTbl* table = viewforms::EdRTblForm().Peek();
    if (table == nullptr) return;
    open = gResultTableOpen;
    // Refreshes as the acquisition tick gives them.
    for (int tick = 0; tick < 6; ++tick) table->RTabLoad();
    rows = table->RstGrid->Rows();
    intensity = table->RstGrid->TextMatrix(30, 1);
    concentration = table->RstGrid->TextMatrix(30, 2);
    table->close();
  });
  window_->Menus().Action("M1Conc")->trigger();

  EXPECT_TRUE(open);
  EXPECT_FALSE(gResultTableOpen);
  EXPECT_EQ(rows, 31);
  EXPECT_EQ(gChemRingCount, 5);
  ASSERT_EQ(gIntensities.size(), 32u);
  ASSERT_EQ(gConcentrations.size(), 31u);
  EXPECT_EQ(intensity, view::ResultTable_NumberText(gIntensities[30]));
  // The library evaluates at most 24 equations: the thirty lines show 0.
  EXPECT_EQ(concentration, view::ResultTable_NumberText(0.0));
}

// An autosave's CSV file written while the result table is open (as a tick under its modal loop
// writes it): the table's loop ends before the window goes, and the file holds the table.
TEST_F(CoefMenuTest, ACsvWrittenUnderTheOpenTableClosesItSafely) {
  PDZ_Header h{};
  h.FormatVersion = 23;
  h.NumChannels = 2048;
  h.eVCh = 20.0;
  h.IntensityRatioMode = 2;
  gPDZHeader[0] = h;
  Q5_QUARNEX(PDZ_Header_Update)(0, &h);
  for (std::uint32_t c = 1; c <= 2048; ++c) Q5_QUARNEX(PDZSpec_Set)(0, c, 500);
  gPdzLoaded = true;
  test::cfz::CalibrationFile file;
  for (std::uint16_t z = 26; z < 30; ++z) file.records.push_back({z, 0, "TIME", {}});
  test::cfz::Write(file, dir_.file("four.cfz"));
  Pick(dir_.file("four.cfz"));
  ASSERT_TRUE(window_->Menus().Enabled("M1Conc"));

  gMaxCounts = 1000;  // counts shown
  const std::string csv = dir_.file("run.csv");
  std::int32_t code = -1;
  bool wasOpen = false;
  QTimer::singleShot(0, [&] {
    wasOpen = viewforms::EdRTblForm().Peek() != nullptr && gResultTableOpen;
    gFileName = csv;
    code = files::Csv_SaveResults_Resolved();
  });
  window_->Menus().Action("M1Conc")->trigger();
  QApplication::processEvents();

  EXPECT_TRUE(wasOpen);
  EXPECT_EQ(code, 0);
  EXPECT_FALSE(gResultTableOpen);
  EXPECT_EQ(viewforms::EdRTblForm().Peek(), nullptr);
  EXPECT_TRUE(std::filesystem::exists(csv));
}

}  // namespace
}  // namespace q5::app
