// The evaluation driver: smoothing, gain and shift searches, the fit, the write-back.
#include <utility>

#include "evaluation/eval_services.h"
#include "evaluation/qum.h"
#include "evaluation/qum_tables.h"
#include "program/globals.h"

namespace q5::eval {

using namespace q5::app;

namespace {

EvaluationViewHooks& ViewHooks() {
  static EvaluationViewHooks hooks;
  return hooks;
}

}  // namespace

EvaluationViewHooks SetEvaluationViewHooks(EvaluationViewHooks hooks) {
  return std::exchange(ViewHooks(), std::move(hooks));
}

const EvaluationViewHooks& EvaluationView() { return ViewHooks(); }

void QUM_Evaluate() {
  // Inert until the libraries have loaded once.
  if (!gEvalReady) return;
}

}  // namespace q5::eval
