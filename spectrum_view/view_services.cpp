#include "spectrum_view/view_services.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string_view>

#include "evaluation/pd_calb.h"
#include "evaluation/temp_cor.h"
#include "program/globals.h"
#include "program/library_binder.h"
#include "program/main_form.h"
#include "program/spectrum_utils.h"
#include "program/variant_text.h"
#include "spectrum_library/element_lines.h"
#include "spectrum_library/header_records.h"
#include "spectrum_library/library_info.h"
#include "spectrum_view/view_text.h"

namespace q5::view {

using namespace q5::core;

namespace {

// The slot the other calls work on; a damaged index never reaches the header array or the library.
std::size_t CurrentSlot() { return gSpecIndex == 1 ? 1 : 0; }

std::string TrimBlanks(std::string_view text) {
  const auto first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(' ');
  return std::string(text.substr(first, last - first + 1));
}

}  // namespace

void MaxCounts_Update() { gMaxCounts = gDisplayMax >= gDisplayMax2 ? gDisplayMax : gDisplayMax2; }

void SpectrumName_Show() {
  const std::size_t cur = CurrentSlot();
  MainForm* form = CurrentMainForm();
  std::string name = gSlotName[cur];
  if (form != nullptr && form->OverlayListIndex() > 1) name += "/" + gSlotName[1 - cur];
  if (Q5_QUARNEX(IsDualPDZ)() != 0) name += " Dual";
  if (form != nullptr) form->SetLabText(name);
}

void DisplayScale_Recalc() {
  if (!gPdzLoaded) return;
  const PDZ_Header& record = gPDZHeader[0];
  const double channels = record.NumChannels;
  double zoomMin = NAN;
  if (ChannelAxisShown()) {
    gAxisScale = 1.0f;
    zoomMin = double{gPicWidth} * 4.0 / channels;
  } else {
    // A record whose energy step gives no positive finite scale has no display scale at all: 0, which
    // the re-binning and the drawers take as "nothing to place".
    const double scale = record.eVCh / kDisplayPositionsPerChannel;
    gAxisScale = scale > 0.0 && scale <= std::numeric_limits<float>::max() ? static_cast<float>(scale) : 0.0f;
    const double topEnergy = (channels - record.ChannelStart) * record.eVCh + record.StarteV;
    // A record without a usable energy range (no channels, no gain) gives no zoom; the last one stays.
    if (gAxisScale > 0.0f && topEnergy > 0.0) zoomMin = double{gPicWidth} * 4.0 * double{gAxisScale} / topEnergy;
  }
  if (zoomMin >= 0.0 && zoomMin <= std::numeric_limits<float>::max()) gZoomMin = static_cast<float>(zoomMin);
}

std::string EnergyLine_Name(std::int32_t index, const std::vector<ElementLine>& lines) {
  if (index < 0 || static_cast<std::size_t>(index) >= lines.size()) return {};
  const ElementLine& entry = lines[static_cast<std::size_t>(index)];
  if (entry.Line < 0 || entry.Line > 17) return {};
  VARIANT text;
  VariantInit(&text);
  Q5_QUARNEX(EnergyLinetoString)(entry.Z, entry.Line, &text);
  return TrimBlanks(TakeVariantText(text));
}

void ElementLineCombo_Fill() {
  MainForm* form = CurrentMainForm();
  if (form == nullptr) return;
  form->EmListClear();
  // The count and the array normally agree; a list that arrived damaged is read only where it exists.
  const std::int32_t last =
      std::min<std::int32_t>(gNumElementLines, static_cast<std::int32_t>(gElementLines.size()) - 1);
  for (std::int32_t i = 1; i <= last; ++i) form->EmListAddItem(EnergyLine_Name(i, gElementLines));
}

void PeakID_Clear(std::int16_t redraw) {
  // The current line loses its element. Emptying the element name also puts the series selection
  // back on K, whose first line is Ka1: the periodic table's option makes the same choice when it
  // is told the empty name below.
  gCurrentLine[1] = ElementLine{-1, 0};
  gLineSeries = 0;

  MainForm* form = CurrentMainForm();
  if (form != nullptr) {
    form->UpdateElementName_AtomicNumber("");
    form->UpdateMenuBar_SortConc(-1);
    form->EmListClear();
    form->SetDelEnabled(false);
  }

  gNumElementLines = 0;
  gElementLines.assign(1, ElementLine{});
  gWindowCounts.assign(2, 0.0);
  gIntensities.assign(2, 0.0);
  gConcentrations.assign(1, 0.0);
  if (redraw != 0 && form != nullptr) form->EdsSpect();
}

eval::EvaluationViewHooks EvaluationViewHooks_Install() {
  return eval::SetEvaluationViewHooks({.DisplayScale_Recalc = [] { DisplayScale_Recalc(); },
                                       .SpecZoom_CalcStart = [] { SpecZoom_CalcStart(); },
                                       .Spectrum_AfterChange = [] { Spectrum_AfterChange(); }});
}

void CalibrationViewHooks_Install() {
  eval::SetPdCalbViewHooks({.comboboxOverLay_Click = [] { comboboxOverLay_Click(); },
                            .View_Home = [] { View_Home(); },
                            .Spectrum_AfterChange = [] { Spectrum_AfterChange(); }});
  eval::SetTempCorViewHooks({.comboboxOverLay_Click = [] { comboboxOverLay_Click(); },
                             .CurrentSpectrum_Clear = [] { CurrentSpectrum_Clear(); },
                             .View_Expand = [] { View_Expand(); },
                             .View_Home = [] { View_Home(); }});
}

}  // namespace q5::view
