// The evaluation's windows, installed as the openers of eval_windows.h, and the window they show over.
#pragma once

class QWidget;

namespace q5::evalforms {

// The main window as the owner of the evaluation's windows; null while none is installed or the one
// installed is no window (a test's recording stand-in).
QWidget* EvalWindowOwner();

// Installs the openers of EdOptn, frmQUM, formProcessFPSetup, PdCalb and FrmTempCor (once, by the
// program's wiring).
void EvaluationDialogs_Install();

}  // namespace q5::evalforms
