#include "file_commands/pdz_load.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>

#include "evaluation/eval_services.h"
#include "platform/oleaut/oleaut.h"
#include "platform/win32/message_box.h"
#include "platform/win32/text.h"
#include "program/globals.h"
#include "program/library_binder.h"
#include "program/main_form.h"
#include "program/spectrum_utils.h"
#include "program/variant_text.h"
#include "spectrum_library/calibration.h"
#include "spectrum_library/element_lines.h"
#include "spectrum_library/header_records.h"
#include "spectrum_library/library_info.h"
#include "spectrum_library/pdz_file.h"
#include "spectrum_view/view_services.h"

namespace q5::files {

namespace {

using namespace q5::core;

constexpr std::int16_t kHourglass = 11;
constexpr std::uint32_t kVersionRefused = 0xFFFF;
constexpr std::uint8_t kMenuOn = 255;

// The header of the last good load, with its kept fields.
PDZ_Header mPdzHeader{};

std::function<void()> gAdjustQumSettingsHandler;

void SetPointer(std::int16_t pointer) {
  if (MainForm* form = CurrentMainForm()) form->SetMousePointer(pointer);
}

// The header fields the keep flags protect take the slot's previous values.
void ApplyKeepFlags(const PDZ_Header& previous, PDZ_Header& loaded) {
  const auto& keep = gConvertOptions;
  if (keep[0]) loaded.Compton_Start = previous.Compton_Start;
  if (keep[1]) loaded.Compton_End = previous.Compton_End;
  if (keep[2]) loaded.IntensityRatioMode = previous.IntensityRatioMode;
  if (keep[3]) loaded.LBetaMask = previous.LBetaMask;
  if (keep[4] || gIgnorePDZGain) {
    loaded.GainMode = previous.GainMode;
    loaded.GainFactor = previous.GainFactor;
    loaded.ZeroIntercept = previous.ZeroIntercept;
  }
  if (keep[5]) {
    loaded.eVCh = previous.eVCh;
    loaded.StarteV = previous.StarteV;
    loaded.ChannelStart = previous.ChannelStart;
  }
  if (keep[6] || gIgnorePDZGain) loaded.SystemFlags = previous.SystemFlags;
  if (keep[7]) std::memcpy(loaded.InstName, previous.InstName, sizeof loaded.InstName);
}

std::string InstrumentName(std::uint32_t slot) {
  VARIANT text;
  VariantInit(&text);
  Q5_QUARNEX(InstName_Read)(slot, &text);
  return TakeVariantText(text);
}

// The end of every load that got as far as the read: the instrument label and the dual flag.
void FinishLoad(std::uint32_t slot) {
  std::string name = InstrumentName(slot);
  if (name.empty()) name = "INST FILE #";
  if (MainForm* form = CurrentMainForm()) form->SetInstNameLabel(name);
  gDualPDZ = Q5_QUARNEX(IsDualPDZ)() != 0;
  SetPointer(gSavedMousePointer);
}

void LoadPdzFileSteps() {
  MainForm* form = CurrentMainForm();
  // A running measurement stops before anything of the slot changes.
  if (form != nullptr && form->CmdStopVisible()) form->cmdStop_Click();

  gPdzLoaded = false;
  SetPointer(kHourglass);

  FilePath_Split();
  gRunName = gSampleName;
  std::string errorText;

  // Slot B of an earlier dual file must not survive next to a single spectrum.
  if (gDualPDZ) {
    ResizeMem(gDisplaySpectrum2);
    gDisplayMax2 = 0;
    Q5_QUARNEX(PDZ_Empty)(1);
    Q5_QUARNEX(PDZ_ExtendedHeader_Empty)(1);
  }

  const auto slot = static_cast<std::uint32_t>(gSpecIndex);
  // The library refuses any other slot number (87); the program keeps headers for slots 0 and 1 only.
  PDZ_Header* entry = slot <= 1 ? &gPDZHeader[slot] : nullptr;
  // The slot's header as it stands: a failed load puts it back, so neither a refused file's header
  // nor the emptied one of a failed read is left for the next save or load to take.
  const PDZ_Header before = entry != nullptr ? *entry : PDZ_Header{};
  const std::uint32_t result = Q5_QUARNEX(ReadPDZFile)(slot, gFileName.c_str());
  if (result == kVersionRefused) {
    PDZ_Header refused{};
    Q5_QUARNEX(PDZ_Header_Read)(slot, &refused);
    errorText = "Version number " + std::to_string(refused.FormatVersion) + " for " + gFileName + " is not valid.";
  } else if (result != 0 || entry == nullptr) {
    errorText = "Error reading " + gFileName;
  }

  if (!errorText.empty()) {
    // The header of before goes back into the slot ahead of the clear, whose redraw reads the slot's
    // header: the refused file's numbers must not reach the cursor readout or the status bars.
    if (entry != nullptr) {
      *entry = before;
      Q5_QUARNEX(PDZ_Header_Update)(slot, entry);
    }
    view::CurrentSpectrum_Clear();
    if (entry != nullptr) {
      *entry = before;
      Q5_QUARNEX(PDZ_Header_Update)(slot, entry);
    }
    gSlotName[0] = gRunName;
    view::SpectrumName_Show();
    win32::ShowMessageBox(errorText, "PDZ Read Error", win32::kMbOk | win32::kMbIconError);
    FinishLoad(slot);
    return;
  }

  Q5_QUARNEX(PDZ_Header_Read)(slot, &mPdzHeader);
  ApplyKeepFlags(*entry, mPdzHeader);
  gUpdateXRayTube = std::min<std::uint8_t>(mPdzHeader.TubeUpdateFlag, 1);
  *entry = mPdzHeader;
  Q5_QUARNEX(PDZ_Header_Update)(slot, entry);

  const bool instrumentMode = Q5_QUARNEX(Q5Mode_Get)() != 0;
  Q5_QUARNEX(WindowWidthPercent_Set)(instrumentMode ? 60 : 100);
  if (form != nullptr) {
    form->SetMenuChecked("mnuZELExtActuals", entry->Tube.ExtActuals == kMenuOn);
    form->SetMenuChecked("mnuZELTimes2", entry->Tube.Times2 == kMenuOn);
    form->SetMenuVisible("mnuZELExtActuals", !instrumentMode);
    form->SetMenuVisible("mnuZELTimes2", !instrumentMode);
  }

  if (entry->FormatVersion <= 0) {
    SetPointer(gSavedMousePointer);
    return;
  }

  if (entry->SystemFlags != 0 && form != nullptr && !form->StatusBar2Visible()) {
    if (eval::QUM_Init() == 0 && gAdjustQumSettingsHandler) gAdjustQumSettingsHandler();
  }

  EnergyOffset_Update();
  eval::Compton_Range_Check();
  SpectrumBuffers_Resize();
  gPdzLoaded = true;
  gLastPdzFile = gFileName;

  if (gLBetaRule) ElementLines_MarkLBeta(entry->LBetaMask);
  view::DisplayScale_Recalc();
  view::Spectrum_AfterChange();
  view::TubeLabel_Update();

  FinishLoad(slot);
}

}  // namespace

void SetAdjustQumSettingsHandler(std::function<void()> handler) { gAdjustQumSettingsHandler = std::move(handler); }

void LoadPdzFile() {
  try {
    LoadPdzFileSteps();
  } catch (...) {
    // A failure outside the read (a missing library) must not leave the hourglass behind.
    SetPointer(gSavedMousePointer);
    throw;
  }
}

bool PdzFile_LoadFailed() {
  LoadPdzFile();
  return !gPdzLoaded;
}

}  // namespace q5::files
