/*
 * Builds the tube dialog's control layout and runs its rules. The option buttons send a chosen
 * preset to the tube controller, a timer polls the actual voltage and current, the PC Trigger box
 * sets the controller's trigger, and OK hides the dialog. The preset table is shared program-wide.
 * Form_Load hooks ShowPresets to the table's changes and registers this object as its poll gate,
 * and Form_Unload and the destructor undo both. Clicks handled while the poll's exchange runs
 * (pollBusy_) queue their steps in afterPoll_, which run once the poll ends. Option clicks before
 * Form_Activate sets activated_ only record the choice without uploading it.
 */
#include "instrument_setup/tube_dialog_rules.h"

#include <cstdint>
#include <memory>
#include <utility>

#include "instrument_link/pic_version_filters.h"
#include "instrument_link/port_module.h"
#include "instrument_setup/tube_data_load.h"
#include "platform/win32/clock.h"
#include "program/globals.h"
#include "program/main_form.h"

namespace q5::instr {

namespace {

using ui::ControlEntry;
using ui::ControlKind;

// Pauses in milliseconds after the poll timer is switched off: 100 before an upload or trigger
// change, and 500 before OK.
constexpr std::uint32_t kPollStopMs = 100;
constexpr std::uint32_t kOkPollStopMs = 500;
// WaitForIdlePoll checks every 10 ms and gives up after 101 waits, about 1.01 s.
constexpr std::uint32_t kBusyWaitStepMs = 10;
constexpr int kBusyWaitRounds = 101;

constexpr const char* kLoaded = "Loaded";
constexpr const char* kSendSelected = "Send newly selected tube settings";
constexpr const char* kUpdated = "The tube settings have been updated";
constexpr const char* kNotUpdated = "The tube settings could not be updated";
constexpr const char* kRequestActual = "Request an update to the current tube voltage and current";
constexpr const char* kActualComplete = "Voltage and current update Complete";

// Design, in twips.
constexpr int kRowTop = 600;
// Row i sits at 600 + 375·i twips. The last preset row (i = 6) is at 2850 and ends at 3135, inside
// the frames' 3300-twip height.
constexpr int kRowStep = 375;
constexpr int kBoxHeight = 285;
constexpr const char* kOptionCaptions[kTubePresets] = {"1", "2", "3", "4", "5", "6", "7"};

std::vector<ControlEntry> BuildControlTable() {
  std::vector<ControlEntry> rows;
  rows.push_back(
      {.kind = ControlKind::kFrame, .name = "frameSettings", .left = 120, .top = 60, .width = 4440, .height = 3300});
  rows.push_back({.kind = ControlKind::kLabel,
                  .name = "lblActiveSetting",
                  .caption = "Active setting",
                  .parent = "frameSettings",
                  .left = 120,
                  .top = 240,
                  .width = 1260,
                  .height = 255});
  rows.push_back({.kind = ControlKind::kLabel,
                  .name = "lblHV",
                  .caption = "High Voltage (kV)",
                  .parent = "frameSettings",
                  .left = 1500,
                  .top = 240,
                  .width = 1425,
                  .height = 255});
  rows.push_back({.kind = ControlKind::kLabel,
                  .name = "lblCurrent",
                  .caption = "Anode Current µA",
                  .parent = "frameSettings",
                  .left = 2940,
                  .top = 240,
                  .width = 1470,
                  .height = 255});
  // Each column reuses one name across its rows and differs only by index, forming a control array
  // that is addressed through Indexed().
  for (int i = 0; i < kTubePresets; ++i) {
    const int top = kRowTop + i * kRowStep;
    rows.push_back({.kind = ControlKind::kOptionButton,
                    .name = "optionXRaySave",
                    .index = i,
                    .caption = kOptionCaptions[i],
                    .parent = "frameSettings",
                    .left = 360,
                    .top = top,
                    .width = 900,
                    .height = kBoxHeight});
    // The preset columns are read-only because they only display values from the table.
    rows.push_back({.kind = ControlKind::kTextBox,
                    .name = "txtHV",
                    .index = i,
                    .parent = "frameSettings",
                    .left = 1500,
                    .top = top,
                    .width = 1200,
                    .height = kBoxHeight,
                    .readOnly = true,
                    .format = "0.00"});
    rows.push_back({.kind = ControlKind::kTextBox,
                    .name = "txtCurrent",
                    .index = i,
                    .parent = "frameSettings",
                    .left = 2940,
                    .top = top,
                    .width = 1200,
                    .height = kBoxHeight,
                    .readOnly = true,
                    .format = "0.00"});
  }
  rows.push_back(
      {.kind = ControlKind::kFrame, .name = "frameFilter", .left = 4680, .top = 60, .width = 2400, .height = 3300});
  rows.push_back({.kind = ControlKind::kLabel,
                  .name = "lblPulseLen",
                  .caption = "Pulse Length",
                  .parent = "frameFilter",
                  .left = 120,
                  .top = 240,
                  .width = 1020,
                  .height = 255});
  rows.push_back({.kind = ControlKind::kLabel,
                  .name = "lblFilters",
                  .caption = "Filter",
                  .parent = "frameFilter",
                  .left = 1260,
                  .top = 240,
                  .width = 1020,
                  .height = 255});
  // The pulse length and filter columns sit in their own frame, which ShowPresets hides when the
  // table does not show filter columns.
  for (int i = 0; i < kTubePresets; ++i) {
    const int top = kRowTop + i * kRowStep;
    rows.push_back({.kind = ControlKind::kTextBox,
                    .name = "txtPulseLen",
                    .index = i,
                    .parent = "frameFilter",
                    .left = 120,
                    .top = top,
                    .width = 1020,
                    .height = kBoxHeight,
                    .readOnly = true,
                    .format = "0"});
    rows.push_back({.kind = ControlKind::kTextBox,
                    .name = "txtFilters",
                    .index = i,
                    .parent = "frameFilter",
                    .left = 1260,
                    .top = top,
                    .width = 1020,
                    .height = kBoxHeight,
                    .readOnly = true,
                    .format = "0"});
  }
  rows.push_back({.kind = ControlKind::kLabel,
                  .name = "lblHVActual",
                  .caption = "Actual High Voltage (kV)",
                  .left = 240,
                  .top = 3540,
                  .width = 2400,
                  .height = 255});
  rows.push_back({.kind = ControlKind::kTextBox,
                  .name = "txtHVActual",
                  .left = 2760,
                  .top = 3510,
                  .width = 1200,
                  .height = kBoxHeight,
                  .readOnly = true,
                  .format = "0.00"});
  rows.push_back({.kind = ControlKind::kLabel,
                  .name = "lblCurrentActual",
                  .caption = "Actual Anode Current (µA)",
                  .left = 240,
                  .top = 3960,
                  .width = 2400,
                  .height = 255});
  rows.push_back({.kind = ControlKind::kTextBox,
                  .name = "txtCurrentActual",
                  .left = 2760,
                  .top = 3930,
                  .width = 1200,
                  .height = kBoxHeight,
                  .readOnly = true,
                  .format = "0.00"});
  // This box shares its name with the DPP setup dialog's box but is a separate control; both
  // handlers write gPCTrigger.
  rows.push_back({.kind = ControlKind::kCheckBox,
                  .name = "chkPCTrigger",
                  .caption = "PC Trigger",
                  .left = 4800,
                  .top = 3510,
                  .width = 1800,
                  .height = kBoxHeight});
  rows.push_back({.kind = ControlKind::kCommandButton,
                  .name = "commandOK",
                  .caption = "OK",
                  .left = 4800,
                  .top = 3900,
                  .width = 1200,
                  .height = 375});
  return rows;
}

// Gives the name under which element `index` of a control array is registered, for handlers and
// values alike.
std::string Indexed(const char* name, int index) { return ui::ControlName(name, index); }

bool ExtendedActualsChecked() {
  const core::MainForm* form = core::CurrentMainForm();
  return form != nullptr && form->MenuChecked("mnuZELExtActuals");
}

// The tube object with an open port that still answers the system's calls: a released object, a
// closed port or a vanished adapter end every handler quietly. Modem lines that cannot be read do
// not count, as they do not for the packet poll.
std::shared_ptr<link::XRayZEL> UsableTube() {
  std::shared_ptr<link::XRayZEL> xray = link::gXRay;
  if (!xray || !xray->PortOpen() || !xray->Port()->PortAnswers()) return nullptr;
  return xray;
}

}  // namespace

std::span<const ui::ControlEntry> FrmXRayControlTable() {
  // The table is built on the first call, and the static vector keeps the returned span valid
  // afterwards.
  static const std::vector<ControlEntry> rows = BuildControlTable();
  return rows;
}

TubeDialogRules::TubeDialogRules(ui::FormControls& controls, TubeDialogWindow& window)
    : controls_(controls), window_(window) {
  for (int i = 0; i < kTubePresets; ++i) {
    // Each option's handler captures its own index.
    controls_.SetHandler(Indexed("optionXRaySave", i), [this, i] { optionXRaySave_Click(i); });
  }
  controls_.SetHandler("chkPCTrigger", [this] { chkPCTrigger_Click(); });
  controls_.SetHandler("commandOK", [this] { commandOK_Click(); });
}

// Clearing the hook and the gate here stops the shared table from calling into a destroyed object,
// even if Form_Unload never ran.
TubeDialogRules::~TubeDialogRules() {
  TubePresetTable& presets = XRayPresets();
  presets.SetChangedHook({});
  presets.SetPollGate(nullptr);
}

void TubeDialogRules::Form_Load() {
  // Cleared so that option clicks before Form_Activate do not upload.
  activated_ = false;
  window_.SetStatus(kLoaded);
  TubePresetTable& presets = XRayPresets();
  // From here on, every change to the table redraws the boxes, including changes made by the
  // connect or by a read-back.
  presets.SetChangedHook([this] { ShowPresets(); });
  presets.SetPollGate(this);
  ShowPresets();
}

void TubeDialogRules::Form_Unload() {
  window_.SetPollEnabled(false);
  TubePresetTable& presets = XRayPresets();
  presets.SetChangedHook({});
  presets.SetPollGate(nullptr);
  // The presets are erased only after the hook is removed, so the erase does not redraw this
  // form's boxes.
  presets.Erase();
}

void TubeDialogRules::ShowPresets() {
  const TubePresetTable& presets = XRayPresets();
  // When the table is not known, every box is blanked rather than left with stale numbers.
  const bool known = presets.Known();
  for (int i = 0; i < kTubePresets; ++i) {
    if (known) {
      controls_.SetNumber(Indexed("txtHV", i), presets.XRayHVADC(i));
      controls_.SetNumber(Indexed("txtCurrent", i), presets.XRayCurADC(i));
    } else {
      controls_.SetText(Indexed("txtHV", i), "");
      controls_.SetText(Indexed("txtCurrent", i), "");
    }
    if (known && presets.FilterColumnsShown()) {
      controls_.SetNumber(Indexed("txtPulseLen", i), presets.XRayPulseLen(i));
      controls_.SetNumber(Indexed("txtFilters", i), presets.XRayFilter(i));
    } else {
      controls_.SetText(Indexed("txtPulseLen", i), "");
      controls_.SetText(Indexed("txtFilters", i), "");
    }
    // Each option's enabled state comes from the table whether or not the values are known.
    controls_.SetEnabled(Indexed("optionXRaySave", i), presets.PresetSelectable(i));
  }
  // The selection stays as it is: an activation compares the preset in force with it.
  controls_.SetVisible("frameFilter", presets.FilterColumnsShown());
}

void TubeDialogRules::SelectOptionQuietly(int index) {
  // Indices outside the presets, such as -1 or 7, are ignored.
  if (index < 0 || index >= kTubePresets) return;
  // The flag makes optionXRaySave_Click return at once, so showing the controller's choice does
  // not upload it again.
  selectingQuietly_ = true;
  controls_.SetValue(Indexed("optionXRaySave", index), ui::kTicked);
  selectingQuietly_ = false;
}

bool TubeDialogRules::PollTimerEnabled() const { return window_.PollEnabled(); }

void TubeDialogRules::SetPollTimerEnabled(bool enabled) {
  if (enabled) {
    // Switching the poll on goes through RestorePoll, so a hidden dialog does not start polling.
    RestorePoll(true);
  } else {
    window_.SetPollEnabled(false);
  }
}

void TubeDialogRules::RestorePoll(bool wasOn) {
  // A dialog hidden meanwhile (OK, close box) keeps its poll off.
  window_.SetPollEnabled(wasOn && window_.Shown());
}

bool TubeDialogRules::WaitForIdlePoll() {
  // Returns true at once when no poll is running. Otherwise it pumps events between 10 ms sleeps
  // and returns false if the poll is still busy after 101 of them.
  for (int round = 0; pollBusy_; ++round) {
    if (round == kBusyWaitRounds) return false;
    win32::DoEvents();
    win32::Sleep(kBusyWaitStepMs);
  }
  return true;
}

void TubeDialogRules::RunAfterPoll() {
  // The queue is swapped out before it runs, so a step that queues new work adds to a fresh list
  // rather than the one being iterated.
  std::vector<std::function<void()>> steps = std::exchange(afterPoll_, {});
  for (const auto& step : steps) step();
}

void TubeDialogRules::Form_Activate() {
  if (const std::shared_ptr<link::XRayZEL> xray = link::gXRay) {
    // The port's settle time is the wait the controller needs after a rate change.
    xray->PortSettings(link::TubeLineSettings());
  }
  // This reads gXRay again, so the caption shows an empty version when there is no tube object.
  const std::string version = link::gXRay ? link::gXRay->DACVersion() : std::string();
  window_.SetCaption("TAVREK version " + version + ", DPP PIC Version " + link::gPICVersion);
  if (XRayPresets().Known()) {
    // Ticking the preset in force runs optionXRaySave_Click. Because activated_ is still false,
    // the click records the setting and reports it updated without uploading anything.
    core::gXRaySettingIndex = XRayPresets().FindXRaySetting();
    controls_.SetValue(Indexed("optionXRaySave", core::gXRaySettingIndex), ui::kTicked);
  }
  controls_.SetValue("chkPCTrigger", ui::BoxValue(core::gPCTrigger));
  // Polling starts only if the dialog is shown.
  window_.SetPollEnabled(window_.Shown());
  activated_ = true;
}

void TubeDialogRules::optionXRaySave_Click(int index) {
  // The click is ignored while code shows a selection or while the presets are unknown.
  if (selectingQuietly_ || !XRayPresets().Known()) return;
  // The poll state is captured before anything changes, so it can be restored after the upload.
  const bool pollWasOn = window_.PollEnabled();
  // During a poll exchange the timer is stopped and the upload waits until
  // timerHandShakeUpdate_Timer calls RunAfterPoll.
  if (pollBusy_) {
    window_.SetPollEnabled(false);
    afterPoll_.push_back([this, index, pollWasOn] { optionClickSteps(index, pollWasOn); });
    return;
  }
  optionClickSteps(index, pollWasOn);
}

void TubeDialogRules::optionClickSteps(int index, bool pollWasOn) {
  window_.SetStatus(kSendSelected);
  core::gXRaySettingIndex = index;
  TubePresetTable& presets = XRayPresets();
  presets.UpdateActive();
  // Before activation the choice is only recorded.
  if (activated_) {
    window_.SetPollEnabled(false);
    win32::Sleep(kPollStopMs);
    if (!presets.ChangeTubeSettings()) {
      // What the controller holds now, whatever of the upload it took.
      window_.SetStatus(kNotUpdated);
      TubePresets_ReadBack();
      if (presets.Known()) SelectOptionQuietly(core::gXRaySettingIndex);
      // After a failed upload, the poll resumes only if it was on and the tube still answers.
      RestorePoll(pollWasOn && UsableTube() != nullptr);
      return;
    }
    RestorePoll(pollWasOn);
  }
  window_.SetStatus(kUpdated);
}

void TubeDialogRules::timerHandShakeUpdate_Timer() {
  // A tick that arrives while a poll is running is dropped.
  if (pollBusy_) return;
  const std::shared_ptr<link::XRayZEL> xray = UsableTube();
  // Without a usable tube the timer stops itself instead of retrying on every tick.
  if (!xray) {
    window_.SetPollEnabled(false);
    return;
  }
  pollBusy_ = true;
  if (window_.PollEnabled()) {
    window_.SetStatus(kRequestActual);
    if (!xray->UpdateActual(ExtendedActualsChecked())) {
      // A failed read blanks the actual boxes rather than leaving old values.
      controls_.SetText("txtHVActual", "");
      controls_.SetText("txtCurrentActual", "");
      if (!UsableTube()) window_.SetPollEnabled(false);
    } else if (window_.PollEnabled()) {
      controls_.SetNumber("txtHVActual", xray->ActualVoltage());
      controls_.SetNumber("txtCurrentActual", xray->ActualCurrent());
      window_.SetStatus(kActualComplete);
    }
  }
  // pollBusy_ is cleared before the queued steps run, so they see no poll in progress and run
  // instead of queueing themselves again.
  pollBusy_ = false;
  RunAfterPoll();
}

void TubeDialogRules::chkPCTrigger_Click() {
  if (pcTriggerInProgress_) {
    // Setting the box from code comes back here: it only shows the wish again.
    controls_.SetValue("chkPCTrigger", ui::BoxValue(core::gPCTrigger));
    return;
  }
  pcTriggerInProgress_ = true;
  // The box is disabled while the change is pending, so it cannot be clicked again.
  controls_.SetEnabled("chkPCTrigger", false);
  const bool pollWasOn = window_.PollEnabled();
  window_.SetPollEnabled(false);
  if (pollBusy_) {
    afterPoll_.push_back([this, pollWasOn] { pcTriggerSteps(pollWasOn); });
    return;
  }
  pcTriggerSteps(pollWasOn);
}

void TubeDialogRules::pcTriggerSteps(bool pollWasOn) {
  win32::Sleep(kPollStopMs);
  // If the poll does not end in time, the box reverts to gPCTrigger and nothing is sent.
  if (!WaitForIdlePoll()) {
    controls_.SetEnabled("chkPCTrigger", true);
    controls_.SetValue("chkPCTrigger", ui::BoxValue(core::gPCTrigger));
    pcTriggerInProgress_ = false;
    RestorePoll(pollWasOn);
    return;
  }
  // The box's value at this moment decides, which can differ from the click when the step was
  // deferred.
  core::gPCTrigger = controls_.Value("chkPCTrigger") == ui::kTicked;
  // The global is updated even without a usable tube; only the controller write is skipped.
  if (const std::shared_ptr<link::XRayZEL> xray = UsableTube()) xray->Trigger_Flop(core::gPCTrigger);
  if (core::gPCTrigger) core::gAutoTrigger = false;
  RestorePoll(pollWasOn);
  controls_.SetEnabled("chkPCTrigger", true);
  pcTriggerInProgress_ = false;
}

void TubeDialogRules::commandOK_Click() {
  // The poll is stopped and not resumed on either path out of OK.
  window_.SetPollEnabled(false);
  if (pollBusy_) {
    afterPoll_.push_back([this] { okSteps(); });
    return;
  }
  okSteps();
}

void TubeDialogRules::okSteps() {
  win32::Sleep(kOkPollStopMs);
  // If the poll stays busy, OK does nothing and the dialog stays open with polling off.
  if (!WaitForIdlePoll()) return;
  // gPCTrigger is saved because clearing the box runs chkPCTrigger_Click. That sets gPCTrigger to
  // false and sends Trigger_Flop(false) to the controller.
  const bool wanted = core::gPCTrigger;
  if (controls_.Value("chkPCTrigger") == ui::kTicked) {
    // Its click handling switches the trigger off.
    controls_.SetValue("chkPCTrigger", ui::kClear);
    const std::shared_ptr<link::XRayZEL> xray = UsableTube();
    // If the port still reports CTS after the trigger is switched off, OK returns without
    // restoring gPCTrigger and leaves the dialog open.
    if (xray && xray->Port()->CTSHolding()) {
      controls_.SetValue("chkPCTrigger", ui::kClear);
      return;
    }
  }
  // gPCTrigger gets back its value from before the box was cleared, so the next Form_Activate
  // shows the box as it was.
  core::gPCTrigger = wanted;
  window_.Hide();
}

}  // namespace q5::instr
