// The housekeeping timer CpsTime1: connection change, caption clock, trigger-driven sequence runs,
// the error tool tip, the remote-command file and the exit marker.
#pragma once

#include <string>

#include "platform/win32/time.h"

namespace q5::acq {

// One housekeeping tick. While a packet-poll tick, a connect or a disconnect is in progress (this
// tick then runs inside one of their waits) the trigger starts and stops are left for a later tick,
// and an order file or exit marker found then is looked at from the window's loop as soon as that
// operation has ended. The trigger's look comes before the remote command's, so a
// pulled trigger's run starts before a newer order is read; what it finds goes to the order's state
// (order_in_force.h). An automatic sequence cleared under an order in force (the window's sequence
// dialog closed) ends that order.
void CpsTime1_Timer();

// Start may be offered: no link exchange is under way, and the order's state allows it
// (Order_StartOffered: no order in force and no armed sequence whose trigger is held for good, or
// an order whose trigger has been looked at and waits for the pull).
bool Start_Offered();

// A message box opened inside a link exchange (a port that is missing, an instrument that does not
// answer) gives way once an order or the exit marker lies in the program folder: it is answered as
// backed out of, and its title and text go to the notice. Installed by the program's wiring.
void UnattendedBoxes_Install();
// An exit marker lies in the program folder.
bool ExitMarker_Waiting();

// The window caption at that local time: "Q5KORU - dd-mmm-yyyy hh:mm:ss" with the regional month
// abbreviation, and " BETA" after it for a program revision above 9000.
std::string HousekeepingCaption(const win32::SYSTEMTIME& now, int revision);

// The exit marker Q5KORU.Exit of the program folder (found whatever its case): deleted, then the
// program shuts down. A marker that cannot be deleted, or that is write-protected (it is never
// deleted by force), is left alone and the program goes on; its name and the system's text go into
// gCommErrorText and the notice once, after the notice that stands (an order's, also one read in the
// same tick). The stops of the shut-down count as made by no person. An order file that lies beside
// it and may be taken now (no run keeps it waiting) is read first: the marker waits for that read, at
// most five seconds.
void ExitMarker_Watch();

}  // namespace q5::acq
