// The two status bars and the tube label of the main window.
#include <cmath>
#include <string>

#include "evaluation/eval_services.h"
#include "instrument_link/port_module.h"
#include "instrument_link/xray_tube_globals.h"
#include "platform/win32/clock.h"
#include "program/globals.h"
#include "program/library_binder.h"
#include "program/main_form.h"
#include "program/spectrum_utils.h"
#include "spectrum_library/header_records.h"
#include "spectrum_library/library_info.h"
#include "spectrum_view/view_services.h"
#include "spectrum_view/view_text.h"

namespace q5::view {

using namespace q5::core;

namespace {

// A reading or header field shown after its label; one that is not a finite number (a damaged
// file) shows nothing.
std::string Shown(double value, int decimals = kRegionalDefaultDecimals) {
  return std::isfinite(value) ? NumText(value, decimals) : std::string();
}

}  // namespace

// Resets the Shift label and sample name, then, for a record with nonzero SystemFlags, sets the
// status texts to "?" forms, runs the evaluation and energy-offset update, and times them. Both
// bars are then written from the record and these globals. The "Err:?" set here replaces the
// instrument text Spectrum_AfterChange put in gStatusSigmaErrText before calling this.
void StatusBars_Update() {
  const std::uint32_t cur = gSpecIndex == 1 ? 1 : 0;
  gStatusShiftLabel = "Shift";
  gStatusSampleName.clear();

  if (gPDZHeader[cur].SystemFlags != 0) {
    gStatusLineText = "Line:?";
    gStatusSignatureText = "MD:?";
    gStatusMinScoreText = "D:?";
    gStatusRRText = "RR:?";
    gStatusSigmaErrText = "Err:?";
    // A steady clock, so that a run across midnight or a clock change shows its real length.
    const std::int64_t startMs = win32::TickMs();
    // The "-Off" suffix is set only on this branch; otherwise the evch field keeps whatever suffix
    // it last had.
    gStatusEvChSuffix = "-Off";
    eval::QUM_Evaluate();
    EnergyOffset_Update();
    // Only the evaluation and offset update are timed: 1234 ms between the two ticks shows as
    // NumText(1.234).
    gStatusRunTimeText = "Time:" + NumText(static_cast<double>(win32::TickMs() - startMs) / 1000.0);
  }

  // The evaluation may have changed the calibration of the record.
  const PDZ_Header& record = gPDZHeader[cur];
  const bool instrumentMode = Q5_QUARNEX(Q5Mode_Get)() != 0;
  MainForm* form = CurrentMainForm();
  // Without a main window the status globals above are still updated; only the writes to the bars
  // are skipped.
  if (form == nullptr) return;

  // Shown with 4 decimals; a step that is not finite leaves nothing after the colon.
  form->UpdateStatusBar2_Set("evch", "evch" + gStatusEvChSuffix + ":" + Shown(record.eVCh, 4));
  // Outside instrument mode the Vacuum field is emptied rather than left with an old reading.
  form->UpdateStatusBar2_Set("Vacuum", instrumentMode ? "Vac:" + std::to_string(record.Vacuum) : std::string());
  form->UpdateStatusBar2_Set("Line", gStatusLineText);
  form->UpdateStatusBar2_Set("RunTime", gStatusRunTimeText);
  form->UpdateStatusBar2_Set("Signature", gStatusSignatureText);
  form->UpdateStatusBar2_Set("MinScore", gStatusMinScoreText);
  form->UpdateStatusBar2_Set("Shift", gStatusShiftLabel + ":" + Shown(record.StarteV, 5));
  form->UpdateStatusBar2_Set("RR", gStatusRRText);
  form->UpdateStatusBar2_Set("SampleName", gStatusSampleName);
  form->UpdateStatusBar2_Set("SigmaErr", gStatusSigmaErrText);

  std::string det, amb, raw, valid;
  // Temperatures and count rates are read only when the record has advanced header bytes;
  // otherwise each label shows with an empty value.
  if (record.AdvancedHeaderBytes > 0) {
    det = Shown(Q5_QUARNEX(PDZDetector_Temp)(cur), 1) + "C";
    amb = Shown(Q5_QUARNEX(PDZAmbient_Temp)(cur), 1) + "F";
    raw = Shown(Q5_QUARNEX(PDZRawCounts_PerSec)(cur));
    valid = Shown(Q5_QUARNEX(PDZValidCounts_PerSec)(cur));
  }
  form->UpdateStatusBar1_Set("Det", "Det:" + det);
  form->UpdateStatusBar1_Set("Amb", "Amb:" + amb);
  form->UpdateStatusBar1_Set("RunSec", gDurationText);
  form->UpdateStatusBar1_Set("Raw", "Raw:" + raw);
  form->UpdateStatusBar1_Set("Valid", "Valid:" + valid);
}

std::string TubeSettings_Format(const XRayTubeSettings& tube) {
  return Shown(tube.HVADC) + "kV, " + Shown(tube.CurADC) + "\u00b5A";
}

void TubeLabel_Update() {
  // In Motorola format the tube label is left as it is.
  if (gMotorolaFormat) return;
  MainForm* form = CurrentMainForm();
  if (form == nullptr) return;
  const PDZ_Header& record = gPDZHeader[gSpecIndex == 1 ? 1 : 0];
  const bool pdz = link::XRay_ADCPairValid(record.Tube);
  // With neither the live readings nor the record's pair valid, the label is emptied.
  if (!link::gXRayADCValid && !pdz) {
    form->SetTubeLabel("");
    return;
  }
  // The live reading comes first and the record's follows in parentheses, with " send" when
  // TubeUpdateFlag is set; with only the record valid the caption starts "ZEL  (.PDZ ".
  std::string caption = "ZEL ";
  if (link::gXRayADCValid) caption += TubeSettings_Format(link::gXRayTube);
  if (pdz) {
    caption += " (.PDZ " + TubeSettings_Format(record.Tube);
    if (record.TubeUpdateFlag != 0) caption += " send";
    caption += ")";
  }
  form->SetTubeLabel(caption);
}

}  // namespace q5::view
