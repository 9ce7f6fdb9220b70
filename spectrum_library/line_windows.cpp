// Placeholder until the calibration code lands: the windows stay as they are.
#include "spectrum_library/internal/windows.h"

namespace quarnex {

void RecalculateWindows() {}

}  // namespace quarnex
