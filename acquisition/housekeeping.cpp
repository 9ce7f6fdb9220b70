#include "acquisition/housekeeping.h"

namespace q5::acq {

void CpsTime1_Timer() {}

}  // namespace q5::acq
