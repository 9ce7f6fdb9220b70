// The test-length dialog's rules against controls kept in memory: what its boxes and fields show,
// what the checks on leaving a field and on OK say, what OK and Cancel leave in the program-wide
// variables, and TestLength_Ask with its save dialog.
#include "acquisition/test_length.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "file_commands/file_dialog.h"
#include "spectrum_library/library_info.h"
#include "tests/support/acquisition_fixture.h"
#include "tests/support/memory_controls.h"
#include "tests/support/temp_dir.h"

namespace q5::acq {
namespace {

using namespace q5::core;

// The title every range box must carry, compared exactly as written here.
constexpr char kRangeTitle[] = "Invlid range";
constexpr char kTimeRange[] = "Test Time valid ranges is from 1 to 9999";
constexpr char kFWHMRange[] = "FWHM valid ranges is from 50 to 650";
constexpr char kNoLength[] = "Please select a test length.";
// The range boxes' flags: the critical icon together with a lone OK button, joined by bitwise or.
constexpr int kCritical = ui::kVbCritical | ui::kVbOkOnly;

// The window around the controls: the scroll bar, focus, caret and closing, recorded.
class MemoryWindow : public TestLenWindow {
 public:
  // Stands in for the runs scroll bar, recording what the rules set instead of drawing anything.
  int RunsBarValue() const override { return bar; }
  void SetRunsBarValue(int value) override {
    // A value outside kRunsMin..kRunsMax throws, so a rule that pushes an unclamped count into the
    // bar fails the test.
    if (value < kRunsMin || value > kRunsMax) throw std::invalid_argument("vsNum out of range");
    // An unchanged value fires no change handler, so a handler that writes the bar back to the
    // value it already holds does not call itself again.
    if (value == bar) return;
    bar = value;
    if (handler) handler();
  }
  bool RunsBarEnabled() const override { return barEnabled; }
  void SetRunsBarEnabled(bool enabled) override { barEnabled = enabled; }
  // The rules register their scroll handler here; SetRunsBarValue calls it on each real change.
  void SetRunsBarHandler(std::function<void()> h) override { handler = std::move(h); }
  void SetFocus(const std::string& control) override { focus = control; }
  void CaretToEnd(const std::string& control) override { caretAtEnd = control; }
  // Each close is counted and then runs onClose, which Dialog ties to Form_Unload, so closing goes
  // through the unload rules as a real form would.
  void Close() override {
    ++closes;
    if (onClose) onClose();
  }

  // The bar starts at the bottom of its range and disabled, without firing the handler.
  int bar = kRunsMin;
  bool barEnabled = false;
  std::string focus;
  std::string caretAtEnd;
  int closes = 0;
  std::function<void()> handler;
  std::function<void()> onClose;
};

// One loaded dialog.
struct Dialog {
  // onClose is set before Form_Load, so a Close made during load already unloads.
  Dialog() {
    window.onClose = [this] { rules.Form_Unload(); };
    rules.Form_Load();
  }

  // The user's typing: the new text, then the box's change rule.
  void Type(const std::string& field, const std::string& text) {
    // The text goes in first and the matching change rule runs after it; a field with no rule here
    // only gets its text.
    controls.SetText(field, text);
    if (field == "txtboxTime") rules.txtboxTime_Change();
    if (field == "txtboxNum") rules.txtboxNum_Change();
    if (field == "txtFWHM") rules.txtFWHM_Change();
  }
  // The focus leaves the field: true when it stays there.
  bool Leave(const std::string& field) {
    // cancel starts false; a validate rule sets it to keep the focus in the field. Any other field
    // name returns false.
    bool cancel = false;
    if (field == "txtboxTime") rules.txtboxTime_Validate(cancel);
    if (field == "txtboxNum") rules.txtboxNum_Validate(cancel);
    if (field == "txtFWHM") rules.txtFWHM_Validate(cancel);
    return cancel;
  }
  std::string Text(const std::string& field) const { return controls.Text(field); }

  // Declared before window and rules: members are built in declaration order, so both controls and
  // window exist when rules is built over references to them.
  test::MemoryControls controls{TestLenControls()};
  MemoryWindow window;
  TestLen rules{controls, window};
};

class TestLengthDialog : public test::AcquisitionTest {
 protected:
  void SetUp() override {
    // The stored time of 180 is what the time field shows on load in the cases below.
    AcquisitionTest::SetUp();
    gTestTimeSec = 180;
    // Every file type and autosave start off, so each test ticks only what it needs.
    gAutoSave = gAutoSavePDZ = gAutoSaveCSV = gAutoSaveTXT = 0;
    // Two element lines keep TXT output allowed; the test without element lines sets zero itself.
    gNumElementLines = 2;
    // Mode 0 is the non-instrument case; the load test passes -1 for the instrument mode.
    Q5_QUARNEX(Q5Mode_Set)(0);
  }
  void TearDown() override {
    // Tests change the mode, so it goes back to 0 for whatever runs next.
    Q5_QUARNEX(Q5Mode_Set)(0);
    AcquisitionTest::TearDown();
  }

  // One box with this text, answered OK, with the range title and critical flags; the expectation
  // is returned for further chaining.
  ui::Expectation& ExpectRangeBox(const char* text) {
    return ui_.dialogs().ExpectMsgBox(text, ui::kVbOk).WithTitle(kRangeTitle).WithFlags(kCritical);
  }
};

// Examples from the table: "12x" keeps 12, a zero shows empty, "2.5" gives 2 and "3.5" gives 4
// (halves go to the even number), spaces inside are dropped, "1e20" shows in exponent form, and an
// overflowing FWHM shows empty.
TEST_F(TestLengthDialog, NumberFieldsKeepTheWholeNumberTheirTextStartsWith) {
  struct Case {
    const char* field;
    const char* typed;
    const char* shown;
  };
  // clang-format off
  const Case cases[] = {
      {"txtboxTime", "12x", "12"},  {"txtboxTime", "0", ""},         {"txtboxTime", "abc", ""},
      {"txtboxTime", "2.5", "2"},   {"txtboxTime", "3.5", "4"},      {"txtboxTime", " 1 2", "12"},
      {"txtboxTime", "-7", "-7"},   {"txtboxTime", "1e20", "1E+20"}, {"txtboxNum", "7runs", "7"},
      {"txtFWHM", "150.5", "150"}, {"txtFWHM", "1e999", ""},
  };
  // clang-format on
  for (const Case& c : cases) {
    // A fresh dialog for each case, so nothing typed before carries over.
    Dialog dialog;
    // Cleared so the caret check sees only where this typing moved it.
    dialog.window.caretAtEnd.clear();
    dialog.Type(c.field, c.typed);
    EXPECT_EQ(dialog.Text(c.field), c.shown) << c.field << " typed " << c.typed;
    EXPECT_EQ(dialog.window.caretAtEnd, c.field) << c.typed;
  }

  // The stored time shows the same way.
  for (const auto& [stored, shown] : {std::pair{180.0, "180"}, {180.5, "180"}, {0.0, ""}}) {
    // 180.5 shows as "180", rounded to even as typed values are, and 0 shows empty.
    gTestTimeSec = stored;
    Dialog dialog;
    EXPECT_EQ(dialog.Text("txtboxTime"), shown) << stored;
  }
}

// The time is accepted from 1 to 9999 and the FWHM from 50 to 650, both ends included. The run
// count shows no box: above the top it is clamped to 32767, while zero or a negative count is
// cleared and keeps the focus.
TEST_F(TestLengthDialog, LeavingAFieldChecksItsRange) {
  struct Case {
    const char* field;
    const char* typed;
    const char* box;  // null: none
    bool focusStays;
    const char* shownAfter;
  };
  const Case cases[] = {
      {"txtboxTime", "10000", kTimeRange, true, "10000"},
      {"txtboxTime", "", kTimeRange, true, ""},
      {"txtboxTime", "9999", nullptr, false, "9999"},
      {"txtboxTime", "1", nullptr, false, "1"},
      {"txtFWHM", "49", kFWHMRange, true, "49"},
      {"txtFWHM", "651", kFWHMRange, true, "651"},
      {"txtFWHM", "50", nullptr, false, "50"},
      {"txtFWHM", "650", nullptr, false, "650"},
      {"txtboxNum", "40000", nullptr, false, "32767"},
      {"txtboxNum", "0", nullptr, true, ""},
      {"txtboxNum", "-3", nullptr, true, ""},
      {"txtboxNum", "12", nullptr, false, "12"},
  };
  for (const Case& c : cases) {
    Dialog dialog;
    // Ticking multiple runs enables the runs field, as the file-types test shows.
    dialog.controls.Click("ckMult");
    // A box is expected only for an out-of-range value; the pending check then proves that each
    // expected box was shown.
    if (c.box != nullptr) ExpectRangeBox(c.box);
    dialog.Type(c.field, c.typed);
    EXPECT_EQ(dialog.Leave(c.field), c.focusStays) << c.field << " " << c.typed;
    EXPECT_EQ(dialog.Text(c.field), c.shownAfter) << c.field << " " << c.typed;
    EXPECT_TRUE(ui_.dialogs().pending().empty()) << c.field << " " << c.typed;
  }

  Dialog dialog;
  dialog.controls.Click("ckMult");
  dialog.Type("txtboxNum", "40000");
  dialog.Leave("txtboxNum");
  // The clamped count also moves the scroll bar to its top.
  EXPECT_EQ(dialog.window.bar, kRunsMax) << "the scroll bar takes the count";
  dialog.Type("txtFWHM", "321");
  dialog.Leave("txtFWHM");
  // A FWHM accepted on leaving is written to gFWHM right away, before OK.
  EXPECT_EQ(gFWHM, 321);
}

TEST_F(TestLengthDialog, OpensWithTheFileTypesAndTriggerModesInForce) {
  struct Case {
    std::uint8_t txt, pdz, csv, autoSave;
    bool instrumentMode;
    bool autoEnabled;  // "Autosave" offered
    const char* fwhm;  // "" when the frame is hidden
    std::uint8_t autoSaveAfter;
  };
  // Rows: TXT in instrument mode proposes FWHM 150, TXT otherwise 220, no TXT hides the FWHM
  // frame, and no type at all disables autosave and clears gAutoSave at load.
  const Case cases[] = {
      {1, 0, 0, 1, true, true, "150", 1},
      {1, 0, 0, 1, false, true, "220", 1},
      {0, 1, 1, 1, false, true, "", 1},
      {0, 0, 0, 1, false, false, "", 0},
  };
  for (const Case& c : cases) {
    gAutoSaveTXT = c.txt;
    gAutoSavePDZ = c.pdz;
    gAutoSaveCSV = c.csv;
    gAutoSave = c.autoSave;
    Q5_QUARNEX(Q5Mode_Set)(c.instrumentMode ? -1 : 0);
    Dialog dialog;
    // An empty expected FWHM marks the cases whose frame is hidden.
    const bool fwhmShown = *c.fwhm != '\0';
    EXPECT_EQ(dialog.controls.Visible("frameFWHM"), fwhmShown);
    if (fwhmShown) { EXPECT_EQ(dialog.Text("txtFWHM"), c.fwhm); }
    EXPECT_EQ(dialog.controls.Value("ckTxt"), c.txt);
    EXPECT_EQ(dialog.controls.Value("ckPdz"), c.pdz);
    EXPECT_EQ(dialog.controls.Value("ckCsv"), c.csv);
    EXPECT_EQ(dialog.controls.Enabled("ckAuto"), c.autoEnabled);
    EXPECT_EQ(dialog.controls.Value("ckAuto"), c.autoSaveAfter);
    EXPECT_EQ(gAutoSave, c.autoSaveAfter);
    EXPECT_TRUE(dialog.controls.Enabled("OKButton")) << "a test without saved files is allowed";
    EXPECT_EQ(dialog.Text("txtboxTime"), "180");
    EXPECT_EQ(dialog.Text("txtboxNum"), "1");
    EXPECT_FALSE(dialog.controls.Visible("lbADT"));
  }

  struct Triggers {
    bool seqMode, trigToSave, autoTrigger;
  };
  // The trigger boxes disable each other, trigger-to-save hides the test time, the trigger boxes
  // show only in sequence mode, and ckMult shows only outside it.
  for (const Triggers& t : {Triggers{true, false, false}, Triggers{true, true, false}, Triggers{true, false, true},
                            Triggers{false, false, false}}) {
    gSeqMode = t.seqMode;
    gTrigToSave = t.trigToSave;
    gAutoTrigger = t.autoTrigger;
    // Set before each load to show that the load resets a series to one run, whatever came before.
    gMultipleRuns = true;
    gRunNumber = 4;
    Dialog dialog;
    // The three flags as digits, e.g. "101", to tell the failing combination apart.
    const std::string label = std::to_string(t.seqMode) + std::to_string(t.trigToSave) + std::to_string(t.autoTrigger);
    EXPECT_EQ(dialog.controls.Value("chkTrigToSave"), t.trigToSave ? 1 : 0) << label;
    EXPECT_EQ(dialog.controls.Value("chkAutoTrigger"), t.autoTrigger ? 1 : 0) << label;
    EXPECT_EQ(dialog.controls.Enabled("chkTrigToSave"), !t.autoTrigger) << label;
    EXPECT_EQ(dialog.controls.Enabled("chkAutoTrigger"), !t.trigToSave) << label;
    EXPECT_EQ(dialog.controls.Visible("frameTestTime"), !t.trigToSave) << label;
    EXPECT_EQ(dialog.controls.Visible("chkTrigToSave"), t.seqMode) << label;
    EXPECT_EQ(dialog.controls.Visible("chkAutoTrigger"), t.seqMode) << label;
    EXPECT_EQ(dialog.controls.Visible("ckMult"), !t.seqMode) << label;
    EXPECT_EQ(gTrigToSave, t.trigToSave) << label;
    EXPECT_EQ(gAutoTrigger, t.autoTrigger) << label;
    EXPECT_FALSE(gMultipleRuns);
    EXPECT_EQ(gRunNumber, 1);
  }
}

TEST_F(TestLengthDialog, TheFileTypesAndRunsFollowTheirBoxes) {
  gAutoSavePDZ = gAutoSaveCSV = gAutoSave = 1;
  Dialog dialog;
  // PDZ and CSV start ticked, so clearing both leaves no type and takes away OK and autosave.
  dialog.controls.Click("ckPdz");
  EXPECT_TRUE(dialog.controls.Enabled("OKButton"));
  dialog.controls.Click("ckCsv");
  EXPECT_FALSE(dialog.controls.Enabled("OKButton")) << "the last file type cleared";
  EXPECT_FALSE(dialog.controls.Enabled("ckAuto"));
  EXPECT_EQ(dialog.controls.Value("ckAuto"), 0);
  EXPECT_EQ(gAutoSave, 0);
  dialog.controls.Click("ckTxt");
  EXPECT_TRUE(dialog.controls.Enabled("OKButton"));
  EXPECT_TRUE(dialog.controls.Enabled("ckAuto"));
  // Ticking a type again only re-enables autosave; gAutoSave stays 0 until the user ticks it.
  EXPECT_EQ(dialog.controls.Value("ckAuto"), 0) << "offered again, not ticked again";
  EXPECT_TRUE(dialog.controls.Visible("frameFWHM"));
  EXPECT_EQ(dialog.Text("txtFWHM"), "220");
  // The typed 300 is dropped when TXT is cleared; the field falls back to the proposed 220.
  dialog.Type("txtFWHM", "300");
  dialog.controls.Click("ckTxt");
  EXPECT_FALSE(dialog.controls.Visible("frameFWHM"));
  EXPECT_EQ(dialog.Text("txtFWHM"), "220") << "clearing proposes the FWHM as well";

  // Multiple runs: the field and the bar go together, and each ticking starts at one run.
  EXPECT_FALSE(dialog.controls.Visible("frameMultNum"));
  dialog.controls.Click("ckMult");
  EXPECT_TRUE(gMultipleRuns);
  EXPECT_TRUE(dialog.controls.Visible("frameMultNum"));
  EXPECT_TRUE(dialog.controls.Enabled("txtboxNum"));
  EXPECT_TRUE(dialog.window.barEnabled);
  // Moving the bar fires the handler the rules registered, and that handler writes the count into
  // the field.
  dialog.window.SetRunsBarValue(25);
  EXPECT_EQ(dialog.Text("txtboxNum"), "25");
  dialog.Type("txtboxNum", "9");
  // Unticking and ticking again brings both the bar and the field back to one run, dropping the
  // typed 9.
  dialog.controls.Click("ckMult");
  dialog.controls.Click("ckMult");
  EXPECT_EQ(dialog.window.bar, 1);
  EXPECT_EQ(dialog.Text("txtboxNum"), "1");

  // The trigger boxes exclude each other and write their variables at once.
  gSeqMode = true;
  Dialog sequence;
  sequence.controls.Click("chkAutoTrigger");
  EXPECT_TRUE(gAutoTrigger);
  EXPECT_FALSE(sequence.controls.Enabled("chkTrigToSave"));
  // Unticking the automatic trigger enables trigger-to-save again.
  sequence.controls.Click("chkAutoTrigger");
  sequence.controls.Click("chkTrigToSave");
  EXPECT_TRUE(gTrigToSave);
  EXPECT_FALSE(gAutoTrigger);
  EXPECT_FALSE(sequence.controls.Enabled("chkAutoTrigger"));
  EXPECT_FALSE(sequence.controls.Visible("frameTestTime"));
}

TEST_F(TestLengthDialog, OkChecksTheFieldsAsLeavingThemDoes) {
  struct Case {
    const char* name;
    std::function<void(Dialog&)> fill;
    const char* box;  // null: none
    int flags;
    const char* title;
    // A null focus means OK was accepted: the dialog closed once and gTestRunning is true.
    const char* focus;  // where a refused OK puts the focus; null: the dialog closes
  };
  const Case cases[] = {
      {"empty time", [](Dialog& d) { d.Type("txtboxTime", ""); }, kNoLength, ui::kVbOkOnly, ui::kProgramTitle,
       "txtboxTime"},
      {"time above range", [](Dialog& d) { d.Type("txtboxTime", "10000"); }, kTimeRange, kCritical, kRangeTitle,
       "txtboxTime"},
      {"FWHM 0 with TXT",
       [](Dialog& d) {
         // SetUp leaves TXT off, so this click ticks it; FWHM is checked only while TXT is ticked,
         // as the last row shows with 700 accepted.
         d.controls.Click("ckTxt");
         d.Type("txtFWHM", "");
       },
       kFWHMRange, kCritical, kRangeTitle, "txtFWHM"},
      {"FWHM 700 with TXT",
       [](Dialog& d) {
         d.controls.Click("ckTxt");
         d.Type("txtFWHM", "700");
       },
       kFWHMRange, kCritical, kRangeTitle, "txtFWHM"},
      {"no runs",
       [](Dialog& d) {
         d.controls.Click("ckMult");
         // An empty run count refuses OK with no box at all, only putting the focus back in the
         // field.
         d.Type("txtboxNum", "");
       },
       nullptr, 0, "", "txtboxNum"},
      {"time 9999", [](Dialog& d) { d.Type("txtboxTime", "9999"); }, nullptr, 0, "", nullptr},
      {"FWHM 700 without TXT", [](Dialog& d) { d.Type("txtFWHM", "700"); }, nullptr, 0, "", nullptr},
  };
  for (const Case& c : cases) {
    // Reset for every case because an accepted OK sets it.
    gTestRunning = false;
    Dialog dialog;
    c.fill(dialog);
    if (c.box != nullptr) ui_.dialogs().ExpectMsgBox(c.box, ui::kVbOk).WithTitle(c.title).WithFlags(c.flags);
    dialog.controls.Click("OKButton");
    EXPECT_TRUE(ui_.dialogs().pending().empty()) << c.name;
    EXPECT_EQ(dialog.window.closes, c.focus == nullptr ? 1 : 0) << c.name;
    EXPECT_EQ(gTestRunning, c.focus == nullptr) << c.name;
    if (c.focus != nullptr) { EXPECT_EQ(dialog.window.focus, c.focus) << c.name; }
  }
}

TEST_F(TestLengthDialog, OkStoresTheChoices) {
  bool pcTriggerBox = false;
  int boxSets = 0;
  // Counts the calls and keeps whether the tube dialog's PC trigger box was set to 1.
  CurrentHooks().setTubePCTriggerBox = [&](int value) {
    pcTriggerBox = value == 1;
    ++boxSets;
  };
  gPCTrigger = true;
  gAutoSavePDZ = gAutoSave = 1;
  Dialog dialog;
  // Changed after load; the box still gets 1, so the value read at load is the one that counts.
  gPCTrigger = false;  // the tube dialog changed it meanwhile
  dialog.Type("txtboxTime", "10");
  dialog.controls.Click("ckCsv");
  dialog.controls.Click("ckMult");
  // Typed without leaving the field, so the clamp to kRunsMax comes from OK itself.
  dialog.Type("txtboxNum", "40000");
  dialog.controls.Click("OKButton");
  EXPECT_EQ(dialog.window.closes, 1);
  EXPECT_TRUE(gTestRunning);
  EXPECT_EQ(gTestTimeSec, 10.0);
  EXPECT_EQ(gNumRuns, kRunsMax);
  EXPECT_TRUE(gMultipleRuns);
  EXPECT_EQ(gAutoSavePDZ, 1);
  EXPECT_EQ(gAutoSaveCSV, 1);
  EXPECT_EQ(gAutoSaveTXT, 0);
  EXPECT_EQ(gAutoSave, 1);
  EXPECT_EQ(boxSets, 1);
  EXPECT_TRUE(pcTriggerBox) << "the tube dialog's box goes back to the PC trigger at load";

  // Trigger to save needs no test time.
  gSeqMode = true;
  gTrigToSave = true;
  gAutoSavePDZ = 1;
  gTestTimeSec = 30;
  Dialog trigger;
  // With trigger-to-save the empty time is accepted and the stored 30 seconds is kept.
  trigger.Type("txtboxTime", "");
  trigger.controls.Click("OKButton");
  EXPECT_EQ(trigger.window.closes, 1);
  EXPECT_EQ(gTestTimeSec, 30.0);
  EXPECT_EQ(gNumRuns, 1);
}

// Without element lines OK takes the text output off. Where TXT is the only type of an autosave the
// run would save nothing: OK keeps the dialog open and says so, in a box and its own label, until
// another type is ticked or autosave cleared.
TEST_F(TestLengthDialog, OkWithoutElementLinesSavesNoTextAndNeverStartsARunThatSavesNothing) {
  struct Case {
    const char* name;
    std::uint8_t pdz, txt, autosave;
    bool told;
  };
  const Case cases[] = {
      {"TXT alone, autosave", 0, 1, 1, true},
      {"TXT alone, no autosave", 0, 1, 0, false},
      {"TXT and PDZ, autosave", 1, 1, 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // No element lines: OK turns TXT off in every row. With autosave on and TXT as the only type,
    // the dialog stays open instead, shows the lbADT label and moves the focus to ckPdz.
    gNumElementLines = 0;
    gAutoSavePDZ = c.pdz;
    gAutoSaveCSV = 0;
    gAutoSaveTXT = c.txt;
    gAutoSave = c.autosave;
    gTestRunning = false;
    Dialog dialog;
    if (c.told) {
      ui_.dialogs()
          .ExpectMsgBox(ui::TextMatch::Containing("no TXT file can be saved"), ui::kVbOk)
          .WithFlags(ui::kVbExclamation | ui::kVbOkOnly);
    }
    dialog.controls.Click("OKButton");
    EXPECT_TRUE(ui_.dialogs().pending().empty());
    if (c.told) {
      EXPECT_EQ(dialog.window.closes, 0);
      EXPECT_FALSE(gTestRunning);
      EXPECT_TRUE(dialog.controls.Visible("lbADT"));
      EXPECT_EQ(dialog.window.focus, "ckPdz");
      // PDZ ticked: the run saves its spectrum, without the text.
      dialog.controls.Click("ckPdz");
      dialog.controls.Click("OKButton");
    }
    EXPECT_EQ(dialog.window.closes, 1);
    EXPECT_TRUE(gTestRunning);
    EXPECT_EQ(gAutoSaveTXT, 0);
    // Only the told row had PDZ ticked by the user; the others keep the PDZ flag they started
    // with.
    EXPECT_EQ(gAutoSavePDZ, c.told ? 1 : c.pdz);
    EXPECT_EQ(gAutoSave, c.autosave);
  }
}

TEST_F(TestLengthDialog, CancelGivesBackOnlyTheAutosaveFlag) {
  gSeqMode = true;
  gAutoSavePDZ = gAutoSaveTXT = gAutoSave = 1;
  gTestRunning = true;
  gFWHM = 180;
  std::optional<int> pcTriggerBox;
  CurrentHooks().setTubePCTriggerBox = [&](int value) { pcTriggerBox = value; };
  Dialog dialog;
  // CSV is already off from SetUp, so clearing PDZ and TXT leaves no type and clears gAutoSave, as
  // in the file-types test.
  dialog.controls.Click("ckPdz");
  dialog.controls.Click("ckTxt");
  EXPECT_EQ(gAutoSave, 0);
  dialog.Type("txtboxTime", "55");
  // Written to gAutoTrigger at once, so Cancel leaves it set.
  dialog.controls.Click("chkAutoTrigger");
  // Cancel puts back the three file flags and gAutoSave, keeps the old time and FWHM, clears
  // gTestRunning and sets the PC trigger box to 0.
  dialog.controls.Click("CancelButton");
  EXPECT_EQ(dialog.window.closes, 1);
  EXPECT_EQ(gAutoSave, 1);
  EXPECT_EQ(gAutoSavePDZ, 1);
  EXPECT_EQ(gAutoSaveTXT, 1);
  EXPECT_EQ(gTestTimeSec, 180.0);
  EXPECT_EQ(gFWHM, 180);
  EXPECT_FALSE(gTestRunning);
  EXPECT_TRUE(gAutoTrigger) << "the trigger choice was written at once";
  EXPECT_EQ(pcTriggerBox, 0);
}

TEST_F(TestLengthDialog, AskTakesThePdzNameFromTheSaveDialog) {
  const std::string folder = "/data/runs/";
  struct Case {
    const char* name;
    bool ok;
    std::uint8_t autoSave;
    // The save dialog is expected only when the dialog was accepted with autosave on.
    const char* chosen;  // null: no save dialog expected; "" cancels it
    bool running;
  };
  const Case cases[] = {
      {"chosen", true, 1, "/data/runs/Alloy 7.pdz", true},
      {"save dialog cancelled", true, 1, "", false},
      {"no autosave", true, 0, nullptr, true},
      {"dialog cancelled", false, 1, nullptr, false},
  };
  for (const Case& c : cases) {
    gTestRunning = false;
    gTrigToSave = false;
    gSampleName = "Before";
    gDataFolder = folder;
    gFileName = "untouched";
    gPrevSampleName.clear();
    gAutoSave = c.autoSave;
    // Takes the place of the modal dialog: its OK or Cancel sets gTestRunning, and a Cancel puts
    // gAutoSave back as the real Cancel does.
    CurrentHooks().showTestLength = [&c] {
      gTestRunning = c.ok;
      if (!c.ok) gAutoSave = c.autoSave;
    };
    std::vector<files::FileDialogAsk> asks;
    // The previous handler comes back from the set call and is restored after the ask, so the next
    // case and later tests get it back.
    const files::FileDialogHandler before = files::SetFileDialogHandler([&](const files::FileDialogAsk& ask) {
      asks.push_back(ask);
      // An empty string is the save dialog's cancel.
      return std::string(c.chosen != nullptr ? c.chosen : "");
    });
    TestLength_Ask();
    files::SetFileDialogHandler(before);

    EXPECT_EQ(gTestRunning, c.running) << c.name;
    ASSERT_EQ(asks.size(), c.chosen != nullptr ? 1u : 0u) << c.name;
    // Without a save dialog the file name stays untouched; the remaining checks apply only to
    // cases that asked.
    if (c.chosen == nullptr) {
      EXPECT_EQ(gFileName, "untouched") << c.name;
      continue;
    }
    EXPECT_TRUE(asks[0].save) << c.name;
    EXPECT_EQ(asks[0].title, "Save File") << c.name;
    EXPECT_EQ(asks[0].filter, "PDZ data (*.pdz)|*.pdz") << c.name;
    // The chosen path "/data/runs/Alloy 7.pdz" gives the sample "Alloy 7"; a cancel keeps
    // "Before". Either way gFileName is the data folder, the sample and ".pdz".
    const std::string sample = *c.chosen != '\0' ? "Alloy 7" : "Before";
    EXPECT_EQ(gPrevSampleName, sample) << c.name;
    EXPECT_EQ(gFileName, folder + sample + ".pdz") << c.name;
  }
}

TEST_F(TestLengthDialog, AnEarlierTestOfTheChosenNameIsReplacedOnlyAfterAYes) {
  const test::TempDir dir;
  const std::string folder = dir.path().string() + "/";
  struct Question {
    std::string file;
    int answer;
  };
  struct Case {
    const char* name;
    std::uint8_t pdz, txt, csv;
    // For a series the questions name later runs' files, such as run1-002.pdz and run1-003.pdz.
    std::int32_t runs;                // above 1: a series
    // A No to any question goes back to the save dialog, which takes the next answer here; running
    // out of answers cancels.
    std::vector<std::string> chosen;  // the save dialog's answers in turn; "" cancels
    std::vector<Question> questions;  // "Replace File" boxes in turn
    bool running;
    const char* sample;
    // With numbered runs a sequence asks about no file of the chosen name; with gNoSeqSuffix it
    // asks as a single run does.
    bool sequence = false;  // sequence mode
    bool noSuffix = false;  // its runs not numbered
  };
  // clang-format off
  const Case cases[] = {
      {"No returns to the dialog, a new name is taken", 1, 0, 1, 1, {"run1.pdz", "run2.pdz"},
       {{"run1.pdz", ui::kVbNo}}, true, "run2"},
      {"Yes to the PDZ, No to the CSV, then cancelled", 1, 0, 1, 1, {"run1.pdz", ""},
       {{"run1.pdz", ui::kVbYes}, {"run1.csv", ui::kVbNo}}, false, "Before"},
      {"Yes to every file", 1, 0, 1, 1, {"run1.pdz"},
       {{"run1.pdz", ui::kVbYes}, {"run1.csv", ui::kVbYes}}, true, "run1"},
      {"the text spectrum counts too", 0, 1, 0, 1, {"run1.pdz", ""},
       {{"run1.txt", ui::kVbNo}}, false, "Before"},
      {"types not saved are no question", 0, 0, 1, 1, {"solo.pdz"},
       {}, true, "solo"},
      {"a series asks about its runs' files", 1, 0, 0, 3, {"run1.pdz", ""},
       {{"run1-002.pdz", ui::kVbNo}}, false, "Before"},
      {"the last run of a series is asked about too", 1, 0, 0, 3, {"run1.pdz", ""},
       {{"run1-002.pdz", ui::kVbYes}, {"run1-003.pdz", ui::kVbNo}}, false, "Before"},
      {"a numbered sequence writes no file of the name", 1, 1, 1, 1, {"run1.pdz"},
       {}, true, "run1", true},
      {"a sequence without numbers does", 1, 0, 0, 1, {"run1.pdz", ""},
       {{"run1.pdz", ui::kVbNo}}, false, "Before", true, true},
  };
  // clang-format on
  const std::vector<std::string> earlier = {"run1.pdz",     "run1.txt",     "run1.csv",
                                            "run1-002.pdz", "run1-003.pdz", "solo.pdz"};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Rewritten for each case, so the final check can tell that every one of them is unchanged.
    for (const std::string& name : earlier) {
      std::ofstream(folder + name, std::ios::binary) << "earlier test " << name;
    }
    gTestRunning = false;
    gTrigToSave = false;
    gSeqMode = c.sequence;
    gNoSeqSuffix = c.noSuffix;
    gSampleName = "Before";
    gDataFolder = "/data/earlier/";
    gAutoSave = 1;
    gAutoSavePDZ = c.pdz;
    gAutoSaveTXT = c.txt;
    gAutoSaveCSV = c.csv;
    gMultipleRuns = c.runs > 1;
    gNumRuns = c.runs;
    // The test-length dialog is always accepted here; only the save dialog and the questions vary.
    CurrentHooks().showTestLength = [] { gTestRunning = true; };
    std::size_t asked = 0;
    const files::FileDialogHandler before = files::SetFileDialogHandler([&](const files::FileDialogAsk&) {
      // Answers are given in turn; past the end of the list the answer is empty, which cancels.
      const std::string answer = asked < c.chosen.size() ? c.chosen[asked] : "";
      ++asked;
      // An empty answer is passed on as is, so it stays a cancel and does not become the bare
      // folder.
      return answer.empty() ? answer : folder + answer;
    });
    // One Replace File box per question, in order, each answered as the case says.
    for (const Question& q : c.questions) {
      ui_.dialogs()
          .ExpectMsgBox(folder + q.file + "\r\nThis file already exists. \r\n\r\nReplace existing file?", q.answer)
          .WithTitle("Replace File")
          .WithFlags(ui::kVbYesNo | ui::kVbExclamation);
    }

    TestLength_Ask();
    files::SetFileDialogHandler(before);

    // The save dialog opened exactly as many times as the case has answers.
    EXPECT_EQ(asked, c.chosen.size());
    EXPECT_TRUE(ui_.dialogs().pending().empty());
    EXPECT_EQ(gTestRunning, c.running);
    EXPECT_EQ(gSampleName, c.sample);
    // The data folder moves to the chosen file's folder only when the run goes ahead.
    EXPECT_EQ(gDataFolder, c.running ? folder : "/data/earlier/");
    // Asking writes nothing.
    for (const std::string& name : earlier) {
      // A removed file would read as empty and fail the check, so this also proves each file still
      // exists.
      std::ifstream in(folder + name, std::ios::binary);
      EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "earlier test " + name);
    }
  }
}

}  // namespace
}  // namespace q5::acq
