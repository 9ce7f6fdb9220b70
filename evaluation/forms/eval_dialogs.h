// The evaluation's windows, installed as the openers of eval_windows.h.
#pragma once

namespace q5::evalforms {

// Installs the openers of EdOptn, frmQUM, formProcessFPSetup, PdCalb and FrmTempCor (once, by the
// program's wiring).
void EvaluationDialogs_Install();

}  // namespace q5::evalforms
