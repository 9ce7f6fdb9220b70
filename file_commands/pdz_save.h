// Saving the current spectrum as a PDZ file, and the one common file dialog of the program.
#pragma once

#include <cstdint>

namespace q5::files {

// Completes the current slot's header (the tube record in force and, in instrument mode, its filter
// layers; the tube update flags) and, for a flag other than 0, writes the slot to gFileName; after a
// write the name becomes the sample name and slot A's displayed name. Answers the write's error code
// (0 when written, and when nothing was to be written).
std::int32_t PdzSave(std::uint8_t bytSaveFlag);

// Filter codes of the file dialog.
inline constexpr std::int32_t kFilterPdz = 0x10;
inline constexpr std::int32_t kFilterPdzCsv = 0x14;
inline constexpr std::int32_t kFilterPmz = 0x40;
inline constexpr std::int32_t kFilterCoef = 0x80;

// The common file dialog: mode 1 open ("Read File", the file must exist), 2 save ("Save File"), any
// other mode shows nothing. Answers 1 when nothing was chosen, 0 when a file was; gFileName then holds
// its path (with the PDZ filter also split into gDataFolder and gSampleName). While it is open on a
// serial link the DPP stream is paused by dropping RTS.
std::int16_t FileDialog_Show(std::int32_t mode, std::int32_t code);

}  // namespace q5::files
