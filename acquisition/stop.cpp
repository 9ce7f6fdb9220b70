#include "acquisition/stop.h"

namespace q5::acq {

void cmdStop_Click() {}
void MsTimed_Click() {}
void MsSeq_Click() {}
void ResultLines_ExportPending() {}

}  // namespace q5::acq
