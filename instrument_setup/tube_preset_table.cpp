/*
 * Keeps the tube dialog's seven presets in one program-wide table and moves them between the
 * controller and gXRayTube. XRayTube_ReadAndLoad reads every table into a local copy and commits
 * it only after each exchange was answered. UpdateActive copies the preset at gXRaySettingIndex
 * into gXRayTube, and FindXRaySetting maps gXRayTube back to a preset index. ChangeTubeSettings
 * switches the dialog's poll off through the installed PollGate and waits for its exchange to end.
 * It then writes gXRayTube into slot 6, sends the tables and makes that slot active. Each change
 * of the tables runs the changed hook so the dialog can show them again.
 */
#include "instrument_setup/tube_preset_table.h"

#include <memory>

#include "instrument_link/pic_version_filters.h"
#include "instrument_link/port_module.h"
#include "instrument_link/xray_tube_globals.h"
#include "platform/win32/clock.h"
#include "program/globals.h"
#include "program/main_form.h"

namespace q5::instr {

namespace {

// Pause after the poll timer is switched off and before its busy flag is first checked; it runs
// even when no gate is installed.
constexpr std::uint32_t kPollStopMs = 100;
constexpr std::uint32_t kBusyWaitStepMs = 10;
// Rounds 0 to 100 each wait 10 ms, so a busy poll is given about 1010 ms beyond the first 100 ms
// before the upload gives up.
constexpr int kBusyWaitRounds = 101;
constexpr std::uint8_t kFilterFirmware = 7;  // pulse lengths and filters are kept per preset from here
// Value stored in gXRayTube's Times2 and ExtActuals fields for a switch that is on; 0 means off.
constexpr std::uint8_t kSwitchOn = 255;

bool InRange(int i) { return i >= 0 && i < kTubePresets; }

// An index outside 0 to 6 yields a value-initialised T, 0 or 0.0f, so XRayHV(7) or XRayHV(-1)
// answer 0 instead of reading past the array.
template <typename T>
T At(const std::array<T, kTubePresets>& table, int i) {
  return InRange(i) ? table[static_cast<std::size_t>(i)] : T{};
}

// Menu marks go through the current main form: with none, setting is skipped and reading answers
// false.
void SetMenuMark(const char* item, bool checked) {
  if (core::MainForm* form = core::CurrentMainForm()) form->SetMenuChecked(item, checked);
}

bool MenuMark(const char* item) {
  const core::MainForm* form = core::CurrentMainForm();
  return form != nullptr && form->MenuChecked(item);
}

}  // namespace

// Function-local static: the one table of the program, created on the first call.
TubePresetTable& XRayPresets() {
  static TubePresetTable table;
  return table;
}

std::uint8_t TubePresetTable::XRayHV(int iIndex) const { return At(tables_.hv, iIndex); }
std::uint8_t TubePresetTable::XRayCurrent(int iIndex) const { return At(tables_.current, iIndex); }
std::uint8_t TubePresetTable::XRayPulseLen(int iIndex) const { return At(tables_.pulseLength, iIndex); }
std::uint8_t TubePresetTable::XRayFilter(int iIndex) const { return At(tables_.filter, iIndex); }
float TubePresetTable::XRayHVADC(int iIndex) const { return At(tables_.hvAdc, iIndex); }
float TubePresetTable::XRayCurADC(int iIndex) const { return At(tables_.curAdc, iIndex); }
// Any non-zero stored toggle reads as 1, so FindXRaySetting compares only 0 or 1 against
// gXRayTube.Toggle.
std::uint8_t TubePresetTable::XRayToggle(int iIndex) const { return At(tables_.toggle, iIndex) != 0 ? 1 : 0; }

// An index outside 0 to 6 reads zeros and so is never selectable; unknown tables make every preset
// unselectable.
bool TubePresetTable::PresetSelectable(int iIndex) const {
  return known_ && XRayCurrent(iIndex) != 0 && XRayCurADC(iIndex) != 0 && XRayHV(iIndex) != 0 && XRayHVADC(iIndex) != 0;
}

void TubePresetTable::notify() const {
  if (changed_) changed_();
}

bool TubePresetTable::XRayTube_ReadAndLoad() {
  // Held here: a disconnect that runs inside one of the exchanges must not destroy the object under us.
  const std::shared_ptr<link::XRayZEL> xray = link::gXRay;
  if (!xray || !xray->ReadEPROM()) return false;
  // Each read keeps the object's old table when it is not answered, so each is checked at once.
  Tables read;
  read.hv = xray->High_VoltageSettings();
  if (!link::gCommOK) return false;
  read.current = xray->CurrentSettings();
  if (!link::gCommOK) return false;
  read.hvAdc = xray->HVADC();
  if (!link::gCommOK) return false;
  read.curAdc = xray->CurADC(read.toggle);
  if (!link::gCommOK) return false;
  // Below firmware 7, read.pulseLength and read.filter stay zero and replace the old columns when
  // the read is committed.
  const std::uint8_t major = xray->DACVersion_Major();
  if (major >= kFilterFirmware) {
    read.pulseLength = xray->PulseLen();
    if (!link::gCommOK) return false;
    read.filter = xray->Filters();
    if (!link::gCommOK) return false;
  }

  // The commit happens only here, after every read was answered; any early return leaves tables_,
  // known_, major_, gXRayTube and the menu mark as they were.
  tables_ = read;
  known_ = true;
  major_ = major;
  filterColumns_ = major >= kFilterFirmware;
  // The pulse length and period come from the controller's own block, not from a preset.
  link::gXRayTube.PulsePeriod = xray->PulsePeriod();
  link::gXRayTube.PulseLength = xray->PulseLength();
  SetMenuMark("mnuZELExtActuals", major >= kFilterFirmware);
  notify();
  return true;
}

void TubePresetTable::UpdateActive() {
  // Index 2, for example, copies column 2 of each table into gXRayTube.
  const int i = core::gXRaySettingIndex;
  if (!known_ || !InRange(i)) {
    link::gXRayADCValid = false;
    return;
  }
  XRayTubeSettings& tube = link::gXRayTube;
  tube.HV = XRayHV(i);
  tube.Current = XRayCurrent(i);
  tube.CurADC = XRayCurADC(i);
  tube.Toggle = XRayToggle(i);
  tube.HVADC = XRayHVADC(i);
  // Times2 is asked of the controller object, not the presets; with no gXRay it counts as off.
  const bool times2 = link::gXRay && link::gXRay->Times2();
  tube.Times2 = times2 ? kSwitchOn : 0;
  SetMenuMark("mnuZELTimes2", times2);
  // Pulse length and filter are copied only when the last load saw firmware 7 or later; otherwise
  // gXRayTube keeps its own values.
  if (major_ >= kFilterFirmware) {
    tube.PulseLength = XRayPulseLen(i);
    tube.Filter = XRayFilter(i);
  }
  // Taken from the main window's menu mark, which the last load set or cleared by firmware.
  tube.ExtActuals = MenuMark("mnuZELExtActuals") ? kSwitchOn : 0;
  link::gXRayADCValid = link::XRay_ADCPairValid(tube);
}

std::int32_t TubePresetTable::FindXRaySetting() const {
  // Slot 6 is never searched: a setting that matches none of 0 to 5, or unknown tables, answers
  // the upload slot.
  if (!known_) return kUploadSlot;
  const XRayTubeSettings& tube = link::gXRayTube;
  for (int i = 0; i < kUploadSlot; ++i) {
    // Exact float compares: the values come from the same words as the tube setting did.
    bool same = XRayHV(i) == tube.HV && XRayCurrent(i) == tube.Current && XRayToggle(i) == tube.Toggle &&
                XRayCurADC(i) == tube.CurADC && XRayHVADC(i) == tube.HVADC;
    // Below firmware 7, presets that differ only in pulse length or filter match the first of
    // them.
    if (major_ >= kFilterFirmware) same = same && XRayPulseLen(i) == tube.PulseLength && XRayFilter(i) == tube.Filter;
    if (same) return i;
  }
  return kUploadSlot;
}

bool TubePresetTable::ChangeTubeSettings() {
  PollGate* gate = gate_;
  // Without a gate the poll counts as off and idle: there is no wait, and no timer is touched.
  const bool pollWasOn = gate != nullptr && gate->PollTimerEnabled();
  if (gate != nullptr) gate->SetPollTimerEnabled(false);
  win32::Sleep(kPollStopMs);
  // Each round lets pending window events run, then sleeps 10 ms, giving the poll's tick the
  // chance to return and clear its busy flag.
  for (int round = 0; gate != nullptr && gate->PollBusy(); ++round) {
    // Giving up restores the timer's earlier state; nothing is sent and the tables are untouched.
    if (round == kBusyWaitRounds) {
      gate->SetPollTimerEnabled(pollWasOn);
      return false;
    }
    win32::DoEvents();
    win32::Sleep(kBusyWaitStepMs);
  }
  const bool ok = upload();
  // The timer returns to its state before the call, whether the upload succeeded or not.
  if (gate != nullptr) gate->SetPollTimerEnabled(pollWasOn);
  return ok;
}

bool TubePresetTable::upload() {
  const std::shared_ptr<link::XRayZEL> xray = link::gXRay;
  // A missing controller or a closed port fails before any frame is sent or any table changes.
  if (!xray || !xray->PortOpen()) return false;
  // The controller's own pulse block goes back first.
  if (!xray->SetPulsePeriod(xray->PulseLength(), xray->PulsePeriod(), xray->FilterSensorDAC())) return false;

  const XRayTubeSettings& tube = link::gXRayTube;
  // The firmware version is asked of the controller here, not taken from major_.
  const bool filterColumns = xray->DACVersion_Major() >= kFilterFirmware;
  if (filterColumns) {
    // Slot 6 is overwritten and the hook runs before any table frame is sent, so the dialog shows
    // the new slot 6 whatever the frames answer.
    tables_.filter[kUploadSlot] = tube.Filter;
    tables_.pulseLength[kUploadSlot] = tube.PulseLength;
  }
  tables_.hvAdc[kUploadSlot] = tube.HVADC;
  tables_.toggle[kUploadSlot] = tube.Toggle;
  tables_.curAdc[kUploadSlot] = tube.CurADC;
  tables_.hv[kUploadSlot] = tube.HV;
  tables_.current[kUploadSlot] = tube.Current;
  notify();

  // A refused table would leave slot 6 half written: the active setting is not moved onto it.
  xray->HVADC(tables_.hvAdc);
  if (!link::gCommOK) return false;
  xray->CurADC(tables_.toggle, tables_.curAdc);
  if (!link::gCommOK) return false;
  xray->High_VoltageSettings(tables_.hv);
  if (!link::gCommOK) return false;
  xray->CurrentSettings(tables_.current);
  if (!link::gCommOK) return false;
  if (filterColumns) {
    xray->PulseLen(tables_.pulseLength);
    if (!link::gCommOK) return false;
    xray->Filters(tables_.filter);
    if (!link::gCommOK) return false;
  }
  // Makes slot 6 active for both voltage and current; its answer is the upload's answer.
  return xray->SetActVoltCur(kUploadSlot, kUploadSlot);
}

// major_ and the filter-column flag keep their last values; every preset becomes unselectable and
// FindXRaySetting answers 6.
void TubePresetTable::Erase() {
  tables_ = Tables{};
  known_ = false;
  notify();
}

// The values stay readable through the accessors, but the presets become unselectable and
// FindXRaySetting answers 6, as after Erase.
void TubePresetTable::MarkUnknown() {
  known_ = false;
  notify();
}

}  // namespace q5::instr
