// The energy table: loading it from ZELEnergyTableRevision.csv, and the getters of its elements and
// lines.
//
// Table entry Z holds row Z of the file (entry 0 stays empty). A Z or line argument outside 1 to
// dwAtomicEntries_Count or 0 to 17 never reads outside the table: numbers answer 0 and texts are
// empty.
#pragma once

#include <cstdint>

#include "platform/oleaut/oleaut.h"
#include "spectrum_library/export.h"
#include "spectrum_library/records.h"

// Pointer to entry 0 of the energy table (null while none is loaded) and the number of element rows
// (the highest valid atomic number). Valid until the next table load.
QUARNEX_API_DATA AtomicEntry* AtomicArray;
QUARNEX_API_DATA std::uint32_t dwAtomicEntries_Count;

// ---- Loading ------------------------------------------------------------------------------------

// Loads ZELEnergyTableRevision.csv from the current folder, or else from the program folder. First
// empties slot A's header and extended header. Success: answers 0, the new table is in force (its
// windows stay zero until the next recalculation, which is due: WindowsStale is set), IsMLines tells
// the version row's verdict; the texts are not touched. Failure: the old table is gone either way
// (AtomicArray null, count 0) and the answer is never 0:
//   the Win32 code of the missing or unreadable file (2 when the system gave none), with
//     "Error (<code>) reading <path>" in *message, <path> being the last path tried;
//   0xFFFE when memory for the table cannot be had, with "Error allocating memory".
// *systemMessage gets the system's text for the code (empty for 0xFFFE). Null VARIANT pointers are
// skipped.
QUARNEX_API std::uint32_t ReadEnergyTable(VARIANT* message, VARIANT* systemMessage);

// Parses the table file at `path` into the caller's table of `capacity` entries and makes it the
// table in force (the library never frees it; the symbol and name texts written into it belong to
// the caller). Entry 0 and every entry of a row read are overwritten whole; rows beyond capacity - 1
// are dropped. First empties slot A's header and extended header. Answers 0 (WindowsStale set);
// 3 when the file is missing, cannot be opened or read (the table in force stays); 87 for a null
// path or table, a capacity of 0, or the library's own table (nothing changes).
QUARNEX_API std::uint32_t ReadEnergy(const char* path, AtomicEntry* table, std::uint32_t capacity);

// Makes the caller's table of `capacity` entries the table in force. The count stays, cut to
// capacity - 1; a null table leaves no table (count 0). The library's own table, when replaced, is
// kept until the next ReadEnergyTable (texts copied out of it stay valid) and is taken back when
// the caller hands its pointer in again.
QUARNEX_API void LoadAtomicTBLPTR(AtomicEntry* table, std::uint32_t capacity);

// ---- Table getters ------------------------------------------------------------------------------

// AtomicArray.
QUARNEX_API AtomicEntry* EnergyTablePointer();
// dwAtomicEntries_Count.
QUARNEX_API std::uint32_t EnergyTable_TotalEntries();
// 0xFFFF after a version row other than 1, 0, 0; else 0.
QUARNEX_API std::uint16_t IsMLines();

// A VARIANT holding a new BSTR copy of the element's symbol / name (the caller frees it).
QUARNEX_API VARIANT EnergyTable_Abrev(std::uint32_t z);
QUARNEX_API VARIANT EnergyTable_Desc(std::uint32_t z);

// Fields of line `line` of element z: energy (eV), relative intensity, window start, end and centre
// channels.
QUARNEX_API double EnergyTable_dblEnergy(std::uint32_t z, std::uint32_t line);
QUARNEX_API double EnergyTable_dblIntensity(std::uint32_t z, std::uint32_t line);
QUARNEX_API double EnergyTable_dblStart(std::uint32_t z, std::uint32_t line);
QUARNEX_API double EnergyTable_dblEnd(std::uint32_t z, std::uint32_t line);
QUARNEX_API double EnergyTable_dblCenter(std::uint32_t z, std::uint32_t line);
// The rounded window channels, sign-extended.
QUARNEX_API std::int32_t EnergyTable_iStart(std::uint32_t z, std::uint32_t line);
QUARNEX_API std::int32_t EnergyTable_iEnd(std::uint32_t z, std::uint32_t line);
QUARNEX_API std::int32_t EnergyTable_iCenter(std::uint32_t z, std::uint32_t line);
