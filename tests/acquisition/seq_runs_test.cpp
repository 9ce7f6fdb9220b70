// The sequence dialog's rules on controls kept in memory: its load by the trigger modes the
// test-length dialog chose, the number box and "+", the sound boxes, "Done", and the sequence
// sounds and numbers without the dialog.
#include "acquisition/seq_runs.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "acquisition/acquisition_state.h"
#include "platform/vbrt/paths.h"
#include "platform/win32/system.h"
#include "program/globals.h"
#include "tests/support/acquisition_fixture.h"
#include "tests/support/memory_controls.h"
#include "tests/support/temp_dir.h"

namespace q5::acq {
namespace {

using namespace q5::core;
using Strings = std::vector<std::string>;

// The sequence-number text box's control name, used both to type text into it and to check where
// focus lands.
constexpr char kBox[] = "txtboxStartSeq";

// What the test-length dialog answers when the sequence dialog asks it.
struct TestLengthAnswer {
  // Copied into gTestRunning, so false acts as a cancelled test-length dialog: the Cancelled load
  // case expects an empty box and Start disabled.
  bool confirmed = true;
  // Copied into gAutoTrigger; with it the load arms gSeqAutoStart and Start stays disabled.
  bool autoTrigger = false;
  bool trigToSave = false;
};

// Each test starts with no port, autosave off, a 180 s test and sequence mode on; hooks stand in
// for the test-length dialog and record every value put in the PC trigger box.
class SeqRunsTest : public test::AcquisitionTest {
 protected:
  void SetUp() override {
    AcquisitionTest::SetUp();
    // No port: the dialog's "New Name" has no connection menus to refresh.
    gCommPort = 0;
    gAutoSave = 0;
    gTestTimeSec = 180;
    gSeqMode = true;
    // Runs when the dialog asks for the test length and copies answer_ into three globals, so a
    // test must set answer_ before Load.
    CurrentHooks().showTestLength = [this] {
      gTestRunning = answer_.confirmed;
      gAutoTrigger = answer_.autoTrigger;
      gTrigToSave = answer_.trigToSave;
    };
    // Values are recorded in order; every load case expects exactly {0}, a single switch-off.
    CurrentHooks().setTubePCTriggerBox = [this](int value) { pcTriggerBoxes_.push_back(value); };
    // SeqRuns reaches the dialog through this accessor, which gives null until Load has made
    // rules_.
    SetSeqRunsAccess([this] { return rules_.get(); });
  }
  void TearDown() override {
    // Access is cleared before rules_ is destroyed, so the accessor never hands out a pointer to a
    // destroyed dialog.
    SetSeqRunsAccess(nullptr);
    rules_.reset();
    AcquisitionTest::TearDown();
  }

  // The dialog loaded, as the form loads it; Done's unload runs its Form_Unload and drops it.
  void Load() {
    // The second callback is the unload: it counts, then runs Form_Unload, so Done's test can
    // check exactly one unload; the third records the control given focus.
    rules_ = std::make_unique<SeqRuns>(
        controls_,
        [this] {
          ++unloads_;
          rules_->Form_Unload();
        },
        [this](const std::string& control) { focus_ = control; });
    rules_->Form_Load();
  }
  // The user's typing: the box's text, then its change rule, as the form forwards it.
  void Type(const std::string& text) {
    // Text goes in first because the change rule reads the box, and the rule may rewrite it ("12x"
    // ends as "12").
    controls_.SetText(kBox, text);
    rules_->txtboxStartSeq_Change();
  }

  TestLengthAnswer answer_;
  test::MemoryControls controls_{SeqRunsControls()};
  std::unique_ptr<SeqRuns> rules_;
  std::vector<int> pcTriggerBoxes_;
  // Empty until something takes focus; the number-box test resets it after Load so only focus
  // moved by typing or "+" counts.
  std::optional<std::string> focus_;
  int unloads_ = 0;
};

struct LoadCase {
  const char* name;
  TestLengthAnswer answer;
  int seqNumber;
  const char* box;
  const char* testLength;
  bool startEnabled;
  bool seqAutoStart;
  bool seqTriggerHold;
};

class SeqRunsLoad : public SeqRunsTest, public testing::WithParamInterface<LoadCase> {};

// gSeqNumber 41 and a running acquisition are set first, so each case shows that Load resets the
// number and stops the run whatever the answer.
TEST_P(SeqRunsLoad, ShowsTheFirstNumberAndArmsOnlyWithTheAutomaticTrigger) {
  const LoadCase& c = GetParam();
  answer_ = c.answer;
  gSeqNumber = 41;
  gAcquiring = true;
  form_.Buttons_SetIdle(false);

  Load();

  EXPECT_EQ(gSeqNumber, c.seqNumber);
  EXPECT_EQ(controls_.Text(kBox), c.box);
  EXPECT_EQ(controls_.Caption("lblTestlen"), c.testLength);
  EXPECT_EQ(controls_.Enabled("cbStart"), c.startEnabled);
  EXPECT_EQ(gSeqAutoStart, c.seqAutoStart);
  EXPECT_EQ(gSeqTriggerHold, c.seqTriggerHold);
  // A running test was stopped and the PC trigger put off before anything else.
  EXPECT_FALSE(gAcquiring);
  EXPECT_TRUE(form_.ControlVisible("cmdStart"));
  EXPECT_EQ(pcTriggerBoxes_, std::vector<int>{0});
}

// In AutomaticTrigger gSeqNumber stays 0 while the box shows 1, because the automatic start
// increments before the first run; Cancelled leaves the box empty.
INSTANTIATE_TEST_SUITE_P(
    Load, SeqRunsLoad,
    testing::Values(LoadCase{"TimedRuns", {true, false, false}, 1, "1", "Test length  180 (secs)", true, false, false},
                    // The automatic start steps the number itself: the first run takes 1.
                    LoadCase{
                        "AutomaticTrigger", {true, true, false}, 0, "1", "Auto Trigger 180 (secs)", false, true, false},
                    LoadCase{"TriggerToSave", {true, false, true}, 1, "1", "Trigger to start/stop", true, false, false},
                    LoadCase{"Cancelled", {false, false, false}, 1, "", "Test Length  ", false, false, false}),
    [](const testing::TestParamInfo<LoadCase>& info) { return std::string(info.param.name); });

TEST_F(SeqRunsTest, StartArmsATriggerHeldSequenceWithoutStartingARun) {
  Load();
  // The timer is off before the click, so the check below shows Start does not turn it on.
  form_.SetTimerEnabled("SyncTimer", false);

  // Without the automatic trigger, Start only sets the hold, marks the test running and disables
  // itself; no acquisition begins.
  controls_.Click("cbStart");

  EXPECT_TRUE(gSeqTriggerHold);
  EXPECT_FALSE(gSeqAutoStart);
  EXPECT_TRUE(gTestRunning);
  EXPECT_FALSE(controls_.Enabled("cbStart"));
  EXPECT_FALSE(gAcquiring);
  EXPECT_FALSE(form_.TimerEnabled("SyncTimer"));
}

struct NumberCase {
  const char* name;
  const char* typed;
  int plus;  // clicks on "+"
  int seqNumber;
  const char* box;
  bool focusInBox;
};

class SeqNumberBox : public SeqRunsTest, public testing::WithParamInterface<NumberCase> {};

TEST_P(SeqNumberBox, TypingAndPlusByTheRulesOfTheBox) {
  const NumberCase& c = GetParam();
  Load();
  // Load may move focus; clearing it leaves only the effect of typing and "+".
  focus_.reset();

  Type(c.typed);
  for (int i = 0; i < c.plus; ++i) controls_.Click("cbIncr");

  EXPECT_EQ(gSeqNumber, c.seqNumber);
  EXPECT_EQ(controls_.Text(kBox), c.box);
  EXPECT_EQ(focus_ == std::optional<std::string>(kBox), c.focusInBox);
}

// Traced cases: "9998" plus one gives 9999; "9999" plus one wraps to 0, blanks the box and focuses
// it; "-3" reads as 0 with an empty box; "99999999999" ends at 2147483646.
INSTANTIATE_TEST_SUITE_P(Box, SeqNumberBox,
                         testing::Values(NumberCase{"EmptyIsZero", "", 0, 0, "", false},
                                         NumberCase{"FiveThenPlus", "5", 1, 6, "6", false},
                                         NumberCase{"ToTheLastNumber", "9998", 1, 9999, "9999", false},
                                         NumberCase{"PastTheLastNumber", "9999", 1, 0, "", true},
                                         NumberCase{"TrailingLetters", "12x", 0, 12, "12", false},
                                         NumberCase{"Negative", "-3", 0, 0, "", false},
                                         NumberCase{"Huge", "99999999999", 0, 2147483646, "2147483646", false}),
                         [](const testing::TestParamInfo<NumberCase>& info) { return std::string(info.param.name); });

TEST_F(SeqRunsTest, TheSoundBoxesShowTheFilesAndPickNewOnes) {
  gSoundFile = {"/sounds/start.wav", "/sounds/end.wav"};
  // -1 marks a sound switched off, so box 0 shows checked and greyed while box 1 stays enabled.
  gSoundDisabled = {-1, 0};
  Load();
  EXPECT_EQ(controls_.Text("textSound(0)"), "/sounds/start.wav");
  EXPECT_EQ(controls_.Value("chkSound(0)"), 1);
  EXPECT_FALSE(controls_.Enabled("textSound(0)"));
  EXPECT_EQ(controls_.Value("chkSound(1)"), 0);
  EXPECT_TRUE(controls_.Enabled("textSound(1)"));

  controls_.Click("chkSound(1)");
  EXPECT_EQ(gSoundDisabled[1], -1);
  EXPECT_FALSE(controls_.Enabled("textSound(1)"));
  // Sound 1 is now off, so this call must open no file dialog; both queued answers below then go
  // to sound 0, as the count of 2 checks.
  rules_->textSound_DblClick(1);  // a disabled box takes no double-click
  controls_.Click("chkSound(0)");
  EXPECT_EQ(gSoundDisabled[0], 0);
  EXPECT_TRUE(controls_.Enabled("textSound(0)"));

  // Answers are taken in order: a new file, then an empty answer, which the dialog treats as
  // cancel.
  ui_.dialogs().ExpectFileDialog("Load sound file", "/other/bell.wav");
  ui_.dialogs().ExpectFileDialog("Load sound file", "");
  rules_->textSound_DblClick(0);
  rules_->textSound_DblClick(0);  // cancelled: as it was

  EXPECT_EQ(gSoundFile[0], "/other/bell.wav");
  EXPECT_EQ(controls_.Text("textSound(0)"), "/other/bell.wav");
  ASSERT_EQ(ui_.dialogs().calls().size(), 2u);
  const ui::FileDialogRequest& asked = ui_.dialogs().calls()[0].file;
  EXPECT_EQ(asked.mode, ui::FileDialogMode::kOpen);
  EXPECT_EQ(asked.filter, "WAV (*.wav)|*.wav");
  // The file dialog opens with no file name filled in, not the current sound's path.
  EXPECT_EQ(asked.fileName, "");
}

TEST_F(SeqRunsTest, DoneEndsTheSequenceAndTheBaseNameTakesTheLastRunsName) {
  answer_.autoTrigger = true;
  Load();
  gRunName = "Alloy-0012";
  gSampleName = "Alloy";
  // A trigger state left mid-run; Done must bring it back to 0.
  gTrigRunState = 2;

  controls_.Click("cmdbtnDone");

  EXPECT_EQ(unloads_, 1);
  for (bool flag : {gSeqMode, gSeqAutoStart, gSeqTriggerHold, gAutoTrigger, gTrigToSave, gTestRunning}) {
    EXPECT_FALSE(flag);
  }
  EXPECT_EQ(gTrigRunState, 0);
  // The base name becomes the last run's full name.
  EXPECT_EQ(gSampleName, "Alloy-0012");
  EXPECT_TRUE(form_.ControlVisible("cmdStart"));
}

TEST_F(SeqRunsTest, WithoutTheDialogOnlyTheNumberStepsAndWraps) {
  // With no dialog, IncrSeq still steps the number and returns true only when 9999 wraps to 0.
  SetSeqRunsAccess(nullptr);
  for (const auto& [before, after, wrapped] : {std::tuple{7, 8, false}, {9998, 9999, false}, {9999, 0, true}}) {
    gSeqNumber = before;
    EXPECT_EQ(IncrSeq(), wrapped);
    EXPECT_EQ(gSeqNumber, after);
  }
}

struct SoundCase {
  const char* name;
  const char* onDisk;      // the file in the test's folder ("" none)
  const char* configured;  // gSoundFile(1), inside that folder ("" none)
  // 0 lets the sound play, -1 switches it off, as in the sound-boxes test.
  std::int16_t disabled;
  const char* played;  // inside that folder; "*" the program folder's end sound; "" nothing
};

class SequenceSound : public SeqRunsTest, public testing::WithParamInterface<SoundCase> {};

TEST_P(SequenceSound, TheEndSoundsFileOrTheProgramsOwn) {
  const SoundCase& c = GetParam();
  test::TempDir dir;
  // The file is made only when the case names one; fopen with "w" leaves it empty, which is enough
  // for the sound to be chosen.
  if (*c.onDisk != '\0') {
    std::FILE* f = std::fopen(dir.file(c.onDisk).c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
  }
  // Index 0 stays empty; only the end sound at index 1 is played here.
  gSoundFile = {"", *c.configured != '\0' ? dir.file(c.configured) : ""};
  gSoundDisabled = {0, c.disabled};

  SeqSound_Play(1);

  Strings expected;
  if (std::string(c.played) == "*") {
    // The fallback is SeqRuns_Stop.wav in the program folder, matched ignoring case, as the
    // configured file is in WhateverTheCase.
    expected = {vbrt::ResolveFileIgnoringCase(vbrt::JoinPath(win32::ProgramFolder(), "SeqRuns_Stop.wav"))};
  } else if (*c.played != '\0') {
    expected = {dir.file(c.played)};
  }
  EXPECT_EQ(ui_.sound().played(), expected);
}

// MissingFile and NoFileSet both fall back to the program's own sound; SwitchedOff plays nothing
// even with the file present.
INSTANTIATE_TEST_SUITE_P(Sounds, SequenceSound,
                         testing::Values(SoundCase{"ItsOwnFile", "end.wav", "end.wav", 0, "end.wav"},
                                         SoundCase{"WhateverTheCase", "END.Wav", "end.wav", 0, "END.Wav"},
                                         SoundCase{"MissingFile", "", "end.wav", 0, "*"},
                                         SoundCase{"NoFileSet", "", "", 0, "*"},
                                         SoundCase{"SwitchedOff", "end.wav", "end.wav", -1, ""}),
                         [](const testing::TestParamInfo<SoundCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace q5::acq
