#include "spectrum_view/element_line_list.h"

namespace q5::view {

bool ElementLine_Add() { return false; }
void ElementLines_InsertSorted() {}
void ElementLines_Refresh() {}
std::string FirstEnergyLine_Name() { return {}; }

}  // namespace q5::view
