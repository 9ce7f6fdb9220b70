#include "evaluation/eval_windows.h"

#include "program/globals.h"

namespace q5::eval {

void PdCalb_Show() { app::gEnergyCalOpen = false; }

void FrmTempCor_Show() {}

void EdOptn_Show() {}

void frmQUM_Show() {}

}  // namespace q5::eval
