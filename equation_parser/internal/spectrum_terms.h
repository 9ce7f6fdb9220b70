// The spectrum quantities an equation can name, read from spectrum A through the spectrum data
// library's exports. Nothing here changes the library's state: in particular an element line is
// counted without replacing the window work table that the intensities and the chemistry read.
#pragma once

#include <optional>
#include <string>

namespace equation_parser {

// The TIME term in seconds: the accumulated live time of spectrum A in ZELQ5Parser, its measurement
// duration in VranParser.
double TimeTerm();

// The COMPTON term: Compton counts of spectrum A in the calibration's Compton window.
double ComptonTerm();

// The ROI term: the sum of the caller's values over the calibration's elements (0 for null values).
double RoiTerm(const double* values);

// The value of a back-scatter line ("FeKa1" after the "BS" of "BSFeKa1"): the caller's value at the
// position the back-scatter correction matched the line's element to. None when the text is no
// element line, the element has no matched entry, or there are no caller values.
std::optional<double> BackScatterTerm(const std::string& lineText, const double* values);

// The window counts of an element line name ("FeKa1", "Fe", "PbLb") over spectrum A: the fractional
// range sum between the line window's start and end channels. None when the text names no element
// line; 0 for a line the energy table does not hold.
std::optional<double> ElementLineTerm(const std::string& text);

// Counts of spectrum A between two energies in eV; each energy outside 0 to 40000 eV counts as 0.
double EnergyRangeCounts(double startEv, double endEv);

}  // namespace equation_parser
