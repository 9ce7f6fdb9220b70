// Ending a measurement and what follows it: autosave, result lines, the next run of a series, and the
// two run menus under "Timed".
#pragma once

#include <string>

namespace q5::acq {

// The Stop button: ends the running test (also the time-up of the poll, the trigger release and every
// command that must not run over a measurement). A test that reached its end (gTestDone) is
// autosaved, gets its result line and starts the next run of a series; the automatic trigger and the
// automatic sequence count every stop as the end. gAcquiring is always cleared and the buttons always
// go back to idle; with gCommPort 0 the port and trigger calls are skipped. What the end saves and
// where is decided by RunEnd_Plan (stop_plan.h) from what the stop finds; the stop carries it out.
//
// A run that took no packet after the dropped first saves nothing, and the notice says so.
//
// A run of the order in force (order_in_force.h) saves the files its order names whatever the
// window's Autosave tick says. A file in the way that the order did not make is kept aside first as
// "<name>.earlier<ext>", else ".earlier-2" and so on: one number for all the files of the earlier
// test, the first free for every file type the run writes. Cut short by no person (the exit marker,
// Stop_Unattended), the run is saved as "<run>-cut" and gets no result line; never under the ordered
// name. Nobody may be there to answer a box: what the run's end has to say (how much of the ordered
// time it measured when it ended short, each earlier test kept aside or why not and whether it was
// replaced, the files not written and those that were) goes to the notice (order_notice.h).
//
// Files of any other run that could not be written are named in one box under the program's title,
// shown last, after the next run of a series has started, and only once no poll tick, connect or
// disconnect is under way: the runs go on under it.
void cmdStop_Click();

// The stop for a run the link failed under (the instrument fell silent, the device went away): the
// run ends as a user stop does, whatever the trigger modes say. Nothing is autosaved, no result line
// is added, no next run starts and RTS is dropped. A sequence stays armed for the next trigger; in a
// trigger-held sequence the failed run counts as stopped, so the trigger's release saves nothing and
// the next pull takes the same sequence number again. The poll calls this instead of cmdStop_Click
// (and disconnects afterwards where the device is gone).
void cmdStop_Fault();

// "Timed Assays...": result lines still collected are exported first (kept when the workbook could
// not be saved); then the test length, and when the dialog set up a test, the start and, while a
// calibration is loaded, a new result list. A new header that finds lines still there goes on a line
// of its own after them.
void MsTimed_Click();
// "Auto...": sequence mode, then the sequence dialog, modal.
void MsSeq_Click();
// Writes the collected result lines to the workbook; they are emptied only when it was saved. The
// shut-down calls it before the settings are written.
void ResultLines_ExportPending();

// The header line of a result list: "ID", "Duration", "Date", "Time" and the names of the element
// lines, joined by tabs.
std::string ResultLines_Header();

}  // namespace q5::acq
