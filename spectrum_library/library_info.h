// Library identity, the instrument mode, the dual-spectrum flag and the instrument name.
#pragma once

#include <cstdint>

#include "platform/oleaut/oleaut.h"
#include "spectrum_library/export.h"

// Text "Quarnex.DLL\tVersion:1, 0, 0, 28" into the VARIANT (convention: a VARIANT that holds a value
// is cleared first). Answers the new BSTR.
QUARNEX_API BSTR Version_Quarnex(VARIANT* text);

// Instrument mode: on when flag is not 0; answers the new state (1 or 0).
QUARNEX_API std::int32_t Q5Mode_Set(std::int16_t flag);
// -1 while the instrument mode is on, else 0.
QUARNEX_API std::int32_t Q5Mode_Get();

// 1 after a dual-spectrum PDZ file was read into slot A, else 0.
QUARNEX_API std::uint16_t IsDualPDZ();
QUARNEX_API void ClearDualPDZFlag();

// Copies at most 8 characters of the name into the slot header's InstName (zero-padded; an
// 8-character name has no terminator). Answers the InstName field, or null for a slot other than 0
// or 1 (nothing is stored).
QUARNEX_API char* InstName_Update(std::uint32_t slot, const char* name);
QUARNEX_API char* InstName_Set(const char* name);
// The slot's InstName (at most 8 characters, ANSI) as a BSTR in the VARIANT; a slot other than 0 or
// 1 reads as an empty name.
QUARNEX_API BSTR InstName_Read(std::uint32_t slot, VARIANT* text);
QUARNEX_API BSTR InstName_Get(VARIANT* text);
