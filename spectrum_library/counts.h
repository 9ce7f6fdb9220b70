// The counts of the two slots: 16384 u32 positions each, the spectrum in positions 0 to
// NumChannels - 1 and the upper copy (shifted to the zero channel) behind it.
#pragma once

#include <cstdint>

#include "spectrum_library/export.h"
#include "spectrum_library/records.h"

QUARNEX_API std::int32_t PDZSpec(std::uint32_t slot, std::uint32_t channel);
QUARNEX_API std::uint32_t PDZSpec_Set(std::uint32_t slot, std::uint32_t channel, std::uint32_t count);
// Adds (AccumulationMode not 0) or stores the packet's counts, then refreshes the upper copy. Only
// the channels present are updated: min(count, NumChannels).
QUARNEX_API void PDZSpec_Update(std::uint32_t slot, const std::uint16_t* counts, std::uint32_t count);
QUARNEX_API void PDZSpec_CopytoUpper(std::uint32_t slot, std::uint32_t first);
QUARNEX_API void PDZSpec_Clear(std::uint32_t slot);
QUARNEX_API void PDZSpec_Resize(std::uint32_t slot, std::int16_t channels);
QUARNEX_API std::uint32_t PDZSpec_Size(std::uint32_t slot);
QUARNEX_API std::uint32_t* PDZSpec_AtoB();
QUARNEX_API void PDZSpec_BtoA();
QUARNEX_API std::int32_t CompressSpectrum(std::uint32_t slot, PDZ_Header* header);
QUARNEX_API std::int32_t ExpandSpectrum(std::uint32_t slot, PDZ_Header* header);
QUARNEX_API std::uint32_t* SpecAddress();
QUARNEX_API double PDZSpec_CPSLive(std::uint32_t slot, std::uint32_t channel);
QUARNEX_API double PDZSpec_CPSDuration(std::uint32_t slot, std::uint32_t channel);
