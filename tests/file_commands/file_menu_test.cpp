// The File menu as a user drives it: the dialogs and boxes answered by a script, the files written
// read back through the library, the folder looked at byte by byte.
#include "file_commands/file_menu.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "file_commands/file_dialog.h"
#include "platform/ui/dialogs.h"
#include "program/globals.h"
#include "program/library_binder.h"
#include "program/version.h"
#include "spectrum_library/counts.h"
#include "spectrum_library/header_records.h"
#include "spectrum_library/pdz_file.h"
#include "tests/support/fake_main_form.h"
#include "tests/support/pdz_fixture.h"
#include "tests/support/scripted_ui.h"
#include "tests/support/temp_dir.h"

namespace q5::files {
namespace {

using namespace core;
namespace pdz = test::pdz;

// The replace question is expected with Yes and No buttons and the exclamation icon;
// ExpectReplaceQuestion checks the flags as a whole.
constexpr int kReplaceFlags = ui::kVbYesNo | ui::kVbExclamation;

// Reads the whole file in binary mode, so bytes such as \r, \n and \0 compare exactly as they were
// written.
std::string FileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Directory iteration order is unspecified, so the names are sorted to keep the comparisons
// stable. The tests use this list to prove that a command wrote no extra file.
std::vector<std::string> FolderNames(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

class FileMenu : public ::testing::Test {
 protected:
  // gDataFolder ends in a slash and points at the temporary folder. gSlotName starts with known
  // names, so a test can tell whether a save renamed slot A.
  void SetUp() override {
    gSavedMousePointer = 0;
    gSpecIndex = 0;
    gXRayADCValid = false;
    gDataFolder = dir.path().string() + "/";
    gSlotName = {"A name", "B name"};
    // The program's file dialog is the scripted one.
    previousDialog_ = SetFileDialogHandler([](const FileDialogAsk& ask) {
      // Turns each FileDialogAsk into a ui::FileDialogRequest so that the scripted UI's
      // ExpectFileDialog answers it. Only the mode, title, filter and flags are passed on.
      ui::FileDialogRequest request;
      request.mode = ask.save ? ui::FileDialogMode::kSave : ui::FileDialogMode::kOpen;
      request.title = ask.title;
      request.filter = ask.filter;
      request.flags = ask.flags;
      return ui::CurrentDialogs().FileDialog(request);
    });
  }
  // Restores the handler that was set before, so later tests do not reach this fixture's script.
  void TearDown() override { SetFileDialogHandler(std::move(previousDialog_)); }

  // A spectrum in a slot, as a measurement or a load leaves it; its counts are answered.
  std::vector<std::int32_t> PutSpectrum(std::uint32_t slot, std::uint32_t seed, double eVCh = 20.0) {
    // A version-23 header with 2048 channels, whose energy per channel is then overridden by eVCh.
    pdz::Record header = pdz::Header(23, 2048);
    header.f64(pdz::hdr::kEvCh, eVCh);
    // The source files live in their own folder, so `dir` holds only what the commands write. Each
    // seed gets its own file name.
    const std::string source = (sources.path() / ("s" + std::to_string(seed) + ".pdz")).string();
    pdz::InstrumentFile(header, pdz::Extended(), pdz::Counts(2048, seed)).writeTo(source);
    EXPECT_EQ(Q5_QUARNEX(ReadPDZFile)(slot, source.c_str()), 0u);
    // Copies the loaded header into gPDZHeader[slot], as a load through the program leaves it.
    Q5_QUARNEX(PDZ_Header_Read)(slot, &gPDZHeader[slot]);
    return Counts(slot);
  }
  std::vector<std::int32_t> Counts(std::uint32_t slot) {
    std::vector<std::int32_t> counts;
    for (std::uint32_t i = 0; i < 2048; ++i) counts.push_back(Q5_QUARNEX(PDZSpec)(slot, i));
    return counts;
  }
  // The file read back into slot B: its header, its counts through `counts`.
  PDZ_Header ReadBack(const std::string& path, std::vector<std::int32_t>* counts = nullptr) {
    PDZ_Header header{};
    EXPECT_EQ(Q5_QUARNEX(ReadPDZFile)(1, path.c_str()), 0u) << path;
    Q5_QUARNEX(PDZ_Header_Read)(1, &header);
    if (counts != nullptr) *counts = Counts(1);
    return header;
  }

  // The dialog's answer; boxes the command shows after it are expected next, then the click.
  void AnswerOpen(const std::string& path) { ui_.dialogs().ExpectFileDialog("Read File", path); }
  void AnswerSave(const std::string& path) { ui_.dialogs().ExpectFileDialog("Save File", path); }
  void Open(const std::string& path) {
    AnswerOpen(path);
    MnFile_Click(kMnFileOpen);
  }
  void SaveAs(const std::string& path) {
    AnswerSave(path);
    MnFile_Click(kMnFileSaveAs);
  }
  void ExpectReplaceQuestion(const std::string& existing, int answer) {
    ui_.dialogs()
        .ExpectMsgBox(existing + "\r\nThis file already exists. \r\n\r\nReplace existing file?", answer)
        .WithTitle("Replace File")
        .WithFlags(kReplaceFlags);
  }

  test::ScriptedUi ui_;
  test::FakeMainForm form;
  test::TempDir dir;
  test::TempDir sources;

 private:
  FileDialogHandler previousDialog_;
};

// A file written by Save As must load again when its name is typed in any letter case. The same
// name with a .csv extension does not load.
TEST_F(FileMenu, SaveAsWritesTheSpectrumAndOpenLoadsItByANameInAnyCase) {
  const std::vector<std::int32_t> measured = PutSpectrum(0, 5);
  SaveAs(dir.file("first.pdz"));
  EXPECT_EQ(FolderNames(dir.path()), std::vector<std::string>{"first.pdz"});
  EXPECT_EQ(gSlotName[0], "first");
  std::vector<std::int32_t> written;
  EXPECT_EQ(ReadBack(dir.file("first.pdz"), &written).NumChannels, 2048);
  EXPECT_EQ(written, measured);

  struct Case {
    const char* chosen;
    bool loads;
  } const cases[] = {{"FIRST.PDZ", true}, {"first.Pdz", true}, {"first.pdz", true}, {"first.csv", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.chosen);
    // Slot A first gets other counts (seed 77), so only a load that works brings back the counts
    // of seed 5.
    PutSpectrum(0, 77);
    gPdzLoaded = false;
    Open(dir.file(c.chosen));
    EXPECT_EQ(gPdzLoaded, c.loads);
    EXPECT_EQ(Counts(0) == measured, c.loads);
    if (c.loads) { EXPECT_EQ(gSampleName, "first") << "the file's own name"; }
  }
}

TEST_F(FileMenu, ReplaceFileAsksForAnExistingNameInAnyCase) {
  struct Case {
    const char* existing;
    const char* chosen;
    int answer;
  } const cases[] = {
      {"first.pdz", "first.pdz", ui::kVbNo},      {"first.pdz", "First.PDZ", ui::kVbNo},
      {"results.csv", "RESULTS.CSV", ui::kVbNo},  {"first.pdz", "FIRST.pdz", ui::kVbYes},
      {"results.csv", "Results.Csv", ui::kVbYes},
  };
  const std::vector<std::int32_t> measured = PutSpectrum(0, 5);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.chosen) + (c.answer == ui::kVbYes ? ", yes" : ", no"));
    // The folder is emptied before each case, so the case's existing file is the only one in it.
    std::filesystem::remove_all(dir.path());
    std::filesystem::create_directory(dir.path());
    const std::string existing = dir.file(c.existing);
    // The string holds a \0, so its length of 12 is given explicitly; without it the constructor
    // would stop at the \0.
    const std::string old("kept\r\n\0bytes", 12);
    std::ofstream(existing, std::ios::binary).write(old.data(), static_cast<std::streamsize>(old.size()));
    ASSERT_EQ(FileBytes(existing), old);
    gSlotName[0] = "A name";

    AnswerSave(dir.file(c.chosen));
    ExpectReplaceQuestion(existing, c.answer);
    MnFile_Click(kMnFileSaveAs);

    // Whatever the answer, the chosen name in another case must not create a second file beside
    // the existing one.
    EXPECT_EQ(FolderNames(dir.path()), std::vector<std::string>{c.existing}) << "no second file beside it";
    if (c.answer == ui::kVbNo) {
      EXPECT_EQ(FileBytes(existing), old);
      EXPECT_EQ(gSlotName[0], "A name");
    } else if (std::string_view(c.existing).ends_with(".csv")) {
      EXPECT_EQ(FileBytes(existing).rfind(std::string(kCompanyName) + " " + kProductName + " Spectrum \r", 0), 0u)
          << "written over the existing file";
      EXPECT_EQ(gFileName, existing);
    } else {
      std::vector<std::int32_t> written;
      ReadBack(existing, &written);
      EXPECT_EQ(written, measured) << "written over the existing file";
      EXPECT_EQ(gFileName, existing);
      EXPECT_EQ(gSlotName[0], "first");
    }
  }
}

TEST_F(FileMenu, OnlyPdzAndCsvNamesAreSaved) {
  PutSpectrum(0, 5);
  const std::string existing = dir.file("notes.txt");
  std::ofstream(existing) << "notes";
  // The names cover an existing .txt file, an upper-case extension, no extension, a shortened "pd"
  // and a longer "xcsv". This shows that only an exact .pdz or .csv extension is accepted.
  for (const char* name : {"notes.txt", "first.TXT", "first", "first.pd", "first.xcsv"}) {
    SCOPED_TRACE(name);
    const std::string path = dir.file(name);
    // At once: no replace question even for an existing file.
    AnswerSave(path);
    ui_.dialogs()
        .ExpectMsgBox(path + "\r\nOnly PDZ (.pdz) and CSV (.csv) files can be saved.", ui::kVbOk)
        .WithTitle("File Not Saved")
        .WithFlags(ui::kVbOkOnly | ui::kVbExclamation);
    MnFile_Click(kMnFileSaveAs);
    EXPECT_EQ(FolderNames(dir.path()), std::vector<std::string>{"notes.txt"});
    EXPECT_EQ(FileBytes(existing), "notes");
    EXPECT_EQ(gSlotName[0], "A name");
  }
}

TEST_F(FileMenu, AFailedWriteIsToldWithThePathAndTheSystemsText) {
  PutSpectrum(0, 5);
  // A plain file at this path means a path beneath it cannot be a folder.
  std::ofstream(dir.file("plain")) << "a file, not a folder";
  gSampleName = "before";
  // Both paths fail to write, one under a missing folder and one under a file, and both are
  // expected to give the same system text.
  for (const std::string& path : {dir.file("gone") + "/first.pdz", dir.file("plain") + "/first.pdz"}) {
    SCOPED_TRACE(path);
    AnswerSave(path);
    ui_.dialogs()
        .ExpectMsgBox("Error writing " + path + "\r\nThe system cannot find the path specified.", ui::kVbOk)
        .WithTitle("PDZ Write Error")
        .WithFlags(ui::kVbOkOnly | ui::kVbCritical);
    MnFile_Click(kMnFileSaveAs);
    EXPECT_EQ(gSlotName[0], "A name");
    EXPECT_EQ(gSampleName, "before");
  }
  // Neither failed save left a file behind.
  EXPECT_EQ(FolderNames(dir.path()), std::vector<std::string>{"plain"});
}

// A failed load leaves the spectrum's header as it was, so a save afterwards does not write an
// emptied or a refused header.
TEST_F(FileMenu, SaveAsAfterAFailedLoadWritesTheHeaderOfBefore) {
  // An older-layout file with version 16 and zero energy per channel, which the open is expected
  // to refuse.
  pdz::Record refused = pdz::Header(16, 4);
  refused.f64(pdz::hdr::kEvCh, 0.0);
  pdz::OlderFile(refused, {1, 2, 3, 4}).writeTo(dir.file("old.pdz"));
  pdz::Record good = pdz::Header(23, 2048);
  good.f64(pdz::hdr::kEvCh, 10.0);
  pdz::InstrumentFile(good, pdz::Extended(), pdz::Counts(2048, 5)).writeTo(dir.file("good.pdz"));

  struct Case {
    const char* name;
    const char* failing;
    const char* message;
  } const cases[] = {
      {"refused version", "old.pdz", "Version number 16 for "},
      {"missing file", "missing.pdz", "Error reading "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case first loads the good file, so the header "of before" is version 23, 2048 channels
    // and 10 eV per channel.
    Open(dir.file("good.pdz"));
    ASSERT_TRUE(gPdzLoaded);
    AnswerOpen(dir.file(c.failing));
    // Only part of the text is matched, because the rest of the message holds the failing path.
    ui_.dialogs().ExpectMsgBox(ui::TextMatch::Containing(c.message), ui::kVbOk).WithTitle("PDZ Read Error");
    MnFile_Click(kMnFileOpen);
    ASSERT_FALSE(gPdzLoaded);

    // Each case saves under its own name, so the two cases' files do not overwrite each other.
    const std::string saved = dir.file(std::string("after ") + c.failing);
    SaveAs(saved);
    const PDZ_Header header = ReadBack(saved);
    EXPECT_EQ(header.FormatVersion, 23);
    EXPECT_EQ(header.NumChannels, 2048);
    EXPECT_EQ(header.eVCh, 10.0);
    EXPECT_EQ(std::string(header.InstName, 6), "XQ5-77");
  }
}

TEST_F(FileMenu, SaveAsSavesTheShownSpectrum) {
  PutSpectrum(0, 5);
  // Spectrum A's header is copied before slot B is loaded, so that any change to it can be
  // detected.
  const PDZ_Header a = gPDZHeader[0];
  const std::vector<std::int32_t> b = PutSpectrum(1, 900, 10.0);
  // Setting gSpecIndex to 1 makes spectrum B the shown one; Save As must write B with its 10 eV
  // per channel.
  gSpecIndex = 1;
  SaveAs(dir.file("b.pdz"));

  // A byte-by-byte comparison catches a change to any field of A's header.
  EXPECT_EQ(std::memcmp(&gPDZHeader[0], &a, sizeof a), 0) << "spectrum A's header is not touched";
  std::vector<std::int32_t> written;
  EXPECT_EQ(ReadBack(dir.file("b.pdz"), &written).eVCh, 10.0);
  EXPECT_EQ(written, b);
}

TEST_F(FileMenu, ThePreviewPanelShowsAndListsAfterAPdzSave) {
  int shows = 0, refreshes = 0;
  bool visible = false;
  // The hooks count how often the panel is shown and refreshed, and say whether it is visible. The
  // previous hooks are restored at the end.
  const PreviewPanelHooks before = SetPreviewPanelHooks(
      {.Show = [&] { ++shows; }, .Visible = [&] { return visible; }, .RefreshPDZFiles = [&] { ++refreshes; }});
  // Of the four indices, only the two preview items show the panel; 4 and -1 do nothing.
  for (const std::int16_t index : {kMnFileSpcPreview, kMnFilePdzPreview, std::int16_t{4}, std::int16_t{-1}})
    MnFile_Click(index);
  EXPECT_EQ(shows, 2);

  PutSpectrum(0, 5);
  SaveAs(dir.file("hidden.pdz"));
  EXPECT_EQ(refreshes, 0) << "a hidden panel is not listed";
  visible = true;
  SaveAs(dir.file("shown.pdz"));
  EXPECT_EQ(refreshes, 1);
  // A CSV save succeeds, but the panel lists PDZ files only.
  SaveAs(dir.file("results.csv"));
  AnswerSave(dir.file("gone") + "/failed.pdz");
  ui_.dialogs().ExpectMsgBox(ui::TextMatch::Any(), ui::kVbOk).WithTitle("PDZ Write Error");
  MnFile_Click(kMnFileSaveAs);
  EXPECT_EQ(refreshes, 1) << "only a written PDZ file is listed";
  // An empty answer cancels the dialog, so nothing is written or refreshed.
  SaveAs("");
  EXPECT_EQ(refreshes, 1) << "cancelled";
  SetPreviewPanelHooks(before);
}

}  // namespace
}  // namespace q5::files
