// The life of a remote order in one state, changed in one place (Order_Change).
//
// An order file is seen in the program folder, waits until it holds still and no run is under way,
// is claimed and read; it is refused or armed (or arms nothing). An armed order is in force: its
// trigger is looked at by the next housekeeping tick (kArmed), then it waits for the pull
// (kWaiting), or finds the trigger held for good (kTriggerHeld); a pull taken back starts its run
// (kRunning), which ends saved, cut or failed and leaves the order waiting for the next pull. The
// order ends when the next order file is read (whatever it holds) or a person sets up a test or a
// sequence in the window.
//
//   file:   none -> seen -> (waits behind a run | behind a pulled trigger) -> claimed -> none
//   order:  none -> armed -> waiting <-> trigger held      (any -> none: ended)
//                              waiting -> running -> waiting
//
// Everything else asks it: the watch whether a newer order may be taken now, Start whether it is
// offered, the stop whether the run it ends is the order's and which files the order made, the
// housekeeping tick whether an order file waits. The notice's sentences about the order are made
// here; the window learns of every change through the orderChanged hook (acquisition_state.h).
#pragma once

#include <string>
#include <unordered_set>

namespace q5::acq {

enum class OrderPhase {
  kNone,         // no order in force
  kArmed,        // armed; the take-back of its trigger not tried yet
  kWaiting,      // waiting for the pull of its trigger
  kTriggerHeld,  // its trigger is held for good and cannot be taken back: no run of it can start
  kRunning,      // a run of it is under way
};

// How the order in force ended.
enum class OrderEnd {
  kOrderFile,       // the next order file was read (armed, refused or arming nothing)
  kWindowTest,      // a person set up a test in Timed Assays
  kWindowSequence,  // a person opened the sequence set-up
  kWindowReset,     // the window opened afresh
};

// What the watch answers a newer order file.
enum class NewerOrder {
  kTakeNow,
  kBehindRun,            // a run is under way (the order's or the window's)
  kBehindPulledTrigger,  // the trigger of the order in force is pulled and its run starts first
};

struct OrderInForce {
  OrderPhase phase = OrderPhase::kNone;
  // The folder and base name its runs are saved under, as the notices name the order.
  std::string name;
  // Runs of it started so far.
  int runsStarted = 0;
  // Files its runs have saved (a later run of it may replace them); a long sequence saves thousands.
  std::unordered_set<std::string> written;
};

struct OrderEvent {
  enum class Kind {
    // The order file.
    kFileSeen,      // lies under the watched name, not read yet
    kFileWaits,     // may not be taken now (behind: why)
    kFileReplaced,  // another file took the name before the one seen was read (text: its path)
    kFileGone,      // taken away by whoever wrote it
    kFileClaimed,   // claimed for reading: it no longer waits
    // The order in force.
    kArmed,               // an order file armed a measurement (text: the name its runs are saved under)
    kEnded,               // the order in force ends (end: why)
    kTriggerFree,         // the housekeeping tick found the trigger not held
    kTriggerHeldForGood,  // ... held, and it could not be taken back
    kSequenceDisarmed,    // no automatic sequence is armed (the window's ended)
    kRunStarted,          // a run of the automatic sequence starts
    kRunEnded,            // ... and ended (saved or not)
    kWrote,               // its run saved this file (text: the path)
  };
  Kind kind;
  std::string text;
  OrderEnd end = OrderEnd::kOrderFile;
  NewerOrder behind = NewerOrder::kTakeNow;
};

// The one setter. Answers what the change has to say in the notice, "" when nothing: the order that
// ended (for kEnded, with a file replaced unread before it), the trigger held for good (for
// kTriggerHeldForGood, on the change). The waiting of an order file it shows itself, and takes back
// once the file is gone.
std::string Order_Change(const OrderEvent& event);

// The watch's one question: may a newer order file be taken now?
NewerOrder Order_MayTakeNewer();
// An order file lies in the program folder, seen by the watch and not claimed yet.
bool Order_FileWaiting();
// Start may be offered as far as the order is concerned: no order is in force (and no armed
// sequence finds its trigger held for good), or the order in force waits for its trigger (or runs,
// while Stop shows instead), so that a run started now is its run, saved as it says.
bool Order_StartOffered();

// The armed sequence (the order's, or the window's when no order is in force) has found its trigger
// held for good, and nothing has changed that since.
bool Order_TriggerHeldForGood();

// The order in force, or null when none is.
const OrderInForce* Order_Current();
// A run of the order in force is under way.
bool Order_RunUnderWay();
// The order in force's runs saved this file.
bool Order_MadeFile(const std::string& path);

// The sentences the notice takes from the state.
std::string Order_WaitingForTriggerSentence(const std::string& name);
std::string Order_TriggerHeldSentence();

// Shorthands for Order_Change.
inline void Order_RunStarted() { Order_Change({OrderEvent::Kind::kRunStarted, {}}); }
inline void Order_RunEnded() { Order_Change({OrderEvent::Kind::kRunEnded, {}}); }
inline void Order_Wrote(const std::string& path) { Order_Change({OrderEvent::Kind::kWrote, path}); }
inline std::string Order_End(OrderEnd why) { return Order_Change({OrderEvent::Kind::kEnded, {}, why}); }

// The stops that follow are made by no person (the exit marker closes the program): a run they cut
// is not saved under the ordered name.
void Stop_SetUnattended(bool unattended);
bool Stop_Unattended();

}  // namespace q5::acq
