// Saving the current spectrum as a PDZ file. Callers pick the file with the common file dialog.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "file_commands/file_dialog.h"

namespace q5::files {

// Completes the header of `slot` (0 spectrum A, 1 spectrum B) and, for a flag other than 0, writes
// the slot to gFileName (the caller gives the name, extension included). The File menu saves the
// current slot; the measurement's autosave and the group conversion slot A, where they put the
// spectrum.
//
// Completing: when the tube calibration is usable (gXRayADCValid) the header takes the tube record
// in force and, in instrument mode, the filter layers of the tube's filter (a filter number outside
// 1 to 5 leaves the layers as they are), and the tube label is refreshed; TubeUpdateFlag and
// TubeUpdateFlagSaved become gUpdateXRayTube when the header's tube record is usable, else 0. The
// header in memory changes even when nothing is written.
//
// The slot's own header and counts are written, with the tube record in force (spectrum A's header
// is never touched by a save of B). On success gDataFolder and gSampleName follow gFileName and slot
// A's displayed name becomes the sample name; a failed write leaves them as they were.
//
// Answers the write's error code (the system's code, 87 for a slot other than 0 or 1), and 0 when
// written or when nothing was to be written. The pointer shows the hourglass meanwhile.
std::int32_t PdzSave(std::int16_t slot, std::uint8_t bytSaveFlag);

// Writes the text spectrum of spectrum A to `path` (the library's ORVIX_TXT_Save with gFWHM and
// gELin). That writer answers only through the thread's last error and replaces the target through
// a new file, so a file written is a new file at `path`. Answers 0 for one; else the failing step's
// code, or the device error (1117) when the writer answered nothing yet left no new file.
std::int32_t TextSpectrum_Save(const std::string& path);
// The same rule over another writer of `path`.
std::int32_t TextSpectrum_SaveBy(const std::string& path, const std::function<void(const std::string&)>& write);

}  // namespace q5::files
