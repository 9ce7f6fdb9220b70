/*
 * The dialogs' install entry point has an empty body, so calling it changes nothing.
 */
#include "evaluation/dialogs/eval_dialogs.h"

namespace q5::evaldlg {

void EvaluationDialogs_Install() {}

}  // namespace q5::evaldlg
