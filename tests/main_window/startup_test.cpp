// The program's start and end as Main runs them (without the message loop): what a user sees after
// the load, the last sample's spectrum, the command line, the start-up failures and the settings
// written at the end.
#include "main_window/startup.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QPushButton>
#include <QTest>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "app_setup/settings_file.h"
#include "app_setup/startup_steps.h"
#include "instrument_setup/forms/frm_xray.h"
#include "main_window/qv_pilot.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/picture_box.h"
#include "platform/win32/files.h"
#include "program/globals.h"
#include "program/library_binder.h"
#include "spectrum_library/header_records.h"
#include "spectrum_library/library_info.h"
#include "spectrum_view/forms/ed_ptbl.h"
#include "spectrum_view/forms/view_input.h"
#include "tests/support/pdz_fixture.h"
#include "tests/support/program_folder.h"
#include "tests/support/program_test.h"
#include "tests/support/scripted_ui.h"
#include "tests/support/temp_dir.h"

namespace q5::app {
using namespace q5::core;
namespace {

using setup::Libraries_Check;
using setup::ProgramEnded;
using setup::Settings_Save;

namespace fs = std::filesystem;
namespace pdz = test::pdz;

constexpr char kStartupError[] =
    "There was an error loading some of the required files.\r\nPlease check to see if all the required files exist.";

class StartUp : public test::ProgramTest {
 protected:
  // The program folder for this test, without the files named.
  void UseProgramFolder(const std::set<std::string>& leaveOut = {}) { folder.emplace(leaveOut); }

  void TearDown() override { Program_Stop(form); }

  // Main's steps after the application object and the wiring: start values, library check, energy
  // adjustment, command line, then the window's creation, load and show.
  void Start(const std::string& commandLine = "") {
    if (!folder) UseProgramFolder();
    form = Program_Start(commandLine);
  }
  void ShutDown() {
    bool openError = false;
    EXPECT_THROW(CloseShutDown(*form, openError), ProgramEnded);
  }
  std::string SettingsPath() const { return folder->file("Q5KORU.Mca"); }

  std::optional<test::ProgramFolderCopy> folder;
  test::ScriptedUi ui;
  std::unique_ptr<QvPilot> form;
  test::TempDir data;
};

TEST_F(StartUp, FreshMachineOpensWithTheDefaults) {
  Start();
  EXPECT_TRUE(form->mFormLoaded);
  EXPECT_TRUE(gPdzLoaded);
  // Named Q5KORU: instrument mode, 2048 channels of 20 eV, 115200 baud on COM1.
  EXPECT_EQ(gPDZHeader[0].NumChannels, 2048);
  EXPECT_DOUBLE_EQ(gPDZHeader[0].eVCh, 20.0);
  EXPECT_EQ(gBaudIndex, 3);
  EXPECT_TRUE(form->Menus().Checked("MnBaudRate(3)"));
  EXPECT_EQ(gCommPort, 1);
  EXPECT_EQ(form->Menus().Caption("MnComm(0)"), "COMM 1");
  EXPECT_DOUBLE_EQ(gTestTimeSec, 180.0);
  // Nothing connected: connect image shown, Start and Stop hidden, acquisition menus off.
  EXPECT_FALSE(form->cmdStart->isVisibleTo(form.get()));
  EXPECT_FALSE(form->cmdStop->isVisibleTo(form.get()));
  EXPECT_FALSE(form->imgConnected->isVisibleTo(form.get()));
  EXPECT_FALSE(form->Menus().Enabled("MsTimed"));
  EXPECT_FALSE(form->Menus().Visible("M1FP"));
  EXPECT_FALSE(form->Menus().Visible("MnComm(1)"));
  // No evaluation file yet: the Sort and Conc menus are blank and off.
  EXPECT_EQ(form->Menus().Caption("M1Conc"), "    ");
  EXPECT_FALSE(form->Menus().Enabled("MSort"));
  EXPECT_EQ(form->LabWait->text().toStdString(), "INST FILE #");
  // The hourglass of the load is gone again.
  ASSERT_FALSE(ui.pointer().history().empty());
  EXPECT_EQ(ui.pointer().history().front(), 11);
  EXPECT_EQ(ui.pointer().MousePointer(), 0);
}

TEST_F(StartUp, ProgramNamedKoru32StartsOutsideInstrumentMode) {
  SetProgramBaseName("KORU32");
  Start();
  EXPECT_EQ(gPDZHeader[0].NumChannels, 1024);
  EXPECT_DOUBLE_EQ(gPDZHeader[0].eVCh, 40.0);
  EXPECT_EQ(gBaudIndex, 2);
}

TEST_F(StartUp, LastSampleIsLoadedWhateverTheCaseOfItsExtension) {
  UseProgramFolder();
  pdz::InstrumentFile(pdz::Header(23, 2048), pdz::Extended(), pdz::Counts(2048, 7)).writeTo(data.file("Alloy.pdz"));
  gDataFolder = data.path().string() + "/";
  gSampleName = "Alloy";
  gTestTimeSec = 60;
  gFileName = SettingsPath();
  Settings_Save();
  gDataFolder.clear();
  gSampleName.clear();

  Start();
  EXPECT_TRUE(gPdzLoaded);
  EXPECT_EQ(gRunName, "Alloy");
  EXPECT_EQ(gDataFolder, data.path().string() + "/");
  EXPECT_EQ(gPDZHeader[0].FormatVersion, 23);
  EXPECT_DOUBLE_EQ(gTestTimeSec, 60.0);
}

// A last sample that cannot be read (4096 random bytes) leaves exactly the header a start without a
// last sample makes under the same program name, whatever instrument mode the library was in.
TEST_F(StartUp, ADamagedLastSampleLeavesTheHeaderOfAFreshStart) {
  struct Seen {
    PDZ_Header program{};
    PDZ_Header library{};
    bool instrumentMode = false;
  };
  // One start with the settings naming `sample` as the last one, the library's mode set against the
  // program's name first.
  auto startWith = [this](const std::string& sample, bool nameGivesInstrumentMode) {
    UseProgramFolder();
    gDataFolder = data.path().string() + "/";
    gSampleName = sample;
    gFileName = SettingsPath();
    EXPECT_TRUE(Settings_Save());
    gPDZHeader[0] = PDZ_Header{};
    Q5_QUARNEX(Q5Mode_Set)(nameGivesInstrumentMode ? 0 : 1);
    Start();
    Seen seen;
    seen.program = gPDZHeader[0];
    Q5_QUARNEX(PDZ_Header_Read)(0, &seen.library);
    seen.instrumentMode = Q5_QUARNEX(Q5Mode_Get)() != 0;
    Program_Stop(form);
    return seen;
  };
  std::vector<char> noise(4096);
  std::mt19937 random(32);
  for (char& byte : noise) byte = static_cast<char>(random());
  std::ofstream(data.file("Damaged.pdz"), std::ios::binary)
      .write(noise.data(), static_cast<std::streamsize>(noise.size()));

  for (const bool instrumentName : {true, false}) {
    SCOPED_TRACE(instrumentName ? "Q5KORU" : "KORU32");
    SetProgramBaseName(instrumentName ? "Q5KORU" : "KORU32");
    ui.dialogs()
        .ExpectMsgBox(ui::TextMatch::Containing(data.file("Damaged.pdz")), ui::kVbOk)
        .WithTitle("PDZ Read Error");
    const Seen damaged = startWith("Damaged", instrumentName);
    EXPECT_TRUE(ui.dialogs().pending().empty());
    const Seen fresh = startWith("NoSuchSample", instrumentName);

    EXPECT_EQ(damaged.instrumentMode, instrumentName);
    EXPECT_EQ(fresh.instrumentMode, instrumentName);
    EXPECT_EQ(damaged.program.NumChannels, instrumentName ? 2048 : 1024);
    EXPECT_EQ(std::memcmp(&damaged.program, &fresh.program, sizeof(PDZ_Header)), 0);
    EXPECT_EQ(std::memcmp(&damaged.library, &fresh.library, sizeof(PDZ_Header)), 0);
  }
}

// The energy scale's cursor tick stands under the cursor line in the first frame and after a zoom,
// though the scale is drawn before the spectrum.
TEST_F(StartUp, TheScalesCursorTickStandsUnderTheCursorLineAtTheFirstShow) {
  pdz::InstrumentFile(pdz::Header(23, 2048), pdz::Extended(), pdz::Counts(2048, 7)).writeTo(data.file("x.PDZ"));
  Start(data.file("x.PDZ"));
  ASSERT_TRUE(gPdzLoaded);
  form->resize(1000, 700);
  QApplication::processEvents();
  const auto column = [&](const ui::PictureBox& box, const ui::LineControl& line) {
    return static_cast<int>(box.ScaleToPixelX(line.X1()));
  };
  EXPECT_EQ(column(*form->PicScale, *form->ScaleLine), column(*form->PicSpec, *form->CurLine));
  EXPECT_GT(column(*form->PicSpec, *form->CurLine), 0);
  // So after each zoom about the cursor, which moves the cursor's column.
  for (int zoom = 0; zoom < 3; ++zoom) {
    const int before = column(*form->PicSpec, *form->CurLine);
    viewforms::Sp5Exp_Click();
    QApplication::processEvents();
    EXPECT_NE(column(*form->PicSpec, *form->CurLine), before) << "zoom " << zoom;
    EXPECT_EQ(column(*form->PicScale, *form->ScaleLine), column(*form->PicSpec, *form->CurLine)) << "zoom " << zoom;
  }
}

// A returning user's spectrum, reopened by the settings or named on the command line, is drawn once
// for the first frame, at the size the window shows in, each picture through one painter: the load
// leaves it to the show, and drawn again it is the same picture.
TEST_F(StartUp, AReopenedSpectrumIsDrawnOnceWithOnePainterForTheFirstFrame) {
  pdz::InstrumentFile(pdz::Header(23, 2048), pdz::Extended(), pdz::Counts(2048, 7)).writeTo(data.file("Alloy.pdz"));
  for (const bool fromSettings : {true, false}) {
    SCOPED_TRACE(fromSettings ? "the settings' last sample" : "a file on the command line");
    UseProgramFolder();
    if (fromSettings) {
      gDataFolder = data.path().string() + "/";
      gSampleName = "Alloy";
      gFileName = SettingsPath();
      ASSERT_TRUE(Settings_Save());
      Start();
    } else {
      Start(data.file("Alloy.pdz"));
    }
    ASSERT_TRUE(gPdzLoaded);
    ASSERT_EQ(gRunName, "Alloy");
    MainWindow_Show(*form);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    QApplication::processEvents();
    EXPECT_EQ(form->PicSpec->DrawingPainters(), 1);
    EXPECT_EQ(form->PicScale->DrawingPainters(), 1);
    const QImage first = form->PicSpec->Picture();
    EXPECT_EQ(first.size(), form->PicSpec->size());
    form->ReDrawSpct();
    EXPECT_EQ(form->PicSpec->Picture(), first);
    form.reset();
  }
}

// A window whose size the window system knows already gets no resize with its show: the show itself
// draws the spectrum the load reopened.
TEST_F(StartUp, AWindowShownAtItsOwnSizeDrawsTheReopenedSpectrum) {
  pdz::InstrumentFile(pdz::Header(23, 2048), pdz::Extended(), pdz::Counts(2048, 7)).writeTo(data.file("Alloy.pdz"));
  UseProgramFolder();
  MainStartValues_Set();
  form = MainWindow_Load(data.file("Alloy.pdz"));
  ASSERT_TRUE(gPdzLoaded);
  form->setAttribute(Qt::WA_PendingResizeEvent, false);
  MainWindow_Show(*form);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
  QApplication::processEvents();
  const QImage shown = form->PicSpec->Picture();
  ASSERT_EQ(shown.size(), form->PicSpec->size());
  const QRgb ink = ui::ColorFromRgb(gDisplayColors[0]).rgb() & 0xFFFFFFu;
  int inked = 0;
  for (int y = 0; y < shown.height(); ++y)
    for (int x = 0; x < shown.width(); ++x) inked += (shown.pixel(x, y) & 0xFFFFFFu) == ink;
  EXPECT_GT(inked, shown.width() / 2) << "the spectrum is drawn";
}

// Nothing of the periodic table or the tube dialog holds up the first frame or the events after it:
// each is made on its first use.
TEST_F(StartUp, ThePeriodicTableAndTheTubeDialogWaitForTheirFirstUse) {
  viewforms::EdPTbl_Unload();
  instrforms::frmXRayForm().Unload();
  Start();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
  QApplication::processEvents();
  QApplication::processEvents();
  EXPECT_FALSE(viewforms::EdPTblForm().IsLoaded());
  EXPECT_FALSE(instrforms::frmXRayForm().IsLoaded());
  form->CmdPTbl->click();
  ASSERT_TRUE(viewforms::EdPTblForm().IsLoaded());
  EXPECT_TRUE(viewforms::EdPTblForm().Get().isVisible());
}

TEST_F(StartUp, CommandLineNamesTheSampleAndTheWindowState) {
  std::ofstream(data.file("x.txt")) << "any";
  pdz::InstrumentFile(pdz::Header(23, 2048), pdz::Extended(), pdz::Counts(2048, 3)).writeTo(data.file("x.PDZ"));
  Start("\"" + data.file("x.txt") + "\", maximized");
  EXPECT_EQ(gDataFolder, data.path().string() + "/");
  EXPECT_EQ(gSampleName, "x");
  EXPECT_TRUE(gPdzLoaded);
  EXPECT_EQ(gRunName, "x");
  EXPECT_TRUE(form->windowState() & Qt::WindowMaximized);
}

// The command line finds its file as every file of the program is found: whatever the case of the
// name's last part.
TEST_F(StartUp, CommandLineFindsTheFileWhateverTheCaseOfItsName) {
  pdz::InstrumentFile(pdz::Header(23, 2048), pdz::Extended(), pdz::Counts(2048, 3)).writeTo(data.file("saveas1.pdz"));
  for (const char* typed : {"SAVEAS1.PDZ", "SaveAs1.pdz", "saveas1.pdz"}) {
    SCOPED_TRACE(typed);
    gPdzLoaded = false;
    gSampleName.clear();
    Start(data.file(typed));
    EXPECT_EQ(gSampleName, "saveas1");
    EXPECT_TRUE(gPdzLoaded);
    EXPECT_EQ(gFileName, data.file("saveas1.pdz"));
    Program_Stop(form);
  }
}

TEST_F(StartUp, RelativeCommandLineFileKeepsItsOwnFolder) {
  std::ofstream(data.file("y.txt")) << "any";
  const fs::path before = fs::current_path();
  fs::current_path(data.path());
  Start("y.txt");
  fs::current_path(before);
  EXPECT_EQ(gDataFolder, data.path().string() + "/");
  EXPECT_EQ(gSampleName, "y");
}

TEST_F(StartUp, AnyCommandLineStarts) {
  const std::string lines[] = {",",
                               ",,,,",
                               "\"",
                               "x,y,z",
                               ",HIDE",
                               "/no/such/file.pdz,MINIMIZED",
                               std::string(10000, ','),
                               std::string(5000, 'a') + ",maximized"};
  for (const std::string& line : lines) {
    SCOPED_TRACE(line.substr(0, 40));
    Start(line);
    EXPECT_TRUE(form->mFormLoaded);
    Program_Stop(form);
  }
}

TEST_F(StartUp, MissingParameterFileEndsWithoutWritingSettings) {
  UseProgramFolder({"ZELParam.ini"});
  ui.dialogs().ExpectMsgBox(kStartupError, ui::kVbOk).WithTitle("Startup error").WithFlags(ui::kVbCritical);
  EXPECT_THROW(Start(), ProgramEnded);
  EXPECT_FALSE(fs::exists(SettingsPath()));
}

TEST_F(StartUp, MissingLibraryShowsItsBoxThenTheStartupError) {
  UseProgramFolder({"libDrevik.so"});
  ui.dialogs()
      .ExpectMsgBox("Please load file into the " + folder->path() + " directory.", ui::kVbOk)
      .WithTitle("File not found: libDrevik.so")
      .WithFlags(ui::kVbCritical);
  ui.dialogs().ExpectMsgBox(kStartupError, ui::kVbOk).WithTitle("Startup error");
  EXPECT_THROW(Start(), ProgramEnded);
  EXPECT_FALSE(fs::exists(SettingsPath()));
}

TEST_F(StartUp, ProgramFolderWithoutLibrariesEndsInOrder) {
  test::TempDir empty;
  ::setenv("Q5KORU_HOME", (empty.path() / "missing").c_str(), 1);
  ui.dialogs()
      .ExpectMsgBox(ui::TextMatch::Containing("Please load file"), ui::kVbOk)
      .WithTitle("File not found: libQuarnex.so");
  ui.dialogs().ExpectMsgBox(kStartupError, ui::kVbOk).WithTitle("Startup error");
  const bool reached = Libraries_Check();
  EXPECT_FALSE(reached);
  form = std::make_unique<QvPilot>();
  Form_Initialize(*form);
  EXPECT_THROW(Form_Load(*form, reached), ProgramEnded);
}

TEST_F(StartUp, SettingsWrittenAtShutDownComeBackAtTheNextStart) {
  Start();
  gTestTimeSec = 42;
  gCommPort = 3;
  form->MnBaudRate_Click(1);
  ShutDown();
  ASSERT_EQ(fs::file_size(SettingsPath()), 1682u);

  gTestTimeSec = 0;
  gCommPort = 0;
  gBaudIndex = 0;
  Program_Stop(form);
  Start();
  EXPECT_DOUBLE_EQ(gTestTimeSec, 42.0);
  EXPECT_EQ(gCommPort, 3);
  EXPECT_EQ(gBaudIndex, 1);
  EXPECT_EQ(form->Menus().Caption("MnComm(0)"), "COMM 3");
}

TEST_F(StartUp, ASettingsFileThatCannotBeWrittenIsNamedWithTheReasonThenTheProgramEnds) {
  const struct {
    const char* name;
    bool folderInTheWay;  // else the disk is full
    const char* reason;
  } cases[] = {
      {"a folder holds the name", true, "Access is denied."},
      {"full disk", false, "There is not enough space on the disk."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    UseProgramFolder();
    Start();
    gTestTimeSec = 42;
    if (c.folderInTheWay) fs::create_directory(SettingsPath());
    ui.dialogs()
        .ExpectMsgBox("The settings file " + SettingsPath() + " could not be written:\n" + c.reason, ui::kVbOk)
        .WithTitle("Q5KORU")
        .WithFlags(ui::kVbOkOnly | ui::kVbExclamation);
    if (!c.folderInTheWay) win32::FailWritesAfter(0);
    ShutDown();
    win32::ResetWriteFailures();
    EXPECT_TRUE(ui.dialogs().pending().empty());
    EXPECT_EQ(fs::is_directory(SettingsPath()), c.folderInTheWay);
    // Nothing half-written beside it.
    std::set<std::string> settingsFiles;
    for (const auto& entry : fs::directory_iterator(folder->path())) {
      const std::string name = entry.path().filename().string();
      if (name.find(".Mca") != std::string::npos) settingsFiles.insert(name);
    }
    EXPECT_EQ(settingsFiles, c.folderInTheWay ? std::set<std::string>{"Q5KORU.Mca"} : std::set<std::string>{});
    Program_Stop(form);
  }
}

TEST_F(StartUp, FileExitEndsThroughTheShutDown) {
  Start();
  gTestTimeSec = 75;
  EXPECT_THROW(form->Menus().Action("MnExit")->trigger(), ProgramEnded);
  EXPECT_EQ(fs::file_size(SettingsPath()), 1682u);
}

}  // namespace
}  // namespace q5::app
