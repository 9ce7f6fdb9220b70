/*
 * Runs the other-options dialog over FormControls and EdOptnWindow. kControls gives the design,
 * and the constructor routes each control's click to a member. Form_Load copies slot 0's header
 * record and the program-wide switches into working fields and into the controls, and the click
 * handlers change only those fields. OK writes them back and pushes the record to the library
 * twice: once before the Compton check and Calc_Peak, and again with the L-beta mask. It then
 * refreshes and closes. The loading_ flag keeps the load's own list selections apart from the
 * user's.
 */
#include "evaluation/ed_optn_model.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>

#include "evaluation/eval_services.h"
#include "platform/oleaut/oleaut.h"
#include "platform/vbrt/numbers.h"
#include "program/globals.h"
#include "program/library_binder.h"
#include "program/main_form.h"
#include "program/spectrum_utils.h"
#include "program/variant_text.h"
#include "spectrum_library/calibration.h"
#include "spectrum_library/element_lines.h"
#include "spectrum_library/energy_table.h"
#include "spectrum_library/header_records.h"

namespace q5::eval {

namespace {

using namespace q5::core;
using ui::BoxValue;
using ui::ControlKind;
using ui::kTicked;

// These must equal the names ui::ControlName builds from kControls' name and index; otherwise
// SetValue, Value and Text address no control.
constexpr char kBeep[] = "ChkOpt(0)";
constexpr char kUpdateTube[] = "ChkOpt(4)";
constexpr char kIgnoreGain[] = "ChkIgnorePDZGain";
constexpr char kFrameGain[] = "frameGain";
constexpr char kFrameFlags[] = "frameFlags";
constexpr char kZeroShift[] = "chkSysFlag(1)";
constexpr char kComptonStart[] = "CpTxt(0)";
constexpr char kComptonEnd[] = "CpTxt(1)";
constexpr char kOK[] = "CmdOpt(0)";
constexpr char kCancel[] = "CmdOpt(1)";
constexpr char kLBetaLabel[] = "ZLab1(0)";

// One mode per optGain row of the design; Form_Load ticks an option only for a mode below this.
constexpr int kGainModes = 5;  // optGain(0) .. optGain(4)
// The only mode whose click enables the system-flags frame.
constexpr int kGainAuto = 2;
constexpr std::int32_t kZeroShiftBit = 1;  // bit 0 of the option word

constexpr char kLBetaCaption[] = "L Beta selections";
constexpr char kLBetaUnused[] = " NOT USED";

// clang-format off
constexpr ui::ControlEntry kControls[] = {
    {.kind = ControlKind::kCheckBox, .name = "ChkOpt", .index = 0, .caption = "&Warning Beep", .left = 120, .top = 0, .width = 1815, .height = 240},
    {.kind = ControlKind::kCheckBox, .name = "ChkOpt", .index = 4, .caption = "Update X-Ray Tube", .left = 2040, .top = 0, .width = 1815, .height = 240},
    {.kind = ControlKind::kCheckBox, .name = kIgnoreGain, .caption = "Ignore PDZ Gain", .left = 2040, .top = 240, .width = 1815, .height = 240, .visible = false},
    {.kind = ControlKind::kFrame, .name = kFrameGain, .caption = "Gain", .left = 60, .top = 480, .width = 2235, .height = 855},
    {.kind = ControlKind::kOptionButton, .name = "optGain", .index = 0, .caption = "None", .parent = kFrameGain, .left = 60, .top = 285, .width = 765, .height = 195},
    {.kind = ControlKind::kOptionButton, .name = "optGain", .index = 1, .caption = "Shift", .parent = kFrameGain, .left = 870, .top = 285, .width = 690, .height = 195},
    {.kind = ControlKind::kOptionButton, .name = "optGain", .index = 2, .caption = "Auto", .parent = kFrameGain, .left = 60, .top = 555, .width = 675, .height = 195, .visible = false},
    {.kind = ControlKind::kOptionButton, .name = "optGain", .index = 3, .caption = "Temperature", .parent = kFrameGain, .left = 870, .top = 555, .width = 1305, .height = 195},
    {.kind = ControlKind::kOptionButton, .name = "optGain", .index = 4, .caption = "BasePeak", .parent = kFrameGain, .left = 1440, .top = 120, .width = 1095, .height = 195, .visible = false},
    {.kind = ControlKind::kFrame, .name = kFrameFlags, .caption = "System Flags", .left = 2280, .top = 600, .width = 1575, .height = 615, .visible = false},
    {.kind = ControlKind::kCheckBox, .name = "chkSysFlag", .index = 1, .caption = "Auto &Zero Shift", .parent = kFrameFlags, .left = 120, .top = 240, .width = 1400, .height = 240},
    {.kind = ControlKind::kLabel, .name = "ZLab1", .index = 3, .caption = "Start Kev for Compton:", .left = 120, .top = 1395, .width = 1680, .height = 240},
    {.kind = ControlKind::kTextBox, .name = "CpTxt", .index = 0, .left = 1800, .top = 1365, .width = 1000, .height = 285},
    {.kind = ControlKind::kLabel, .name = "ZLab1", .index = 4, .caption = "End Kev for Compton:", .left = 120, .top = 1740, .width = 1680, .height = 240},
    {.kind = ControlKind::kTextBox, .name = "CpTxt", .index = 1, .left = 1800, .top = 1740, .width = 1000, .height = 285},
    {.kind = ControlKind::kCommandButton, .name = "CmdOpt", .index = 1, .caption = "&Cancel", .left = 3000, .top = 1320, .width = 780, .height = 375},
    {.kind = ControlKind::kCommandButton, .name = "CmdOpt", .index = 0, .caption = "&OK", .left = 3000, .top = 1800, .width = 780, .height = 375},
    {.kind = ControlKind::kLabel, .name = "ZLab1", .index = 0, .caption = kLBetaCaption, .left = 915, .top = 2160, .width = 1290, .height = 195},
    {.kind = ControlKind::kCheckBox, .name = "ChkOpt", .index = 3, .caption = "&Auto Save Mca", .left = 6120, .top = 1920, .width = 1815, .height = 240, .visible = false},
};
// clang-format on

// The L-beta elements the list offers: the first entries of the parameter file's list, at most one
// per bit of the mask. Null with a count of 0 while there is no list.
std::pair<const std::int16_t*, int> LBetaElements() {
  // Only a one-dimensional array of 16-bit elements with data counts as a list; anything else
  // shows an empty list.
  const SAFEARRAY* list = gLBetaList;
  if (list == nullptr || list->cDims != 1 || list->cbElements != sizeof(std::int16_t) || list->pvData == nullptr)
    return {nullptr, 0};
  // Capped at kLBetaMaxEntries because the mask has 16 bits; a list of 20 entries shows only the
  // first 16.
  const auto count = static_cast<int>(std::min<std::uint32_t>(list->rgsabound[0].cElements, kLBetaMaxEntries));
  return {static_cast<const std::int16_t*>(list->pvData), count};
}

// The library's symbol with the leading and trailing spaces removed; an empty or all-space symbol
// gives "".
std::string ElementSymbol(std::int16_t z) {
  // An atomic number below 1 has no entry; as an unsigned number it lies far beyond the table.
  VARIANT text = Q5_QUARNEX(EnergyTable_Abrev)(static_cast<std::uint32_t>(std::max<std::int16_t>(z, 0)));
  std::string symbol = TakeVariantText(text);
  const auto first = symbol.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  // For " Fe ": first is 1 and the last non-space is 2, so substr(1, 2) gives "Fe".
  return symbol.substr(first, symbol.find_last_not_of(' ') - first + 1);
}

}  // namespace

// The design rows without listLBeta, which the window provides through EdOptnWindow.
std::span<const ui::ControlEntry> EdOptnControls() { return kControls; }

// Every handler captures this, so the object must outlive the controls' and the window's use of
// them; copying is deleted for that reason.
OtherOptions::OtherOptions(ui::FormControls& controls, EdOptnWindow& window) : controls_(controls), window_(window) {
  for (int i = 0; i < kGainModes; ++i)
    controls_.SetHandler(ui::ControlName("optGain", i), [this, i] { optGain_Click(i); });
  // Only ChkOpt 0, 3 and 4 exist in the design.
  for (int i : {0, 3, 4}) controls_.SetHandler(ui::ControlName("ChkOpt", i), [this, i] { ChkOpt_Click(i); });
  controls_.SetHandler(kIgnoreGain, [this] { ChkIgnorePDZGain_Click(); });
  controls_.SetHandler(kZeroShift, [this] { chkSysFlag_Click(1); });
  controls_.SetHandler(kOK, [this] { CmdOpt_Click(0); });
  controls_.SetHandler(kCancel, [this] { CmdOpt_Click(1); });
  window_.SetLBetaHandler([this] { listLBeta_Click(); });
}

// Always reads slot 0 (spectrum A), whatever gSpecIndex is; OK writes to the same slot.
void OtherOptions::Form_Load() {
  const PDZ_Header& record = gPDZHeader[0];

  beep_ = gWarningBeep;
  // Cleared at each load, so a change from an earlier session does not carry into this one's OK.
  lBetaChanged_ = false;

  {
    // The entries the record's mask chooses are shown chosen; that is no change of the choice.
    const ui::FlagScope loading(loading_);
    // While loading_ is set, listLBeta_Click ignores the handler runs that LBeta_SetSelected
    // triggers below.
    const auto [elements, count] = LBetaElements();
    window_.LBeta_SetColumns(count);
    for (int i = 0; i < count; ++i) {
      window_.LBeta_AddItem(ElementSymbol(elements[i]));
      // Bit i of the mask selects entry i: a mask of 5 (binary 101) selects entries 0 and 2.
      if (((record.LBetaMask >> i) & 1u) != 0) window_.LBeta_SetSelected(i, true);
    }
  }

  updateTube_ = gUpdateXRayTube;
  // The box is ticked only for exactly 1; any other value shows unticked.
  controls_.SetValue(kUpdateTube, BoxValue(gUpdateXRayTube == 1));
  controls_.SetValue(kBeep, BoxValue(gWarningBeep == 1));

  systemFlags_ = record.SystemFlags;
  // Only bit 0 is shown; the other bits stay in systemFlags_ and go back unchanged on OK.
  controls_.SetValue(kZeroShift, BoxValue((systemFlags_ & kZeroShiftBit) != 0));

  ignoreGain_ = gIgnorePDZGain;
  controls_.SetValue(kIgnoreGain, BoxValue(gIgnorePDZGain));

  // A mode no option stands for (a damaged file's) selects none and stays until the user picks one.
  gainMode_ = record.GainMode;
  // For a mode outside 0..4, no option is ticked and the frame is disabled; gainMode_ keeps the
  // record's value, so OK writes it back unless the user picks an option.
  if (gainMode_ >= 0 && gainMode_ < kGainModes) {
    controls_.SetValue(ui::ControlName("optGain", gainMode_), kTicked);
  } else {
    controls_.SetEnabled(kFrameFlags, false);
  }

  // The record holds eV and the boxes show keV: 18500 eV shows as 18.5.
  controls_.SetText(kComptonStart, vbrt::ShortestText(record.Compton_Start / 1000.0));
  controls_.SetText(kComptonEnd, vbrt::ShortestText(record.Compton_End / 1000.0));

  // Without the L-beta rule the caption carries " NOT USED"; the list stays usable.
  controls_.SetCaption(kLBetaLabel,
                       gLBetaRule ? std::string(kLBetaCaption) : std::string(kLBetaCaption) + kLBetaUnused);
}

void OtherOptions::optGain_Click(int index) {
  gainMode_ = static_cast<std::int16_t>(index);
  // Picking Shift (1) disables the frame again; only Auto (2) enables it.
  controls_.SetEnabled(kFrameFlags, index == kGainAuto);
}

void OtherOptions::ChkOpt_Click(int index) {
  if (index == 0) {
    // The box state is stored as given and reaches gWarningBeep only on OK.
    beep_ = static_cast<std::int16_t>(controls_.Value(kBeep));
  } else if (index == 4) {
    updateTube_ = static_cast<std::uint8_t>(controls_.Value(kUpdateTube));
  }
  // "Auto Save Mca" (3) does nothing.
}

void OtherOptions::ChkIgnorePDZGain_Click() { ignoreGain_ = controls_.Value(kIgnoreGain) != 0; }

// The design has only box 1; any other index leaves the flags alone.
void OtherOptions::chkSysFlag_Click(int index) {
  if (index != 1) return;
  // Cleared first, then set only when ticked, so bit 0 follows the box; with flags 6, ticking
  // gives 7 and clearing gives 6.
  systemFlags_ &= ~kZeroShiftBit;
  if (controls_.Value(kZeroShift) != 0) systemFlags_ |= kZeroShiftBit;
}

// Without the rule no change is marked, so OK skips the menu-bar update; the mask is still stored.
void OtherOptions::listLBeta_Click() {
  if (loading_) return;
  if (gLBetaRule) lBetaChanged_ = true;
}

// Any index other than 0 closes without storing anything.
void OtherOptions::CmdOpt_Click(int index) {
  if (index == 0) {
    OK();
  } else {
    window_.Close();
  }
}

void OtherOptions::OK() {
  PDZ_Header& record = gPDZHeader[0];

  gWarningBeep = beep_;

  // The boxes' keV text goes back to eV: "18.5" becomes 18500.
  record.Compton_Start = vbrt::Val(controls_.Text(kComptonStart)) * 1000.0;
  record.Compton_End = vbrt::Val(controls_.Text(kComptonEnd)) * 1000.0;
  record.GainMode = gainMode_;
  record.SystemFlags = systemFlags_;
  // This first push gives the library the new window, gain mode and flags before the check and
  // Calc_Peak use them.
  Q5_QUARNEX(PDZ_Header_Update)(0, &record);

  // The check works on the current slot's record, which need not be this one.
  eval::Compton_Range_Check();
  // Runs after the check, so a window the check replaced is the one the peaks are computed from.
  Q5_QUARNEX(Calc_Peak)();

  gIgnorePDZGain = ignoreGain_;

  // Built from the list as it stands now: with entries 1 and 3 selected, the mask is binary 1010 =
  // 10.
  std::uint16_t mask = 0;
  // Capped at 16 so that 1u << i stays inside the 16-bit mask.
  const int entries = std::min(window_.LBeta_Count(), kLBetaMaxEntries);
  for (int i = 0; i < entries; ++i) {
    if (window_.LBeta_Selected(i)) mask = static_cast<std::uint16_t>(mask | (1u << i));
  }
  record.LBetaMask = mask;
  // When the current slot is 0, the check may have changed the record's window after the first
  // push; the push below carries that change along with the mask.
  if (gLBetaRule) ElementLines_MarkLBeta(mask);
  // The library holds the final record.
  Q5_QUARNEX(PDZ_Header_Update)(0, &record);

  // The hook is skipped when the view installed none.
  if (const auto& refresh = eval::EvaluationView().Spectrum_AfterChange) refresh();

  if (lBetaChanged_) {
    // Only a marked L-beta change rebuilds the menu bar's sorting.
    if (MainForm* form = CurrentMainForm()) form->UpdateMenuBar_SortConc(-1);
  }
  gUpdateXRayTube = updateTube_;

  // OK closes as well, after every value is stored.
  window_.Close();
}

}  // namespace q5::eval
