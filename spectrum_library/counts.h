// The counts of the two slots: 16384 u32 positions each, the spectrum in positions 0 to
// NumChannels - 1 and the upper copy (shifted to the zero channel) behind it.
//
// Slot numbers: 0 = spectrum A, 1 = spectrum B. Channels count from 1: channel c is position c - 1,
// and every position of the slot (channels 1 to 16384, the upper copy included) can be read and set.
// A slot other than 0 or 1, or a channel outside 1 to 16384, reads as 0 (its rates too) and stores
// nothing. Every operation over the spectrum takes its channel count from the slot header's
// NumChannels kept within 0 to 8192, so that the spectrum and its upper copy always fit the slot.
#pragma once

#include <cstdint>

#include "spectrum_library/export.h"
#include "spectrum_library/records.h"

// The count of a channel, its u32 answered as an i32 bit pattern.
QUARNEX_API std::int32_t PDZSpec(std::uint32_t slot, std::uint32_t channel);
// Stores the count of a channel. Answers its position (channel - 1), or 0xFFFFFFFF when nothing was
// stored (slot or channel out of range).
QUARNEX_API std::uint32_t PDZSpec_Set(std::uint32_t slot, std::uint32_t channel, std::uint32_t count);
// Adds (header AccumulationMode not 0, wrapping at 32 bits) or stores the packet's counts into
// positions 0 to n - 1, n = min(count, NumChannels): a packet shorter than the spectrum updates only
// the channels it holds. Then refreshes the upper copy from the zero channel trunc(ChannelStart), as
// PDZSpec_CopytoUpper does. Nothing happens for a bad slot or a null packet.
QUARNEX_API void PDZSpec_Update(std::uint32_t slot, const std::uint16_t* counts, std::uint32_t count);
// Refreshes the upper copy from position `first`: position N + i := position first + i, i = 0 to
// N - 1, one by one in ascending order, so for 0 < first < N the copy ends by repeating its own
// first values. Positions beyond the slot read as 0. Sets UpperCopyInUse to 1, or to 0 for a header
// of FormatVersion 17.
QUARNEX_API void PDZSpec_CopytoUpper(std::uint32_t slot, std::uint32_t first);
// Zeroes positions 0 to 2 x NumChannels - 1 of the slot.
QUARNEX_API void PDZSpec_Clear(std::uint32_t slot);
// NumChannels := channels, the spectrum size value := 2 x channels, then PDZSpec_Clear. A count
// outside 0 to 8192 is stored as the nearest of those limits, the most the slot can hold. Nothing
// happens for a bad slot.
QUARNEX_API void PDZSpec_Resize(std::uint32_t slot, std::int16_t channels);
// The spectrum size value: twice the channel count of the last PDZSpec_Resize of either slot (0
// before the first). The slot argument is not used.
QUARNEX_API std::uint32_t PDZSpec_Size(std::uint32_t slot);
// Copies 2 x NumChannels(A) positions of slot A's counts, the header and the extended header of A
// into slot B. Answers slot B's counts (position 0).
QUARNEX_API std::uint32_t* PDZSpec_AtoB();
// Copies 2 x NumChannels(B) positions, the header and the extended header of B into slot A.
QUARNEX_API void PDZSpec_BtoA();
// Stores *header into the slot as PDZ_Header_Update does (windows recalculated). When NumChannels
// is 2048: position i := position 2i + 2i+1 (wrapping) for i = 0 to 1023, positions 1024 to 2047
// keep their old values, NumChannels := 1024, eVCh doubles, ChannelStart and StarteV stay, the
// windows and the upper copy are not refreshed, and the new header is copied back into *header.
// Any other channel count changes nothing after the header push. Answers 0 in every case.
QUARNEX_API std::int32_t CompressSpectrum(std::uint32_t slot, PDZ_Header* header);
// Stores *header as PDZ_Header_Update does. When NumChannels is 1024: every count is halved into
// the odd position 2i + 1 (rounded down), each even position between two of them takes their mean
// rounded to a whole count (quarters to the nearer whole, halves to the even one; position 0 pairs
// with 0), NumChannels := 2048, eVCh halves, the windows and the upper copy are not refreshed, and
// the new header is copied back into *header. Any other channel count changes nothing after the
// header push. Answers 0 in every case.
QUARNEX_API std::int32_t ExpandSpectrum(std::uint32_t slot, PDZ_Header* header);
// Slot A's counts at position 0, or at position NumChannels(A) (the upper copy) while A's
// UpperCopyInUse is set. Valid for the life of the library; the values change with every count
// operation on slot A.
QUARNEX_API std::uint32_t* SpecAddress();
// count / (DurationTime x ValidCounts_Accum / RawCounts_Accum) of the slot: counts per live second.
// A zero time or zero accumulated counts give IEEE infinity or NaN, not an error.
QUARNEX_API double PDZSpec_CPSLive(std::uint32_t slot, std::uint32_t channel);
// count / DurationTime of the slot (IEEE infinity or NaN for a zero duration).
QUARNEX_API double PDZSpec_CPSDuration(std::uint32_t slot, std::uint32_t channel);
