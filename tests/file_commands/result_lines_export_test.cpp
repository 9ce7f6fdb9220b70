// The workbook of collected result lines, through the recording workbook writer: where lines and
// fields land, when the lines are kept, and one sequence's exports in one workbook.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "file_commands/result_export.h"
#include "platform/workbook/recording_workbook.h"
#include "program/globals.h"
#include "tests/support/fake_main_form.h"
#include "tests/support/temp_dir.h"

namespace q5::files {
namespace {

using namespace core;

// A saved sheet as "row:column=text" entries in row order.
std::vector<std::string> Cells(const workbook::Sheet& sheet) {
  // Skipped fields have no entry, so an empty tab-separated field shows up as a gap in the column
  // numbers.
  std::vector<std::string> cells;
  for (const auto& [row, columns] : sheet.rows) {
    for (const auto& [column, text] : columns) {
      cells.push_back(std::to_string(row) + ":" + std::to_string(column) + "=" + text);
    }
  }
  return cells;
}

class ResultLinesExport : public ::testing::Test {
 protected:
  // Installs the recording workbook factory and resets the globals the export reads. The loops
  // call it again so that each case gets a fresh record.
  void SetUp() override {
    record = workbook::InstallRecordingWorkbooks();
    gDataFolder = "/data/";
    gSampleName = "Steel";
    gSeqMode = false;
    gSeqNumber = 0;
    gResultLines.clear();
  }
  // Removes the recording factory so that later tests do not use it.
  void TearDown() override { workbook::SetWorkbookFactory({}); }

  // The caller must first make sure at least one save was recorded.
  const workbook::RecordedSave& LastSave() const { return record->saves.back(); }

  test::FakeMainForm form;
  std::shared_ptr<workbook::WorkbookRecord> record;
};

TEST_F(ResultLinesExport, LinesGoToRowsAndFieldsToColumnsOfOneSheetCalledCfz) {
  // Rows and columns count from 1: CR LF starts a new row and a tab starts a new column. The
  // doubled tab leaves column 3 empty, and spaces inside fields are kept.
  gResultLines = "ID\tDuration\r\nS-1\t12.5\t\tFe \tx y\r\nS-2";
  ASSERT_TRUE(ResultLines_Export());
  // A successful export empties the collected lines and saves to data folder + sample name +
  // ".xlsx".
  EXPECT_TRUE(gResultLines.empty());
  ASSERT_EQ(record->saves.size(), 1u);
  EXPECT_EQ(LastSave().path, "/data/Steel.xlsx");
  ASSERT_EQ(LastSave().sheets.size(), 1u);
  EXPECT_EQ(LastSave().sheets[0].name, "CFZ");
  EXPECT_EQ(Cells(LastSave().sheets[0]), (std::vector<std::string>{"1:1=ID", "1:2=Duration", "2:1=S-1", "2:2=12.5",
                                                                   "2:4=Fe ", "2:5=x y", "3:1=S-2"}));
  EXPECT_EQ(record->calls.back(), "close");
  // The recording shows a "fit 1 1 256" call before the workbook is closed.
  EXPECT_NE(std::find(record->calls.begin(), record->calls.end(), "fit 1 1 256"), record->calls.end());

  // Without a header the first row stays empty.
  gResultLines = "\r\nS-3\t1";
  ASSERT_TRUE(ResultLines_Export());
  EXPECT_EQ(Cells(LastSave().sheets[0]), (std::vector<std::string>{"2:1=S-3", "2:2=1"}));
}

// Another case of the name in the folder is another file: the export writes the name as planned
// and leaves that file alone (it never reads the folder for it).
TEST_F(ResultLinesExport, TheNameIsTakenAsItStandsBesideAnotherCaseOfIt) {
  const test::TempDir dir;
  const std::string other = dir.file("STEEL.xlsx");
  {
    std::FILE* f = std::fopen(other.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
  }
  gDataFolder = dir.path().string() + "/";
  gResultLines = "ID\r\nS-1";
  ASSERT_TRUE(ResultLines_Export());
  // The path is built from the sample name as given, whatever files already exist in the folder.
  EXPECT_EQ(LastSave().path, dir.file("Steel.xlsx"));
}

TEST_F(ResultLinesExport, NoLinesNoWorkbook) {
  // Empty lines answer false and make no workbook call at all.
  EXPECT_FALSE(ResultLines_Export());
  EXPECT_TRUE(record->calls.empty());
}

TEST_F(ResultLinesExport, LinesStayWhileNoWorkbookCanBeMadeOrSaved) {
  struct Case {
    const char* name;
    bool unavailable;
    std::uint32_t saveFailure;
  };
  for (const Case c : {Case{"unavailable", true, 0}, Case{"save fails", false, 112}}) {
    SCOPED_TRACE(c.name);
    SetUp();
    record->unavailable = c.unavailable;
    record->saveFailure = c.saveFailure;
    gResultLines = "\r\nS-1\t1";
    EXPECT_FALSE(ResultLines_Export());
    gResultLines += "\r\nS-2\t2";
    EXPECT_FALSE(ResultLines_Export());
    EXPECT_EQ(gResultLines, "\r\nS-1\t1\r\nS-2\t2");
    EXPECT_TRUE(record->saves.empty());
    EXPECT_EQ(form.bar2.count("SampleName"), c.saveFailure != 0 ? 1u : 0u);
    if (c.saveFailure != 0) { EXPECT_EQ(form.bar2["SampleName"], "Not saved: Steel.xlsx"); }

    record->unavailable = false;
    record->saveFailure = 0;
    ASSERT_TRUE(ResultLines_Export());
    // Once saving works, both kept lines land in rows 2 and 3 in a single export.
    EXPECT_EQ(Cells(LastSave().sheets[0]), (std::vector<std::string>{"2:1=S-1", "2:2=1", "3:1=S-2", "3:2=2"}));
    EXPECT_TRUE(gResultLines.empty());
    form.bar2.clear();
  }
}

TEST_F(ResultLinesExport, ASequenceKeepsItsEarlierRowsInItsWorkbook) {
  struct Case {
    const char* name;
    bool seqModeLater;
    const char* sampleLater;
    std::int32_t seqNumberLater;
    std::vector<std::string> cells;
  };
  const std::vector<std::string> continued = {"1:1=ID", "1:2=Fe", "2:1=S-0001", "2:2=1", "3:1=S-0002", "3:2=2"};
  const std::vector<std::string> fresh = {"2:1=S-0002", "2:2=2"};
  // A second export adds its rows after the first export's rows only while sequence mode stays on,
  // the sample name is unchanged and the number is not reset to 0; otherwise the workbook holds
  // only the new lines.
  const Case cases[] = {
      {"same sequence", true, "Steel", 2, continued},
      // A number that did not move (1 after 1) is still the same sequence.
      {"same number again", true, "Steel", 1, continued},
      {"sequence mode off", false, "Steel", 2, fresh},
      {"another workbook", true, "Brass", 2, fresh},
      {"sequence started anew", true, "Steel", 0, fresh},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    gSeqMode = true;
    gSeqNumber = 1;
    gResultLines = "ID\tFe\r\nS-0001\t1";
    ASSERT_TRUE(ResultLines_Export());
    gSeqMode = c.seqModeLater;
    gSampleName = c.sampleLater;
    gSeqNumber = c.seqNumberLater;
    gResultLines = "\r\nS-0002\t2";
    ASSERT_TRUE(ResultLines_Export());
    EXPECT_EQ(Cells(LastSave().sheets[0]), c.cells);
  }

  // Three exports of one sequence: the header and all three lines, no empty rows between.
  SetUp();
  gSeqMode = true;
  gSampleName = "Three";
  gResultLines = "ID\tFe";
  // Each success empties the lines, so the header goes out only with the first export. Every later
  // export starts with CR LF, which puts its line on the next row after the earlier ones.
  for (int run = 1; run <= 3; ++run) {
    gSeqNumber = run;
    gResultLines += "\r\nS-000" + std::to_string(run) + "\t" + std::to_string(run);
    ASSERT_TRUE(ResultLines_Export());
  }
  EXPECT_EQ(Cells(LastSave().sheets[0]), (std::vector<std::string>{"1:1=ID", "1:2=Fe", "2:1=S-0001", "2:2=1",
                                                                   "3:1=S-0002", "3:2=2", "4:1=S-0003", "4:2=3"}));
}

}  // namespace
}  // namespace q5::files
