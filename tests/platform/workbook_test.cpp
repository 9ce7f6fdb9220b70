// Workbooks of text cells: the texts a cell keeps, the widths fitting gives, and the real writer's
// saves where the file cannot go.
#include "platform/workbook/workbook.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

#include "tests/support/temp_dir.h"

namespace q5::workbook {
namespace {

std::set<std::string> Names(const std::filesystem::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) names.insert(entry.path().filename().string());
  return names;
}

std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(WorkbookCells, TextsBecomeValidUtf8AndAreCutAtTheCellLimit) {
  const std::string fffd = "\xEF\xBF\xBD";
  struct Case {
    std::string in;
    std::string out;
  };
  const Case cases[] = {
      {"Fe Ka1", "Fe Ka1"},
      {"\xC3\xA9t\xC3\xA9", "\xC3\xA9t\xC3\xA9"},
      {"a\xE9"
       "b",
       "a" + fffd + "b"},                    // a Windows-1252 byte
      {"\xC0\xAF", fffd + fffd},             // overlong
      {"\xED\xA0\x80", fffd + fffd + fffd},  // a surrogate
      {"\xE2\x82", fffd + fffd},             // cut short
      {std::string("a\0b", 3), "a" + fffd + "b"},
      {std::string(40000, 'x'), std::string(32767, 'x')},
      // A character outside the basic plane counts two and is never split.
      {std::string(32766, 'x') + "\xF0\x9F\x98\x80", std::string(32766, 'x')},
      {std::string(32765, 'x') + "\xF0\x9F\x98\x80y", std::string(32765, 'x') + "\xF0\x9F\x98\x80"},
  };
  for (const Case& c : cases) EXPECT_EQ(CellText(c.in), c.out) << c.in.substr(0, 20);
}

TEST(WorkbookCells, CellsBeyondTheSheetAreLeftOutAndFittingFollowsTheLongestText) {
  std::unique_ptr<Workbook> book = NewXlsxWorkbook();
  book->SetCellText(1, 1, 1, "short");
  book->SetCellText(1, 2, 1, std::string(30, 'w'));
  book->SetCellText(1, 1, 2, std::string(400, 'v'));
  book->SetCellText(1, 0, 1, "no row 0");
  book->SetCellText(1, kMaxRows + 1, 1, "below the sheet");
  book->SetCellText(1, 1, kMaxColumns + 1, "right of the sheet");
  book->SetCellText(2, 1, 1, "no sheet 2");
  book->SetCellText(1, kMaxRows, kMaxColumns, "last cell");
  book->FitColumns(1, 1, 256);
  const Sheet& sheet = book->Sheets().at(0);
  EXPECT_EQ(sheet.rows.size(), 3u);
  EXPECT_EQ(sheet.rows.at(kMaxRows).at(kMaxColumns), "last cell");
  EXPECT_EQ(sheet.widths, (std::map<std::int64_t, double>{{1, 31.0}, {2, kMaxColumnWidth}}));

  book->EnsureSheets(3);
  book->EnsureSheets(2);
  book->SetSheetName(2, "CFZ");
  EXPECT_EQ(book->SheetCount(), 3);
  EXPECT_EQ(book->Sheets()[1].name, "CFZ");
}

TEST(XlsxWorkbook, ASaveWhereTheFileCannotGoAnswersItsCodeAndLeavesNothing) {
  test::TempDir dir;
  const std::string blocker = dir.file("file");
  std::ofstream(blocker) << "x";
  std::filesystem::create_directory(dir.file("folder"));
  struct Case {
    const char* name;
    std::string path;
    std::uint32_t code;
    int renameErrno = 0;  // the final rename fails with this
  };
  const Case cases[] = {
      {"below a file", blocker + "/w.xlsx", 3},
      {"missing folder", dir.file("missing/w.xlsx"), 3},
      {"a folder of that name", dir.file("folder"), 5},
      {"no name", "", 3},
      // Written whole, but the finished file cannot take the old one's name.
      {"the final rename refused", blocker, 5, EACCES},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int renames = 0;
    if (c.renameErrno != 0) {
      SetXlsxRenameStep([&renames, &c](const char*, const char*) {
        ++renames;
        errno = c.renameErrno;
        return -1;
      });
    }
    std::unique_ptr<Workbook> book = NewXlsxWorkbook();
    book->SetCellText(1, 1, 1, "text");
    EXPECT_EQ(book->SaveAs(c.path), c.code);
    SetXlsxRenameStep({});
    EXPECT_EQ(renames, c.renameErrno != 0 ? 1 : 0);
    EXPECT_EQ(Names(dir.path()), (std::set<std::string>{"file", "folder"}));
    EXPECT_EQ(ReadBytes(blocker), "x");
  }
}

TEST(XlsxWorkbook, ASavedWorkbookReplacesTheOldFileAndLeavesNoTemporaryFile) {
  test::TempDir dir;
  const std::string path = dir.file("w.xlsx");
  std::ofstream(path) << "old";
  std::unique_ptr<Workbook> book = NewXlsxWorkbook();
  book->SetCellText(1, 1, 1, "text");
  // Up to its rename the written temporary file is held locked, as a running save's file that no
  // other program's look for leftovers may take.
  bool heldAtRename = false;
  SetXlsxRenameStep([&heldAtRename](const char* from, const char* to) {
    const int fd = ::open(from, O_RDONLY | O_CLOEXEC);
    heldAtRename = fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    if (fd >= 0) ::close(fd);
    return std::rename(from, to);
  });
  ASSERT_EQ(book->SaveAs(path), 0u);
  SetXlsxRenameStep({});
  EXPECT_TRUE(heldAtRename);
  EXPECT_EQ(Names(dir.path()), std::set<std::string>{"w.xlsx"});
  EXPECT_EQ(ReadBytes(path).substr(0, 2), "PK");
  book->Close();
  EXPECT_EQ(book->SaveAs(path), 6u);
}

// The writer is a module of the program folder, loaded with the first workbook. Without it no
// workbook is made, and nothing fails; the check runs in a fresh process, where nothing has loaded
// the module yet.
TEST(XlsxWorkbook, WithoutItsModuleInTheProgramFolderNoWorkbookIsMade) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        test::TempDir dir;
        ::setenv("Q5KORU_HOME", dir.path().c_str(), 1);
        SetWorkbookFactory({});
        const bool none = NewXlsxWorkbook() == nullptr && NewWorkbook() == nullptr;
        std::exit(none ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace q5::workbook
