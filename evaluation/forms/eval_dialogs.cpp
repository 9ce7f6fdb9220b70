/*
 * Registers the show function of each evaluation window with the eval window openers and supplies
 * the main window that these windows show over.
 */
#include "evaluation/forms/eval_dialogs.h"

#include <QWidget>

#include "evaluation/eval_windows.h"
#include "evaluation/forms/ed_optn.h"
#include "evaluation/forms/frm_qum.h"
#include "evaluation/forms/pd_calb_form.h"
#include "evaluation/forms/process_setup.h"
#include "evaluation/forms/temp_cor_form.h"
#include "program/main_form.h"

namespace q5::evalforms {

// dynamic_cast gives null both when there is no current main form and when it is not a QWidget, so
// every opener must accept a null owner.
QWidget* EvalWindowOwner() { return dynamic_cast<QWidget*>(core::CurrentMainForm()); }

void EvaluationDialogs_Install() {
  eval::SetEvalWindowOpener(eval::EvalWindow::EdOptn, EdOptn_ShowModal);
  eval::SetEvalWindowOpener(eval::EvalWindow::frmQUM, frmQUM_ShowModal);
  eval::SetEvalWindowOpener(eval::EvalWindow::formProcessFPSetup, formProcessFPSetup_ShowModal);
  eval::SetEvalWindowOpener(eval::EvalWindow::PdCalb, PdCalb_ShowModeless);
  eval::SetEvalWindowOpener(eval::EvalWindow::FrmTempCor, FrmTempCor_ShowModeless);
}

}  // namespace q5::evalforms
