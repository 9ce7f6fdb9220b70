// The three fit steps: peeling passes over the main, partner and linked entries.
#include "evaluation/qum.h"
#include "evaluation/qum_tables.h"

namespace q5::eval {

void QUM_FitMainLinked() {}

void QUM_FitMain() {}

void QUM_FitSecond() {}

}  // namespace q5::eval
