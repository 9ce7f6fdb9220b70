// The sequence dialog frmSeqRuns ("Auto Sequence") without its widgets.
#pragma once

namespace q5::acq {

// One step of the sequence number, shown in the dialog; past 9999 it wraps to 0 (True).
bool IncrSeq();

}  // namespace q5::acq
