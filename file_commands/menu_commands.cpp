/*
 * Main-window commands that share one piece of state, gMenuForm, and otherwise reach the program
 * through core::CurrentMainForm(), the slot headers in core::gPDZHeader and the library calls
 * behind Q5_QUARNEX. The tube commands build one box text from a tube record and its filter
 * layers. The ZEL switches keep the menu check mark and the current header's byte in step. The lab
 * box counts typed characters against kHiddenWord, and only a full match reaches QUM_Init, after
 * which AdjustQUM_Settings, the resize and the option window follow in that order.
 */
#include "file_commands/menu_commands.h"

#include <string_view>

#include "evaluation/eval_services.h"
#include "evaluation/eval_windows.h"
#include "platform/ui/dialogs.h"
#include "platform/vbrt/numbers.h"
#include "platform/win32/text.h"
#include "program/globals.h"
#include "program/library_binder.h"
#include "program/main_form.h"
#include "program/variant_text.h"
#include "spectrum_library/element_lines.h"
#include "spectrum_library/energy_table.h"
#include "spectrum_library/header_records.h"
#include "spectrum_library/library_info.h"
#include "spectrum_view/peak_id.h"

namespace q5::files {

namespace {

// The byte values written into a tube switch; the PDZ load ticks the menu only for exactly 255.
constexpr std::uint8_t kSwitchOn = 255;
constexpr std::uint8_t kSwitchOff = 0;
// From this FPGA version on the instrument adjusts its energy scale itself.
constexpr std::uint8_t kSelfCalibratingXilinx = 9;
// The NUL terminator is not counted, so "QRT7" gives 4.
constexpr std::int32_t kHiddenWordLength = sizeof kHiddenWord - 1;

// Put back to its defaults by MenuForm_Reset.
MenuFormState gMenuForm;

// The current slot's header entry; null for a slot index the program does not have.
PDZ_Header* CurrentHeader() {
  // An index outside the header table yields null, so callers skip any header change instead of
  // indexing past it.
  if (core::gSpecIndex < 0 || core::gSpecIndex >= static_cast<std::int16_t>(core::gPDZHeader.size())) return nullptr;
  return &core::gPDZHeader[static_cast<std::size_t>(core::gSpecIndex)];
}

// Any nonzero byte reads as checked, not only kSwitchOn.
std::string CheckedText(std::uint8_t value) { return value != 0 ? "Checked" : "NOT Checked"; }

// The element symbol of an atomic number: the first two characters of its first line's name,
// without blanks ("C Ka1" gives "C").
std::string ElementSymbol(std::int16_t z) {
  VARIANT text;
  VariantInit(&text);
  Q5_QUARNEX(EnergyLinetoString)(z, 0, &text);
  std::string symbol;
  for (char c : core::TakeVariantText(text).substr(0, 2))
    if (c != ' ') symbol.push_back(c);
  return symbol;
}

void ToggleTubeSwitch(const std::string& item, std::uint8_t XRayTubeSettings::*field) {
  core::MainForm* form = core::CurrentMainForm();
  if (form == nullptr) return;
  // The new state is the inverse of the menu's mark, not of the header byte, so the menu leads;
  // the mark still flips when no header slot exists.
  const bool checked = !form->MenuChecked(item);
  form->SetMenuChecked(item, checked);
  if (PDZ_Header* header = CurrentHeader()) header->Tube.*field = checked ? kSwitchOn : kSwitchOff;
}

std::string InstrumentName(std::uint32_t slot) {
  VARIANT text;
  VariantInit(&text);
  Q5_QUARNEX(InstName_Read)(slot, &text);
  return core::TakeVariantText(text);
}

}  // namespace

MenuFormState& MenuForm() { return gMenuForm; }

void MenuForm_Reset() { gMenuForm = MenuFormState{}; }

void M1Setup_Click() {
  view::AuxForms_Unload();
  // Short-circuit: the FPGA version is asked for only when the energy adjustment's settings were
  // read.
  const bool selfCalibrating = core::gEnergyAdjIniOK && Q5_QUARNEX(Xilinx_Ver)() >= kSelfCalibratingXilinx;
  if (core::MainForm* form = core::CurrentMainForm()) form->SetMenuEnabled("MsCal", !selfCalibrating);
}

void MnEnergyCal_Click() {
  core::gEnergyCalOpen = true;
  eval::PdCalb_Show();
}

std::string TubeSettings_Text(const XRayTubeSettings& tube, std::span<const FilterLayer> layers) {
  const std::string crlf = "\r\n";
  std::string text = "High Voltage = " + std::to_string(tube.HV) + crlf;
  text += "Filament Current = " + std::to_string(tube.Current) + crlf;
  text += "High Voltage ADC = " + vbrt::ShortestText(tube.HVADC) + crlf;
  text += "Filament Current ADC = " + vbrt::ShortestText(tube.CurADC) + crlf;
  text += "Filament Current scaler = " + CheckedText(tube.Toggle) + crlf;
  text += "Pulse Length = " + std::to_string(tube.PulseLength) + crlf;
  text += "Pulse Period = " + std::to_string(tube.PulsePeriod);
  // Instrument mode lists filter layers; otherwise the ZEL switches are listed instead.
  if (Q5_QUARNEX(Q5Mode_Get)() != 0) {
    text += crlf + "Filter = " + std::to_string(tube.Filter);
    const std::uint32_t entries = Q5_QUARNEX(EnergyTable_TotalEntries)();
    for (const FilterLayer& layer : layers) {
      // Layers whose Z is 0, negative or beyond the table's entries are left out, so unused layer
      // rows print nothing.
      if (layer.Z < 1 || static_cast<std::uint32_t>(layer.Z) > entries) continue;
      text += crlf + ElementSymbol(layer.Z) + " " + std::to_string(layer.Thickness) + "\u00b5m";
    }
  } else {
    text += crlf + "Times2 = " + CheckedText(tube.Times2);
    text += crlf + "ExtActual = " + CheckedText(tube.ExtActuals);
  }
  return text;
}

void TubeSettings_Show(const XRayTubeSettings& tube, const std::string& title, std::span<const FilterLayer> layers) {
  ui::CurrentDialogs().MsgBox(TubeSettings_Text(tube, layers), ui::kVbOkOnly, title + " Tube settings");
}

void mnuLiveSettings_Click() {
  const XRayTubeSettings tube = core::gXRayTube;
  std::span<const FilterLayer> layers;
  // The filter table has rows for filters 1 to 5 only.
  if (tube.Filter >= 1 && tube.Filter <= link::kFilterCount) layers = core::gFilterSpecs[tube.Filter - 1u];
  TubeSettings_Show(tube, "Current", layers);
}

void mnuPDZSettings_Click() {
  const PDZ_Header* header = CurrentHeader();
  if (header == nullptr) return;
  const PDZ_Header shown = *header;
  TubeSettings_Show(shown.Tube, "X-Ray", shown.FilterLayers);
}

void mnuZELTimes2_Click() { ToggleTubeSwitch("mnuZELTimes2", &XRayTubeSettings::Times2); }

void mnuZELExtActuals_Click() { ToggleTubeSwitch("mnuZELExtActuals", &XRayTubeSettings::ExtActuals); }

void LabWait_Click() {
  const auto slot = static_cast<std::uint32_t>(core::gSpecIndex);
  const std::string answer =
      ui::CurrentDialogs().InputBox("Enter a name (8 char max):", "Instrument File", InstrumentName(slot));
  // An empty answer changes nothing, neither the library's name nor the label.
  if (answer.empty()) return;
  // The library takes the name in the system's ANSI code page.
  const std::string ansi = win32::Utf16ToAnsi(win32::Utf8ToUtf16(answer));
  Q5_QUARNEX(InstName_Update)(slot, ansi.c_str());
  // The label is read back from the library, so it shows the name as stored rather than as typed.
  if (core::MainForm* form = core::CurrentMainForm()) form->SetInstNameLabel(InstrumentName(slot));
}

void TxtLab_KeyPress(std::int16_t KeyAscii) {
  core::MainForm* form = core::CurrentMainForm();
  if (form == nullptr || form->MenuVisible("M1Qrt7")) return;
  std::int32_t& position = gMenuForm.nHiddenWordPos;
  // Out-of-range positions restart at 1, keeping the index into kHiddenWord within its four
  // letters.
  if (position < 1 || position > kHiddenWordLength) position = 1;
  // Q, R, T, 7 take the position from 1 to 5. Q then X drops it back to 1, and the X itself is not
  // tested against Q.
  if (KeyAscii == static_cast<unsigned char>(kHiddenWord[position - 1])) {
    ++position;
  } else {
    position = 1;
  }
  // Only a position past the last letter, 5 here, goes on to start the evaluation.
  if (position <= kHiddenWordLength) return;
  // A nonzero answer means it did not start; the word must be typed in full again.
  if (eval::QUM_Init() != 0) {
    position = 1;
    return;
  }
  AdjustQUM_Settings();
  // The resize runs after the status bar is shown, so the new layout counts it.
  form->Form_Resize();
  eval::frmQUM_Show();
}

void AdjustQUM_Settings() {
  core::MainForm* form = core::CurrentMainForm();
  if (form == nullptr) return;
  form->SetMenuVisible("M1Qrt7", true);
  form->SetMenuVisible("M1Samples", true);
  form->SetStatusBar2Visible(true);
}

}  // namespace q5::files
