// The two header records of each slot: the 192-byte PDZ_Header and the 164-byte PDZ_ExtendedHeader,
// their transfer in and out of the library, the accumulation of one DPP packet, the tube record and
// the getters the program and the other libraries read single fields through.
//
// Slot numbers: 0 = spectrum A, 1 = spectrum B. Exports without a slot argument act on slot 0. A
// slot number other than 0 or 1 reads as an empty slot (every field zero, so getters answer 0, the
// rates -1 and the texts those of a zero record) and stores nothing; records always cross by whole
// copy, and a null record pointer transfers nothing.
#pragma once

#include <cstdint>

#include "platform/oleaut/oleaut.h"
#include "spectrum_library/export.h"
#include "spectrum_library/records.h"

// ---- Header record ------------------------------------------------------------------------------

// Copies the slot's header into *out (an empty record for a slot other than 0 or 1). Answers the
// slot number as given.
QUARNEX_API std::uint32_t PDZ_Header_Read(std::uint32_t slot, PDZ_Header* out);
// PDZ_Header_Read of slot 0; answers 0.
QUARNEX_API std::int32_t PDZ_Header_Grab(PDZ_Header* out);
// Copies *in into the slot's header as it stands (NumChannels included: the count operations keep
// to 0..8192 whatever it says), then recalculates every line window from slot 0's calibration.
// Nothing happens for a slot other than 0 or 1 or a null record.
QUARNEX_API void PDZ_Header_Update(std::uint32_t slot, const PDZ_Header* in);
// PDZ_Header_Update of slot 0.
QUARNEX_API void PDZ_Header_Set(const PDZ_Header* in);
// Zero-fills the slot's header (the windows are not recalculated). Answers 0.
QUARNEX_API std::int32_t PDZ_Header_Empty(std::uint32_t slot);

// ---- Extended header record ---------------------------------------------------------------------

// Copies the slot's extended header into *out (an empty record for a slot other than 0 or 1).
// Answers the slot number as given.
QUARNEX_API std::uint32_t PDZ_ExtendedHeader_Read(std::uint32_t slot, PDZ_ExtendedHeader* out);
// PDZ_ExtendedHeader_Read of slot 0; answers 0.
QUARNEX_API std::int32_t PDZ_ExtendedHeader_Grab(PDZ_ExtendedHeader* out);
// Copies *in into the slot's extended header; the windows are not recalculated. Answers the slot
// number as given; nothing is stored for a slot other than 0 or 1 or a null record.
QUARNEX_API std::uint32_t PDZ_ExtendedHeader_Update(std::uint32_t slot, const PDZ_ExtendedHeader* in);
// PDZ_ExtendedHeader_Update of slot 0; answers 0.
QUARNEX_API std::int32_t PDZ_ExtendedHeader_Set(const PDZ_ExtendedHeader* in);
// Zero-fills the slot's extended header. Answers 0.
QUARNEX_API std::int32_t PDZ_ExtendedHeader_Empty(std::uint32_t slot);
// PDZ_ExtendedHeader_Empty of slot 0; answers 0.
QUARNEX_API std::int32_t PDZ_ExtendedHeader_Clear();
// Same as PDZ_ExtendedHeader_Empty: the header and the counts of the slot stay. Answers 0.
QUARNEX_API std::int32_t PDZ_Empty(std::uint32_t slot);
// PDZ_Empty of slot 0; answers 0.
QUARNEX_API std::int32_t PDZ_Clear();

// Accumulates one DPP packet into the slot. The packet record carries the status block of the
// packet in its first 128 bytes; it becomes the slot's extended header with the accumulators
// advanced from the slot's current record S:
//   RawCounts_Accum, ValidCounts_Accum, ValidPercent_Accum += the packet's value (wrapping at 32 bits),
//   Count5_Accum += low 16 bits of Count5,
//   Time0_Accum, DurationTime := ms x 0.001f + S's value,
//   Time2_Accum, Time3_Accum, AccumLiveTime := ms x 0.001f + S's value + the packet's own value,
// each sum taken in double and rounded once to f32. A packet value in those last three fields that
// is not finite or is negative counts as 0 (in instrument mode the bytes hold counts, not seconds).
// Then copies the slot's header into *out (skipped when out is null). The last argument is not
// used. Answers the slot number as given; a slot other than 0 or 1 or a null packet changes nothing
// and leaves *out as it was.
QUARNEX_API std::uint32_t PDZ_ExtendedHeader_LoadPacket(std::uint32_t slot, PDZ_Header* out,
                                                        const PDZ_ExtendedHeader* packet, std::uint32_t unused);
// PDZ_ExtendedHeader_LoadPacket of slot 0; answers 0.
QUARNEX_API std::int32_t PDZ_ExtendedHeader_Load(PDZ_Header* out, const PDZ_ExtendedHeader* packet,
                                                 std::uint32_t unused);

// ---- Tube record --------------------------------------------------------------------------------

// Copies the 16-byte tube record into the slot header's Tube (no window recalculation). Answers the
// slot header's Tube field, or null (nothing stored) for a slot other than 0 or 1 or a null record.
QUARNEX_API XRayTubeSettings* PDZXRayTube_Load(std::uint32_t slot, const XRayTubeSettings* tube);
// PDZXRayTube_Load of slot 0, then copies slot 0's header into *out (skipped when out is null or
// nothing was stored). Answers as PDZXRayTube_Load.
QUARNEX_API XRayTubeSettings* PDZXRayTube_Save(PDZ_Header* out, const XRayTubeSettings* tube);

// ---- Calibration and layout getters (slot form / slot-0 form) -----------------------------------

QUARNEX_API double PDZeVCh(std::uint32_t slot);  // eVCh, eV per channel
QUARNEX_API double PDZ_eVCh();
QUARNEX_API double PDZStarteV(std::uint32_t slot);  // StarteV, eV at ChannelStart
QUARNEX_API double PDZ_StarteV();
QUARNEX_API double PDZChannelStart(std::uint32_t slot);  // ChannelStart, the zero channel
QUARNEX_API double PDZ_ChannelStart();
QUARNEX_API double PDZ_StartChan();
// NumChannels sign-extended, as stored (-32768 to 32767).
QUARNEX_API std::int32_t PDZNumChannels(std::uint32_t slot);
QUARNEX_API std::int32_t PDZ_NumChannels();
QUARNEX_API double PDZCompton_Start(std::uint32_t slot);  // Compton window start, eV
QUARNEX_API double PDZCompton_End(std::uint32_t slot);    // Compton window end, eV
QUARNEX_API std::int32_t PDZVacuum(std::uint32_t slot);

// ---- Detector status getters --------------------------------------------------------------------

// Extended header DetectorTemp x 0.5 (degrees C).
QUARNEX_API double PDZDetector_Temp(std::uint32_t slot);
QUARNEX_API double PDZ_Detector_Temp();
// Extended header AmbientTemp x 0.1.
QUARNEX_API double PDZAmbient_Temp(std::uint32_t slot);
QUARNEX_API double PDZ_Ambient_Temp();
// The measurement duration in s (DurationTime). PDZLiveTime and PDZ_LiveTime answer the duration
// too, not the live time: readers of "live time" through them have always received the duration.
QUARNEX_API float PDZDurationTime(std::uint32_t slot);
QUARNEX_API float PDZLiveTime(std::uint32_t slot);
QUARNEX_API float PDZ_LiveTime();
// The accumulated live time in s (AccumLiveTime).
QUARNEX_API float PDZAccumLiveTime(std::uint32_t slot);
// Store AccumLiveTime (the f64 form rounds to f32; beyond the f32 range it becomes infinite).
// Answer the slot number as given; nothing is stored for a slot other than 0 or 1.
QUARNEX_API std::uint32_t PDZAccumTime_Update(std::uint32_t slot, float seconds);
QUARNEX_API std::uint32_t PDZLiveTime_Update(std::uint32_t slot, double seconds);

// The u32 counters of the extended header, answered as i32 bit patterns.
QUARNEX_API std::int32_t PDZRawCounts(std::uint32_t slot);  // RawCounts of the last packet
QUARNEX_API std::int32_t PDZ_Raw_Counts();
QUARNEX_API std::int32_t PDZValidCounts(std::uint32_t slot);  // ValidCounts of the last packet
QUARNEX_API std::int32_t PDZ_Valid_Counts();
QUARNEX_API std::int32_t PDZValidCounts_PercentCh(std::uint32_t slot);  // ValidPercent
QUARNEX_API std::int32_t PDZRawCounts_Accum(std::uint32_t slot);
QUARNEX_API std::int32_t PDZ_Raw_Counts_Accum();
QUARNEX_API std::int32_t PDZValidCounts_Accum(std::uint32_t slot);
QUARNEX_API std::int32_t PDZ_Valid_Counts_Accum();
QUARNEX_API std::int32_t PDZValidCounts_PercentCh_Accum(std::uint32_t slot);  // ValidPercent_Accum

// Count rates per second: the packet rates are count x 1000 / PacketTimeMs of the last packet, the
// accumulated rates count / DurationTime; each answers -1 when that time is 0.
QUARNEX_API double PDZRawCounts_PerSec(std::uint32_t slot);
QUARNEX_API double PDZValidCounts_PerSec(std::uint32_t slot);
QUARNEX_API double PDZRawCounts_Accum_PerSec(std::uint32_t slot);
QUARNEX_API double PDZValidCounts_Accum_PerSec(std::uint32_t slot);

// Slot 0's FPGA version and sub-version bytes.
QUARNEX_API std::uint8_t Xilinx_Ver();
QUARNEX_API std::uint8_t Xilinx_SubVer();

// Text "major.minor" of the DPP PIC firmware bytes (unsigned, "200.7") into the VARIANT (cleared
// first when it holds a value). Answers the new BSTR.
QUARNEX_API BSTR PDZ_PICVersion_Read(std::uint32_t slot, VARIANT* text);
QUARNEX_API BSTR PDZ_PICVersion(VARIANT* text);

// Text "<short date> <time>" of the header's AssayTime, "3/5/2024 2:07:09 PM", into the VARIANT.
// Each part is at most 30 characters; a SYSTEMTIME that is no valid date and time formats each part
// as an empty text, so the answer is a single blank. Answers the new BSTR.
QUARNEX_API BSTR PDZAssayDateTime(std::uint32_t slot, VARIANT* text);

// ---- Tube getters of slot 0 (the names joined by "=" are one function) --------------------------

// Tube high voltage in kV = PDZXRAY_HVADC, and tube current in µA = PDZXRAY_CurADC.
QUARNEX_API float PDZ_HVADC();
QUARNEX_API float PDZXRAY_HVADC();
QUARNEX_API float PDZ_CurADC();
QUARNEX_API float PDZXRAY_CurADC();
// The tube setting bytes, widened without sign (0 to 255).
QUARNEX_API std::int32_t PDZ_Volt();  // = PDZXRAY_Volt, high-voltage setting
QUARNEX_API std::int32_t PDZXRAY_Volt();
QUARNEX_API std::int32_t PDZ_Current();  // = PDZXRAY_Current, current setting
QUARNEX_API std::int32_t PDZXRAY_Current();
QUARNEX_API std::int32_t PDZ_PulseLength();  // = PDZXRAY_PulseLength
QUARNEX_API std::int32_t PDZXRAY_PulseLength();
QUARNEX_API std::int32_t PDZXRAY_PulsePeriod();
QUARNEX_API std::int32_t PDZ_Filter();  // = PDZXRAY_Filter, filter number
QUARNEX_API std::int32_t PDZXRAY_Filter();
// Filter layer i (0 to 2) of slot 0's header as one 32-bit word: Z in the low 16 bits, Thickness in
// the high 16 bits. 0 for any other i.
QUARNEX_API std::uint32_t PDZXRAY_FilterLayers(std::int32_t i);
