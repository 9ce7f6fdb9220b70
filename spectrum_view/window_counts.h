// Window counts, intensities and the averaged chemistry of the element-line list.
#pragma once

namespace q5::view {

// gWindowCounts 1..N from the current slot's line windows, entry N + 1 the Compton window of slot A.
void WindowCounts_Calc();
// WindowCounts_Calc, then, while the result table is open, gIntensities.
void Intensities_Calc();
// Intensities_Calc; while "&Conc" is enabled, the concentrations and, while the result table is
// open, the series of the last five results.
void Chemistry_CalcAveraged();

}  // namespace q5::view
