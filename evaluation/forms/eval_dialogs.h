// The evaluation's windows, installed as the openers of eval_windows.h.
#pragma once

namespace q5::evaldlg {

// Installs the openers of EdOptn, frmQUM, formProcessFPSetup and PdCalb, and the view procedures
// PdCalb runs (once, at the main window's load).
void EvaluationDialogs_Install();

}  // namespace q5::evaldlg
