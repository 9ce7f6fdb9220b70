#include "acquisition/order_in_force.h"

#include <memory>
#include <utility>

#include "acquisition/acquisition_state.h"
#include "acquisition/order_notice.h"
#include "instrument_link/corvan_comm.h"
#include "instrument_link/port_module.h"
#include "program/globals.h"

namespace q5::acq {
namespace {

struct State {
  OrderInForce order;
  // No order in force: the window's armed sequence finds its trigger held for good.
  bool sequenceTriggerHeld = false;
  // The watch has seen an order file that is not claimed yet.
  bool fileWaiting = false;
  // What the notice shows of the waiting file (kTakeNow: nothing of it).
  NewerOrder waitingShown = NewerOrder::kTakeNow;
  // A file replaced before it was read, said again when the next order is read.
  std::string replacedUnread;
};

State& Current() {
  static State state;
  return state;
}

bool gUnattended = false;

bool InForce() { return Current().order.phase != OrderPhase::kNone; }

// The trigger line is held and a tube could take it back: a run of the order in force is due.
bool TriggerPulled() {
  const std::shared_ptr<link::CorvanComm> port = link::gComm;
  return port && link::gXRay && port->CTSHolding();
}

std::string WaitingSentence(NewerOrder why) {
  switch (why) {
    case NewerOrder::kBehindRun: return "Order waiting: a run is under way.";
    case NewerOrder::kBehindPulledTrigger:
      return "Order waiting: the trigger of the order in force has been pulled, and its run starts first.";
    case NewerOrder::kTakeNow: break;
  }
  return {};
}

std::string EndedSentence(const OrderInForce& order, OrderEnd why) {
  switch (why) {
    case OrderEnd::kOrderFile:
      if (order.runsStarted > 0) return {};
      return "The order for " + order.name + " ended before its run started (a newer order came first).";
    case OrderEnd::kWindowTest: return "The order for " + order.name + " ended: a test was set up in the window.";
    case OrderEnd::kWindowSequence:
      return "The order for " + order.name + " ended: a sequence was set up in the window.";
    case OrderEnd::kWindowReset: break;
  }
  return {};
}

void Tell() {
  if (const auto& tell = CurrentHooks().orderChanged) tell();
}

void SetPhase(OrderPhase phase) {
  if (Current().order.phase == phase) return;
  Current().order.phase = phase;
  Tell();
}

void SetSequenceTriggerHeld(bool held) {
  if (Current().sequenceTriggerHeld == held) return;
  Current().sequenceTriggerHeld = held;
  Tell();
}

// The automatic sequence the order armed ends with it: a later pull starts nothing, and a run from
// the window is no test the order set up. A person's own set-up keeps what the person chose.
void Disarm(OrderEnd why) {
  core::gSeqAutoStart = false;
  if (why == OrderEnd::kOrderFile || why == OrderEnd::kWindowReset) core::gTestRunning = false;
  if (why != OrderEnd::kWindowSequence) core::gSeqMode = false;
}

std::string End(OrderEnd why) {
  State& state = Current();
  std::string text;
  if (why == OrderEnd::kOrderFile) text = std::exchange(state.replacedUnread, {});
  if (why == OrderEnd::kWindowReset) {
    state.fileWaiting = false;
    state.waitingShown = NewerOrder::kTakeNow;
    state.replacedUnread.clear();
    SetSequenceTriggerHeld(false);
  }
  if (!InForce()) return text;
  text = Notice_Sentences({text, EndedSentence(state.order, why)});
  Disarm(why);
  state.order = {};
  Tell();
  return text;
}

}  // namespace

std::string Order_Change(const OrderEvent& event) {
  State& state = Current();
  OrderInForce& order = state.order;
  using Kind = OrderEvent::Kind;
  switch (event.kind) {
    case Kind::kFileSeen: state.fileWaiting = true; return {};
    case Kind::kFileWaits:
      // Said once for each reason; once it may be taken the sentence stands until the read.
      if (event.behind == NewerOrder::kTakeNow || event.behind == state.waitingShown) return {};
      state.waitingShown = event.behind;
      Notice_Show(WaitingSentence(event.behind));
      return {};
    case Kind::kFileReplaced:
      state.replacedUnread =
          "The order file " + event.text + " was replaced by another before it was read: only the later one is read.";
      Notice_Show(Notice_Sentences({state.replacedUnread, WaitingSentence(state.waitingShown)}));
      return {};
    case Kind::kFileGone:
      state.fileWaiting = false;
      state.replacedUnread.clear();
      // Taken back by whoever wrote it: nothing waits any more.
      if (state.waitingShown != NewerOrder::kTakeNow) Notice_Clear();
      state.waitingShown = NewerOrder::kTakeNow;
      return {};
    case Kind::kFileClaimed:
      state.fileWaiting = false;
      state.waitingShown = NewerOrder::kTakeNow;
      return {};
    case Kind::kArmed:
      // The reader ended the last order before it applied this one.
      order = {};
      order.name = event.text;
      state.sequenceTriggerHeld = false;
      SetPhase(OrderPhase::kArmed);
      return {};
    case Kind::kEnded: return End(event.end);
    case Kind::kTriggerFree:
      if (order.phase == OrderPhase::kArmed || order.phase == OrderPhase::kTriggerHeld) SetPhase(OrderPhase::kWaiting);
      SetSequenceTriggerHeld(false);
      return {};
    case Kind::kTriggerHeldForGood:
      if (InForce()) {
        if (order.phase == OrderPhase::kTriggerHeld || order.phase == OrderPhase::kRunning) return {};
        SetPhase(OrderPhase::kTriggerHeld);
      } else {
        if (state.sequenceTriggerHeld) return {};
        SetSequenceTriggerHeld(true);
      }
      return Order_TriggerHeldSentence();
    case Kind::kSequenceDisarmed:
      SetSequenceTriggerHeld(false);
      // Whoever cleared the automatic sequence under an order in force (the window's sequence dialog
      // closing) took the runs over.
      return End(OrderEnd::kWindowSequence);
    case Kind::kRunStarted:
      // The start cleared the notice; a file still waiting says so again.
      state.waitingShown = NewerOrder::kTakeNow;
      if (!InForce()) return {};
      ++order.runsStarted;
      SetPhase(OrderPhase::kRunning);
      return {};
    case Kind::kRunEnded:
      // What the run's end says stands; the waiting sentence is not taken back over it.
      state.waitingShown = NewerOrder::kTakeNow;
      if (order.phase == OrderPhase::kRunning) SetPhase(OrderPhase::kWaiting);
      return {};
    case Kind::kWrote:
      if (InForce()) order.written.insert(event.text);
      return {};
  }
  return {};
}

NewerOrder Order_MayTakeNewer() {
  const OrderPhase phase = Current().order.phase;
  if (core::gAcquiring || phase == OrderPhase::kRunning) return NewerOrder::kBehindRun;
  // A trigger found held for good (kTriggerHeld) keeps nothing waiting.
  if ((phase == OrderPhase::kArmed || phase == OrderPhase::kWaiting) && TriggerPulled()) {
    return NewerOrder::kBehindPulledTrigger;
  }
  return NewerOrder::kTakeNow;
}

bool Order_FileWaiting() { return Current().fileWaiting; }

bool Order_StartOffered() {
  switch (Current().order.phase) {
    case OrderPhase::kNone: return !Current().sequenceTriggerHeld;
    // Running: Start shows again at the run's end, when the order waits for its next pull.
    case OrderPhase::kWaiting:
    case OrderPhase::kRunning: return true;
    // Armed: the take-back is tried at the next tick, and a run started before it might not be the
    // order's. Held for good: a run would receive nothing.
    case OrderPhase::kArmed:
    case OrderPhase::kTriggerHeld: break;
  }
  return false;
}

bool Order_TriggerHeldForGood() {
  return Current().order.phase == OrderPhase::kTriggerHeld || (!InForce() && Current().sequenceTriggerHeld);
}

const OrderInForce* Order_Current() { return InForce() ? &Current().order : nullptr; }

bool Order_RunUnderWay() { return Current().order.phase == OrderPhase::kRunning; }

bool Order_MadeFile(const std::string& path) { return InForce() && Current().order.written.count(path) != 0; }

std::string Order_WaitingForTriggerSentence(const std::string& name) {
  return "Order for " + name + ": waiting for the trigger to start its run.";
}

std::string Order_TriggerHeldSentence() {
  return "The run cannot start: the trigger stays held and cannot be taken back. Release the trigger and pull it "
         "again, or use a latching trigger.";
}

void Stop_SetUnattended(bool unattended) { gUnattended = unattended; }

bool Stop_Unattended() { return gUnattended; }

}  // namespace q5::acq
