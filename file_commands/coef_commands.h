// The evaluation files picked and used from the main window: a calibration (CFZ) gives the
// element lines and concentrations, a sort file (SRZ) names a grade, a match library (PMZ) ranks
// its spectra against spectrum A. The Sort and Conc menus follow the kind of file loaded
// (MainForm::UpdateMenuBar_SortConc).
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace q5::files {

// Setup > "Select Coef": the common file dialog for "Coeff data"; the kind follows the last three
// characters of the chosen path in any case. A match library is read by ReadPMZ (a failure shows
// "PDM Read Error"), any other file by ReadCoef as a sort file for "SRZ", else as a calibration (a
// failure shows "Unknown File Format"). The menus are blank and disabled from the pick on and show
// the file's kind after a good read; the element-line list, its value arrays and the L-beta flag
// change only when a calibration or sort file was read without error. Cancel changes nothing.
// gFileName is the same afterwards as before, whatever the outcome.
void MnSelectCoef_Click();

// The text a "PDM Read Error" box gives for the match library's error number: the system's text
// for it, else "Error " and the number.
std::string MatchLibraryErrorText(std::uint32_t error);

// "Sort" or "Match": with a match library, its three best references under "Match Results";
// otherwise the grade of the current spectrum's window counts under "Sort Result" (nothing without
// element lines; "RUNNING IN WRONG MODE. Read a PDZ file" without a spectrum).
void MSort_Click();

// "Conc": with counts shown, hides the peak-identification bar (its first seven marker lines black
// again, the grid redrawn) and, with a spectrum loaded, shows the result table modally.
void M1Conc_Click();

// "Samples": the experimental evaluation's sample list.
void M1Samples_Click();

// The result table as the main window shows it: modal, returning once it is closed. The main
// window installs it; without one "Conc" shows nothing. Answers the handler it replaces.
using ResultTableHandler = std::function<void()>;
ResultTableHandler SetResultTableHandler(ResultTableHandler handler);

}  // namespace q5::files
