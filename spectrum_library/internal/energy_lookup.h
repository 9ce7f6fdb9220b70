// Bounds-checked access to the energy table for library code (window counts, the PDZ reader's
// automatic calibration, the parameter file). Every lookup answers "none" outside the table, so a
// Z or line index from a file or a caller never reads outside it.
#pragma once

#include <cstdint>
#include <string_view>

#include "spectrum_library/records.h"

namespace quarnex {

// Entry of atomic number z, or null when no table is loaded or z lies outside 1 to
// dwAtomicEntries_Count.
AtomicEntry* EntryOf(std::int64_t z);

// Line `line` (0 Ka1 to 17 Mb1) of element z, or null outside the table.
EmissionLine* LineOf(std::int64_t z, std::int64_t line);

// Energy of the line in eV; 0 when the line is absent or outside the table.
double LineEnergy(std::int64_t z, std::int64_t line);

// The element's symbol or name as stored (empty when the VARIANT holds no text).
std::u16string_view SymbolOf(const AtomicEntry& entry);
std::u16string_view NameOf(const AtomicEntry& entry);

}  // namespace quarnex
