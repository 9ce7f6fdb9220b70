/*
 * Runs the sequence dialog's rules over a set of form controls built from the fixed design table,
 * with the handlers tied to them in the constructor. The dialog shares its state with the stop
 * code through globals: the sequence number, the sound files and their switches, and the trigger
 * and run flags. Form_Load ends any running test, asks for a test length and takes the first
 * number. Start sets the flags the housekeeping tick reads; Done clears them, unloads and stops.
 * The free IncrSeq reaches the loaded dialog through the access function the form installs, and
 * steps only the number when no dialog is loaded.
 */
#include "acquisition/seq_runs.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <utility>

#include "acquisition/acquisition_state.h"
#include "acquisition/connect.h"
#include "acquisition/stop.h"
#include "acquisition/test_length.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/sound.h"
#include "platform/vbrt/format.h"
#include "platform/vbrt/numbers.h"
#include "platform/vbrt/paths.h"
#include "platform/vbrt/rounding.h"
#include "platform/win32/files.h"
#include "platform/win32/system.h"
#include "platform/win32/text.h"
#include "program/globals.h"

namespace q5::acq {

namespace {

using namespace q5::core;
using ui::ControlKind;
using ui::kClear;
using ui::kTicked;

constexpr char kSeqBox[] = "txtboxStartSeq";
constexpr char kIncr[] = "cbIncr";
constexpr char kNew[] = "cbNew";
constexpr char kStart[] = "cbStart";
constexpr char kDone[] = "cmdbtnDone";
constexpr char kTestLen[] = "lblTestlen";
constexpr char kChkSound[] = "chkSound";
constexpr char kTextSound[] = "textSound";

// The true value the sound switches store; readers only test it against 0.
constexpr std::int16_t kVbTrue = -1;

// Sequence numbers run from 0 to this; one step more wraps to 0.
constexpr std::int32_t kLastSeqNumber = 9999;

constexpr char kSoundDialogTitle[] = "Load sound file";
constexpr char kSoundDialogFilter[] = "WAV (*.wav)|*.wav";

// clang-format off
constexpr ui::ControlEntry kControls[] = {
    {.kind = ControlKind::kLabel, .name = "Label1", .caption = "Starting Seq. Num", .left = 120, .top = 165, .width = 1575, .height = 255},
    {.kind = ControlKind::kTextBox, .name = kSeqBox, .left = 1800, .top = 120, .width = 1095, .height = 315},
    {.kind = ControlKind::kCommandButton, .name = kIncr, .caption = "+", .left = 3000, .top = 120, .width = 495, .height = 315},
    {.kind = ControlKind::kLabel, .name = kTestLen, .caption = "Test Length  ", .left = 120, .top = 600, .width = 5040, .height = 255},
    {.kind = ControlKind::kCheckBox, .name = kChkSound, .index = 0, .caption = "Disable sound the for start of the sample", .left = 120, .top = 1020, .width = 5040, .height = 255},
    {.kind = ControlKind::kTextBox, .name = kTextSound, .index = 0, .left = 120, .top = 1320, .width = 5040, .height = 315},
    {.kind = ControlKind::kCheckBox, .name = kChkSound, .index = 1, .caption = "Disable sound for the end of the sample", .left = 120, .top = 1800, .width = 5040, .height = 255},
    {.kind = ControlKind::kTextBox, .name = kTextSound, .index = 1, .left = 120, .top = 2100, .width = 5040, .height = 315},
    {.kind = ControlKind::kCommandButton, .name = kNew, .caption = "New Name", .left = 120, .top = 2700, .width = 1455, .height = 435},
    {.kind = ControlKind::kCommandButton, .name = kStart, .caption = "Start", .left = 1912, .top = 2700, .width = 1455, .height = 435},
    {.kind = ControlKind::kCommandButton, .name = kDone, .caption = "Done", .left = 3705, .top = 2700, .width = 1455, .height = 435},
};
// clang-format on

SeqRunsAccess gAccess;

std::string Item(const char* name, int index) { return ui::ControlName(name, index); }

bool ValidIndex(int index) { return index == 0 || index == 1; }

// The box's whole number: the number at its start, halves to even; empty, negative or unreadable
// text is 0, and the number stays below the point where one more step would overflow.
std::int32_t SeqNumber_Read(const std::string& text) {
  // E.g. "12.5" rounds to 12 and "13.5" to 14; "-3" and "abc" give 0.
  const double value = vbrt::RoundHalfEven(vbrt::Val(text));
  if (!std::isfinite(value) || value <= 0) return 0;
  // One below the int32 maximum, so IncrSeq's increment reaches at most that maximum, which is
  // past 9999 and wraps to 0.
  constexpr double kLargest = std::numeric_limits<std::int32_t>::max() - 1;
  return static_cast<std::int32_t>(value < kLargest ? value : kLargest);
}

std::string Text(const std::u16string& text) { return win32::Utf16ToUtf8(text); }

// Steps the number without a dialog to show it.
bool IncrSeq_Number() {
  // E.g. 9999 becomes 10000, which is past the last number, so it is set to 0 and the answer is
  // true.
  ++gSeqNumber;
  if (gSeqNumber <= kLastSeqNumber) return false;
  gSeqNumber = 0;
  return true;
}

}  // namespace

std::span<const ui::ControlEntry> SeqRunsControls() { return kControls; }

SeqRuns::SeqRuns(ui::FormControls& controls, std::function<void()> unload,
                 std::function<void(const std::string& control)> setFocus)
    : controls_(controls), unload_(std::move(unload)), setFocus_(std::move(setFocus)) {
  // The handlers capture this, so the SeqRuns must outlive every click the controls can still
  // deliver; that is why copying is deleted.
  controls_.SetHandler(kIncr, [this] { cbIncr_Click(); });
  controls_.SetHandler(kNew, [this] { cbNew_Click(); });
  controls_.SetHandler(kStart, [this] { cbStart_Click(); });
  controls_.SetHandler(kDone, [this] { cmdbtnDone_Click(); });
  // Each of the two sound check boxes gets its own handler, bound to its index.
  for (int i = 0; i < 2; ++i) controls_.SetHandler(Item(kChkSound, i), [this, i] { chkSound_Click(i); });
}

void SeqRuns::Form_Load() {
  // Ends any running test before the number and the test set-up are replaced.
  cmdStop_Click();
  if (CurrentHooks().setTubePCTriggerBox) CurrentHooks().setTubePCTriggerBox(kClear);
  gSeqNumber = 0;
  for (int i = 0; i < 2; ++i) {
    const auto item = static_cast<std::size_t>(i);
    controls_.SetText(Item(kTextSound, i), gSoundFile[item]);
    controls_.SetValue(Item(kChkSound, i), gSoundDisabled[item] != 0 ? kTicked : kClear);
  }
  cbNew_Click();
  // Brings the number from 0 to 1, and shows it when cbNew_Click set up a test.
  IncrSeq();
  if (gAutoTrigger) {
    // The box keeps showing the number while gSeqNumber is stepped back by one, and the sequence
    // is armed at once.
    --gSeqNumber;
    cbStart_Click();
  }
}

void SeqRuns::Form_Unload() {
  gSeqMode = false;
  gTrigToSave = false;
  gAutoTrigger = false;
  gSeqAutoStart = false;
  gTrigRunState = 0;
}

void SeqRuns::cbNew_Click() {
  UpdateCommNumber();
  TestLength_Ask();
  // Start is enabled only when the test-length dialog set up a test, or when trigger-to-save is
  // on.
  controls_.SetEnabled(kStart, gTestRunning || gTrigToSave);
}

void SeqRuns::cbStart_Click() {
  // With the automatic trigger each pull starts a run that ends by its time; otherwise a run lasts
  // while the trigger is held.
  gSeqAutoStart = gAutoTrigger;
  gSeqTriggerHold = !gSeqAutoStart;
  controls_.SetEnabled(kStart, false);
  // In trigger-to-save mode the run is not marked as running.
  gTestRunning = !gTrigToSave;
}

void SeqRuns::cbIncr_Click() { IncrSeq(); }

void SeqRuns::cmdbtnDone_Click() {
  UpdateCommNumber();
  gSeqAutoStart = false;
  gAutoTrigger = false;
  gSeqTriggerHold = false;
  // These flags are cleared before the stop. The unload also clears gTrigToSave, so the
  // cmdStop_Click that follows finds nothing set up and saves nothing.
  gTestRunning = false;
  if (unload_) unload_();
  cmdStop_Click();
  // The base name takes the last run's name.
  gSampleName = gRunName;
}

void SeqRuns::txtboxStartSeq_Change() {
  // Writing the box below changes it again.
  if (changing_) return;
  changing_ = true;
  gSeqNumber = SeqNumber_Read(controls_.Text(kSeqBox));
  // Typing "0012" sets 12 and shows "12"; typing "0" sets 0 and empties the box.
  controls_.SetText(kSeqBox, gSeqNumber == 0 ? std::string() : std::to_string(gSeqNumber));
  changing_ = false;
}

void SeqRuns::SetSeqBox(const std::string& text) {
  controls_.SetText(kSeqBox, text);
  txtboxStartSeq_Change();
}

void SeqRuns::chkSound_Click(int index) {
  if (!ValidIndex(index)) return;
  const bool disabled = controls_.Value(Item(kChkSound, index)) == kTicked;
  // Stored as -1 or 0; SeqSound_Play skips the sound on any value other than 0.
  gSoundDisabled[static_cast<std::size_t>(index)] = disabled ? kVbTrue : 0;
  // A disabled box also makes textSound_DblClick ignore double-clicks on it.
  controls_.SetEnabled(Item(kTextSound, index), !disabled);
}

void SeqRuns::textSound_DblClick(int index) {
  if (!ValidIndex(index) || !controls_.Enabled(Item(kTextSound, index))) return;
  ui::FileDialogRequest request;
  request.mode = ui::FileDialogMode::kOpen;
  request.title = kSoundDialogTitle;
  request.filter = kSoundDialogFilter;
  const std::string path = ui::CurrentDialogs().FileDialog(request);
  // A cancelled dialog gives an empty path, which leaves the sound file as it was.
  if (path.empty()) return;
  gSoundFile[static_cast<std::size_t>(index)] = path;
  controls_.SetText(Item(kTextSound, index), path);
}

bool SeqRuns::IncrSeq() {
  ++gSeqNumber;
  // The box and caption change only while a test or trigger-to-save is set up; otherwise only the
  // number steps.
  if (gTestRunning || gTrigToSave) {
    SetSeqBox(std::to_string(gSeqNumber));
    std::string caption;
    if (gTrigToSave) {
      caption = "Trigger to start/stop";
    } else {
      caption = gAutoTrigger ? "Auto Trigger " : "Test length  ";
      caption += Text(vbrt::CStr(gTestTimeSec)) + " (secs)";
    }
    controls_.SetCaption(kTestLen, caption);
  }
  // E.g. 9999 steps to 10000 and the box shows it briefly; then the number becomes 0, the box is
  // emptied through the change rule, and the box takes the focus.
  if (gSeqNumber <= kLastSeqNumber) return false;
  gSeqNumber = 0;
  SetSeqBox("0");
  if (setFocus_) setFocus_(kSeqBox);
  return true;
}

void SetSeqRunsAccess(SeqRunsAccess access) { gAccess = std::move(access); }

bool IncrSeq() {
  // With no access function installed, or no dialog loaded, only the number steps.
  SeqRuns* dialog = gAccess ? gAccess() : nullptr;
  return dialog != nullptr ? dialog->IncrSeq() : IncrSeq_Number();
}

void SeqSound_Play(int index) {
  if (!ValidIndex(index)) return;
  const auto item = static_cast<std::size_t>(index);
  if (gSoundDisabled[item] != 0) return;
  // An empty file name skips the lookup and goes straight to the fallback.
  std::string path = gSoundFile[item].empty() ? std::string() : vbrt::ResolveFileIgnoringCase(gSoundFile[item]);
  if (path.empty() || !win32::FileExists(path)) {
    // Index 0 is the start sound and index 1 is the end sound; the fallback lies in the program
    // folder.
    const char* fallback = index == 0 ? kSeqStartSoundFile : kSeqStopSoundFile;
    path = vbrt::ResolveFileIgnoringCase(vbrt::JoinPath(win32::ProgramFolder(), fallback));
  }
  ui::CurrentSound().PlaySoundAsync(path);
}

}  // namespace q5::acq
