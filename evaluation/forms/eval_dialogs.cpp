#include "evaluation/forms/eval_dialogs.h"

#include "evaluation/eval_windows.h"
#include "evaluation/forms/ed_optn.h"
#include "evaluation/forms/frm_qum.h"
#include "evaluation/forms/pd_calb_form.h"
#include "evaluation/forms/process_setup.h"
#include "evaluation/forms/temp_cor_form.h"
#include "evaluation/pd_calb.h"
#include "evaluation/temp_cor.h"
#include "spectrum_view/overlay.h"
#include "spectrum_view/view_services.h"
#include "spectrum_view/zoom.h"

namespace q5::evaldlg {

void EvaluationDialogs_Install() {
  eval::SetEvalWindowOpener(eval::EvalWindow::EdOptn, EdOptn_ShowModal);
  eval::SetEvalWindowOpener(eval::EvalWindow::frmQUM, frmQUM_ShowModal);
  eval::SetEvalWindowOpener(eval::EvalWindow::formProcessFPSetup, formProcessFPSetup_ShowModal);
  eval::SetPdCalbViewHooks({.comboboxOverLay_Click = [] { view::comboboxOverLay_Click(); },
                            .View_Home = [] { view::View_Home(); },
                            .Spectrum_AfterChange = [] { view::Spectrum_AfterChange(); }});
  eval::SetEvalWindowOpener(eval::EvalWindow::PdCalb, PdCalb_ShowModeless);
  eval::SetTempCorViewHooks({.comboboxOverLay_Click = [] { view::comboboxOverLay_Click(); },
                             .CurrentSpectrum_Clear = [] { view::CurrentSpectrum_Clear(); },
                             .View_Expand = [] { view::View_Expand(); },
                             .View_Home = [] { view::View_Home(); }});
  eval::SetEvalWindowOpener(eval::EvalWindow::FrmTempCor, FrmTempCor_ShowModeless);
}

}  // namespace q5::evaldlg
