// The armed remote order the automatic sequence's runs now belong to: what it was called, whether a
// run of it has started, and the files its runs saved. A newer order replaces it; a person who sets
// up a run or a sequence in the window ends it. The stop asks it how an ordered run ends and which
// files in the way of its saves were made by someone else.
#pragma once

#include <string>
#include <unordered_set>

namespace q5::acq {

struct OrderInForce {
  // The folder and base name its runs are saved under, as the notices name the order.
  std::string name;
  // Runs of it started so far (the first may still be waiting for the trigger).
  int runsStarted = 0;
  // A run of it is under way.
  bool runUnderWay = false;
  // Files its runs have saved (a later run of it may replace them); a long sequence saves thousands.
  std::unordered_set<std::string> written;
};

// An armed order took effect (its names and sequence applied); the last one ends.
void Order_Arm(const std::string& name);
// The order in force ends (replaced, refused order file, or a person took over in the window).
// Answers the notice for an order that ended before any run of it started ("" when it had one, or
// no order was in force).
std::string Order_End();
// The order in force, or null when none is (no remote order armed, or the window's sequence took over).
const OrderInForce* Order_Current();
// The start of a run of the automatic sequence, and its end (saved or not).
void Order_RunStarted();
void Order_RunEnded();
// A run of the order in force is under way.
bool Order_RunUnderWay();
// Its runs saved this file.
void Order_Wrote(const std::string& path);
bool Order_MadeFile(const std::string& path);

// The stops that follow are made by no person (the exit marker closes the program): a run they cut
// is not saved under the ordered name.
void Stop_SetUnattended(bool unattended);
bool Stop_Unattended();

}  // namespace q5::acq
