// The windows of the calibrations and of the experimental evaluation, as the rest of the program
// opens them. Each opens over the main window through the opener its form installs at start-up;
// without one an entry shows nothing.
#pragma once

#include <functional>

namespace q5::eval {

enum class EvalWindow { PdCalb, FrmTempCor, EdOptn, frmQUM, formProcessFPSetup };

// Installs the opener of a window and answers the one it replaces; an empty opener removes it.
std::function<void()> SetEvalWindowOpener(EvalWindow window, std::function<void()> opener);

// The energy calibration PdCalb, modeless. The caller sets gEnergyCalOpen first; the window's
// unload clears it again, so while no window is installed the flag is cleared at once (nothing
// stays in the calibration's channel display without a window to end it).
void PdCalb_Show();
// The temperature calibration FrmTempCor, modeless.
void FrmTempCor_Show();
// The other-options dialog EdOptn, modal.
void EdOptn_Show();
// The experimental evaluation's option window frmQUM, modal.
void frmQUM_Show();
// The processing set-up form formProcessFPSetup (no menu opens it).
void formProcessFPSetup_Show();

}  // namespace q5::eval
