#include "evaluation/sample_list.h"

namespace q5::eval {

void SampleList_Show() {}

}  // namespace q5::eval
