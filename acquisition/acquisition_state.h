// What the measurement's procedures share beyond the program-wide variables: the main window's
// form-level variables they own, the windows above this layer they call (installed by the main
// window and the measurement's dialogs), and the count of link operations in progress.
#pragma once

#include <cstdint>
#include <functional>

#include "platform/ui/dialogs.h"

namespace q5::acq {

// Form-level variables of the main window that belong to the measurement.
struct FormState {
  // No connection-type change waits for its reconnect: True from the window's initialisation and at
  // every connect attempt; a choice in the connection menu clears it, the next housekeeping tick
  // sets it again and starts the connect timer.
  bool mConnectionChangeDone = true;
  // The connection type before the last connection-menu choice (restored when the port prompt is
  // cancelled).
  std::int32_t mPrevCommType = 0;
  // An automatic-sequence run has been started by the trigger; cleared by the stop.
  bool mTriggerRunActive = false;
  // Packets taken since the start; -1 until the first, which is dropped.
  std::int32_t mPacketCount = -1;
};
FormState& Form();
// Every form-level variable back to its value at the window's initialisation.
void Form_Reset();

// Windows and services above this layer. Each member may be empty: the call then does nothing
// (a hook answering a value answers the one given).
struct Hooks {
  // frmTestLen ("Select Test Length") shown modally over the main window, loaded afresh.
  std::function<void()> showTestLength;
  // frmSeqRuns ("Auto Sequence") shown modally over the main window.
  std::function<void()> showSeqRuns;
  // The tube dialog's "PC Trigger" box (chkPCTrigger of frmXRay, loaded when it is not) set to 0 or
  // 1; its own click rule runs when that changes it.
  std::function<void(int value)> setTubePCTriggerBox;
  // RTabLoad of the open result table.
  std::function<void()> resultTableLoad;
  // A link operation began (true: none was in progress) or the last one ended (false).
  std::function<void(bool busy)> linkBusy;
  // The state of the order in force changed (order_in_force.h): what Start offers may have changed.
  std::function<void()> orderChanged;
  // Runs an action from the window's loop once the unattended work in force (the link exchange whose
  // waits the caller runs in) has ended: for what must not run nested in that work, nor inside the
  // handler that ran it. Empty: such actions are left for the next housekeeping tick.
  std::function<void(std::function<void()> action)> fromWindowLoop;
  // CloseShutDown with False: timers stopped, instrument disconnected, settings written, program
  // ended. Does not return.
  std::function<void()> closeShutDown;
};
Hooks& CurrentHooks();

// A packet-poll tick, a connect or a disconnect is in progress (they let window events run at every
// port call, so other handlers can run inside them). The housekeeping tick leaves its trigger
// starts and stops, the remote command and the exit marker for a later tick while one is. An
// operation is unattended work (platform/ui/dialogs.h): a box it raises itself may give way to an
// order, a box a person opens never does, and a menu command or a command button clicked inside its
// waits runs after it.
class LinkOperation {
 public:
  LinkOperation();
  // Runs what waits for the link to be idle (WhenLinkIdle) when it ends the outermost operation.
  ~LinkOperation() noexcept(false);
  LinkOperation(const LinkOperation&) = delete;
  LinkOperation& operator=(const LinkOperation&) = delete;

 private:
  ui::UnattendedWork work_;
};
bool LinkOperationInProgress();
// Runs `action` once no link operation is in progress: at once when none is, else right after the
// outermost one ends, in the order given. For what must not hold the link up while it waits for the
// user, such as a box: the housekeeping tick starts no runs while a link operation is in progress.
void WhenLinkIdle(std::function<void()> action);

}  // namespace q5::acq
