// Ending a measurement and what follows it: autosave, result lines, the next run of a series, and the
// two run menus under "Timed".
#pragma once

namespace q5::acq {

// The Stop button: ends the running test (also the time-up of the poll, the trigger release and every
// command that must not run over a measurement).
void cmdStop_Click();
// "Timed Assays...": test length, then the start and a new result list.
void MsTimed_Click();
// "Auto...": the sequence dialog, modal.
void MsSeq_Click();
// Writes the collected result lines to the workbook; they are emptied only when it was saved. The
// shut-down calls it before the settings are written.
void ResultLines_ExportPending();

}  // namespace q5::acq
