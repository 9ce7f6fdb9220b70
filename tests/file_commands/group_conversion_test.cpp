// The group conversion run without its widgets: the dialog's controls in memory, a recording main
// window, scripted boxes, and PDZ files built byte by byte in a fresh folder; the outputs are read
// back through the library.
#include "file_commands/group_conversion.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "file_commands/file_dialog.h"
#include "file_commands/pdz_load.h"
#include "platform/ui/dialogs.h"
#include "platform/win32/clock.h"
#include "platform/win32/files.h"
#include "program/globals.h"
#include "program/library_binder.h"
#include "program/spectrum_utils.h"
#include "spectrum_library/counts.h"
#include "spectrum_library/header_records.h"
#include "spectrum_library/library_info.h"
#include "spectrum_library/pdz_file.h"
#include "tests/support/memory_controls.h"
#include "tests/support/pdz_fixture.h"
#include "tests/support/scripted_ui.h"
#include "tests/support/temp_dir.h"
#include "tests/support/view_test.h"

namespace q5::files {
namespace {

using namespace core;
namespace pdz = test::pdz;
namespace fs = std::filesystem;

// Text of the closing box of a run with no write errors.
constexpr char kFinished[] = "PDZ Conversion finished !";

// Whole file as bytes; a file that cannot be opened gives an empty vector.
std::vector<std::uint8_t> Bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Stands in for the dialog's window: it records focus moves, closes and main window states, and
// onClose lets the fixture unload the dialog as a real close would.
class FakeWindow : public PPDCnvtWindow {
 public:
  void SetFocus(const std::string& control) override { focus.push_back(control); }
  void Close() override {
    ++closes;
    if (onClose) onClose();
  }
  int MainWindowState() const override { return state; }
  void SetMainWindowState(int s) override { statesSet.push_back(s); }

  std::vector<std::string> focus;
  int closes = 0;
  int state = 2;
  std::vector<int> statesSet;
  std::function<void()> onClose;
};

// Runs a hand at every pump of the program's events.
class HandPump : public win32::EventPump {
 public:
  // Called by the run at each event pump, so a test can click buttons or move the clock in the
  // middle of a run.
  void Pump() override {
    if (hand) hand();
  }
  std::function<void()> hand;
};

class GroupConversion : public test::ViewTest {
 protected:
  // Each test starts in a fresh folder with no convert options set, spectrum A's file named
  // start.pdz in it, folder picks answered by pickPath and counted, and a dialog already built.
  void SetUp() override {
    ViewTest::SetUp();
    gSavedMousePointer = 0;
    gXRayADCValid = false;
    gConvertOptions.fill(false);
    gDataFolder = dir.path().string() + "/";
    gSampleName = "start";
    gFileName = gDataFolder + "start.pdz";
    previousDialog_ = SetFileDialogHandler([this](const FileDialogAsk&) {
      ++picks;
      return pickPath;
    });
    // Closing the fake window unloads the dialog rules, which puts back gFileName and the kept
    // flags.
    window.onClose = [this] { rules->Form_Unload(); };
    win32::SetEventPump(&pump);
    Reopen();
  }
  void TearDown() override {
    // The pump goes first so no hand runs after its test's locals are gone; write failures are
    // reset so the next test writes normally.
    win32::SetEventPump(nullptr);
    win32::ResetWriteFailures();
    SetFileDialogHandler(std::move(previousDialog_));
    ViewTest::TearDown();
  }

  std::string Write(const std::string& name, const test::ByteBuilder& file) {
    const std::string path = dir.file(name);
    file.writeTo(path);
    return path;
  }
  // An instrument-mode file (version 23) with counts seed, seed + 7, ...
  std::string Instrument(const std::string& name, std::int16_t channels = 2048, std::uint32_t seed = 5,
                         const pdz::Record& extended = pdz::Extended(), std::uint8_t mark = 0) {
    // Version 23 header; the mark byte is the one the live-time test reads back as
    // ConversionMarks[0].
    pdz::Record header = pdz::Header(23, channels);
    header.u8(0x7C, mark);
    return Write(name, pdz::InstrumentFile(header, extended, pdz::Counts(static_cast<std::size_t>(channels), seed)));
  }
  // A fresh dialog, as each opening makes one.
  void Reopen() {
    // The old rules go first, because they hold a reference to the controls that the next line
    // replaces.
    rules.reset();
    controlsHeld = std::make_unique<test::MemoryControls>(PPDCnvtControls());
    rules = std::make_unique<PPDCnvt>(*controlsHeld, window);
  }
  test::MemoryControls& C() { return *controlsHeld; }
  // The dialog loaded, a file of the folder picked.
  void OpenAndPick(const std::string& name = "any.pdz") {
    // Load, then the PDZ Name button, which asks the file dialog for pickPath and takes its
    // folder.
    Reopen();
    rules->Form_Load();
    pickPath = dir.file(name);
    C().Click("Cmd1(0)");
  }
  // Output boxes ticked in the order given; "Output PDZ" answers the overwrite question.
  void Tick(const std::string& box) { C().SetValue(box, 1); }
  void TickPdz(bool overwrite) {
    // The overwrite question comes when the PDZ box is ticked, so it is expected first; Yes writes
    // over the source, No writes a .xPDZ beside it.
    ui_.dialogs()
        .ExpectMsgBox("Do you want to overwrite the PDZ files?", overwrite ? ui::kVbYes : ui::kVbNo)
        .WithTitle("Overwrite PDZ")
        .WithFlags(ui::kVbYesNo);
    Tick("chkOutputs(3)");
  }
  void ExpectFinished() {
    ui_.dialogs().ExpectMsgBox(kFinished, ui::kVbOk).WithFlags(ui::kVbOkOnly).WithTitle("Q5KORU");
  }
  void Execute() { C().Click("Cmd1(3)"); }

  // A written file read back into slot B.
  struct ReadBack {
    PDZ_Header header{};
    std::vector<std::uint32_t> counts;
  };
  // Loads the file into slot 1 and returns its header and first n counts; channels count from 1.
  ReadBack Read(const std::string& path, int n = 3) {
    ReadBack r;
    EXPECT_EQ(Q5_QUARNEX(ReadPDZFile)(1, path.c_str()), 0u) << path;
    Q5_QUARNEX(PDZ_Header_Read)(1, &r.header);
    for (int c = 1; c <= n; ++c) r.counts.push_back(static_cast<std::uint32_t>(Q5_QUARNEX(PDZSpec)(1, c)));
    return r;
  }
  std::set<std::string> Names() const {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(dir.path())) names.insert(e.path().filename().string());
    return names;
  }

  test::TempDir dir;
  test::ScriptedUi ui_;
  FakeWindow window;
  std::unique_ptr<test::MemoryControls> controlsHeld;
  std::unique_ptr<PPDCnvt> rules;
  HandPump pump;
  std::string pickPath;
  int picks = 0;

 private:
  FileDialogHandler previousDialog_;
};

// notes.txt holds PDZ bytes, yet only files ending in .pdz are converted, so the run writes
// nothing and goes straight to its closing box.
TEST_F(GroupConversion, AFolderWithoutPdzFilesGoesStraightToTheClosingBox) {
  Write("notes.txt", pdz::InstrumentFile(pdz::Header(23, 16), pdz::Extended(), pdz::Counts(16, 1)));
  OpenAndPick();
  EXPECT_TRUE(C().Visible("chkOutputs(2)"));
  EXPECT_FALSE(C().Visible("Cmd1(3)"));
  Tick("chkOutputs(2)");
  EXPECT_TRUE(C().Visible("Cmd1(3)"));
  ExpectFinished();
  Execute();
  EXPECT_EQ(Names(), (std::set<std::string>{"notes.txt"}));
  // After the run the focus goes to "&Done".
  EXPECT_EQ(window.focus, (std::vector<std::string>{"Cmd1(2)"}));
  EXPECT_EQ(window.statesSet, (std::vector<int>{2})) << "the main window's state comes back";
  EXPECT_FALSE(ConversionRun_InProgress());
}

// TXT and CSV outputs are always written beside the source with upper-case extensions; with No the
// PDZ output is a new .xPDZ, with Yes it is the source itself, under its own name even for
// "abc.Pdz".
TEST_F(GroupConversion, OutputsGoBesideTheSourceUnderTheNamesOfTheAnswer) {
  struct Case {
    const char* source;
    bool overwrite;
    std::set<std::string> names;
  };
  const Case cases[] = {
      {"abc.pdz", false, {"abc.pdz", "abc.xPDZ", "abc.TXT", "abc.CSV"}},
      {"abc.pdz", true, {"abc.pdz", "abc.TXT", "abc.CSV"}},
      {"abc.Pdz", true, {"abc.Pdz", "abc.TXT", "abc.CSV"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.source) + (c.overwrite ? " Yes" : " No"));
    // Emptied for each case so no output of a case before is listed or converted.
    for (const auto& e : fs::directory_iterator(dir.path())) fs::remove(e.path());
    const std::string source = Instrument(c.source);
    const std::vector<std::uint8_t> before = Bytes(source);
    OpenAndPick(c.source);
    TickPdz(c.overwrite);
    EXPECT_EQ(C().Caption("chkOutputs(3)"), c.overwrite ? "Output PDZ" : "Output xPDZ");
    Tick("chkOutputs(1)");
    EXPECT_TRUE(C().Visible("frameTXTInfo"));
    EXPECT_TRUE(C().Visible("FrameTXTELin"));
    Tick("chkOutputs(2)");
    ExpectFinished();
    Execute();
    EXPECT_EQ(Names(), c.names);
    // The CSV is the last written, after the TXT.
    EXPECT_EQ(gFileName, dir.file("abc.CSV")) << "the last output written";
    if (c.overwrite) {
      EXPECT_NE(Bytes(source), before) << "the source itself is rewritten";
    } else {
      EXPECT_EQ(Bytes(source), before);
      EXPECT_EQ(Read(dir.file("abc.xPDZ")).counts, (std::vector<std::uint32_t>{5, 12, 19}));
    }
    // The unload runs through onClose.
    window.Close();
    EXPECT_EQ(gFileName, dir.file("start.pdz")) << "the unload restores the path of the load";
  }
}

TEST_F(GroupConversion, AnOutputNameInAnotherCaseWritesTheFileThatIsThere) {
  // "A.PDZ" comes before "a.pdz" in the list: its outputs are new files, which the outputs of
  // "a.pdz" then replace. "b.csv" and "b.txt" were there before the run.
  Instrument("A.PDZ", 64, 5);
  // Seed 9 against 5 for "A.PDZ", so the CSV and TXT texts show which file wrote them last.
  Instrument("a.pdz", 64, 9);
  Instrument("b.pdz", 64, 13);
  Write("b.csv", test::ByteBuilder().u8('x'));
  Write("b.txt", test::ByteBuilder().u8('x'));
  OpenAndPick("a.pdz");
  Tick("chkOutputs(1)");
  Tick("chkOutputs(2)");
  ExpectFinished();
  Execute();
  EXPECT_EQ(Names(), (std::set<std::string>{"A.PDZ", "a.pdz", "b.pdz", "A.TXT", "A.CSV", "b.txt", "b.csv"}));
  const auto text = [&](const std::string& name) {
    const std::vector<std::uint8_t> bytes = Bytes(dir.file(name));
    return std::string(bytes.begin(), bytes.end());
  };
  // The first count, 9, on the first channel line of the CSV, found in the file named "A.CSV".
  EXPECT_NE(text("A.CSV").find("\r0,\"9\"\r"), std::string::npos) << "the second file's counts";
  EXPECT_NE(text("A.TXT").find("EndHeader\r\n9\r\n"), std::string::npos);
  EXPECT_NE(text("b.csv").find("\r0,\"13\"\r"), std::string::npos);
  EXPECT_NE(text("b.txt").find("EndHeader\r\n13\r\n"), std::string::npos);
  EXPECT_EQ(gFileName, dir.file("b.csv")) << "the last output written";
}

// Scale factor 30.5 / 27.25 = 1.1193: counts 5, 12, 19 become 5.6, 13.4, 21.3, rounded to 6, 13,
// 21. A scaled file gets the mark 0xA5, and a file with that mark is left alone.
TEST_F(GroupConversion, LiveTimeScalesOnceAndOnlyWithAUsableFactor) {
  // 30.5 s of duration over 27.25 s of live time.
  Instrument("a.pdz");
  Instrument("b.pdz", 2048, 5, pdz::Extended(), 0xA5);
  Instrument("c.pdz", 2048, 5, pdz::Extended().u32(pdz::ext::kValidCountsAccum, 0).f32(pdz::ext::kAccumLiveTime, 0.0f));
  // Version 19 keeps the accumulated raw and valid counts in its assay-time bytes.
  pdz::Record older = pdz::Header(19, 1024);
  // Raw and valid counts of the older layout, at 8 and 12 bytes past the assay time.
  older.u32(pdz::hdr::kAssayTime + 8, 50000).u32(pdz::hdr::kAssayTime + 12, 45000);
  Write("d.pdz", pdz::OlderFile(older, pdz::Counts(1024, 9000)));
  OpenAndPick("a.pdz");
  // Output xPDZ only, so each source is read back from its own .xPDZ.
  Tick("ChkRplcDurLive");
  TickPdz(false);
  ExpectFinished();
  Execute();
  struct Expected {
    const char* name;
    std::vector<std::uint32_t> counts;
    std::uint8_t mark;
  };
  const Expected expected[] = {
      {"a.xPDZ", {6, 13, 21}, 0xA5},            // x 1.1193
      {"b.xPDZ", {5, 12, 19}, 0xA5},            // marked before: not scaled again
      {"c.xPDZ", {5, 12, 19}, 0},               // no valid counts, no live time: left as it was
      {"d.xPDZ", {10000, 10008, 10016}, 0xA5},  // 9000 x 50000 / 45000, rounded
  };
  for (const Expected& e : expected) {
    SCOPED_TRACE(e.name);
    const ReadBack r = Read(dir.file(e.name));
    EXPECT_EQ(r.counts, e.counts);
    EXPECT_EQ(r.header.ConversionMarks[0], e.mark);
  }
}

// Spectrum A's calibration before the run is 10 eV per channel from -7 eV; with it kept, a
// compressed file gets twice the width.
TEST_F(GroupConversion, CompressChangesOnly2048ChannelSpectraAndKeptCalibrationStaysTheStartingOne) {
  PDZ_Header start{};
  start.FormatVersion = 23;
  start.NumChannels = 2048;
  start.eVCh = 10.0;
  start.StarteV = -7.0;
  SetHeader(0, start);
  Instrument("a.pdz");
  Instrument("b.pdz");
  Instrument("c.pdz", 1024);
  OpenAndPick("a.pdz");
  C().SetValue("OptCompressSpec(0)", 1);
  C().SetValue("checkCalibration", 1);
  // Ticking the calibration box sets option 5 at once, before any run.
  EXPECT_TRUE(gConvertOptions[5]);
  TickPdz(false);
  ExpectFinished();
  Execute();
  struct Expected {
    const char* name;
    std::int16_t channels;
    double eVCh;
    std::vector<std::uint32_t> counts;
  };
  const Expected expected[] = {
      {"a.xPDZ", 1024, 20.0, {17, 45, 73}},
      {"b.xPDZ", 1024, 20.0, {17, 45, 73}},
      {"c.xPDZ", 1024, 10.0, {5, 12, 19}},
  };
  for (const Expected& e : expected) {
    SCOPED_TRACE(e.name);
    const ReadBack r = Read(dir.file(e.name));
    EXPECT_EQ(r.header.NumChannels, e.channels);
    EXPECT_EQ(r.header.eVCh, e.eVCh);
    EXPECT_EQ(r.header.StarteV, -7.0);
    EXPECT_EQ(r.counts, e.counts);
  }
}

// Each version-17 file asks for HV, then tube current; an accepted pair serves the rest of the
// run, while an HV of 0 or no number writes the file with its own 0 kV and asks again for the next
// file.
TEST_F(GroupConversion, Version17QuestionsComeUntilAnOverrideIsAccepted) {
  struct Case {
    const char* name;
    std::vector<std::optional<std::string>> answers;
    // The box whose cancel ends the run; null when the run finishes.
    const char* cancelled;  // the box that ends the run, or null
    std::vector<float> kv;  // HV of the outputs a and b
  };
  const Case cases[] = {
      {"accepted once", {"35", "9"}, nullptr, {35.0f, 35.0f}},
      {"0 asks again", {"0", "9", "36", "9"}, nullptr, {0.0f, 36.0f}},
      {"no number asks again", {"abc", "9", "36", "9"}, nullptr, {0.0f, 36.0f}},
      {"HV cancelled", {std::nullopt}, "HV input cancled", {}},
      {"current empty", {"35", ""}, "Tube current input cancled", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const auto& e : fs::directory_iterator(dir.path())) fs::remove(e.path());
    // Its tube record reads as 0 kV (no tube update flag in the file).
    const pdz::Version17 v17;
    Write("a.pdz", pdz::Version17File(v17, {10, 20, 30, 40}));
    Write("b.pdz", pdz::Version17File(v17, {10, 20, 30, 40}));
    OpenAndPick("a.pdz");
    // Picking a version-17 file sets the FWHM of the instrument, 150.
    EXPECT_EQ(C().Text("txtFWHM"), "150") << "version 17 is the instrument's";
    TickPdz(false);
    for (std::size_t i = 0; i < c.answers.size(); ++i) {
      // Answers alternate, HV at even places, current at odd.
      const bool hv = i % 2 == 0;
      ui_.dialogs()
          .ExpectInputBox(hv ? "HV override setting" : "Tube current override setting", c.answers[i])
          .WithTitle("Version 17 PDZ File");
    }
    if (c.cancelled != nullptr) {
      ui_.dialogs().ExpectMsgBox(c.cancelled, ui::kVbOk).WithTitle("PDZ Version 17 inputs").WithFlags(ui::kVbCritical);
    } else {
      ExpectFinished();
    }
    Execute();
    if (c.cancelled != nullptr) {
      EXPECT_FALSE(fs::exists(dir.file("a.xPDZ")));
      // A cancelled run leaves the main window state unset and writes no output.
      EXPECT_TRUE(window.statesSet.empty()) << "the closing steps are skipped";
    } else {
      EXPECT_EQ(Read(dir.file("a.xPDZ")).header.Tube.HVADC, c.kv[0]);
      EXPECT_EQ(Read(dir.file("b.xPDZ")).header.Tube.HVADC, c.kv[1]);
      EXPECT_EQ(Read(dir.file("b.xPDZ")).header.Tube.CurADC, 9.0f);
    }
    // Cleared by hand, since the same window is used by every case.
    window.statesSet.clear();
    window.Close();
  }
}

TEST_F(GroupConversion, FwhmAndELinAreCheckedOnLeavingAndAgainAtTheRun) {
  struct Case {
    const char* box;
    const char* text;
    bool refused;
  };
  // FWHM is accepted from 50 to 650 inclusive, fractions included (650.5 passes); 1e10 and empty
  // are refused. ELin is accepted when 0 or empty, else only from .015 to .045.
  const Case cases[] = {
      {"txtFWHM", "49", true},    {"txtFWHM", "651", true},   {"txtFWHM", "0", true},      {"txtFWHM", "", true},
      {"txtFWHM", "50", false},   {"txtFWHM", "650", false},  {"txtFWHM", "650.5", false}, {"txtFWHM", "1e10", true},
      {"txtELin", "0", false},    {"txtELin", "", false},     {"txtELin", ".0149", true},  {"txtELin", ".0451", true},
      {"txtELin", ".015", false}, {"txtELin", ".045", false},
  };
  rules->Form_Load();
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.box) + " \"" + c.text + "\"");
    // Text put in, then its check called as leaving the box would; cancel tells whether the focus
    // must stay.
    C().SetText(c.box, c.text);
    const bool fwhm = std::string(c.box) == "txtFWHM";
    if (c.refused) {
      ui_.dialogs()
          .ExpectMsgBox(fwhm ? "FWHM valid ranges is from 50 to 650" : "ELin valid ranges is from .015 to .045",
                        ui::kVbOk)
          .WithTitle("Invlid range")
          .WithFlags(ui::kVbCritical);
    }
    bool cancel = false;
    if (fwhm) {
      rules->txtFWHM_Validate(cancel);
    } else {
      rules->txtELin_Validate(cancel);
    }
    EXPECT_EQ(cancel, c.refused);
  }

  // Enter presses "E&xecute PDZ" without leaving the box: the run checks and starts nothing.
  Instrument("a.pdz");
  pickPath = dir.file("a.pdz");
  C().Click("Cmd1(0)");
  Tick("chkOutputs(1)");
  // Refused text set without leaving the box; Execute checks it, writes nothing and puts the focus
  // back in it.
  C().SetText("txtFWHM", "700");
  ui_.dialogs().ExpectMsgBox("FWHM valid ranges is from 50 to 650", ui::kVbOk).WithTitle("Invlid range");
  Execute();
  EXPECT_FALSE(fs::exists(dir.file("a.TXT")));
  EXPECT_EQ(window.focus, (std::vector<std::string>{"txtFWHM"}));

  // 149.5 becomes the FWHM 150 used by the run.
  C().SetText("txtFWHM", "149.5");
  C().SetText("txtELin", ".02");
  ExpectFinished();
  Execute();
  EXPECT_EQ(gFWHM, 150);
  EXPECT_EQ(gELin, 0.02);
  EXPECT_TRUE(fs::exists(dir.file("a.TXT")));
}

TEST_F(GroupConversion, TheServiceNameKeepsTheFlagsForLaterLoads) {
  struct Case {
    const char* atLoad;
    const char* atClose;
    bool frameEnabled;
    bool kept;
  };
  // Flags are kept when the sample name at close is "hoblikster" in any case; the frame opens at
  // load only when the name at load is it.
  const Case cases[] = {
      {"hoblikster", "HobLikster", true, true},
      {"hoblikster", "other", true, false},
      {"other", "HOBLIKSTER", false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.atLoad) + " / " + c.atClose);
    gFileName = gDataFolder + c.atLoad + ".pdz";
    gSampleName = c.atLoad;
    Reopen();
    rules->Form_Load();
    EXPECT_EQ(C().Enabled("frameIgnore"), c.frameEnabled);
    // Enabled by hand, so the third case can tick the gain box too.
    C().SetEnabled("frameIgnore", true);
    C().SetValue("checkGain", 1);
    gFileName = gDataFolder + c.atClose + ".pdz";
    gSampleName = c.atClose;
    window.Close();
    // Option 4 is the one the gain box sets.
    EXPECT_EQ(gConvertOptions[4], c.kept);
  }

  // Kept flags act on a later load of the main window: the gain of the spectrum before stays.
  gConvertOptions.fill(false);
  gConvertOptions[4] = true;
  PDZ_Header before{};
  before.FormatVersion = 23;
  before.NumChannels = 16;
  before.eVCh = 20.0;
  before.GainFactor = 0.75;
  SetHeader(0, before);
  gFileName = Instrument("later.pdz", 16);
  LoadPdzFile();
  ASSERT_TRUE(gPdzLoaded);
  EXPECT_EQ(gPDZHeader[0].GainFactor, 0.75);
}

TEST_F(GroupConversion, Version17SpectrumADisablesCalibration) {
  PDZ_Header v17{};
  v17.FormatVersion = 17;
  gPDZHeader[0] = v17;
  rules->Form_Load();
  // Calibration is disabled while spectrum A is version 17.
  EXPECT_FALSE(C().Enabled("checkCalibration"));
  EXPECT_TRUE(gConvertBusy);
  window.Close();
  EXPECT_FALSE(gConvertBusy);
}

// With spectrum B current, the run converts through slot A; afterwards the index and overlay point
// at B again, and B's header and counts are as before.
TEST_F(GroupConversion, WithSpectrumBCurrentTheRunConvertsIntoAAndBComesBack) {
  PDZ_Header b{};
  b.FormatVersion = 23;
  b.NumChannels = 16;
  b.eVCh = 5.0;
  SetHeader(1, b);
  SetCounts(1, {77, 78});
  gSpecIndex = 1;
  form_.overlayIndex = 1;
  Instrument("a.pdz", 2048, 100);
  Instrument("b.pdz", 2048, 200);
  OpenAndPick("a.pdz");
  TickPdz(false);
  ExpectFinished();
  Execute();
  EXPECT_EQ(gSpecIndex, 1);
  EXPECT_EQ(form_.overlayIndex, 1);
  EXPECT_EQ(Q5_QUARNEX(PDZSpec)(1, 1), 77) << "slot B untouched";
  EXPECT_EQ(gPDZHeader[1].eVCh, 5.0);
  // 200 is the first count of b.pdz, the last file converted.
  EXPECT_EQ(Q5_QUARNEX(PDZSpec)(0, 1), 200) << "spectrum A holds the last file";
  EXPECT_EQ(Read(dir.file("a.xPDZ")).counts[0], 100u);
  EXPECT_EQ(Read(dir.file("b.xPDZ")).counts[0], 200u);
}

// The pick reads the picked file only to set the FWHM; the dual file loaded first must still fill
// both slots with the same headers and counts afterwards.
TEST_F(GroupConversion, TheFolderPickLeavesTheWorkspaceAsItWas) {
  // A dual instrument file in memory: A and B filled, the mode on, the dual flag set.
  test::ByteBuilder dual = pdz::InstrumentFile(pdz::Header(23, 2048), pdz::Extended(), pdz::Counts(2048, 3), 2);
  pdz::AppendDualBlock(dual, pdz::Extended(2), pdz::Record(pdz::tube::kSize), pdz::Record(12), pdz::Counts(2048, 400));
  const std::string dualPath = Write("dual.bin", dual);
  // Read into slot 0; the dual file fills slot 1 too and sets the dual flag.
  ASSERT_EQ(Q5_QUARNEX(ReadPDZFile)(0, dualPath.c_str()), 0u);
  ASSERT_EQ(Q5_QUARNEX(IsDualPDZ)(), 1);
  PDZ_Header a{}, b{};
  Q5_QUARNEX(PDZ_Header_Read)(0, &a);
  Q5_QUARNEX(PDZ_Header_Read)(1, &b);
  const std::int32_t a1 = Q5_QUARNEX(PDZSpec)(0, 1), b1 = Q5_QUARNEX(PDZSpec)(1, 1);

  struct Case {
    const char* name;
    test::ByteBuilder file;
    const char* fwhm;
  };
  // Version 19 gives 220; version 23 gives 150; a file that cannot be read leaves the FWHM of the
  // mode in force, which the dual load set.
  const Case cases[] = {
      {"old.pdz", pdz::OlderFile(pdz::Header(19, 1024), pdz::Counts(1024, 1)), "220"},
      {"inst.pdz", pdz::InstrumentFile(pdz::Header(23, 2048), pdz::Extended(), pdz::Counts(2048, 1)), "150"},
      {"junk.pdz", test::ByteBuilder().u32(0xDEADBEEF), "150"},  // unreadable: the mode in force
  };
  rules->Form_Load();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Write(c.name, c.file);
    pickPath = dir.file(c.name);
    C().Click("Cmd1(0)");
    EXPECT_EQ(C().Text("txtFWHM"), c.fwhm);
    EXPECT_EQ(C().Text("Txt(0)"), gDataFolder);
    EXPECT_EQ(Q5_QUARNEX(IsDualPDZ)(), 1);
    EXPECT_NE(Q5_QUARNEX(Q5Mode_Get)(), 0);
    PDZ_Header a2{}, b2{};
    Q5_QUARNEX(PDZ_Header_Read)(0, &a2);
    Q5_QUARNEX(PDZ_Header_Read)(1, &b2);
    EXPECT_EQ(std::memcmp(&a, &a2, sizeof a), 0);
    EXPECT_EQ(std::memcmp(&b, &b2, sizeof b), 0);
    EXPECT_EQ(Q5_QUARNEX(PDZSpec)(0, 1), a1);
    EXPECT_EQ(Q5_QUARNEX(PDZSpec)(1, 1), b1);
  }
}

TEST_F(GroupConversion, BadFilesAreSkippedAndTheRunEndsWithItsBox) {
  test::ByteBuilder junk;
  // 300 bytes of a fixed pattern that is no PDZ file.
  for (int i = 0; i < 300; ++i) junk.u8(static_cast<std::uint8_t>(i * 37 + 11));
  Write("junk.pdz", junk);
  Instrument("Alpha.pdz", 64);
  Instrument("alpha2.PDZ", 64);
  Instrument(".hidden.pdz", 64);
  Instrument("\xff\xfe.pdz", 64);
  fs::create_directory(dir.path() / "x.pdz");
  OpenAndPick("Alpha.pdz");
  // Listed: names ending in .pdz in any case; left out: the dot-named file and the directory named
  // x.pdz.
  EXPECT_EQ(rules->FileList(), (std::vector<std::string>{"Alpha.pdz", "alpha2.PDZ", "junk.pdz", "\xff\xfe.pdz"}));
  TickPdz(false);
  // Any text, once: the unreadable file raises one read error box, and the run goes on to the
  // closing box.
  ui_.dialogs().ExpectMsgBox(ui::TextMatch::Any(), ui::kVbOk).WithTitle("PDZ Read Error");
  ExpectFinished();
  Execute();
  for (const char* written : {"Alpha.xPDZ", "alpha2.xPDZ", "\xff\xfe.xPDZ"})
    EXPECT_TRUE(fs::exists(dir.file(written))) << written;
  for (const char* skipped : {"junk.xPDZ", ".hidden.xPDZ"}) EXPECT_FALSE(fs::exists(dir.file(skipped))) << skipped;
}

TEST_F(GroupConversion, WriteFailuresAreCountedInTheClosingBox) {
  Instrument("a.pdz", 64);
  Instrument("b.pdz", 64);
  OpenAndPick("a.pdz");
  TickPdz(false);
  Tick("chkOutputs(1)");
  // Every write fails from the first on.
  win32::FailWritesAfter(0);
  // The count 4 is two files times two outputs, xPDZ and TXT; the first failed path and the
  // system's message follow it.
  ui_.dialogs()
      .ExpectMsgBox("PDZ Conversion finished with errors !\r\n4\r\n" + dir.file("a.xPDZ") +
                        "\r\nThere is not enough space on the disk.",
                    ui::kVbOk)
      .WithTitle("Q5KORU")
      .WithFlags(ui::kVbCritical);
  Execute();
  win32::ResetWriteFailures();
  // Only the sources remain: no failed output is left on disk.
  EXPECT_EQ(Names(), (std::set<std::string>{"a.pdz", "b.pdz"})) << "nothing half-written is left";
}

TEST_F(GroupConversion, DuringARunTheButtonsRestAndAShutDownWaitsForTheEnd) {
  Instrument("a.pdz", 64);
  Instrument("b.pdz", 64);
  OpenAndPick("a.pdz");
  Tick("chkOutputs(2)");
  std::vector<std::string> events;
  // At each pump all three buttons are clicked; on the first pump a shut-down is asked for, which
  // is held until the run ends.
  pump.hand = [&] {
    C().Click("Cmd1(2)");
    C().Click("Cmd1(0)");
    C().Click("Cmd1(3)");
    if (events.empty()) {
      EXPECT_TRUE(ConversionRun_InProgress());
      EXPECT_TRUE(ConversionRun_DeferShutDown([&] { events.push_back("shut-down"); }));
      events.push_back("asked");
    }
  };
  ui_.dialogs().ExpectMsgBox(kFinished, ui::kVbOk);
  Execute();
  pump.hand = nullptr;
  // The pick of OpenAndPick is the only one: the click during the run picked nothing.
  EXPECT_EQ(picks, 1) << "no folder pick during the run";
  EXPECT_EQ(ui_.dialogs().calls().size(), 1u) << "no second run";
  EXPECT_EQ(events, (std::vector<std::string>{"asked", "shut-down"}));
  // "&Done" clicked during the run did not close the window.
  EXPECT_EQ(window.closes, 0);
  EXPECT_FALSE(ConversionRun_DeferShutDown([] {})) << "outside a run the caller acts at once";
}

TEST_F(GroupConversion, TheDisplayIsDrawnAtMostEvery50MsAndOnceAtTheEndWithTheLastFile) {
  // Each file takes 20 ms: drawn at 0 ms (a), 60 ms (d), and at the end (e, held at 80 ms).
  const std::uint32_t seeds[] = {100, 200, 300, 400, 500};
  for (std::size_t i = 0; i < std::size(seeds); ++i) {
    Instrument(std::string(1, static_cast<char>('a' + i)) + ".pdz", 2048, seeds[i]);
  }
  OpenAndPick("a.pdz");
  Tick("chkOutputs(2)");
  std::vector<int> refreshesAtPump;
  std::vector<std::string> namesAtPump;
  pump.hand = [&] {
    // Read before the clock moves, so each entry shows what was drawn by the time that file was
    // shown.
    refreshesAtPump.push_back(form_.refreshes);
    namesAtPump.push_back(form_.labText);
    clock_.Advance(std::chrono::milliseconds(20));
  };
  const int before = form_.refreshes;
  ExpectFinished();
  Execute();
  pump.hand = nullptr;
  // Counted from the start of the run: a at 0 ms is drawn, b and c are within 50 ms of it, d at 60
  // ms is drawn, e at 80 ms waits for the end.
  for (int& r : refreshesAtPump) r -= before;
  EXPECT_EQ(refreshesAtPump, (std::vector<int>{1, 1, 1, 2, 2}));
  EXPECT_EQ(form_.refreshes - before, 3);
  EXPECT_EQ(form_.paintsHeld, (std::vector<bool>{true, false, true, false, true, false}))
      << "held through the run, let go for each of its three draws, released at the end";
  EXPECT_EQ(namesAtPump, (std::vector<std::string>{"a", "b", "c", "d", "e"})) << "every file's name is shown";
  // Kept to compare with a plain load of the last file.
  const std::vector<std::int32_t> shown = gDisplaySpectrum;
  const std::int32_t shownMax = gMaxCounts;

  // The same file loaded on its own draws the same display.
  gFileName = dir.file("e.pdz");
  LoadPdzFile();
  EXPECT_EQ(shown, gDisplaySpectrum);
  EXPECT_EQ(shownMax, gMaxCounts);
  EXPECT_GT(shownMax, 0);
}

// A run of one file draws it at once; nothing waits for the end, which must let the paints go all the
// same, or the window would never paint again.
TEST_F(GroupConversion, AOneFileRunDrawnAtOnceLetsThePaintsGoAtTheEnd) {
  Instrument("only.pdz", 2048, 100);
  OpenAndPick("only.pdz");
  Tick("chkOutputs(2)");
  const int before = form_.refreshes;
  ExpectFinished();
  Execute();
  pump.hand = nullptr;
  // Drawn at once for the only file; the end has no file waiting, yet releases the paints.
  EXPECT_EQ(form_.refreshes - before, 1) << "drawn once, with the file";
  EXPECT_EQ(form_.paintsHeld, (std::vector<bool>{true, false, true, false}))
      << "held for the run, let go for its draw, held again, released at the end";
}

// 64-bit FNV-1a of a file's bytes: the outputs below are pinned by these, recorded from runs of an
// earlier build, so any change of a written byte shows.
std::uint64_t Fnv1a(const std::vector<std::uint8_t>& bytes) {
  // FNV-1a with its 64-bit offset basis and prime: each byte is XORed in, then the hash is
  // multiplied, wrapping modulo 2^64.
  std::uint64_t h = 0xcbf29ce484222325ull;
  for (std::uint8_t b : bytes) h = (h ^ b) * 0x100000001b3ull;
  return h;
}

// Counts over a sloping background with a few lines on it, so that the line windows and the
// results of every file differ with its calibration.
std::vector<std::uint32_t> Lines(std::size_t n, std::uint32_t seed) {
  std::vector<std::uint32_t> counts(n);
  for (std::size_t i = 0; i < n; ++i) {
    // Background falls from seed + n / 4 at channel 0 to the seed near the end.
    std::uint32_t c = seed + static_cast<std::uint32_t>((n - i) / 4);
    // Four peaks at 16.1%, 21%, 31.5% and 44% of n, each 23 channels wide, height scaled by seed %
    // 17 + 3. For n = 2048 and seed 40, channel 329 holds 40 + 1719 / 4 = 469 plus 144 * 9 = 1296,
    // so 1765.
    for (std::size_t centre : {n * 161 / 1000, n * 210 / 1000, n * 315 / 1000, n * 440 / 1000}) {
      const std::size_t d = i > centre ? i - centre : centre - i;
      if (d < 12) c += static_cast<std::uint32_t>((12 - d) * (12 - d) * (seed % 17 + 3));
    }
    counts[i] = c;
  }
  return counts;
}

TEST_F(GroupConversion, TheOutputsOfVariedFilesKeepTheirBytes) {
  // Files of differing calibrations, gain modes, layouts and channel counts, a dual file and a
  // version-17 file, run three ways.
  const auto files = [&] {
    // Each run starts from the same eight sources and no outputs of the run before.
    for (const auto& e : fs::directory_iterator(dir.path())) fs::remove(e.path());
    Write("a.pdz", pdz::InstrumentFile(pdz::Header(23, 2048), pdz::Extended(), Lines(2048, 40)));
    pdz::Record shifted = pdz::Header(23, 2048);
    shifted.f64(pdz::hdr::kEvCh, 19.7).f64(pdz::hdr::kStartEv, -35.0).f64(pdz::hdr::kChannelStart, 1.5);
    Write("b.pdz", pdz::InstrumentFile(shifted, pdz::Extended(2), Lines(2048, 77)));
    pdz::Record gainShift = pdz::Header(23, 2048);
    gainShift.i16(pdz::hdr::kGainMode, 1).f64(pdz::hdr::kAgCentroid, 1100.0);
    Write("c.pdz", pdz::InstrumentFile(gainShift, pdz::Extended(3), Lines(2048, 5)));
    pdz::Record temperature = pdz::Header(23, 1024);
    temperature.i16(pdz::hdr::kGainMode, 3).f64(pdz::hdr::kGainFactor, 0.01).f64(pdz::hdr::kZeroIntercept, 37.0);
    Write("d.pdz", pdz::InstrumentFile(temperature, pdz::Extended(4), Lines(1024, 300)));
    pdz::Record older = pdz::Header(19, 1024);
    older.f64(pdz::hdr::kEvCh, 40.1);
    Write("e.pdz", pdz::OlderFile(older, Lines(1024, 9)));
    test::ByteBuilder dual = pdz::InstrumentFile(pdz::Header(23, 2048), pdz::Extended(), Lines(2048, 3), 2);
    pdz::AppendDualBlock(dual, pdz::Extended(2), pdz::Record(pdz::tube::kSize), pdz::Record(12), Lines(2048, 400));
    Write("f.pdz", dual);
    pdz::Version17 v17;
    // Eight channels, with one high channel among them.
    v17.numChannels = 8;
    Write("g.pdz", pdz::Version17File(v17, {10, 20, 30, 40, 2000, 30, 20, 10}));
    Write("h.pdz", pdz::InstrumentFile(pdz::Header(23, 512), pdz::Extended(5), Lines(512, 1)));
  };
  struct Run {
    const char* name;
    std::vector<const char*> boxes;  // ticked before the output boxes
    std::vector<std::pair<const char*, std::uint64_t>> outputs;
    bool table = false;  // the result table of six element lines in the CSV files
  };
  const Run runs[] = {
      {"as they are",
       {},
       {
           {"a.CSV", 0x3841069eccead295ull}, {"a.TXT", 0xb97a9241f4e592d6ull}, {"a.xPDZ", 0x8deea3d2c1ddcde4ull},
           {"b.CSV", 0x1ebde9776c0405e0ull}, {"b.TXT", 0x1b326d3d96a3f46eull}, {"b.xPDZ", 0xf097ba5f6ca4990eull},
           {"c.CSV", 0x11e15779c79d39f0ull}, {"c.TXT", 0xae16fb94ce2f68ebull}, {"c.xPDZ", 0x760113dabb9b8c47ull},
           {"d.CSV", 0x2e421ebaa9d26714ull}, {"d.TXT", 0x70f23d8e28769695ull}, {"d.xPDZ", 0xeba710f7a48f8c5eull},
           {"e.CSV", 0xe00d8bee0643acd0ull}, {"e.TXT", 0x71b4c1136aab6719ull}, {"e.xPDZ", 0x11191fcfc4586525ull},
           {"f.CSV", 0x467de78f753ec6d3ull}, {"f.TXT", 0x9cab88b6332f89bull},  {"f.xPDZ", 0x15fbbf501b05e90cull},
           {"g.CSV", 0x14c7e8275dbedb8bull}, {"g.TXT", 0x43333a5c99d793c4ull}, {"g.xPDZ", 0xb133cc6b98bc6e43ull},
           {"h.CSV", 0x902847b9878990fbull}, {"h.TXT", 0x2d1dc95e4ff66ebbull}, {"h.xPDZ", 0x418be95039eb8c2cull},
       }},
      {"compressed, live time, kept calibration",
       {"OptCompressSpec(0)", "ChkRplcDurLive", "checkCalibration"},
       {
           {"a.CSV", 0x701fbd021f15e792ull}, {"a.TXT", 0x335bcc993d86bed2ull}, {"a.xPDZ", 0x12be69fe9be66323ull},
           {"b.CSV", 0xa623a724d9281c7cull}, {"b.TXT", 0x3908ab57d28c5ae6ull}, {"b.xPDZ", 0x252d43b3c0097dfull},
           {"c.CSV", 0xddf12c4e9a55c537ull}, {"c.TXT", 0xb93673c997396b3full}, {"c.xPDZ", 0xcb2e6e9931969801ull},
           {"d.CSV", 0xcb41cf8b4c83f64cull}, {"d.TXT", 0x6f24203f630fda47ull}, {"d.xPDZ", 0x7e05a51389c10391ull},
           {"e.CSV", 0xebf415e2a88212afull}, {"e.TXT", 0x71b4c1136aab6719ull}, {"e.xPDZ", 0x87deb7b3a5255c34ull},
           {"f.CSV", 0x4357ea7e3336c23aull}, {"f.TXT", 0x9d114a2a7a353cd8ull}, {"f.xPDZ", 0x25aeceac138f7d61ull},
           {"g.CSV", 0x5d45db1585f61c53ull}, {"g.TXT", 0x5f8c22a19d791b0ull},  {"g.xPDZ", 0xb0a1ab3d177e747aull},
           {"h.CSV", 0x3696b32cba4d2810ull}, {"h.TXT", 0x9b72c272aa383770ull}, {"h.xPDZ", 0xbe582529f05cf1a6ull},
       }},
      {"expanded, kept gain and flags",
       {"OptCompressSpec(1)", "checkGain", "checkSystemFlags"},
       {
           {"a.CSV", 0x3841069eccead295ull}, {"a.TXT", 0xb97a9241f4e592d6ull}, {"a.xPDZ", 0x8deea3d2c1ddcde4ull},
           {"b.CSV", 0x1ebde9776c0405e0ull}, {"b.TXT", 0x1b326d3d96a3f46eull}, {"b.xPDZ", 0xf097ba5f6ca4990eull},
           {"c.CSV", 0xf026d5ec83be83ffull}, {"c.TXT", 0xae16fb94ce2f68ebull}, {"c.xPDZ", 0x13068bce07681684ull},
           {"d.CSV", 0xef41a8555d55566bull}, {"d.TXT", 0x199444e6ff0038daull}, {"d.xPDZ", 0xf6219144fef7c2c9ull},
           {"e.CSV", 0xc5714d3975b7f940ull}, {"e.TXT", 0x9e10c933d987f146ull}, {"e.xPDZ", 0x312ee0d43f03e631ull},
           {"f.CSV", 0x467de78f753ec6d3ull}, {"f.TXT", 0x9cab88b6332f89bull},  {"f.xPDZ", 0x15fbbf501b05e90cull},
           {"g.CSV", 0xf567a7df0878abf2ull}, {"g.TXT", 0x43333a5c99d793c4ull}, {"g.xPDZ", 0x6c6fdf1c776c5342ull},
           {"h.CSV", 0x902847b9878990fbull}, {"h.TXT", 0x2d1dc95e4ff66ebbull}, {"h.xPDZ", 0x418be95039eb8c2cull},
       }},
      {"with the result table",
       {},
       {
           {"a.CSV", 0xdeb6c09076bb4ab8ull}, {"a.TXT", 0xb97a9241f4e592d6ull}, {"a.xPDZ", 0x8deea3d2c1ddcde4ull},
           {"b.CSV", 0x7aed0f4ad41f77e4ull}, {"b.TXT", 0x1b326d3d96a3f46eull}, {"b.xPDZ", 0xf097ba5f6ca4990eull},
           {"c.CSV", 0x519aa385034b9dadull}, {"c.TXT", 0xae16fb94ce2f68ebull}, {"c.xPDZ", 0x760113dabb9b8c47ull},
           {"d.CSV", 0xe4c69c02d6c1d216ull}, {"d.TXT", 0x70f23d8e28769695ull}, {"d.xPDZ", 0xeba710f7a48f8c5eull},
           {"e.CSV", 0xdc3250ae4104d5c3ull}, {"e.TXT", 0x71b4c1136aab6719ull}, {"e.xPDZ", 0x11191fcfc4586525ull},
           {"f.CSV", 0x428f52d9bdf32f31ull}, {"f.TXT", 0x9cab88b6332f89bull},  {"f.xPDZ", 0x15fbbf501b05e90cull},
           {"g.CSV", 0xc9c6c7f732452150ull}, {"g.TXT", 0x43333a5c99d793c4ull}, {"g.xPDZ", 0xb133cc6b98bc6e43ull},
           {"h.CSV", 0x2b3cca1852b9527full}, {"h.TXT", 0x2d1dc95e4ff66ebbull}, {"h.xPDZ", 0x418be95039eb8c2cull},
       },
       true},
  };
  for (const Run& run : runs) {
    SCOPED_TRACE(run.name);
    files();
    // The result table is written only with M1Conc enabled and element lines set; six in the table
    // run, none otherwise.
    form_.SetMenuEnabled("M1Conc", run.table);
    gNumElementLines = run.table ? 6 : 0;
    // Arrays resized before filling, since lines are stored from index 1.
    ElementLineArrays_Resize();
    const std::int16_t lines[][2] = {{26, 0}, {29, 0}, {30, 1}, {47, 0}, {82, 2}, {45, 0}};
    for (int i = 1; i <= gNumElementLines; ++i)
      gElementLines[static_cast<std::size_t>(i)] = ElementLine{lines[i - 1][0], lines[i - 1][1]};
    OpenAndPick("a.pdz");
    for (const char* box : run.boxes) C().SetValue(box, 1);
    // An ELin inside .015 to .045, so the run is not refused.
    C().SetText("txtELin", "0.03");
    TickPdz(false);
    Tick("chkOutputs(1)");
    Tick("chkOutputs(2)");
    // One pair of answers: g.pdz is the only version-17 file, and an accepted 35 kV serves the
    // rest of the run.
    ui_.dialogs().ExpectInputBox("HV override setting", std::string("35"));
    ui_.dialogs().ExpectInputBox("Tube current override setting", std::string("9"));
    ExpectFinished();
    Execute();
    // The unload between runs puts back gFileName and the kept flags.
    window.Close();
    std::set<std::string> seen;
    for (const auto& [name, hash] : run.outputs) {
      SCOPED_TRACE(name);
      seen.insert(name);
      EXPECT_EQ(Fnv1a(Bytes(dir.file(name))), hash);
    }
    // Any output without a pinned hash fails and prints a line in the form of the table, ready to
    // add; sources ending in ".pdz" are skipped.
    for (const std::string& name : Names()) {
      if (name.ends_with(".pdz") || seen.contains(name)) continue;
      ADD_FAILURE() << "{\"" << name << "\", 0x" << std::hex << Fnv1a(Bytes(dir.file(name))) << "ull},";
    }
  }
}

}  // namespace
}  // namespace q5::files
