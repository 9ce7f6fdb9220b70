/*
 * Holds the rules of the test-length dialog and TestLength_Ask, which shows it and then asks where
 * the run is saved. The constructor ties each control's click or change to a member; Form_Load
 * fills the boxes from the program-wide core:: variables, and the file-type clicks keep
 * fileTypeCount_, which decides whether Autosave and OK are enabled. Text boxes are rewritten to
 * whole numbers through NumberField_Rewrite, guarded by rewriting_ against its own change events.
 * OKButton_Click checks the fields, writes the choices and sets gSetUpByOk. TestLength_Ask reads
 * that flag after the dialog closes, puts an order's settings back on Cancel, and otherwise loops
 * between the save dialog and the replace questions.
 */
#include "acquisition/test_length.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "acquisition/acquisition_state.h"
#include "acquisition/order_in_force.h"
#include "file_commands/file_dialog.h"
#include "file_commands/file_menu.h"
#include "platform/ui/dialogs.h"
#include "platform/vbrt/numbers.h"
#include "platform/vbrt/rounding.h"
#include "platform/win32/files.h"
#include "program/globals.h"
#include "program/library_binder.h"
#include "spectrum_library/library_info.h"

namespace q5::acq {

namespace {

using ui::BoxValue;
using ui::ControlKind;
using ui::kClear;
using ui::kTicked;

// Control names shared by kControls and the rules below; FormControls finds each control by this
// text.
constexpr char kFrameTestTime[] = "frameTestTime";
constexpr char kTime[] = "txtboxTime";
constexpr char kMult[] = "ckMult";
constexpr char kFrameMultNum[] = "frameMultNum";
constexpr char kNum[] = "txtboxNum";
constexpr char kTrigToSave[] = "chkTrigToSave";
constexpr char kAutoTrigger[] = "chkAutoTrigger";
constexpr char kPdz[] = "ckPdz";
constexpr char kCsv[] = "ckCsv";
constexpr char kTxt[] = "ckTxt";
constexpr char kAuto[] = "ckAuto";
constexpr char kFrameFWHM[] = "frameFWHM";
constexpr char kFWHM[] = "txtFWHM";
constexpr char kOK[] = "OKButton";
constexpr char kCancel[] = "CancelButton";
constexpr char kADT[] = "lbADT";

// Inclusive bounds for a rounded test time, checked when the focus leaves the time box.
constexpr double kTimeMin = 1;
constexpr double kTimeMax = 9999;

constexpr char kRangeTitle[] = "Invlid range";
constexpr char kTimeRangeText[] = "Test Time valid ranges is from 1 to 9999";
// Shown by OK instead of the range box when the time rounds to 0 or below, for example an empty
// field or "0.4".
constexpr char kNoTestLengthText[] = "Please select a test length.";
constexpr char kNoElementLinesText[] =
    "No element lines are loaded, so no TXT file can be saved and this run would save nothing. "
    "Tick PDZ or CSV, or load element lines first (Setup > Select Coef).";

// The dialog's OK set up a test since TestLength_Ask showed it.
bool gSetUpByOk = false;

// clang-format off
constexpr ui::ControlEntry kControls[] = {
    {.kind = ControlKind::kFrame, .name = "frameNormal", .left = 120, .top = 60, .width = 2700, .height = 1680},
    {.kind = ControlKind::kFrame, .name = kFrameTestTime, .parent = "frameNormal", .left = 120, .top = 180, .width = 2460, .height = 555},
    {.kind = ControlKind::kLabel, .name = "Label1", .caption = "Test Time:", .parent = kFrameTestTime, .left = 120, .top = 210, .width = 915, .height = 255},
    {.kind = ControlKind::kTextBox, .name = kTime, .parent = kFrameTestTime, .left = 1050, .top = 165, .width = 735, .height = 315},
    {.kind = ControlKind::kLabel, .name = "Label2", .caption = "secs", .parent = kFrameTestTime, .left = 1860, .top = 210, .width = 540, .height = 255},
    {.kind = ControlKind::kCheckBox, .name = kMult, .caption = "Multiple Runs", .parent = "frameNormal", .left = 120, .top = 810, .width = 2295, .height = 285},
    {.kind = ControlKind::kFrame, .name = kFrameMultNum, .parent = "frameNormal", .left = 120, .top = 1140, .width = 2295, .height = 495, .visible = false},
    {.kind = ControlKind::kTextBox, .name = kNum, .caption = "1", .parent = kFrameMultNum, .left = 120, .top = 90, .width = 1380, .height = 315, .enabled = false},
    {.kind = ControlKind::kCheckBox, .name = kTrigToSave, .caption = "Trigger To Save", .left = 120, .top = 1830, .width = 2535, .height = 285},
    {.kind = ControlKind::kCheckBox, .name = kAutoTrigger, .caption = "Auto Trigger", .left = 120, .top = 2160, .width = 2535, .height = 285},
    {.kind = ControlKind::kFrame, .name = "Frame1", .caption = "File Types", .left = 2940, .top = 60, .width = 1500, .height = 1680},
    {.kind = ControlKind::kCheckBox, .name = kPdz, .caption = "PDZ", .parent = "Frame1", .left = 120, .top = 270, .width = 1260, .height = 285},
    {.kind = ControlKind::kCheckBox, .name = kCsv, .caption = "CSV", .parent = "Frame1", .left = 120, .top = 600, .width = 1260, .height = 285},
    {.kind = ControlKind::kCheckBox, .name = kTxt, .caption = "TXT", .parent = "Frame1", .left = 120, .top = 930, .width = 1260, .height = 285},
    {.kind = ControlKind::kCheckBox, .name = kAuto, .caption = "Autosave", .parent = "Frame1", .left = 120, .top = 1260, .width = 1260, .height = 285},
    {.kind = ControlKind::kFrame, .name = kFrameFWHM, .left = 2940, .top = 1800, .width = 1500, .height = 555, .visible = false},
    {.kind = ControlKind::kLabel, .name = "Label3", .caption = "FWHM", .parent = kFrameFWHM, .left = 120, .top = 210, .width = 660, .height = 255},
    {.kind = ControlKind::kTextBox, .name = kFWHM, .parent = kFrameFWHM, .left = 810, .top = 165, .width = 555, .height = 315},
    {.kind = ControlKind::kCommandButton, .name = kOK, .caption = "OK", .left = 1200, .top = 2535, .width = 1215, .height = 375},
    {.kind = ControlKind::kCommandButton, .name = kCancel, .caption = "Cancel", .left = 2640, .top = 2535, .width = 1215, .height = 375},
    {.kind = ControlKind::kLabel, .name = kADT, .caption = "** Please select elements before trying to save ADT's", .left = 120, .top = 3030, .width = 3990, .height = 255},
};
// clang-format on

// A box's text as the number it starts with, rounded; whole numbers beyond the integer types stay
// numbers here, so no text can overflow a conversion.
double NumberOfText(const std::string& text) { return vbrt::RoundHalfEven(vbrt::Val(text)); }

// 0 shows as an empty box rather than "0". For example, "12.5abc" becomes 12.5 through Val, rounds
// half to even to 12, and shows as "12".
std::string TextOfNumber(double value) { return value == 0.0 ? std::string() : vbrt::ShortestText(value); }

void RangeBox(const char* text) { ui::CurrentDialogs().MsgBox(text, ui::kVbCritical | ui::kVbOkOnly, kRangeTitle); }

}  // namespace

// The scroll bar vsNum is absent here, since FormControls has no scroll bar.
std::span<const ui::ControlEntry> TestLenControls() { return kControls; }

// Each handler captures this object, so every click and change is run against this TestLen.
TestLen::TestLen(ui::FormControls& controls, TestLenWindow& window) : controls_(controls), window_(window) {
  controls_.SetHandler(kPdz, [this] { ckPdz_Click(); });
  controls_.SetHandler(kCsv, [this] { ckCsv_Click(); });
  controls_.SetHandler(kTxt, [this] { ckTxt_Click(); });
  controls_.SetHandler(kMult, [this] { ckMult_Click(); });
  controls_.SetHandler(kAutoTrigger, [this] { chkAutoTrigger_Click(); });
  controls_.SetHandler(kTrigToSave, [this] { chkTrigToSave_Click(); });
  controls_.SetHandler(kOK, [this] { OKButton_Click(); });
  controls_.SetHandler(kCancel, [this] { CancelButton_Click(); });
  window_.SetRunsBarHandler([this] { vsNum_Change(); });
}

// The count starts at 0 and is raised only by the file-type click rules that setting each box
// runs, so the check below sees how many types the variables tick.
void TestLen::Form_Load() {
  fileTypeCount_ = 0;
  // Remembered before the file-type rules can clear gAutoSave, so Cancel can give it back.
  autoSaveAtLoad_ = core::gAutoSave;

  controls_.SetValue(kTxt, BoxValue(core::gAutoSaveTXT != 0));
  controls_.SetVisible(kFrameFWHM, controls_.Value(kTxt) == kTicked);
  controls_.SetValue(kPdz, BoxValue(core::gAutoSavePDZ != 0));
  controls_.SetValue(kCsv, BoxValue(core::gAutoSaveCSV != 0));
  controls_.SetValue(kAuto, BoxValue(core::gAutoSave != 0));
  // With no file type ticked, autosave is cleared and locked, because it would have nothing to
  // write.
  if (fileTypeCount_ == 0) {
    core::gAutoSave = 0;
    controls_.SetValue(kAuto, kClear);
    controls_.SetEnabled(kAuto, false);
  }

  // SetField also rewrites the time to its rounded whole number.
  SetField(kTime, vbrt::ShortestText(core::gTestTimeSec));
  controls_.SetVisible(kADT, false);

  core::gRunNumber = 1;
  SetField(kNum, "1");
  core::gMultipleRuns = false;

  pcTriggerAtLoad_ = core::gPCTrigger;

  // The boxes show the trigger modes in force, which their rules then apply to the other controls.
  controls_.SetValue(kTrigToSave, BoxValue(core::gTrigToSave));
  controls_.SetValue(kAutoTrigger, BoxValue(core::gAutoTrigger));
  // The trigger boxes appear only in sequence mode, and "Multiple Runs" only outside it.
  controls_.SetVisible(kTrigToSave, core::gSeqMode);
  controls_.SetVisible(kAutoTrigger, core::gSeqMode);
  controls_.SetVisible(kMult, !core::gSeqMode);
}

void TestLen::Form_Unload() {
  // When the hook is empty, the tube dialog's box is left as it is.
  const std::function<void(int)> setBox = CurrentHooks().setTubePCTriggerBox;
  if (setBox) setBox(BoxValue(pcTriggerAtLoad_));
}

// `value` is the box's new state. For example, with PDZ and CSV ticked the count is 2; unticking
// both brings it to 0, which clears and disables Autosave. The count never goes below 0. Ticking a
// type again enables Autosave but does not tick it.
void TestLen::FileTypeCount_Update(int value) {
  if (value == kTicked) {
    ++fileTypeCount_;
    controls_.SetEnabled(kAuto, true);
  } else {
    if (fileTypeCount_ > 0) --fileTypeCount_;
    if (fileTypeCount_ == 0) {
      core::gAutoSave = 0;
      controls_.SetValue(kAuto, kClear);
      controls_.SetEnabled(kAuto, false);
    }
  }
  controls_.SetEnabled(kOK, fileTypeCount_ > 0);
}

void TestLen::ckPdz_Click() { FileTypeCount_Update(controls_.Value(kPdz)); }

void TestLen::ckCsv_Click() { FileTypeCount_Update(controls_.Value(kCsv)); }

// The FWHM field is reset to the default for the current mode on every click, ticked or not.
void TestLen::ckTxt_Click() {
  controls_.SetVisible(kFrameFWHM, controls_.Value(kTxt) == kTicked);
  SetField(kFWHM, Q5_QUARNEX(Q5Mode_Get)() != 0 ? core::kFWHMInstrument : core::kFWHMOther);
  FileTypeCount_Update(controls_.Value(kTxt));
}

void TestLen::ckMult_Click() {
  window_.SetRunsBarValue(kRunsMin);
  // The field shows one run also when the bar already stood there.
  SetField(kNum, std::to_string(kRunsMin));
  // Written at once, not on OK, and Cancel does not undo it.
  const bool ticked = controls_.Value(kMult) == kTicked;
  core::gMultipleRuns = ticked;
  controls_.SetVisible(kFrameMultNum, ticked);
  controls_.SetEnabled(kNum, ticked);
  window_.SetRunsBarEnabled(ticked);
}

// Auto trigger and trigger-to-save exclude each other: ticking either one disables the other box.
void TestLen::chkAutoTrigger_Click() {
  core::gAutoTrigger = controls_.Value(kAutoTrigger) == kTicked;
  controls_.SetEnabled(kTrigToSave, !core::gAutoTrigger);
}

void TestLen::chkTrigToSave_Click() {
  core::gTrigToSave = controls_.Value(kTrigToSave) == kTicked;
  controls_.SetEnabled(kAutoTrigger, !core::gTrigToSave);
  // A trigger-saved run has no test time, so OK skips reading the time and gTestTimeSec keeps its
  // value.
  controls_.SetVisible(kFrameTestTime, !core::gTrigToSave);
}

void TestLen::vsNum_Change() { SetField(kNum, std::to_string(window_.RunsBarValue())); }

void TestLen::txtboxNum_Change() { NumberField_Rewrite(kNum); }
void TestLen::txtboxTime_Change() { NumberField_Rewrite(kTime); }
void TestLen::txtFWHM_Change() { NumberField_Rewrite(kFWHM); }

// Example: "007x" is rewritten to "7", and "0" to an empty box. The text is set only when it
// differs, and the caret moves to the end either way.
void TestLen::NumberField_Rewrite(const char* field) {
  // The new text is itself a change of the field.
  if (rewriting_) return;
  const ui::FlagScope busy(rewriting_);
  const std::string text = controls_.Text(field);
  const std::string shown = TextOfNumber(NumberOfText(text));
  if (shown != text) controls_.SetText(field, shown);
  window_.CaretToEnd(field);
}

// The raw text is set while the guard is held, so the change rule does not run on it; the single
// rewrite afterwards normalises it.
void TestLen::SetField(const char* field, const std::string& text) {
  {
    const ui::FlagScope busy(rewriting_);
    controls_.SetText(field, text);
  }
  NumberField_Rewrite(field);
}

double TestLen::FieldValue(const char* field) const { return NumberOfText(controls_.Text(field)); }

// Bounds are checked after rounding, so "0.5" rounds half to even to 0 and fails, while "1.5"
// becomes 2 and passes.
void TestLen::txtboxTime_Validate(bool& cancel) {
  const double value = FieldValue(kTime);
  if (value >= kTimeMin && value <= kTimeMax) return;
  RangeBox(kTimeRangeText);
  cancel = true;
}

void TestLen::txtFWHM_Validate(bool& cancel) {
  if (!FwhmInRange()) cancel = true;
}

void TestLen::txtboxNum_Validate(bool& cancel) {
  if (!RunsInRange()) cancel = true;
}

// gFWHM is written even when out of range. SaturatingCast clamps huge field values into int32, so
// the comparisons still hold.
bool TestLen::FwhmInRange() {
  core::gFWHM = vbrt::SaturatingCast<std::int32_t>(FieldValue(kFWHM));
  if (core::gFWHM >= core::kFWHMMin && core::gFWHM <= core::kFWHMMax) return true;
  RangeBox(core::kFWHMRangeText);
  return false;
}

// A count of 0 or below empties the field with no box. Counts above kRunsMax are clamped, so
// "40000" becomes 32767 in both the bar and the field.
bool TestLen::RunsInRange() {
  const double value = FieldValue(kNum);
  if (value <= 0) {
    // Corrected without a word: the field is emptied for a new count.
    SetField(kNum, "");
    return false;
  }
  // At most 32767 here, so the cast to int cannot overflow.
  const int runs = value > kRunsMax ? kRunsMax : static_cast<int>(value);
  window_.SetRunsBarValue(runs);
  SetField(kNum, std::to_string(runs));
  return true;
}

void TestLen::OKButton_Click() {
  // The same checks as leaving the fields: Enter presses OK without leaving the field.
  core::gFWHM = vbrt::SaturatingCast<std::int32_t>(FieldValue(kFWHM));
  // FWHM is checked only while TXT is ticked.
  if (controls_.Value(kTxt) == kTicked && !FwhmInRange()) {
    window_.SetFocus(kFWHM);
    return;
  }

  if (!core::gTrigToSave) {
    const double time = FieldValue(kTime);
    // Rounding means any value above 0 is at least 1, so only the upper bound needs the range box.
    if (time <= 0) {
      ui::CurrentDialogs().MsgBox(kNoTestLengthText, ui::kVbOkOnly);
      window_.SetFocus(kTime);
      return;
    }
    if (time > kTimeMax) {
      RangeBox(kTimeRangeText);
      window_.SetFocus(kTime);
      return;
    }
    core::gTestTimeSec = time;
  }

  // The run count is checked only with "Multiple Runs" ticked. Unticked, the field shows 1, which
  // ckMult_Click and Form_Load both set, so gNumRuns becomes 1.
  if (controls_.Value(kMult) == kTicked && !RunsInRange()) {
    window_.SetFocus(kNum);
    return;
  }

  // TXT stands only while element lines are loaded (Setup > "Select Coef"). Where it is the only file
  // type of an autosave, the run would save nothing: the dialog stays open and says why, with its
  // own label beside the box, until another type is ticked, autosave cleared or Cancel pressed.
  if (core::gNumElementLines == 0 && controls_.Value(kTxt) == kTicked) {
    // A count of 1 with TXT ticked means TXT is the only type. In any other case TXT is simply
    // unticked below and the other types are saved.
    if (fileTypeCount_ == 1 && controls_.Value(kAuto) == kTicked) {
      controls_.SetVisible(kADT, true);
      ui::CurrentDialogs().MsgBox(kNoElementLinesText, ui::kVbExclamation | ui::kVbOkOnly);
      window_.SetFocus(kPdz);
      return;
    }
    controls_.SetValue(kTxt, kClear);
  }

  // Each flag is stored as 1 or 0, which ReplaceConfirmed compares against 1.
  core::gAutoSaveTXT = static_cast<std::uint8_t>(controls_.Value(kTxt) == kTicked ? 1 : 0);
  core::gAutoSavePDZ = static_cast<std::uint8_t>(controls_.Value(kPdz) == kTicked ? 1 : 0);
  core::gAutoSaveCSV = static_cast<std::uint8_t>(controls_.Value(kCsv) == kTicked ? 1 : 0);
  core::gAutoSave = static_cast<std::uint8_t>(controls_.Value(kAuto) == kTicked ? 1 : 0);
  core::gNumRuns = vbrt::SaturatingCast<std::int32_t>(FieldValue(kNum));

  // Closing may destroy this object.
  window_.Close();
  // Only program-wide variables are written after Close, since no member may be touched once the
  // object can be gone.
  core::gTestRunning = true;
  gSetUpByOk = true;
}

// Trigger and "Multiple Runs" choices were written at click time and stay as they are; only
// TestLength_Ask restores them, and only under an order.
void TestLen::CancelButton_Click() {
  core::gAutoSave = autoSaveAtLoad_;
  core::gTestRunning = false;
  window_.Close();
}

namespace {

// The names the autosave of the chosen test writes in the data folder: the sample's, or each run's
// of a series. A sequence numbers its runs as their triggers come, after the last number used, so
// only one without numbers writes under the sample's own name.
std::vector<std::string> RunNames() {
  // A numbered sequence names its runs only as their triggers come, so it contributes no names to
  // check.
  if (core::gSeqMode)
    return core::gNoSeqSuffix ? std::vector<std::string>{core::gSampleName} : std::vector<std::string>{};
  if (!core::gMultipleRuns) return {core::gSampleName};
  std::vector<std::string> names;
  for (std::int32_t run = 1; run <= core::gNumRuns; ++run) {
    std::string number = std::to_string(run);
    // Run numbers are zero-padded to three digits: run 7 of "S" gives "S-007"; run 1234 gives
    // "S-1234".
    if (number.size() < 3) number.insert(0, 3 - number.size(), '0');
    names.push_back(core::gSampleName + "-" + number);
  }
  return names;
}

// Every file of an earlier test that the chosen one would write over, asked about as Save As asks;
// false at the first No.
bool ReplaceConfirmed() {
  const struct {
    std::uint8_t on;
    const char* extension;
  } kinds[] = {{core::gAutoSavePDZ, ".pdz"}, {core::gAutoSaveTXT, ".txt"}, {core::gAutoSaveCSV, ".csv"}};
  for (const std::string& name : RunNames()) {
    for (const auto& kind : kinds) {
      if (kind.on != 1) continue;
      const std::string path = core::gDataFolder + name + kind.extension;
      // Only files that exist are asked about, and the first No stops the checks.
      if (win32::FileExists(path) && !files::ReplaceFile_Confirm(path)) return false;
    }
  }
  return true;
}

}  // namespace

bool TestLength_Ask() {
  // What the dialog changes before its OK, which an order in force keeps on Cancel.
  const struct {
    bool testRunning, trigToSave, autoTrigger, multipleRuns;
    std::int32_t runNumber, numRuns;
    std::uint8_t autoSave;
  } before{core::gTestRunning, core::gTrigToSave, core::gAutoTrigger, core::gMultipleRuns,
           core::gRunNumber,   core::gNumRuns,    core::gAutoSave};
  // Cleared so that only an OK during this showing counts.
  gSetUpByOk = false;
  const std::function<void()> show = CurrentHooks().showTestLength;
  // Without the hook nothing is shown and setUp stays false.
  if (show) show();
  const bool setUp = gSetUpByOk;
  // Under an order, a Cancel or close without OK restores every value the dialog may have changed
  // and skips the save dialog.
  if (!setUp && Order_Current() != nullptr) {
    core::gTestRunning = before.testRunning;
    core::gTrigToSave = before.trigToSave;
    core::gAutoTrigger = before.autoTrigger;
    core::gMultipleRuns = before.multipleRuns;
    core::gRunNumber = before.runNumber;
    core::gNumRuns = before.numRuns;
    core::gAutoSave = before.autoSave;
    return false;
  }
  // No test and no trigger-to-save means nothing is saved, so no file is asked for.
  if (!core::gTestRunning && !core::gTrigToSave) return setUp;
  if (core::gAutoSave == 0) return setUp;
  const std::string folderBefore = core::gDataFolder;
  const std::string sampleBefore = core::gSampleName;
  // Nonzero once the save dialog is cancelled; it ends the loop and later clears gTestRunning.
  std::int16_t cancelled = 0;
  bool refused = false;
  for (;;) {
    cancelled = files::FileDialog_Show(files::kFileDialogSave, files::kFilterPdz);
    if (cancelled != 0) {
      // Nothing chosen after all: the folder of a refused name is not the sample's.
      if (refused) core::gDataFolder = folderBefore;
      break;
    }
    if (ReplaceConfirmed()) break;
    // The earlier test stays: the dialog asks again, in the folder just chosen.
    refused = true;
    // The refused choice had changed the sample name, so it goes back; the folder just chosen
    // stays for the next attempt.
    core::gSampleName = sampleBefore;
  }
  // These run after a cancel too, so gFileName is rebuilt from the folder and sample name left in
  // force.
  core::gPrevSampleName = core::gSampleName;
  core::gFileName = core::gDataFolder + core::gSampleName + ".pdz";
  if (cancelled != 0) core::gTestRunning = false;
  return setUp;
}

}  // namespace q5::acq
