// Peak identification: the tool bar's commands, the parse of the current line, the list commands
// the bar and the periodic table share, and two auxiliary commands of the main window's menus.
// Controls are reached through q5::core::CurrentMainForm(); a handler that sets a control runs the
// control's own handler itself where the chain asks for it.
#pragma once

#include <cstdint>
#include <string>

namespace q5::view {

// The series of a line index (0 K for 0 to 4, 1 L for 5 to 14, 2 M from 15 on) and the first line
// of a series (Ka1 0, La1 5, Ma1 15; series 0 for any other number).
std::int16_t LineSeries_Of(std::int16_t line);
std::int16_t LineSeries_FirstLine(std::int16_t series);

// Writes the peak-identification text TxtPkId from code; when the text changes its change action
// runs (once), as when the user types.
void TxtPkId_SetText(const std::string& text);

// "&ID": shows the bar, turns peak identification on, takes the current line from the text and
// then from the list's first line (selecting it), shows the current element and redraws.
void M1PeakID_Click();
// The bar's buttons 0 "&Auto", 1 "&Add", 2 "&Clear All", 3 "&Del", 4 "Z-", 5 "Z+", 6 "&R" (hides
// the bar), 7 "&M" (move mode on or off). Every press disables "&Del" first; other indexes do no
// more.
void CmdPkID_Click(std::int16_t index);
// A selector item was chosen (by the user, or selected from code): it becomes the text and the
// current line; "&Del" is enabled.
void CmbEmList_Click();
// "&Elem": the periodic table, modeless.
void CmdPTbl_Click();
// The text changed: "&Del" disabled, "&Elem" enabled.
void TxtPkId_Change();
// Enter (13) parses the text ("&Elem" enabled exactly when it names a line) and is swallowed:
// keyAscii becomes 0. Other keys pass.
void TxtPkId_KeyPress(std::int16_t& keyAscii);
// Leaving the text parses it; a text that names no line disables "&Elem" and hides the periodic
// table.
void TxtPkId_LostFocus();
// True when the text is empty or names a line (one- or two-letter symbol, then a series letter with
// an optional "b", or a five-character name such as "FeKa1"); a line named becomes the current
// line, its name goes to the periodic table (and from there into the text) and its markers are
// drawn. False, with the current line unchanged, for any other text.
bool PeakID_ParseLine();
// Adds the current line to the list; when it went in, the Sort and Conc menus go to their state
// without a coefficient file and the selector and labels follow. Redraws in every case.
void PeakID_AddLine();
// Moves the current atomic number by step (saturating at the 16-bit limits; the line index stays)
// and shows the element when it lies within the energy table. "&Del" is disabled.
void PeakID_StepLine(std::int16_t& step);
// 1 add (when the text is not empty), 2 clear all (and hide the markers), 3 delete the selected
// line; every command ends the highlight of the line windows.
void PeakID_Command(std::int16_t command);
// Unloads the energy-calibration dialog PdCalb and the overlay panel EdVisl when they are loaded.
void AuxForms_Unload();
// AuxForms_Unload, then the printer set-up; a cancelled or failed dialog changes nothing.
void Print_Setup();

}  // namespace q5::view
