/*
 * Implements the DPP setup dialog's rules on a FormControls table. The constructor ties each
 * clickable control name to a method. Form_Load fills the boxes from program-wide variables, the
 * current slot's header and the library's instrument-mode flag. The click handlers keep the boxes
 * consistent with each other, and Done writes them back. PPDInfo_SelectChannels reaches the
 * controls through gAccess, which the form installs. The back-scatter box exchanges with the tube
 * controller at once, and backScatterBusy_ keeps its own rule from running again when code sets
 * the box.
 */
#include "instrument_setup/ppd_info_setup.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "instrument_link/port_module.h"
#include "instrument_link/xray_zel.h"
#include "platform/vbrt/numbers.h"
#include "program/globals.h"
#include "program/library_binder.h"
#include "program/main_form.h"
#include "program/program_name.h"
#include "program/spectrum_utils.h"
#include "spectrum_library/header_records.h"
#include "spectrum_library/library_info.h"

namespace q5::instr {

namespace {

using ui::BoxValue;
using ui::ControlKind;
using ui::kClear;
using ui::kGrayed;
using ui::kTicked;

// Handlers, values and visibility are all addressed by these strings, so each one must match a
// name in kControls.
constexpr char kChannels[] = "lstnoPPDChannels";
constexpr char kByteSize[] = "ckByteSize";
constexpr char kMotorola[] = "checkPPDMotorola";
constexpr char kParity[] = "chkParity";
constexpr char kAccMode[] = "chkAccMode";
constexpr char kAdvHeader[] = "chkAdvHeader";
constexpr char kQ5Mode[] = "chkQ5Mode";
constexpr char kPCTrigger[] = "chkPCTrigger";
constexpr char kBackScatter[] = "chkBackScatter";
constexpr char kDone[] = "cmdPPDSetupDone";

// Under this name the program has no instrument mode of its own: the box is not offered.
constexpr char kNoInstrumentModeName[] = "KORU32";
// Passed to the main form's baud item handler. Done picks 3 when instrument mode reads back on and
// 2 otherwise.
constexpr std::int16_t kBaud115200 = 3;
constexpr std::int16_t kBaud57600 = 2;
// Written to AdvancedHeaderBytes when Advance Header is ticked. Form_Load treats any nonzero
// stored value as ticked.
constexpr std::uint8_t kAdvancedHeaderBytes = 4;
// Q5Mode_Set is given -1 for on, while Form_Load reads any nonzero value as on.
constexpr std::int16_t kVbTrue = -1;

// The list order sets ListIndex. Entry 0 is 256 channels, and lstnoPPDChannels_Click treats it as
// the count that allows Motorola order and even parity.
constexpr std::string_view kChannelCounts[] = {"256", "512", "1024", "2048", "4096", "8192"};

// clang-format off
constexpr ui::ControlEntry kControls[] = {
    {.kind = ControlKind::kLabel, .name = "lblNoPPDChannels", .caption = "Number of Channels:", .left = 120, .top = 120, .width = 1815, .height = 255},
    {.kind = ControlKind::kListBox, .name = kChannels, .left = 120, .top = 420, .width = 1815, .height = 1650, .list = kChannelCounts},
    {.kind = ControlKind::kFrame, .name = "Frame2", .left = 2115, .top = 60, .width = 2610, .height = 3000},
    {.kind = ControlKind::kCheckBox, .name = kByteSize, .caption = "2 Bytes per Channel", .parent = "Frame2", .left = 120, .top = 240, .width = 2370, .height = 285},
    {.kind = ControlKind::kCheckBox, .name = kMotorola, .caption = "Motorola format", .parent = "Frame2", .left = 120, .top = 570, .width = 2370, .height = 285},
    {.kind = ControlKind::kCheckBox, .name = kParity, .caption = "Even Parity", .parent = "Frame2", .left = 120, .top = 900, .width = 2370, .height = 285},
    {.kind = ControlKind::kCheckBox, .name = kAccMode, .caption = "Accumulation Mode", .parent = "Frame2", .left = 120, .top = 1230, .width = 2370, .height = 285},
    {.kind = ControlKind::kCheckBox, .name = kAdvHeader, .caption = "Advance Header", .parent = "Frame2", .left = 120, .top = 1560, .width = 2370, .height = 285},
    {.kind = ControlKind::kCheckBox, .name = kQ5Mode, .caption = "Q5 Mode", .parent = "Frame2", .left = 120, .top = 1890, .width = 2370, .height = 285},
    {.kind = ControlKind::kCheckBox, .name = kPCTrigger, .caption = "PC Trigger", .parent = "Frame2", .left = 120, .top = 2220, .width = 2370, .height = 285},
    {.kind = ControlKind::kCheckBox, .name = kBackScatter, .caption = "Back Scatter", .parent = "Frame2", .left = 120, .top = 2550, .width = 2370, .height = 285},
    {.kind = ControlKind::kCommandButton, .name = kDone, .caption = "Done", .left = 120, .top = 2565, .width = 1815, .height = 495},
};
// clang-format on

PPDInfoSetupAccess gAccess;

// The port may still be at the stream's rate and parity after a run; the boards listen only at the
// tube's rate.
void TubeRate_Ensure(link::XRayZEL& xray) {
  const std::string rate = link::TubeLineSettings();
  // The settings are compared first, so a port already at the tube's rate is left untouched.
  if (xray.PortSettings() != rate) xray.PortSettings(rate);
}

}  // namespace

// The span views a static table, so it stays valid for the whole run.
std::span<const ui::ControlEntry> PPDInfoSetupControls() { return kControls; }

PPDInfoSetup::PPDInfoSetup(ui::FormControls& controls, std::function<void()> close)
    : controls_(controls), close_(std::move(close)) {
  // Byte Size, Accumulation Mode and Q5 Mode get no handler; only Form_Load and Done read or write
  // them.
  controls_.SetHandler(kChannels, [this] { lstnoPPDChannels_Click(); });
  controls_.SetHandler(kMotorola, [this] { checkPPDMotorola_Click(); });
  controls_.SetHandler(kParity, [this] { chkParity_Click(); });
  controls_.SetHandler(kAdvHeader, [this] { chkAdvHeader_Click(); });
  controls_.SetHandler(kPCTrigger, [this] { chkPCTrigger_Click(); });
  controls_.SetHandler(kBackScatter, [this] { chkBackScatter_Click(); });
  controls_.SetHandler(kDone, [this] { cmdPPDSetupDone_Click(); });
}

void PPDInfoSetup::Form_Load() {
  // The box is only hidden: its value is still loaded below and still read by Done.
  if (core::ProgramBaseName() == kNoInstrumentModeName) controls_.SetVisible(kQ5Mode, false);

  // With the rules both boxes end up showing gEvenParity.
  controls_.SetValue(kMotorola, BoxValue(core::gMotorolaFormat != 0));
  controls_.SetValue(kParity, BoxValue(core::gEvenParity != 0));

  // A gSpecIndex of 1 selects header slot 1. Any other value, including 0, falls back to slot 0.
  const std::size_t slot = core::gSpecIndex == 1 ? 1 : 0;
  const PDZ_Header& header = core::gPDZHeader[slot];
  controls_.SetValue(kAccMode, BoxValue(header.AccumulationMode != 0));
  // Only exactly 2 ticks the box. Done writes back 2 when it is ticked and 4 when it is not.
  controls_.SetValue(kByteSize, BoxValue(header.BytesPerChannel == 2));
  controls_.SetValue(kAdvHeader, BoxValue(header.AdvancedHeaderBytes != 0));
  controls_.SetValue(kQ5Mode, BoxValue(Q5_QUARNEX(Q5Mode_Get)() != 0));

  // This runs after the boxes are loaded because a changed selection fires lstnoPPDChannels_Click.
  // For entry 0 that clears Advance Header, Byte Size, Accumulation and Q5 Mode. For any other
  // entry it clears Motorola and zeroes gEvenParity.
  PPDInfo_SelectChannels();

  // An acquisition in progress is stopped before settings change; an enabled Stop command is taken
  // as the sign that one is running.
  if (core::MainForm* form = core::CurrentMainForm(); form != nullptr && form->CmdStopEnabled()) form->cmdStop_Click();

  controls_.SetVisible(kPCTrigger, core::gConnected);
  controls_.SetVisible(kBackScatter, core::gConnected && Q5_QUARNEX(Q5Mode_Get)() != 0);

  if (core::gConnected) {
    // Held here: a disconnect run by an event inside the exchange releases the global, not this.
    if (const std::shared_ptr<link::XRayZEL> xray = link::gXRay) {
      TubeRate_Ensure(*xray);
      const bool on = xray->BackScatter();
      // Unanswered, the box shows that the bit is not known; otherwise the change writes the same
      // value back to the controller through the box's rule.
      if (link::gCommOK) {
        controls_.SetValue(kBackScatter, BoxValue(on));
      } else {
        // Going through ShowBackScatter keeps chkBackScatter_Click from sending a grayed, unknown
        // state to the controller.
        ShowBackScatter(kGrayed);
      }
    }
    // This sits outside the tube block, so the PC Trigger box is filled whenever the program is
    // connected, even when there is no tube object.
    controls_.SetValue(kPCTrigger, BoxValue(core::gPCTrigger));
  }
}

void PPDInfoSetup::lstnoPPDChannels_Click() {
  // Entry 0 (256 channels) re-enables Motorola and parity. Setting Motorola fires its rule, so
  // with gMotorolaFormat 1, Parity becomes ticked and Advance Header is cleared.
  if (controls_.ListIndex(kChannels) == 0) {
    controls_.SetEnabled(kMotorola, true);
    controls_.SetValue(kMotorola, BoxValue(core::gMotorolaFormat != 0));
    controls_.SetEnabled(kParity, true);
    controls_.SetValue(kAdvHeader, kClear);
    controls_.SetValue(kByteSize, kClear);
    controls_.SetValue(kAccMode, kClear);
    controls_.SetValue(kQ5Mode, kClear);
    return;
  }
  // The Motorola byte order and even parity go with 256 channels only.
  core::gEvenParity = 0;
  // Clearing Motorola runs its rule, which clears Parity too, before both boxes are disabled.
  controls_.SetValue(kMotorola, kClear);
  controls_.SetEnabled(kMotorola, false);
  controls_.SetEnabled(kParity, false);
}

void PPDInfoSetup::checkPPDMotorola_Click() {
  // Parity follows Motorola, and chkParity_Click copies Parity back, so a click on either box
  // leaves both showing the same state.
  controls_.SetValue(kParity, controls_.Value(kMotorola));
  // Motorola order excludes the advanced header, so ticking Motorola clears Advance Header.
  if (controls_.Value(kMotorola) == kTicked) controls_.SetValue(kAdvHeader, kClear);
}

void PPDInfoSetup::chkParity_Click() { controls_.SetValue(kMotorola, controls_.Value(kParity)); }

void PPDInfoSetup::chkAdvHeader_Click() {
  // Ticking Advance Header while Motorola is ticked is undone at once.
  if (controls_.Value(kMotorola) == kTicked) controls_.SetValue(kAdvHeader, kClear);
}

void PPDInfoSetup::chkPCTrigger_Click() {
  // This takes effect in the global at once, not at Done. Turning the trigger on clears
  // gAutoTrigger, while turning it off leaves gAutoTrigger as it was.
  core::gPCTrigger = controls_.Value(kPCTrigger) == kTicked;
  if (core::gPCTrigger) core::gAutoTrigger = false;
}

void PPDInfoSetup::chkBackScatter_Click() {
  // The guard stops the SetValue at the end, and ShowBackScatter, from running this rule again and
  // resending the bit.
  if (backScatterBusy_) return;
  // A local shared_ptr holds the tube object through the exchange, even if a disconnect releases
  // the global.
  const std::shared_ptr<link::XRayZEL> xray = link::gXRay;
  if (!xray) return;
  backScatterBusy_ = true;
  TubeRate_Ensure(*xray);
  xray->BackScatter(controls_.Value(kBackScatter) == kTicked);
  // The write is read back, and the box shows what the controller answered, or grayed when the
  // exchange failed.
  const bool on = xray->BackScatter();
  controls_.SetValue(kBackScatter, link::gCommOK ? BoxValue(on) : kGrayed);
  backScatterBusy_ = false;
}

void PPDInfoSetup::ShowBackScatter(int value) {
  // The previous flag is restored afterwards, so a call made while chkBackScatter_Click runs
  // leaves the guard set.
  const bool busy = std::exchange(backScatterBusy_, true);
  controls_.SetValue(kBackScatter, value);
  backScatterBusy_ = busy;
}

void PPDInfoSetup::cmdPPDSetupDone_Click() {
  // Acquisition accumulates into record 0, whatever slot shows.
  PDZ_Header& record = core::gPDZHeader[0];
  core::gMotorolaFormat = static_cast<std::int16_t>(controls_.Value(kMotorola) == kTicked ? 1 : 0);
  // With no entry selected (index -1), the record's channel count is left unchanged.
  if (const int entry = controls_.ListIndex(kChannels); entry >= 0) {
    // vbrt::Val turns the entry text into its number, so "1024" gives 1024.
    record.NumChannels = static_cast<std::int16_t>(vbrt::Val(controls_.List(kChannels, entry)));
  }
  core::gEvenParity = static_cast<std::int16_t>(controls_.Value(kParity) == kTicked ? 1 : 0);
  record.AccumulationMode = static_cast<std::int16_t>(controls_.Value(kAccMode) == kTicked ? 1 : 0);
  record.BytesPerChannel = static_cast<std::int16_t>(controls_.Value(kByteSize) == kTicked ? 2 : 4);
  record.AdvancedHeaderBytes = controls_.Value(kAdvHeader) == kTicked ? kAdvancedHeaderBytes : 0;
  // Q5 mode is stored before the baud choice, so Q5Mode_Get below reads the new value.
  Q5_QUARNEX(Q5Mode_Set)(controls_.Value(kQ5Mode) == kTicked ? kVbTrue : 0);
  if (core::MainForm* form = core::CurrentMainForm()) {
    form->MnBaudRate_Click(Q5_QUARNEX(Q5Mode_Get)() != 0 ? kBaud115200 : kBaud57600);
  }
  Q5_QUARNEX(PDZ_Header_Update)(0, &record);
  // Slot 0's buffers are resized between two identical header updates, so the library holds the
  // new layout both during the resize and after it.
  core::SpectrumBuffers_Resize(0);
  Q5_QUARNEX(PDZ_Header_Update)(0, &record);
  // An empty close_ leaves the dialog open.
  if (close_) close_();
}

void SetPPDInfoSetupAccess(PPDInfoSetupAccess access) { gAccess = std::move(access); }

void PPDInfo_SelectChannels() {
  // Nothing happens when no access is installed or when the access yields null.
  ui::FormControls* controls = gAccess ? gAccess() : nullptr;
  if (controls == nullptr) return;
  const int count = controls->ListCount(kChannels);
  // An empty list has nothing to select.
  if (count <= 0) return;
  std::vector<std::string> entries;
  entries.reserve(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) entries.push_back(controls->List(kChannels, i));
  // Setting the index fires lstnoPPDChannels_Click when the selection changes, which applies the
  // 256-channel rules.
  controls->SetListIndex(kChannels, core::PPDInfo_ChannelIndex(entries));
}

}  // namespace q5::instr
