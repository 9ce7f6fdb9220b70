// The windows of the calibrations and of the experimental evaluation, as the rest of the program
// opens them. Each opens over the main window; until a window is part of the program its entry
// shows nothing.
#pragma once

namespace q5::eval {

// The energy calibration PdCalb, modeless. The caller sets gEnergyCalOpen first; the window's
// unload clears it again, so while the window is not part of the program the flag is cleared at
// once (nothing stays in the calibration's channel display without a window to end it).
void PdCalb_Show();
// The temperature calibration FrmTempCor, modeless.
void FrmTempCor_Show();
// The other-options dialog EdOptn, modal.
void EdOptn_Show();
// The experimental evaluation's option window frmQUM, modal.
void frmQUM_Show();

}  // namespace q5::eval
