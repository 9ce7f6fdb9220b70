#include "spectrum_view/overlay.h"

#include <algorithm>
#include <cmath>

#include "program/globals.h"
#include "program/library_binder.h"
#include "program/main_form.h"
#include "program/spectrum_utils.h"
#include "spectrum_library/header_records.h"
#include "spectrum_library/library_info.h"
#include "spectrum_view/view_services.h"
#include "spectrum_view/view_text.h"

namespace q5::view {

using namespace q5::app;

namespace {

std::size_t CurrentSlot() { return gSpecIndex == 1 ? 1 : 0; }

}  // namespace

void CurrentSpectrum_Clear() {
  const std::size_t cur = CurrentSlot();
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

void comboboxOverLay_Click() {
  MainForm* form = CurrentMainForm();
  if (form == nullptr) return;
  // A selector without a selection (-1) stays on slot A.
  const std::int16_t index = form->OverlayListIndex();
  gSpecIndex = static_cast<std::int16_t>(index > 0 ? index % 2 : 0);
  MaxCounts_Update();
  TubeLabel_Update();
  form->EdsSpect();
  SpectrumName_Show();
  if (!gTestRunning) DurationText_Update();
  StatusBars_Update();
}

}  // namespace q5::view
