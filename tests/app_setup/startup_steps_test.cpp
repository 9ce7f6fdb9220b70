/*
 * Tests the start-up steps: splitting and joining the command line, building the version text,
 * checking the libraries and loading the energy table, enabling the automatic gain from a settings
 * file, and storing and placing the main window rectangle. The steps under test share program
 * globals, so each test sets the globals it reads before calling a step. ProgramFolderCopy gives a
 * program folder without the files it is given, BoxRecorder captures message boxes instead of
 * showing them, and EndCatcher turns the end of the program into a catchable ProgramEnded.
 */
#include "app_setup/startup_steps.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/win32/message_box.h"
#include "program/globals.h"
#include "program/library_binder.h"
#include "spectrum_library/energy_table.h"
#include "tests/support/box_recorder.h"
#include "tests/support/program_folder.h"

namespace q5::setup {
namespace {

using namespace q5::core;

using test::BoxRecorder;

// The end of the program becomes an exception the test can catch.
class EndCatcher {
 public:
  // The handler throws ProgramEnded carrying the exit code, so code after the end call never runs;
  // the destructor clears the handler so later tests end normally again.
  EndCatcher() {
    SetEndHandler([](int code) { throw ProgramEnded{code}; });
  }
  ~EndCatcher() { SetEndHandler(nullptr); }
};

// Zero means no table is loaded, which the tests use to show a check stopped early.
std::uint32_t EnergyTableEntries() { return *Q5_QUARNEX(dwAtomicEntries_Count); }

TEST(CommandLine, SplitsAtCommasAfterRemovingQuotes) {
  struct Case {
    std::string line;
    std::vector<std::string> items;
  };
  const Case cases[] = {
      {"", {}},
      {"/d/x.txt", {"/d/x.txt"}},
      {"\"/d/my file.txt\", maximized", {"/d/my file.txt", " maximized"}},
      {",HIDE", {"", "HIDE"}},
      {"a,,b,", {"a", "", "b", ""}},
      {"\"a,b\"", {"a", "b"}},  // quotes do not protect a comma
  };
  for (const Case& c : cases) {
    // Seeding a stale item shows that parsing replaces the list rather than appending, so the
    // empty line gives an empty list.
    gCmdArgs = {"stale"};
    CommandLine_Parse(c.line);
    EXPECT_EQ(gCmdArgs, c.items) << c.line;
  }
}

TEST(CommandLine, JoinsArgumentsWithOneBlank) {
  const char* argv[] = {"Q5KORU", "/d/x.pdz,", "maximized"};
  // The blank is added even after an argument that already ends in a comma, and argv[0] is left
  // out.
  EXPECT_EQ(CommandLine_Join(3, argv), "/d/x.pdz, maximized");
  // With only the program name there is nothing to join, so the result is empty.
  EXPECT_EQ(CommandLine_Join(1, argv), "");
}

TEST(CommandLine, SecondItemChoosesTheWindowState) {
  struct Case {
    std::string line;
    WindowStateRequest state;
  };
  // clang-format off
  const Case cases[] = {
      {"x.pdz", WindowStateRequest::Normal},          {"x.pdz, maximized ", WindowStateRequest::Maximized},
      {",HIDE", WindowStateRequest::Minimized},       {"x,Minimized", WindowStateRequest::Minimized},
      {"x,normal", WindowStateRequest::Normal},       {"x,max imized", WindowStateRequest::Normal},
  };
  // clang-format on
  for (const Case& c : cases) {
    // The state item is matched ignoring case and surrounding blanks, as in "HIDE" or " maximized
    // ", while "max imized" falls back to Normal.
    CommandLine_Parse(c.line);
    EXPECT_EQ(CommandLine_WindowState(), c.state) << c.line;
  }
}

TEST(VersionInfo, ControlCharactersBecomeBlanks) {
  gVersionInfo = "Version:1.0.0\r\n";
  // A line break is added before the new text, and its tab and trailing newline each become one
  // blank.
  VersionInfo_Append("Quarnex\t1, 0\n");
  EXPECT_EQ(gVersionInfo, "Version:1.0.0\r\n\r\nQuarnex 1, 0 ");
}

TEST(LibrariesCheck, CollectsTheThreeVersionsAndLoadsTheEnergyTable) {
  BoxRecorder boxes;
  EXPECT_TRUE(Libraries_Check());
  EXPECT_TRUE(boxes.boxes.empty());
  // The "Version:" line, an empty line, then one line per library.
  ASSERT_EQ(gVersionInfo.rfind("Version:1.0.0\r\n\r\n", 0), 0u) << gVersionInfo;
  // Four separators are expected: after the version line, after the empty line, and between the
  // three library lines, the last having none.
  int lines = 0;
  for (std::size_t at = gVersionInfo.find("\r\n"); at != std::string::npos; at = gVersionInfo.find("\r\n", at + 2))
    ++lines;
  EXPECT_EQ(lines, 4) << gVersionInfo;
  EXPECT_GT(EnergyTableEntries(), 90u);
}

TEST(LibrariesCheck, MissingLibraryShowsItsBoxAndStopsTheCheck) {
  // Only the missing file's box is shown, and the check returns false rather than ending the
  // program.
  test::ProgramFolderCopy folder({"libDrevik.so"});
  BoxRecorder boxes;
  EXPECT_FALSE(Libraries_Check());
  ASSERT_EQ(boxes.boxes.size(), 1u);
  EXPECT_EQ(boxes.boxes[0].text, "Please load file into the " + folder.path() + " directory.");
  EXPECT_EQ(boxes.boxes[0].title, "File not found: libDrevik.so");
  EXPECT_EQ(boxes.boxes[0].flags, kBoxCritical);
  // The check stopped before the energy table.
  EXPECT_EQ(EnergyTableEntries(), 0u);
}

// The start-up reads the energy table ahead, while the toolkit starts: the next check takes that
// read (here made while the table's file was there) and the one after reads the file again.
TEST(LibrariesCheck, TakesTheEnergyTableReadAheadOnce) {
  test::ProgramFolderCopy folder;
  BoxRecorder boxes;
  EnergyTable_ReadAhead();
  EXPECT_GT(EnergyTableEntries(), 90u);
  // With the file gone, only the ahead-read can supply the table for the next check.
  std::filesystem::remove(folder.file("ZELEnergyTableRevision.csv"));
  EXPECT_TRUE(Libraries_Check());
  EXPECT_TRUE(boxes.boxes.empty());
  EndCatcher ends;
  // The read-ahead is used up, so this check reads the missing file, shows the error box and ends
  // the program.
  EXPECT_THROW(Libraries_Check(), ProgramEnded);
  ASSERT_EQ(boxes.boxes.size(), 1u);
  EXPECT_NE(boxes.boxes[0].text.find("Error (2) reading"), std::string::npos) << boxes.boxes[0].text;
}

// Ahead of a check that stops at a missing library, nothing is called in any library either.
TEST(LibrariesCheck, NothingIsReadAheadWhileALibraryIsMissing) {
  test::ProgramFolderCopy folder({"libZELQ5Parser.so"});
  // Read-ahead finds a library missing and loads nothing, leaving the count at zero.
  EnergyTable_ReadAhead();
  BoxRecorder boxes;
  EXPECT_FALSE(Libraries_Check());
  ASSERT_EQ(boxes.boxes.size(), 1u);
  EXPECT_EQ(boxes.boxes[0].title, "File not found: libZELQ5Parser.so");
  EXPECT_EQ(EnergyTableEntries(), 0u);
}

TEST(LibrariesCheck, MissingQuarnexStopsAtTheFirstLibrary) {
  test::ProgramFolderCopy folder({"libQuarnex.so"});
  BoxRecorder boxes;
  EXPECT_FALSE(Libraries_Check());
  ASSERT_EQ(boxes.boxes.size(), 1u);
  EXPECT_EQ(boxes.boxes[0].title, "File not found: libQuarnex.so");
  // The first library is left marked unavailable after the stop.
  EXPECT_FALSE(LibraryAvailable(Library::Quarnex));
}

TEST(LibrariesCheck, MissingEnergyTableShowsTheLibraryMessageAndEnds) {
  test::ProgramFolderCopy folder({"ZELEnergyTableRevision.csv"});
  BoxRecorder boxes;
  EndCatcher ends;
  // A missing table file is not a missing library: the check shows the read error and ends the
  // program.
  EXPECT_THROW(Libraries_Check(), ProgramEnded);
  ASSERT_EQ(boxes.boxes.size(), 1u);
  EXPECT_NE(boxes.boxes[0].text.find("Error (2) reading"), std::string::npos) << boxes.boxes[0].text;
  EXPECT_EQ(boxes.boxes[0].flags, kBoxCritical);
}

TEST(EnergyAdjust, SettingsFileEnablesTheAutomaticGain) {
  BoxRecorder boxes;
  // The libraries must be checked before EnergyAdjust_Init can call into them.
  ASSERT_TRUE(Libraries_Check());
  {
    test::ProgramFolderCopy folder;
    EnergyAdjust_Init();
    EXPECT_FALSE(gEnergyAdjIniOK);  // no settings file: Drevik is not called
  }
  test::ProgramFolderCopy folder;
  std::ifstream example(std::string(PROJECT_DATA_DIR) + "/ZELQ5LE.INI.example", std::ios::binary);
  ASSERT_TRUE(example.good());
  // Found whatever the case of its name.
  std::ofstream(folder.file("zelq5le.ini"), std::ios::binary) << example.rdbuf();
  EnergyAdjust_Init();
  EXPECT_TRUE(gEnergyAdjIniOK);
  EXPECT_TRUE(boxes.boxes.empty());
}

TEST(WindowRect, StoredByTheWindowState) {
  struct Case {
    WindowShowState state;
    double left, top, width, height;
    std::int16_t expected[4];
  };
  // Normal rounds each value, so 450.6 becomes 451; Maximized adds 80 to the position and takes
  // 160 from the size, so -60 becomes 20 and 28920 becomes 28760; Minimized keeps the previous
  // rectangle.
  const Case cases[] = {
      {WindowShowState::Normal, 300.4, 450.6, 9000, 6000, {300, 451, 9000, 6000}},
      {WindowShowState::Maximized, -60, -60, 28920, 16320, {20, 20, 28760, 16160}},
      {WindowShowState::Minimized, 1, 2, 3, 4, {210, 45, 9180, 6000}},
      // A rectangle the file's 16-bit fields cannot hold keeps the previous one.
      {WindowShowState::Normal, 40000, 0, 9000, 6000, {210, 45, 9180, 6000}},
      {WindowShowState::Normal, 0, 0, 9000, -40000, {210, 45, 9180, 6000}},
  };
  for (const Case& c : cases) {
    // Each case starts from the same previous rectangle, which is what a rejected case is expected
    // to keep.
    gMainLeft = 210, gMainTop = 45, gMainWidth = 9180, gMainHeight = 6000;
    WindowRect_Store(c.state, c.left, c.top, c.width, c.height);
    EXPECT_EQ((std::vector<int>{gMainLeft, gMainTop, gMainWidth, gMainHeight}),
              (std::vector<int>{c.expected[0], c.expected[1], c.expected[2], c.expected[3]}))
        << c.left << " " << c.width;
  }
}

TEST(WindowRect, OffScreenRectangleGoesBackToTheDefault) {
  const TwipsRect desktop{0, 0, 28800, 16200};
  struct Case {
    std::int16_t left, top, width, height;
    TwipsRect expected;
  };
  // A left of 30000 plus a width of 9000 reaches past the 28800 desktop, a left of -9000 with
  // width 9000 ends at the desktop's edge, and a zero size is unusable; each of these gets 210,
  // 45, 9180, 6000.
  const Case cases[] = {
      {300, 450, 9000, 6000, {300, 450, 9000, 6000}},
      {30000, 450, 9000, 6000, {210, 45, 9180, 6000}},
      {-9000, 0, 9000, 6000, {210, 45, 9180, 6000}},
      {0, 0, 0, 0, {210, 45, 9180, 6000}},
  };
  for (const Case& c : cases) {
    gMainLeft = c.left, gMainTop = c.top, gMainWidth = c.width, gMainHeight = c.height;
    const TwipsRect got = WindowRect_Placement(desktop);
    EXPECT_EQ((std::vector<int>{got.left, got.top, got.width, got.height}),
              (std::vector<int>{c.expected.left, c.expected.top, c.expected.width, c.expected.height}));
  }
}

}  // namespace
}  // namespace q5::setup
