#include "spectrum_view/peak_id.h"

#include <algorithm>
#include <limits>

#include "platform/win32/text.h"
#include "program/globals.h"
#include "program/library_binder.h"
#include "program/main_form.h"
#include "program/spectrum_utils.h"
#include "spectrum_library/element_lines.h"
#include "spectrum_library/energy_table.h"
#include "spectrum_view/element_line_drawing.h"
#include "spectrum_view/element_line_list.h"
#include "spectrum_view/view_services.h"

namespace q5::view {

using namespace q5::core;

namespace {

constexpr std::int16_t kKeyEnter = 13;
constexpr std::int16_t kMovePointer = 5;  // the four-way move pointer

constexpr std::int16_t kCommandAdd = 1;
constexpr std::int16_t kCommandClearAll = 2;
constexpr std::int16_t kCommandDelete = 3;

constexpr std::int16_t kFirstLineK = 0;
constexpr std::int16_t kFirstLineL = 5;
constexpr std::int16_t kFirstLineM = 15;

// What the library reads from a text: an element and a line index, -1 each where it reads none. The
// library reads single-byte text, as the user's text is converted for it.
struct ParsedLine {
  std::int32_t z = -1;
  std::int32_t line = -1;
};

ParsedLine ParseText(const std::string& text) {
  const std::string ansi = win32::Utf16ToAnsi(win32::Utf8ToUtf16(text));
  ParsedLine parsed;
  Q5_QUARNEX(String2EnergyLine)(ansi.c_str(), &parsed.z, &parsed.line);
  return parsed;
}

// Both answers fit 16 bits: -1, an atomic number of the table, or a line index.
ElementLine ToElementLine(const ParsedLine& parsed) {
  const auto narrow = [](std::int32_t v) {
    return static_cast<std::int16_t>(std::clamp<std::int32_t>(v, std::numeric_limits<std::int16_t>::min(),
                                                              std::numeric_limits<std::int16_t>::max()));
  };
  return ElementLine{narrow(parsed.z), narrow(parsed.line)};
}

void SetDelEnabled(bool enabled) {
  if (MainForm* form = CurrentMainForm()) form->SetDelEnabled(enabled);
}

void SetElemEnabled(bool enabled) {
  if (MainForm* form = CurrentMainForm()) form->SetElemEnabled(enabled);
}

void Redraw() {
  if (MainForm* form = CurrentMainForm()) form->EdsSpect();
}

// Selects an item of the selector from code and runs its click, as the user's choice does.
void EmList_Choose(MainForm& form, std::int32_t item) {
  form.EmListSelect(item);
  CmbEmList_Click();
}

void PkIdBar_Remove(MainForm& form) {
  form.SetPkIdBarVisible(false);
  gPeakIDOn = form.PeriodicTableVisible();
  // Recolours the markers while peak identification stays on, hides them otherwise.
  form.Spectrum_DrawGrid();
}

void PkIdBar_MoveMode(MainForm& form) {
  form.SetSpecMousePointer(gPkIdMoveMode ? gSavedMousePointer : kMovePointer);
  gPkIdMoveMode = !gPkIdMoveMode;
}

// Removes the selected line: the selector's item and the list's own entry at the same place (the
// entry is not rebuilt from the item's text, which would lose a line the selector cannot name).
void SelectedLine_Delete(MainForm& form) {
  const std::int32_t index = gEmListIndex;
  if (index < 0 || index >= form.EmListCount()) return;
  form.EmListRemoveItem(index);
  const auto entry = static_cast<std::size_t>(index) + 1;
  if (entry < gElementLines.size()) gElementLines.erase(gElementLines.begin() + static_cast<std::ptrdiff_t>(entry));
  gNumElementLines = static_cast<std::int16_t>(std::max<std::int32_t>(gNumElementLines - 1, 0));
  if (form.EmListCount() > 0) {
    ElementLineArrays_Resize();
    EmList_Choose(form, 0);
  } else {
    PeakID_Clear(1);
  }
  form.EdsSpect();
}

}  // namespace

std::int16_t LineSeries_Of(std::int16_t line) {
  if (line < kFirstLineL) return 0;
  return line < kFirstLineM ? 1 : 2;
}

std::int16_t LineSeries_FirstLine(std::int16_t series) {
  switch (series) {
    case 1: return kFirstLineL;
    case 2: return kFirstLineM;
    default: return kFirstLineK;
  }
}

void TxtPkId_SetText(const std::string& text) {
  MainForm* form = CurrentMainForm();
  if (form == nullptr || form->PkIdText() == text) return;
  form->SetPkIdText(text);
  TxtPkId_Change();
}

void M1PeakID_Click() {
  MainForm* form = CurrentMainForm();
  if (form == nullptr) return;
  form->SetPkIdBarVisible(true);
  gPeakIDOn = true;
  // The text and the list's first line set the current line whatever the library reads, also -1.
  if (const std::string text = form->PkIdText(); !text.empty()) gCurrentLine[1] = ToElementLine(ParseText(text));
  if (gNumElementLines > 0) {
    ElementLineCombo_Fill();
    if (form->EmListCount() > 0) {
      gCurrentLine[1] = ToElementLine(ParseText(form->EmListItem(0)));
      EmList_Choose(*form, 0);
    }
  }
  std::int16_t step = 0;
  PeakID_StepLine(step);
  form->EdsSpect();
}

void CmdPkID_Click(std::int16_t index) {
  MainForm* form = CurrentMainForm();
  if (form == nullptr) return;
  form->SetDelEnabled(false);
  std::int16_t step = 0;
  switch (index) {
    case 1: PeakID_Command(kCommandAdd); break;
    case 2: PeakID_Command(kCommandClearAll); break;
    case 3: PeakID_Command(kCommandDelete); break;
    case 4:
      step = -1;
      PeakID_StepLine(step);
      break;
    case 5:
      step = 1;
      PeakID_StepLine(step);
      break;
    case 6: PkIdBar_Remove(*form); break;
    case 7: PkIdBar_MoveMode(*form); break;
    default: break;  // 0 "&Auto": only the disabled "&Del"
  }
}

void CmbEmList_Click() {
  MainForm* form = CurrentMainForm();
  if (form == nullptr) return;
  const std::int32_t index = form->EmListIndex();
  gEmListIndex =
      static_cast<std::int16_t>(std::clamp<std::int32_t>(index, -1, std::numeric_limits<std::int16_t>::max()));
  TxtPkId_SetText(form->EmListItem(index));
  PeakID_ParseLine();
  if (form->EmListCount() > 0) form->SetDelEnabled(true);
}

void CmdPTbl_Click() {
  if (MainForm* form = CurrentMainForm()) form->PeriodicTableShow();
}

void TxtPkId_Change() {
  SetDelEnabled(false);
  SetElemEnabled(true);
}

void TxtPkId_KeyPress(std::int16_t& keyAscii) {
  if (keyAscii != kKeyEnter) return;
  SetElemEnabled(PeakID_ParseLine());
  keyAscii = 0;
}

void TxtPkId_LostFocus() {
  const bool named = PeakID_ParseLine();
  SetElemEnabled(named);
  MainForm* form = CurrentMainForm();
  if (form != nullptr && !named && form->PeriodicTableVisible()) form->PeriodicTableHide();
}

bool PeakID_ParseLine() {
  MainForm* form = CurrentMainForm();
  if (form == nullptr) return true;
  const std::string text = form->PkIdText();
  if (text.empty()) return true;
  const ParsedLine parsed = ParseText(text);
  if (parsed.z <= 0 || parsed.line < 0) return false;
  gCurrentLine[1] = ToElementLine(parsed);
  // The periodic table shows the name and writes it back into the text ("fe" becomes "FeKa1").
  form->UpdateElementName_AtomicNumber(FirstEnergyLine_Name());
  ElementMarkers_Draw();
  return true;
}

void PeakID_AddLine() {
  if (ElementLine_Add()) {
    if (MainForm* form = CurrentMainForm()) form->UpdateMenuBar_SortConc(-1);
    ElementLines_Refresh();
  }
  Redraw();
}

void PeakID_StepLine(std::int16_t& step) {
  SetDelEnabled(false);
  // Held at the 16-bit limits however often "Z-" or "Z+" is pressed.
  const std::int32_t z =
      std::clamp<std::int32_t>(std::int32_t{gCurrentLine[1].Z} + step, std::numeric_limits<std::int16_t>::min(),
                               std::numeric_limits<std::int16_t>::max());
  gCurrentLine[1].Z = static_cast<std::int16_t>(z);
  if (z <= 0 || static_cast<std::uint32_t>(z) > Q5_QUARNEX(EnergyTable_TotalEntries)()) return;
  if (MainForm* form = CurrentMainForm()) form->UpdateElementName_AtomicNumber(FirstEnergyLine_Name());
  ElementMarkers_Draw();
}

void PeakID_Command(std::int16_t command) {
  MainForm* form = CurrentMainForm();
  if (form != nullptr) {
    switch (command) {
      case kCommandAdd:
        if (!form->PkIdText().empty()) PeakID_AddLine();
        break;
      case kCommandClearAll:
        PeakID_Clear(1);
        for (int k = 0; k < kMarkerLineCount; ++k) form->SetMarkerLineVisible(k, false);
        break;
      case kCommandDelete: SelectedLine_Delete(*form); break;
      default: break;
    }
  }
  // The line windows of the intensity table are no longer drawn on the spectrum.
  gShowRoiWindows = false;
}

void AuxForms_Unload() {
  MainForm* form = CurrentMainForm();
  if (form == nullptr) return;
  form->UnloadWindow("PdCalb");
  form->UnloadWindow("EdVisl");
}

void Print_Setup() {
  AuxForms_Unload();
  if (MainForm* form = CurrentMainForm()) form->PrinterSetup();
}

}  // namespace q5::view
