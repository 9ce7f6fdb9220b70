// What the spectrum view offers the rest of the program: the refresh after a change of the
// current spectrum, the status bars and tube label, the spectrum name, the display scale, the
// element-line selector and the resets of the view. They reach the main window's controls through
// q5::core::CurrentMainForm(); with no main window installed they change only program-wide state.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "evaluation/eval_services.h"
#include "program/globals.h"
#include "spectrum_library/records.h"
#include "spectrum_view/overlay.h"
#include "spectrum_view/zoom.h"

namespace q5::view {

// Installs the view's own procedures as the evaluation's view hooks (the display scale, the zoom
// start and the refresh after a change); answers the hooks they replace.
eval::EvaluationViewHooks EvaluationViewHooks_Install();
// Installs the view's procedures the two calibration dialogs run (the overlay selector's click, the
// view's home, expand and clear, the refresh after a change).
void CalibrationViewHooks_Install();

void Spectrum_AfterChange();

// While one lives, Spectrum_AfterChange still refreshes everything a later step reads (upper copy,
// header, names, status bars), but re-bins the display arrays and asks for the main window's
// repaint at most once per interval of the steady clock; the first change draws at once. From its
// start to its end the main window's paints are held (MainForm::SetPaintsHeld) and let go only for
// each drawing, so the window's texts change at those moments only. Its end draws the last change
// held back, so the picture always ends on the spectrum in memory, and lets the paints go. For runs
// that load spectrum after spectrum faster than anybody can look at them. Not nested.
class PacedRedraw {
 public:
  explicit PacedRedraw(std::int64_t intervalMs);
  ~PacedRedraw();
  PacedRedraw(const PacedRedraw&) = delete;
  PacedRedraw& operator=(const PacedRedraw&) = delete;
};
inline constexpr std::int64_t kPacedRedrawMs = 50;

void StatusBars_Update();
void SpectrumName_Show();
void TubeLabel_Update();
// The kV and µA readings of a tube record ("40.00kV, 15.00µA").
std::string TubeSettings_Format(const XRayTubeSettings& tube);
void DisplayScale_Recalc();
void MaxCounts_Update();
void ElementLineCombo_Fill();
// The trimmed name of list[index] ("FeKa1", "K Ka1"); "" when its line index lies outside 0 to 17
// or index is not an entry of the list.
std::string EnergyLine_Name(std::int32_t index, const std::vector<ElementLine>& lines);
// Peak identification starts again: no current element (its line Ka1, the series K), the text and
// the periodic table's name emptied, the Sort and Conc menus as without a coefficient file, the
// list, its selector and its value arrays emptied, "&Del" disabled; redrawn unless redraw is 0.
void PeakID_Clear(std::int16_t redraw);

}  // namespace q5::view
