// Window counts, intensities and the averaged chemistry of the element-line list.
//
// N is gNumElementLines, or the lines the arrays hold where a damaged list holds fewer; an empty
// list changes nothing and asks the library nothing.
#pragma once

namespace q5::view {

// gWindowCounts 1..N from the current slot's line windows (back-scatter corrected), entry N + 1 the
// Compton window of slot A in the current record's Compton_Start to Compton_End.
void WindowCounts_Calc();
// WindowCounts_Calc; then, for a spectrum with a duration, while the result table is open: the
// current record takes the ratio mode of the calibration's first equation (pushed to the library)
// and gIntensities := gWindowCounts with entries 1..N normalised. Without a duration the window
// counts 1..N become 0.
void Intensities_Calc();
// Intensities_Calc; while "&Conc" is enabled, gConcentrations 1..N from the calibration and, while
// the result table is open, the mean of the last five results (gChemRing) of every line.
void Chemistry_CalcAveraged();

}  // namespace q5::view
