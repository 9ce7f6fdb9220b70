#include "acquisition/test_length.h"

namespace q5::acq {

void TestLength_Ask() {}

}  // namespace q5::acq
