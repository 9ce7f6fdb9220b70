#include "spectrum_view/forms/ed_ptbl.h"

namespace q5::viewforms {

void EdPTbl_LoadHidden() {}
void EdPTbl_Show() {}
void EdPTbl_Hide() {}
bool EdPTbl_Visible() { return false; }
void EdPTbl_Unload() {}
void UpdateElementName_AtomicNumber(const std::string&) {}

}  // namespace q5::viewforms
