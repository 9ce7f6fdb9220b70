// Peak identification: the tool bar's commands, the parse of the current line, the list commands
// the bar and the periodic table share, and two auxiliary commands of the main window's menus.
// Controls are reached through q5::app::CurrentMainForm(); a handler that sets a control runs the
// control's own handler itself where the chain asks for it.
#pragma once

#include <cstdint>

namespace q5::view {

void M1PeakID_Click();
void CmdPkID_Click(std::int16_t index);
void CmbEmList_Click();
void CmdPTbl_Click();
void TxtPkId_Change();
// Enter (13) is swallowed: keyAscii becomes 0.
void TxtPkId_KeyPress(std::int16_t& keyAscii);
void TxtPkId_LostFocus();
bool PeakID_ParseLine();
void PeakID_AddLine();
void PeakID_StepLine(std::int16_t& step);
void PeakID_Command(std::int16_t command);
void AuxForms_Unload();
void Print_Setup();

}  // namespace q5::view
