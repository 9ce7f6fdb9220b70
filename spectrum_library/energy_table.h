// The energy table and element lines.
#pragma once

#include <cstdint>

#include "spectrum_library/export.h"
#include "spectrum_library/records.h"

// Pointer to entry 0 of the energy table (null while none is loaded) and the number of element rows
// (the highest valid atomic number). Valid until the next table load.
QUARNEX_API_DATA AtomicEntry* AtomicArray;
QUARNEX_API_DATA std::uint32_t dwAtomicEntries_Count;
