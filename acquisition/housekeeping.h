// The housekeeping timer CpsTime1: connection change, caption clock, trigger-driven sequence runs,
// the error tool tip, the remote-command file and the exit marker.
#pragma once

namespace q5::acq {

// One housekeeping tick.
void CpsTime1_Timer();

}  // namespace q5::acq
