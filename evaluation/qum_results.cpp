// The results of a fit: width check, sharpened spectrum, intensity table.
#include "evaluation/qum.h"
#include "evaluation/qum_tables.h"

namespace q5::eval {

void QUM_Results() {}

}  // namespace q5::eval
