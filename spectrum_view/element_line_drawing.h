// The element-line list on the spectrum picture: the names of the listed lines above their peaks,
// and the marker lines of the current element's series. Both draw in the spectrum picture's plot
// scale (x the pixel column, y the count upwards): the labels through the main window's spectrum
// picture (q5::core::MainForm::SpecPicture), the markers as its ten marker lines VrtLine(0..9).
//
// Neither draws anything while the display scale (gAxisScale, gChanPerPixel) is not a positive
// finite number; display counts are read through DisplayAt, so no energy reaches past the arrays.
#pragma once

namespace q5::view {

// The number of marker lines VrtLine(0) .. VrtLine(9).
inline constexpr int kMarkerLineCount = 10;

// The markers of the current element's series (K: Ka1..Kb3, L: La1..Ll1, M: Ma1..Mb1): one line per
// line of relative intensity above 0.1, in display colour 6, from the bottom to a height that grows
// with the intensity; the other marker lines hidden. A current line without an element or without
// a line index empties the peak-identification text (its change action runs) and shows "Bad
// Element name!"; an element above the energy table shows no marker and no box.
void ElementMarkers_Draw();
// The names of the listed lines (the user's own list while the periodic table shows its temporary
// one) above the displayed counts at their energies, centred, in the font of display item 3 and
// the picture's fore colour, moved up (or down, near the top) where two would overlap. Lines
// outside the view are not named. Nothing while the picture has no height (minimised).
void ElementLabels_Draw();

}  // namespace q5::view
