// Recalculation of the element-line windows from spectrum A's calibration, shared by every place
// that changes the calibration (header push, PDZ read, width factor).
#pragma once

namespace quarnex {

// The temperature gain mode first, then every window of the energy table; the windows are left as
// they are when nothing they are worked out from has changed since the last time (spectrum A's
// eVCh, StarteV and ChannelStart, the width factor, and the library's own table, unchanged since
// it was read). A table the caller owns may have been changed in place: it is always worked out.
void RecalculateWindows();
// The same, always worked out (Calc_Peak, which a caller runs after changing the table).
void RecalculateWindowsAlways();
// The windows are worked out again at the next recalculation (the table in force changed).
void WindowsBasis_Forget();

}  // namespace quarnex
