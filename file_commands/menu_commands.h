// The main window's commands that belong to no file or measurement: the Setup menu's opening, the
// Tube menu (tube settings in force and of the loaded spectrum, the controller's Times 2 and
// Extended Actuals switches), the instrument-name label, the hidden-mode word typed into the lab box
// and the menus it unlocks. Without the toolkit: boxes come through ui::CurrentDialogs(), the
// window through core::CurrentMainForm().
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "spectrum_library/records.h"

namespace q5::files {

// The word that unlocks the experimental evaluation's menus, compared code by code (exact case).
inline constexpr char kHiddenWord[] = "QRT7";

// Form-level variables of the main window that these commands own.
struct MenuFormState {
  // 1-based position in the hidden-mode word reached so far.
  std::int32_t nHiddenWordPos = 1;
};
MenuFormState& MenuForm();
// Back to the values of a window just created.
void MenuForm_Reset();

// Setup menu as it opens: the energy-calibration dialog and the overlay panel close; "Calibration..."
// (MsCal) is disabled when the energy adjustment read its settings at start-up and the FPGA version
// of slot A is 9 or more, else enabled.
void M1Setup_Click();
// Setup > Calibration > "Energy...": gEnergyCalOpen := True, then the energy calibration shows.
void MnEnergyCal_Click();

// The box text of a tube record: its settings line by line (CR LF between lines), then in instrument
// mode the filter number and one line per layer whose Z lies in the energy table ("Al 250µm"), else
// the Times2 and ExtActual switches. Floats show up to 7 significant digits.
std::string TubeSettings_Text(const XRayTubeSettings& tube, std::span<const FilterLayer> layers);
// That text in an OK box without icon titled title & " Tube settings".
void TubeSettings_Show(const XRayTubeSettings& tube, const std::string& title, std::span<const FilterLayer> layers);
// Tube > "Live Settings": the tube setting in force ("Current") with the layers of its filter; a
// filter number outside 1 to 5 has no row in the filter table and shows no layer lines.
void mnuLiveSettings_Click();
// Tube > "PDZ Settings": the current slot header's tube record ("X-Ray") and its layers.
void mnuPDZSettings_Click();
// Tube > ZEL Tube > "Times 2" and "Extended Actuals": the check mark toggles and the current slot
// header's byte (Times2, ExtActuals) becomes 255 with the mark, 0 without. Only the program's copy
// of the header changes.
void mnuZELTimes2_Click();
void mnuZELExtActuals_Click();

// The instrument-name label: the current slot's name is offered in an input box; an answer other
// than empty is stored (in the system's ANSI code page; the library keeps 8 characters) and the
// label shows the name read back.
void LabWait_Click();

// A character typed into the lab box (its code; the key itself goes on unchanged). While "Qrt7
// Setup" is hidden, typing the hidden-mode word starts the experimental evaluation: when it starts,
// its menus show, the window is laid out again and its option window opens. A key that does not
// continue the word starts over from its first letter (that key does not begin a new attempt).
void TxtLab_KeyPress(std::int16_t KeyAscii);

// Shows the experimental evaluation's menus "Qrt7 Setup" and "Samples" and the second status bar
// ("Intensities" stays hidden).
void AdjustQUM_Settings();

}  // namespace q5::files
