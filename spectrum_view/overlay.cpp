/*
 * Clears a slot and runs the overlay panel's actions on the two display arrays, gDisplaySpectrum
 * (slot A) and gDisplaySpectrum2 (slot B), with their maxima. The current slot comes from
 * gSpecIndex, which OverlaySlot_Select sets from the form's selector. The add and subtract actions
 * share one loop: it writes the combined counts into A and recomputes gDisplayMax. Each action
 * ends by redrawing through the main form, which may be absent; each form call is skipped when it
 * is.
 */
#include "spectrum_view/overlay.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "program/globals.h"
#include "program/library_binder.h"
#include "program/main_form.h"
#include "program/spectrum_utils.h"
#include "spectrum_library/counts.h"
#include "spectrum_library/header_records.h"
#include "spectrum_library/library_info.h"
#include "spectrum_view/display_arrays.h"
#include "spectrum_view/view_services.h"
#include "spectrum_view/view_text.h"

namespace q5::view {

using namespace q5::core;

namespace {

// The pointer shown during the A-to-B copy. OverlayDisplay_Update ends it by restoring
// gSavedMousePointer.
constexpr std::int16_t kHourglassPointer = 11;

// A gSpecIndex of 1 selects slot B. Any other value, including a stray one, selects slot A, so
// gPDZHeader[cur] stays within its two entries.
std::size_t CurrentSlot() { return gSpecIndex == 1 ? 1 : 0; }

void Hourglass_Show() {
  if (MainForm* form = CurrentMainForm()) form->SetMousePointer(kHourglassPointer);
}

// Slot B's display shorter than the spectrum's range was not filled for it: "+" and "-" then leave
// both arrays and the maximum as they are.
bool SlotBDisplay_Covers() {
  // The test is done in signed 64 bits, so an empty array gives -1 rather than wrapping around.
  // For example, gNumChannels 2048 needs at least 2049 elements.
  return static_cast<std::int64_t>(gDisplaySpectrum2.size()) - 1 >= std::int64_t{gNumChannels};
}

template <typename Combine>
void DisplayArrays_Combine(Combine combine) {
  // The return comes before the reset of gDisplayMax, so a refused combine keeps the old maximum.
  if (!SlotBDisplay_Covers()) return;
  gDisplayMax = 0;
  // Positions 0 to gNumChannels - 1 that both arrays hold: A may be shorter than B.
  const std::size_t positions = std::min(
      {static_cast<std::size_t>(std::max(gNumChannels, 0)), gDisplaySpectrum.size(), gDisplaySpectrum2.size()});
  for (std::size_t k = 0; k < positions; ++k) {
    // The sum is taken in 64 bits and then clamped. For example, 2,000,000,000 + 500,000,000 gives
    // 2,500,000,000, which is stored as 2,147,483,647.
    const std::int64_t value = combine(std::int64_t{gDisplaySpectrum[k]}, std::int64_t{gDisplaySpectrum2[k]});
    gDisplaySpectrum[k] = static_cast<std::int32_t>(std::clamp<std::int64_t>(
        value, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
    // The maximum starts from 0, so gDisplayMax is never negative.
    gDisplayMax = std::max(gDisplayMax, gDisplaySpectrum[k]);
  }
}

}  // namespace

// The order matters: the display is cleared, the library slot is emptied, and the header is read
// back into the program's copy for that same slot before the extended header is emptied and the
// picture is redrawn.
void CurrentSpectrum_Clear() {
  const std::size_t cur = CurrentSlot();
  // During a test the text shows the elapsed test seconds with two decimals; otherwise it shows a
  // zero duration.
  gDurationText = gTestRunning ? "RSec:" + NumText(gTestTimeSec, 2) : std::string("LSec:0");
  MainForm* form = CurrentMainForm();
  if (form != nullptr) form->UpdateStatusBar1_Set("RunSec", gDurationText);
  if (cur == 0) {
    ResizeMem(gDisplaySpectrum);
    gDisplayMax = 0;
  } else {
    ResizeMem(gDisplaySpectrum2);
    gDisplayMax2 = 0;
  }
  Q5_QUARNEX(PDZ_Empty)(static_cast<std::uint32_t>(cur));
  Q5_QUARNEX(PDZ_Header_Read)(static_cast<std::uint32_t>(cur), &gPDZHeader[cur]);
  Q5_QUARNEX(PDZ_ExtendedHeader_Empty)(static_cast<std::uint32_t>(cur));
  if (form != nullptr) form->ReDrawSpct();
}

void CmdClear_Click() {
  // Slot A's counts go even while slot B is current; the display cleared is the current slot's.
  Q5_QUARNEX(PDZSpec_Clear)(0);
  CurrentSpectrum_Clear();
}

void OverlaySlot_Select() {
  MainForm* form = CurrentMainForm();
  // A selector without a selection (-1) stays on slot A.
  const std::int16_t index = form != nullptr ? form->OverlayListIndex() : std::int16_t{0};
  // The slot is the list index modulo 2 for positive indexes. For example, index 3 gives slot B
  // and index 2 gives slot A.
  gSpecIndex = static_cast<std::int16_t>(index > 0 ? index % 2 : 0);
  if (form != nullptr) form->PicSpec_SetFocus();
}

void comboboxOverLay_Click() {
  MainForm* form = CurrentMainForm();
  if (form == nullptr) return;
  OverlaySlot_Select();
  MaxCounts_Update();
  TubeLabel_Update();
  form->EdsSpect();
  SpectrumName_Show();
  // Outside a test the duration text follows the newly selected slot.
  if (!gTestRunning) DurationText_Update();
  StatusBars_Update();
}

void OverlayDisplay_Update() {
  MainForm* form = CurrentMainForm();
  if (form != nullptr) form->EdsSpect();
  if (!gTestRunning) {
    DurationText_Update();
    if (form != nullptr) form->UpdateStatusBar1_Set("RunSec", gDurationText);
  }
  // This ends the hourglass for the callers that set it. For the other callers it only sets the
  // saved pointer again.
  if (form != nullptr) form->SetMousePointer(gSavedMousePointer);
}

void OverlayNormalize_Switch() {
  gOverlayNormalize = !gOverlayNormalize;
  if (gOverlayNormalize) {
    // The references are taken once, here; later cursor moves do not change them.
    const float position = gFirstChan + gCursorX * gChanPerPixel;
    // The position is truncated toward zero. For example, gFirstChan 100, gCursorX 50 and
    // gChanPerPixel 2 give channel 200 in both arrays.
    const double k = std::trunc(double{position});
    gCursorCountsA = DisplayAt(gDisplaySpectrum, k);
    gCursorCountsB = DisplayAt(gDisplaySpectrum2, k);
  } else {
    gCursorCountsA = 0;
    gCursorCountsB = 0;
  }
  MaxCounts_Update();
  if (MainForm* form = CurrentMainForm()) form->EdsSpect();
}

void OverlaySpectrum_CopyAtoB() {
  // The hourglass goes up first; OverlayDisplay_Update restores the pointer after the copy.
  Hourglass_Show();
  gDisplaySpectrum2 = gDisplaySpectrum;
  gDisplayMax2 = gDisplayMax;
  gPDZHeader[1] = gPDZHeader[0];
  Q5_QUARNEX(PDZSpec_AtoB)();
  gExtHeader.DurationTime = 0.0f;
  OverlayDisplay_Update();
  gSlotName[1] = gSlotName[0];
}

void OverlaySpectrumB_Clear() {
  gDisplayMax2 = 0;
  ResizeMem(gDisplaySpectrum2);
  OverlayDisplay_Update();
  SpectrumName_Show();
}

void OverlaySpectrum_AddB() {
  DisplayArrays_Combine([](std::int64_t a, std::int64_t b) { return a + b; });
  OverlayDisplay_Update();
}

void OverlaySpectrum_SubtractB() {
  // A difference below zero becomes 0. For example, 30 - 50 stores 0.
  DisplayArrays_Combine([](std::int64_t a, std::int64_t b) { return std::max<std::int64_t>(a - b, 0); });
  OverlayDisplay_Update();
}

void OverlayPanel_Leave() {
  OverlaySlot_Select();
  gOverlayNormalize = false;
  // The references are reset to 0, just as switching normalisation off does.
  gCursorCountsA = 0;
  gCursorCountsB = 0;
  MaxCounts_Update();
  if (MainForm* form = CurrentMainForm()) form->EdsSpect();
}

}  // namespace q5::view
