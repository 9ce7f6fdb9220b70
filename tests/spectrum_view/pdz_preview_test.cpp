// The PDZ preview's rules without the panel: the listing of a folder, the file a click loads, the
// folder choice, the sort state of the two columns and the panel's place over the main window.
#include "spectrum_view/pdz_preview.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/vbrt/format.h"
#include "platform/win32/system.h"
#include "program/globals.h"
#include "tests/support/temp_dir.h"
#include "tests/support/utc_time.h"

namespace q5::view {
namespace {

namespace fs = std::filesystem;
using namespace q5::core;

// Only the name matters to the listing, so the file's contents need not be a spectrum.
void Touch(const fs::path& path, const std::string& bytes = "not a spectrum") { std::ofstream(path) << bytes; }

// The shown text and the file name are joined with "|", so a single comparison checks both and
// their order.
std::vector<std::string> Texts(const std::vector<PdzListing>& files) {
  std::vector<std::string> texts;
  for (const PdzListing& f : files) texts.push_back(f.text + "|" + f.fileName);
  return texts;
}

// Sets the modification time from seconds since the Unix epoch, converted through
// file_clock::from_sys.
void SetModified(const fs::path& path, std::int64_t secondsSinceEpoch) {
  const std::chrono::sys_seconds when{std::chrono::seconds(secondsSinceEpoch)};
  fs::last_write_time(path, std::chrono::file_clock::from_sys(when));
}

constexpr std::int64_t k2024Jan05 = 1704459845;  // 2024-01-05 13:04:05 UTC
constexpr std::int64_t k2023Dec31 = 1704027600;  // 2023-12-31 13:00:00 UTC

// Listed are regular files, and links to them, whose extension is .pdz in any letter case. The
// shown text is the name without its extension. Left out are a name that is only ".pdz", a folder
// named x.pdz, anything inside a subfolder, and a link that points nowhere.
TEST(PdzPreviewListing, TakesPdzFilesInAnyCaseAndLeavesTheRestOut) {
  test::TempDir dir;
  for (const char* name : {"b.pdz", "A.PDZ", "c.Pdz", ".pdz", "noext", "y.pdz.bak", "abcd", "z.txt", "x.pd"})
    Touch(dir.path() / name);
  fs::create_directory(dir.path() / "x.pdz");
  fs::create_directory(dir.path() / "sub");
  Touch(dir.path() / "sub" / "deep.pdz");
  fs::create_symlink(dir.path() / "b.pdz", dir.path() / "link.pdz");
  fs::create_symlink(dir.path() / "gone", dir.path() / "dangling.pdz");

  EXPECT_EQ(Texts(PdzFiles_List(dir.path().string())),
            (std::vector<std::string>{"A|A.PDZ", "b|b.pdz", "c|c.Pdz", "link|link.pdz"}));
  // The same with the folder's final "/".
  EXPECT_EQ(PdzFiles_List(dir.path().string() + "/").size(), 4u);
}

// An empty folder, a missing one, a path to a file, an empty path and an unreadable folder all
// give an empty list.
TEST(PdzPreviewListing, FoldersThatListNothing) {
  test::TempDir dir;
  fs::create_directory(dir.path() / "empty");
  Touch(dir.path() / "file.pdz");
  EXPECT_TRUE(PdzFiles_List((dir.path() / "empty").string()).empty());
  EXPECT_TRUE(PdzFiles_List((dir.path() / "missing").string()).empty());
  EXPECT_TRUE(PdzFiles_List((dir.path() / "file.pdz").string()).empty()) << "a file is no folder";
  EXPECT_TRUE(PdzFiles_List("").empty());
  // Root ignores the permission bits, so the locked folder can only be tested by another user.
  if (::geteuid() != 0) {
    fs::create_directory(dir.path() / "locked");
    Touch(dir.path() / "locked" / "a.pdz");
    fs::permissions(dir.path() / "locked", fs::perms::none);
    EXPECT_TRUE(PdzFiles_List((dir.path() / "locked").string()).empty());
    // Permissions are given back so the temporary folder can be removed.
    fs::permissions(dir.path() / "locked", fs::perms::owner_all);
  }
}

// UtcTime fixes the time zone so the expected text holds on any machine. The date is
// month/day/year, and both separators come from the regional date format.
TEST(PdzPreviewListing, DateIsTheModificationTimeByTheRegionalSeparators) {
  test::UtcTime utc;
  test::TempDir dir;
  Touch(dir.path() / "one.pdz");
  SetModified(dir.path() / "one.pdz", k2024Jan05);
  EXPECT_EQ(PdzFiles_List(dir.path().string()).at(0).date, "01/05/2024 13:04:05");

  vbrt::DateFormat dotted;
  dotted.dateSeparator = u'.';
  dotted.timeSeparator = u'-';
  vbrt::SetRegionalDateFormat(dotted);
  EXPECT_EQ(PdzFiles_List(dir.path().string()).at(0).date, "01.05.2024 13-04-05");
  // The default format is put back so later tests see "/" and ":".
  vbrt::SetRegionalDateFormat(vbrt::DateFormat{});
  EXPECT_EQ(PdzFile_DateText(k2023Dec31), "12/31/2023 13:00:00");
}

// --- the main window's load and dialog ---------------------------------------------------------

class PdzPreviewServices : public ::testing::Test {
 protected:
  // The hooks record the globals as they stand when called. The load hook returns false. The
  // dialog returns 1 when there is no answer; otherwise it writes the answer into gFileName and
  // returns 0.
  void SetUp() override {
    gDataFolder.clear();
    gSampleName.clear();
    gFileName.clear();
    SetPreviewServices({.PdzFile_LoadFailed =
                            [this] {
                              loads.push_back(gFileName + " > " + gDataFolder + " | " + gSampleName);
                              return false;
                            },
                        .FileDialog_Show = [this](std::int32_t mode, std::int32_t code) -> std::int16_t {
                          dialogs.push_back({mode, code, gDataFolder});
                          if (answer.empty()) return 1;
                          gFileName = answer;
                          return 0;
                        }});
  }
  // Empty services are set back so later tests run without these recorders.
  void TearDown() override { SetPreviewServices({}); }

  struct Dialog {
    std::int32_t mode, code;
    std::string startFolder;
  };
  std::vector<std::string> loads;
  std::vector<Dialog> dialogs;
  std::string answer;
  test::TempDir dir;
};

// A load sets gFileName to folder + "/" + name and gDataFolder to the folder with a final "/". It
// takes the sample name from the file name without its extension, keeping spaces and case.
TEST_F(PdzPreviewServices, AClickLoadsTheFileByItsRealName) {
  const std::string folder = dir.path().string();
  PreviewFile_Load(folder, "Alloy.pdz");
  PreviewFile_Load(folder, "Steel 2.PDZ");
  EXPECT_EQ(loads, (std::vector<std::string>{folder + "/Alloy.pdz > " + folder + "/ | Alloy",
                                             folder + "/Steel 2.PDZ > " + folder + "/ | Steel 2"}));
}

// A stored folder that exists is used. An empty or missing one falls back to the program folder.
// The result comes back without the final "/", while gDataFolder keeps it.
TEST_F(PdzPreviewServices, OpeningFolderFallsBackToTheProgramFolder) {
  const std::string program = win32::ProgramFolder();
  struct Case {
    std::string stored, folder, dataFolder;
  } cases[] = {
      {dir.path().string() + "/", dir.path().string(), dir.path().string() + "/"},
      {"", program, program + "/"},
      {(dir.path() / "missing").string() + "/", program, program + "/"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored);
    gDataFolder = c.stored;
    EXPECT_EQ(PreviewFolder_Open(), c.folder);
    EXPECT_EQ(gDataFolder, c.dataFolder);
  }
}

// The dialog opens in folder + "/" with mode 1 and code 0x10. On an answer, the folder becomes the
// chosen file's parent.
TEST_F(PdzPreviewServices, FolderChoiceTakesTheChosenFilesFolder) {
  std::string folder = dir.path().string();
  fs::create_directory(dir.path() / "other");
  answer = (dir.path() / "other" / "x.pdz").string();
  EXPECT_TRUE(PreviewFolder_Choose(folder));
  EXPECT_EQ(folder, (dir.path() / "other").string());
  ASSERT_EQ(dialogs.size(), 1u);
  EXPECT_EQ(dialogs[0].mode, 1);
  EXPECT_EQ(dialogs[0].code, 0x10);
  EXPECT_EQ(dialogs[0].startFolder, dir.path().string() + "/");

  // A cancel keeps the folder; the dialog started in it.
  answer.clear();
  // On a cancel the call returns false and the folder stays. gDataFolder still holds the folder
  // the dialog opened in, with its final "/".
  EXPECT_FALSE(PreviewFolder_Choose(folder));
  EXPECT_EQ(folder, (dir.path() / "other").string());
  EXPECT_EQ(gDataFolder, (dir.path() / "other").string() + "/");
  EXPECT_TRUE(loads.empty()) << "choosing a folder loads nothing by itself";
}

// With no services set, choosing a folder acts as a cancel, while a load still sets gFileName from
// folder and name.
TEST(PdzPreviewWithoutProgram, NothingIsLoadedAndEveryDialogIsCancelled) {
  SetPreviewServices({});
  std::string folder = "/tmp";
  EXPECT_FALSE(PreviewFolder_Choose(folder));
  EXPECT_EQ(folder, "/tmp");
  PreviewFile_Load("/tmp", "a.pdz");
  EXPECT_EQ(gFileName, "/tmp/a.pdz");
}

// --- sorting ---------------------------------------------------------------------------------

TEST(PdzPreviewSort, FlipSort) {
  // Only 0 flips to 1. Every other value, 1 and out-of-range values alike, gives 0.
  const std::pair<std::int16_t, std::int16_t> cases[] = {{0, 1}, {1, 0}, {2, 0}, {-1, 0}, {32767, 0}};
  for (const auto& [in, out] : cases) EXPECT_EQ(ListViewFlipSort(in), out) << in;
}

// A click on the current column flips its order. A click on the other column selects it in
// ascending order (0). A click on any other index returns false and changes nothing. The column is
// mirrored in gPreviewSortColumn at every step.
TEST(PdzPreviewSort, ClicksReverseTheSortColumnAndStartTheOtherAscending) {
  struct Step {
    int click;  // -1: the saved sort at opening
    int column;
    std::int16_t order;
  };
  gPreviewSortColumn = 0;
  gPreviewSortOrder = 0;
  PreviewSort sort;
  const Step steps[] = {{-1, 0, 0}, {0, 0, 1}, {0, 0, 0}, {1, 1, 0}, {1, 1, 1}, {0, 0, 0}, {7, 0, 0}};
  for (const Step& s : steps) {
    SCOPED_TRACE(s.click);
    if (s.click < 0) {
      sort.Restore();
    } else {
      EXPECT_EQ(sort.ColumnClick(s.click), s.click <= 1);
    }
    EXPECT_EQ(sort.Column(), s.column);
    EXPECT_EQ(gPreviewSortColumn, s.column);
    EXPECT_EQ(sort.Order(), s.order);
  }
}

// At opening, a saved column other than 1 becomes 0 and an order other than 0 or 1 becomes 0. The
// checked column is written back to the global.
TEST(PdzPreviewSort, SavedSortIsRestoredAndCheckedAtOpening) {
  struct Case {
    std::int32_t column;
    std::int16_t order;
    int shownColumn;
    std::int16_t shownOrder;
    std::int16_t orderAfterClickOnOther;
  } cases[] = {
      {1, 1, 1, 1, 0},                    // "Date" descending; a click on "Name" sorts it ascending
      {0, 1, 0, 1, 0},  {7, 1, 0, 1, 0},  // an unknown column is "Name"
      {-1, 0, 0, 0, 0}, {1, 5, 1, 0, 0},  // an unknown order is ascending
      {1, -2, 1, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.column << " " << c.order);
    gPreviewSortColumn = c.column;
    gPreviewSortOrder = c.order;
    PreviewSort sort;
    sort.Restore();
    EXPECT_EQ(gPreviewSortColumn, c.shownColumn);
    EXPECT_EQ(sort.Column(), c.shownColumn);
    EXPECT_EQ(sort.Order(), c.shownOrder);
    sort.ColumnClick(1 - c.shownColumn);
    EXPECT_EQ(sort.Order(), c.orderAfterClickOnOther);
  }
}

// --- place and size --------------------------------------------------------------------------

// A main window at (1500, 1200) of 15000 x 9000 twips whose client area starts 300 twips lower,
// with the tool strip at 480 in it, 420 high.
PreviewHost Host() {
  // All values are in twips; the client area starts 300 below the window's top.
  PreviewHost host;
  host.window = {1500, 1200, 15000, 9000};
  host.clientLeft = 1500;
  host.clientTop = 1500;
  host.toolStripTop = 480;
  host.toolStripHeight = 420;
  return host;
}

// Stored values of zero or less give the defaults: left 15000 - 3700 - 200 = 11100, top 1200 + 480
// + 840 = 2520, width 3555 and height 4440, each written back.
TEST(PdzPreviewPlace, StoredGeometryOfZeroOrLessTakesTheDefaults) {
  struct Case {
    std::int16_t stored;
  } cases[] = {{0}, {-1}, {-32768}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored);
    gPreviewLeft = gPreviewTop = gPreviewWidth = gPreviewHeight = c.stored;
    // Left from the main window's width (not its right edge), top below the tool strip's room.
    const PreviewBox box = PreviewGeometry_Open(Host(), 3700);
    EXPECT_EQ(box, (PreviewBox{15000 - 3700 - 200, 1200 + 480 + 840, 3555, 4440}));
    EXPECT_EQ(gPreviewLeft, 11100);
    EXPECT_EQ(gPreviewTop, 2520);
    EXPECT_EQ(gPreviewWidth, 3555);
    EXPECT_EQ(gPreviewHeight, 4440);
  }
  // Each value is checked on its own: top 0 takes the default 2520, while left, width and a height
  // of 1 stand.
  gPreviewLeft = 4000;
  gPreviewTop = 0;
  gPreviewWidth = 5000;
  gPreviewHeight = 1;
  EXPECT_EQ(PreviewGeometry_Open(Host(), 3700), (PreviewBox{4000, 2520, 5000, 1}));
}

// The default left, 40000 - 3000 - 200 = 36800, does not fit 16 bits. The box uses it, but
// gPreviewLeft keeps its 0.
TEST(PdzPreviewPlace, DefaultBeyondSixteenBitsIsUsedButNotStored) {
  gPreviewLeft = gPreviewTop = gPreviewWidth = gPreviewHeight = 0;
  PreviewHost host = Host();
  host.window.width = 40000;
  host.window.top = 0.5;
  const PreviewBox box = PreviewGeometry_Open(host, 3000);
  EXPECT_EQ(box.left, 36800);
  EXPECT_EQ(gPreviewLeft, 0);
  EXPECT_EQ(box.top, 1320) << "0.5 + 480 + 840, rounded half to even";
  EXPECT_EQ(gPreviewTop, 1320);
}

TEST(PdzPreviewPlace, KeepsThePanelInsideTheMainWindow) {
  // Main window 1500..16500 across, 1200..10200 down; client origin (1500, 1500); the room of the
  // tool strip ends at 1200 + 480 + 840 = 2520.
  struct Case {
    const char* what;
    PreviewBox panel;
    PreviewBox kept;
  } cases[] = {
      {"inside stays", {5000, 3000, 3555, 4440}, {5000, 3000, 3555, 4440}},
      {"left of the client area", {900, 3000, 3555, 4440}, {1500, 3000, 3555, 4440}},
      {"above the tool strip", {5000, 2000, 3555, 4440}, {5000, 1500, 3555, 4440}},
      {"beyond the right edge", {15000, 3000, 3555, 4440}, {16500 - 3555, 3000, 3555, 4440}},
      {"beyond the bottom edge", {5000, 8000, 3555, 4440}, {5000, 10200 - 4440, 3555, 4440}},
      {"too small", {5000, 3000, 300, 700}, {5000, 3000, 720, 720}},
      // Wider than the main window: left edge first, then pushed back from the right.
      {"wider than the window", {0, 3000, 20000, 4440}, {16500 - 20000, 3000, 20000, 4440}},
      // The size comes last: a panel enlarged at the right edge may stand past it.
      {"small at the corner", {16400, 10100, 100, 100}, {16400, 10100, 720, 720}},
  };
  // Cases are kept in turn by left edge, top, right edge, bottom and finally a least size of 720.
  // For example, a panel at 15000 that is 3555 wide would end past 16500, so it moves to 16500 -
  // 3555.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(PreviewGeometry_KeepInside(c.panel, Host()), c.kept);
  }
}

// Element 0 is unused. Widths below 500 open as 500 and are written back, so the stored -4 becomes
// 500.
TEST(PdzPreviewPlace, ColumnWidthsBelow500OpenAs500) {
  gPreviewColWidth = {0, 300, 1800};
  EXPECT_EQ(PreviewColumnWidths_Open(), (std::array<std::int16_t, 2>{500, 1800}));
  gPreviewColWidth = {0, -4, 0};
  EXPECT_EQ(PreviewColumnWidths_Open(), (std::array<std::int16_t, 2>{500, 500}));
  EXPECT_EQ(gPreviewColWidth[1], 500);
}

// Values are rounded half to even, so 2500.5 gives 2500 and 3501.5 gives 3502. A value outside 16
// bits keeps the stored one, as with 40000 and 32768, while -32768.4 rounds to -32768 and fits.
// The restored sort of column 1, ascending, flips to descending on the click and is stored.
TEST(PdzPreviewPlace, ClosingStoresRoundedValuesThatFit) {
  gPreviewLeft = gPreviewTop = gPreviewWidth = gPreviewHeight = 77;
  gPreviewColWidth = {0, 77, 77};
  gPreviewSortColumn = 1;
  gPreviewSortOrder = 0;
  PreviewSort sort;
  sort.Restore();
  sort.ColumnClick(1);
  PreviewGeometry_Store({2500.5, 3501.5, 40000, -32768.4}, {1234.5, 32768}, sort);
  EXPECT_EQ(gPreviewLeft, 2500);
  EXPECT_EQ(gPreviewTop, 3502);
  EXPECT_EQ(gPreviewWidth, 77) << "beyond 16 bits keeps the previous value";
  EXPECT_EQ(gPreviewHeight, -32768);
  EXPECT_EQ(gPreviewColWidth[1], 1234);
  EXPECT_EQ(gPreviewColWidth[2], 77);
  EXPECT_EQ(gPreviewSortColumn, 1);
  EXPECT_EQ(gPreviewSortOrder, 1);
}

}  // namespace
}  // namespace q5::view
