// What the spectrum view offers the rest of the program: the refresh after a change of the
// current spectrum, the status bars and tube label, the spectrum name, the display scale, the
// element-line selector and the resets of the view. They reach the main window's controls through
// q5::app::CurrentMainForm().
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "spectrum_library/records.h"

namespace q5::view {

void Spectrum_AfterChange();
void StatusBars_Update();
void CurrentSpectrum_Clear();
void SpectrumName_Show();
void TubeLabel_Update();
void DisplayScale_Recalc();
void MaxCounts_Update();
void ElementLineCombo_Fill();
std::string EnergyLine_Name(std::int16_t index, const std::vector<ElementLine>& lines);
void PeakID_Clear(std::int16_t redraw);
void View_Home();
// The overlay selector's click: the current slot follows the selector. The main window calls it
// only once its load has finished.
void comboboxOverLay_Click();
// Full redraw of the spectrum picture.
void EdsSpect();

}  // namespace q5::view
