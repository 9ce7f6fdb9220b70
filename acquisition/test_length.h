// The test-length dialog frmTestLen ("Select Test Length") without its widgets, and TestLength_Ask.
#pragma once

namespace q5::acq {

// Shows the dialog modally, then (autosave on) asks for the run's PDZ file name. Callers read
// gTestRunning.
void TestLength_Ask();

}  // namespace q5::acq
