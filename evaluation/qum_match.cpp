// The sample matching: the nearest samples of the sample library.
#include "evaluation/qum.h"
#include "evaluation/qum_tables.h"

namespace q5::eval {

void QUM_MatchSamples() {}

}  // namespace q5::eval
