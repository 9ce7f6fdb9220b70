// Count operations on a slot that other parts of the library share (PDZ reader, automatic gain):
// the upper copy and the zero-channel position it starts from.
#pragma once

#include <cstdint>

#include "spectrum_library/internal/workspace.h"

namespace quarnex {

// trunc(ChannelStart) of the header as a position: NaN gives 0, values beyond the 32-bit range give
// its limits, so a zero channel from a file can never be undefined behaviour.
std::int64_t ZeroChannelPosition(const PDZ_Header& header);

// Refreshes the slot's upper copy from position `first`: position N + i := position first + i for
// i = 0 to N - 1 in ascending order (N = the effective channel count), so for 0 < first < N the
// copy's last `first` values repeat what it has just written. Source positions outside the slot
// read as 0. UpperCopyInUse := 1 unless the header's FormatVersion is 17 (then 0).
void RefreshUpperCopy(Slot& slot, std::int64_t first);

}  // namespace quarnex
