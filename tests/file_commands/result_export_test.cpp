// The CSV results file, byte for byte: title, the library's spectrum text, the result table with
// numbers that no regional setting changes, and what a failed write leaves on disk.
#include "file_commands/result_export.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "platform/oleaut/oleaut.h"
#include "platform/ui/sound.h"
#include "platform/vbrt/numbers.h"
#include "platform/win32/files.h"
#include "platform/win32/text.h"
#include "program/globals.h"
#include "program/library_binder.h"
#include "spectrum_library/header_records.h"
#include "spectrum_library/pdz_file.h"
#include "spectrum_library/text_spectrum.h"
#include "tests/support/fake_main_form.h"
#include "tests/support/pdz_fixture.h"
#include "tests/support/temp_dir.h"

namespace q5::files {
namespace {

using namespace core;
namespace pdz = test::pdz;

// The fixed title line every written file starts with; it ends in a bare carriage return rather
// than CR LF, and the expected bytes below join it directly to the library's spectrum text.
constexpr char kTitle[] = "Corvan Telso Handheld Inc. Q5KORU Spectrum \r";

// Reads in binary so carriage returns arrive untouched for the byte-for-byte comparisons; a file
// that does not exist reads as an empty string.
std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Lists only file names, so a test can show that a save created nothing beside the expected files
// and left nothing behind after a failure.
std::set<std::string> Names(const std::filesystem::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) names.insert(entry.path().filename().string());
  return names;
}

// The library's own CSV text of spectrum A for a label, in the file's bytes.
std::string LibraryText(bool header, const std::string& label) {
  // The label goes to the library as a BSTR inside a VARIANT, and the BSTR that comes back is
  // turned into the ANSI bytes the file holds; both VARIANTs are cleared before returning.
  const std::u16string wide = win32::Utf8ToUtf16(label);
  VARIANT in;
  VariantInit(&in);
  in.vt = VT_BSTR;
  in.bstrVal = SysAllocStringLen(wide.data(), static_cast<std::uint32_t>(wide.size()));
  VARIANT out;
  VariantInit(&out);
  Q5_QUARNEX(PDZ2CSV)(header ? 1 : 0, &in, &out);
  const std::string text = win32::Utf16ToAnsi(std::u16string(out.bstrVal, SysStringLen(out.bstrVal)));
  VariantClear(&out);
  VariantClear(&in);
  return text;
}

// A text cell carries its string and false; a number cell carries an empty string, true and the
// raw value, so the export does the number formatting itself.
ResultTableCell Text(std::string text) { return {std::move(text), false, 0.0}; }
ResultTableCell Number(double value) { return {{}, true, value}; }

class CsvResults : public ::testing::Test {
 protected:
  // Loads a 2048-channel spectrum into slot 0 and deletes the source file, so the temporary folder
  // starts empty for the is_empty and Names checks. The menu item M1Conc starts disabled, so by
  // default no result table follows the spectrum text.
  void SetUp() override {
    const std::string spectrum = dir.file("spectrum.pdz");
    pdz::InstrumentFile(pdz::Header(23, 2048), pdz::Extended(), pdz::Counts(2048, 5)).writeTo(spectrum);
    ASSERT_EQ(Q5_QUARNEX(ReadPDZFile)(0, spectrum.c_str()), 0u);
    std::filesystem::remove(spectrum);
    gPdzLoaded = true;
    gWarningBeep = 0;
    gAutoTrigger = false;
    form.SetMenuEnabled("M1Conc", false);
    previousSound = ui::SetSound(&sound);
  }
  // Undoes every global the tests touch (sound sink, table source, injected write failures,
  // regional number format) so that one test's settings cannot reach the next.
  void TearDown() override {
    ui::SetSound(previousSound);
    SetResultTableSource({});
    win32::ResetWriteFailures();
    vbrt::SetRegionalNumberFormat(vbrt::NumberFormat{});
  }

  // Writes through the command with gFileName set to path; answers its code.
  std::int32_t Save(const std::string& path) {
    // The command takes no path argument; it reads gFileName, so the path is set there first.
    gFileName = path;
    return Csv_SaveResults_Resolved();
  }

  test::FakeMainForm form;
  test::TempDir dir;
  ui::RecordingSound sound;
  ui::Sound* previousSound = nullptr;
};

// Only names ending in ".csv", in any case, are written; the label is the name without that
// ending. So "a.b.Csv" gives "a.b" and ".csv" gives an empty label, while "spectrum.txt" and "csv"
// write nothing but still answer 0.
TEST_F(CsvResults, TitleSpectrumTextAndEndForEveryName) {
  struct Case {
    const char* name;
    bool loaded;
    bool written;
    const char* label;
  };
  const Case cases[] = {
      {"Run 1.CSV", true, true, "Run 1"}, {"lower.csv", false, true, "lower"}, {"a.b.Csv", true, true, "a.b"},
      {".csv", true, true, ""},           {"spectrum.txt", true, false, ""},   {"csv", true, false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh folder per case, so is_empty sees only this case's save.
    test::TempDir folder;
    gPdzLoaded = c.loaded;
    EXPECT_EQ(Save(folder.file(c.name)), 0);
    if (!c.written) {
      EXPECT_TRUE(std::filesystem::is_empty(folder.path()));
      continue;
    }
    const std::string bytes = ReadBytes(folder.file(c.name));
    // With no table, the file is the title, the library's text, then CR LF; the header flag
    // follows whether a spectrum counts as loaded.
    EXPECT_EQ(bytes, kTitle + LibraryText(c.loaded, c.label) + "\r\n");
    const std::string labelLine = std::string("Label,\"") + c.label + "\"\r";
    // The Label line appears exactly when the spectrum counts as loaded.
    EXPECT_EQ(bytes.find(labelLine) == std::string::npos, !c.loaded);
  }
  // An empty name also answers 0.
  EXPECT_EQ(Save(""), 0);
}

TEST_F(CsvResults, TableRowsStopTwoBelowTheElementLines) {
  form.SetMenuEnabled("M1Conc", true);
  struct Case {
    int lines;
    int gridRows;
    int lastRowWritten;
  };
  // Rows 0 through lines+2 are written, capped by the grid's size. With 5 lines and 20 grid rows,
  // rows 0..7 are written; with 6 grid rows, only 0..5; with 0 lines and one row, row 0 alone.
  for (const Case c : {Case{5, 20, 7}, Case{5, 6, 5}, Case{0, 1, 0}}) {
    SCOPED_TRACE(c.lines);
    gNumElementLines = static_cast<std::int16_t>(c.lines);
    ResultTableRows grid;
    for (int r = 0; r < c.gridRows; ++r) grid.push_back({Text("r" + std::to_string(r)), Text("x"), Number(r)});
    SetResultTableSource([grid] { return grid; });
    const std::string path = dir.file("t.csv");
    ASSERT_EQ(Save(path), 0);
    // When a table follows, the spectrum text ends in a bare CR, rows are separated by CR, and CR
    // LF comes only after the last row.
    std::string expected = kTitle + LibraryText(true, "t") + "\r";
    for (int r = 0; r <= c.lastRowWritten; ++r) {
      // Numbers always have ten decimals, so row 3's value is written "3.0000000000".
      expected += "r" + std::to_string(r) + ",x," + std::to_string(r) + ".0000000000";
      if (r < c.lastRowWritten) expected += "\r";
    }
    EXPECT_EQ(ReadBytes(path), expected + "\r\n");
  }
}

TEST_F(CsvResults, NumbersKeepThePointAndTextsWithCommasAreQuotedInAnyLocale) {
  form.SetMenuEnabled("M1Conc", true);
  gNumElementLines = 1;
  SetResultTableSource([] {
    return ResultTableRows{{Text("Run, 1"), Text("say \"hi\""), Text("plain")},
                           {Text("Fe Ka1"), Number(1234.5), Number(-0.25)},
                           {Text("Cu Ka1"), Number(0.00000000004), Number(std::nan(""))}};
  });
  // A text containing a comma or a quote is wrapped in quotes, with inner quotes doubled; 4e-11
  // rounds to zero at ten decimals, and NaN leaves its field empty.
  const std::string table =
      "\"Run, 1\",\"say \"\"hi\"\"\",plain\rFe Ka1,1234.5000000000,-0.2500000000\r"
      "Cu Ka1,0.0000000000,";
  // A decimal comma, a point for grouping and no leading zero; any one of these would show in the
  // bytes if the export followed the regional format.
  vbrt::NumberFormat german;
  german.decimalSeparator = u',';
  german.groupSeparator = u'.';
  german.leadingZero = false;
  for (const auto& [locale, format] :
       {std::pair{"de_DE.UTF-8", german}, std::pair{"en_US.UTF-8", vbrt::NumberFormat{}}}) {
    SCOPED_TRACE(locale);
    vbrt::SetRegionalNumberFormat(format);
    // The process locale too, where the machine has it.
    const bool pinned = std::setlocale(LC_ALL, locale) != nullptr;
    const std::string path = dir.file("n.csv");
    ASSERT_EQ(Save(path), 0);
    if (pinned) std::setlocale(LC_ALL, "C");
    const std::string bytes = ReadBytes(path);
    // Only the tail is compared: the table and the closing CR LF. The spectrum text before it
    // belongs to the library.
    EXPECT_EQ(bytes.substr(bytes.size() - table.size() - 2), table + "\r\n");
  }
}

TEST_F(CsvResults, TheProgramsOwnTableHasHeadingsNamesValuesAndClosesTheWindow) {
  gNumElementLines = 0;
  ASSERT_EQ(Save(dir.file("none.csv")), 0);
  // With M1Conc disabled, no table is written and no window is unloaded.
  EXPECT_TRUE(form.unloadedWindows.empty()) << "no table without a calibration";

  form.SetMenuEnabled("M1Conc", true);
  gBaseName = "Alloys";
  gSpecIndex = 0;
  gSlotName[0] = "Run 7";
  gNumElementLines = 1;
  gElementLines = {ElementLine{}, ElementLine{26, 0}};
  // An open table shows the values of its last refresh.
  gResultTableOpen = true;
  gIntensities = {0.0, 2.5};
  gConcentrations = {0.0, 0.125};
  const std::string path = dir.file("table.csv");
  ASSERT_EQ(Save(path), 0);
  // Saving while the table window is open unloads "EdRTbl" and clears gResultTableOpen.
  EXPECT_EQ(form.unloadedWindows, std::vector<std::string>{"EdRTbl"});
  EXPECT_FALSE(gResultTableOpen);
  const std::string bytes = ReadBytes(path);
  const std::string spectrum = kTitle + LibraryText(true, "table") + "\r";
  ASSERT_EQ(bytes.rfind(spectrum, 0), 0u);
  const std::string table = bytes.substr(spectrum.size());
  const std::size_t rowEnd = table.find('\r');
  ASSERT_NE(rowEnd, std::string::npos);
  // Headings: the slot's name, the date and time "MM-DD-YYYY HH:MM:SS", the calibration's column.
  const std::string headings = table.substr(0, rowEnd);
  EXPECT_EQ(headings.rfind("Run 7,", 0), 0u) << headings;
  // The timestamp changes from run to run, so only its length is checked, against a sample of the
  // same shape.
  EXPECT_EQ(headings.size(), std::string("Run 7,01-02-2000 10:11:12,Concentration (Alloys)").size()) << headings;
  EXPECT_TRUE(headings.ends_with(",Concentration (Alloys)")) << headings;
  const std::string line = table.substr(rowEnd + 1);
  // The element's row ends with its intensity and concentration at ten decimals, followed by the
  // closing CR LF.
  EXPECT_TRUE(line.ends_with(",2.5000000000,0.1250000000\r\n")) << line;
  EXPECT_GT(line.find(','), 0u) << "the element line's name leads its row";
}

// The name is written as given: a file named so in another case is the caller's to resolve, and
// stays as it was.
TEST_F(CsvResults, TheNameIsWrittenAsGivenBesideAnotherCaseOfIt) {
  const std::string other = dir.file("RUN.CSV");
  std::ofstream(other) << "old";
  ASSERT_EQ(Save(dir.file("run.csv")), 0);
  // Both names stay in the folder, and the older file keeps its content.
  EXPECT_EQ(Names(dir.path()), (std::set<std::string>{"RUN.CSV", "run.csv"}));
  EXPECT_EQ(ReadBytes(other), "old");
  EXPECT_EQ(ReadBytes(dir.file("run.csv")).rfind(kTitle, 0), 0u);
}

TEST_F(CsvResults, AFailedWriteAnswersItsCodeAndLeavesTheOldFile) {
  const std::string blocker = dir.file("file");
  std::ofstream(blocker) << "x";
  struct Case {
    const char* name;
    std::string path;
    int writesBeforeFailure;  // -1: none injected
    std::int32_t code;
  };
  // A full disk injected before the first write answers 112; a path under a regular file or in a
  // missing folder answers 3 with no injection. In every case old.csv keeps its content and no
  // partial file is left.
  const Case cases[] = {
      {"full disk", dir.file("old.csv"), 0, 112},
      {"below a file", blocker + "/r.csv", -1, 3},
      {"missing folder", dir.file("missing/r.csv"), -1, 3},
  };
  std::ofstream(dir.file("old.csv")) << "old results";
  // The warning beep is on, so the empty beep list at the end shows that a failed save never
  // clicks.
  gWarningBeep = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.writesBeforeFailure >= 0) win32::FailWritesAfter(c.writesBeforeFailure);
    EXPECT_EQ(Save(c.path), c.code);
    // Injection is cleared before the next case so that each case starts clean.
    win32::ResetWriteFailures();
    EXPECT_EQ(ReadBytes(dir.file("old.csv")), "old results");
    EXPECT_EQ(Names(dir.path()), (std::set<std::string>{"file", "old.csv"}));
  }
  EXPECT_TRUE(sound.beeps().empty());
}

TEST_F(CsvResults, TheFailingWriteSwitchReachesTheLibrarysWriters) {
  PDZ_Header header{};
  Q5_QUARNEX(PDZ_Header_Read)(0, &header);
  // The same switch makes the library's own writers fail: the PDZ writer answers 112 and the text
  // save leaves no file, so the folder stays empty.
  win32::FailWritesAfter(0);
  EXPECT_EQ(Q5_QUARNEX(WritePDZFile)(0, &header, dir.file("a.pdz").c_str()), 112u);
  Q5_QUARNEX(ORVIX_TXT_Save)(100, 0.0, dir.file("a.txt").c_str());
  win32::ResetWriteFailures();
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

TEST_F(CsvResults, TheClickSoundsAfterAWrittenFileWithTheWarningBeepAndNoAutomaticTrigger) {
  struct Case {
    std::int16_t warningBeep;
    bool autoTrigger;
    const char* name;
    std::size_t beeps;
  };
  // Only a written CSV with the warning beep on and automatic trigger off beeps, once, at 1000 and
  // 10; "a.txt" is never written, so it stays silent.
  const Case cases[] = {{1, false, "a.csv", 1}, {0, false, "a.csv", 0}, {1, true, "a.csv", 0}, {1, false, "a.txt", 0}};
  for (const Case& c : cases) {
    // Each case records into its own sink, then the fixture's sink is put back.
    ui::RecordingSound heard;
    ui::SetSound(&heard);
    gWarningBeep = c.warningBeep;
    gAutoTrigger = c.autoTrigger;
    Save(dir.file(c.name));
    ui::SetSound(&sound);
    ASSERT_EQ(heard.beeps().size(), c.beeps) << c.warningBeep << c.autoTrigger << c.name;
    if (c.beeps == 1) { EXPECT_EQ(heard.beeps()[0], (ui::RecordingSound::BeepCall{1000, 10})); }
  }
}

}  // namespace
}  // namespace q5::files
