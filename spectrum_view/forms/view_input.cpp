#include "spectrum_view/forms/view_input.h"

namespace q5::viewforms {

void ViewInput_Connect() {}
void PicSpec_MouseDown(int, int, double, double) {}
void PicSpec_MouseMove(int, int, double, double) {}
void PicSpec_MouseUp(int, int, double, double) {}
void PicSpec_KeyDown(int, int) {}
void PicScale_MouseDown(int, int, double, double) {}
void PicScale_MouseUp(int, int, double, double) {}
void Sp0Home_Click() {}
void Sp2Up_Click() {}
void Sp3Down_Click() {}
void Sp4Cmp_Click() {}
void Sp5Exp_Click() {}

}  // namespace q5::viewforms
