// The line-shape model: smoothing kernel, partner ratios and the three layers of every entry.
#include "evaluation/qum.h"
#include "evaluation/qum_tables.h"

namespace q5::eval {

void QUM_BuildKernels() {}

void QUM_BuildLineShapes() {}

}  // namespace q5::eval
