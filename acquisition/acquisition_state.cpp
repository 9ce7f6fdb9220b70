#include "acquisition/acquisition_state.h"

namespace q5::acq {
namespace {
int gLinkOperations = 0;
}  // namespace

FormState& Form() {
  static FormState state;
  return state;
}

void Form_Reset() { Form() = FormState{}; }

Hooks& CurrentHooks() {
  static Hooks hooks;
  return hooks;
}

LinkOperation::LinkOperation() { ++gLinkOperations; }
LinkOperation::~LinkOperation() { --gLinkOperations; }
bool LinkOperationInProgress() { return gLinkOperations > 0; }

}  // namespace q5::acq
