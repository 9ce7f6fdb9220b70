#include "acquisition/seq_runs.h"

namespace q5::acq {

bool IncrSeq() { return false; }

}  // namespace q5::acq
