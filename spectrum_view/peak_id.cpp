#include "spectrum_view/peak_id.h"

namespace q5::view {

void M1PeakID_Click() {}
void CmdPkID_Click(std::int16_t) {}
void CmbEmList_Click() {}
void CmdPTbl_Click() {}
void TxtPkId_Change() {}
void TxtPkId_KeyPress(std::int16_t&) {}
void TxtPkId_LostFocus() {}
bool PeakID_ParseLine() { return true; }
void PeakID_AddLine() {}
void PeakID_StepLine(std::int16_t&) {}
void PeakID_Command(std::int16_t) {}
void AuxForms_Unload() {}
void Print_Setup() {}

}  // namespace q5::view
