// The instrument link's boxes and pointer shown as the program's own: through the user-interface
// seams (ui::CurrentDialogs, ui::CurrentScreenPointer), whatever is installed behind them.
#pragma once

namespace q5::core {

// Installs the bridge as the instrument link's message-box seam.
void LinkBoxes_Install();

}  // namespace q5::core
