#include "acquisition/acquisition_state.h"

#include "acquisition/order_in_force.h"

#include <exception>
#include <utility>
#include <vector>

namespace q5::acq {
namespace {
int gLinkOperations = 0;
std::vector<std::function<void()>> gWhenIdle;

void RunWhenIdle() {
  // An action may start a link operation of its own and queue more: each batch is taken whole.
  while (gLinkOperations == 0 && !gWhenIdle.empty()) {
    std::vector<std::function<void()>> batch;
    batch.swap(gWhenIdle);
    for (std::function<void()>& action : batch) action();
  }
}
}  // namespace

FormState& Form() {
  static FormState state;
  return state;
}

void Form_Reset() {
  Form() = FormState{};
  // No order is in force when the window opens.
  Order_End(OrderEnd::kWindowReset);
  Stop_SetUnattended(false);
}

Hooks& CurrentHooks() {
  static Hooks hooks;
  return hooks;
}

namespace {
void LinkBusy_Tell(bool busy) {
  if (const std::function<void(bool)>& tell = CurrentHooks().linkBusy) tell(busy);
}
}  // namespace

LinkOperation::LinkOperation() {
  if (gLinkOperations++ == 0) LinkBusy_Tell(true);
}
LinkOperation::~LinkOperation() noexcept(false) {
  if (--gLinkOperations != 0) return;
  LinkBusy_Tell(false);
  // While an error unwinds the stack the actions wait for the next operation's end.
  if (std::uncaught_exceptions() == 0) RunWhenIdle();
}
bool LinkOperationInProgress() { return gLinkOperations > 0; }

void WhenLinkIdle(std::function<void()> action) {
  if (!action) return;
  gWhenIdle.push_back(std::move(action));
  RunWhenIdle();
}

}  // namespace q5::acq
