/*
 * Reads and writes the per-slot header and extended header records, and answers the getters over
 * them. Every getter goes through HeaderOf or ExtendedOf, so an unknown slot reads as a zeroed
 * record instead of failing. Every writer goes through SlotAt and does nothing for an unknown slot
 * or a null input. Only a header write reruns RecalculateWindows. Packet loading merges each
 * incoming extended record into the slot's running totals, and the forms without a slot argument
 * act on slot 0.
 */
#include "spectrum_library/header_records.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <string>

#include "platform/win32/time.h"
#include "spectrum_library/internal/conventions.h"
#include "spectrum_library/internal/windows.h"
#include "spectrum_library/internal/workspace.h"

namespace quarnex {

namespace {

// What a slot number other than 0 or 1 reads as.
const PDZ_Header kEmptyHeader{};
const PDZ_ExtendedHeader kEmptyExtended{};

// The single-precision constant the packet timers are scaled with, as the double it widens to
// (0.0010000000474974513): the accumulated times have always been summed with it.
constexpr double kMsToSeconds = static_cast<double>(0.001f);

// The short date and the time are each cut at this many characters.
constexpr std::size_t kDateTimePartChars = 30;

// Answers a reference to the slot's own header, or to the shared zeroed constant for an unknown
// slot; callers read it or copy it at once.
const PDZ_Header& HeaderOf(std::uint32_t slot) {
  const Slot* source = SlotAt(slot);
  return source != nullptr ? source->header : kEmptyHeader;
}

const PDZ_ExtendedHeader& ExtendedOf(std::uint32_t slot) {
  const Slot* source = SlotAt(slot);
  return source != nullptr ? source->extended : kEmptyExtended;
}

// In instrument mode the packet's accumulator bytes are the first counts of the spectrum, read as
// floats; a bit pattern that is NaN, infinite or negative would spoil the slot's times for the rest
// of the run.
double CarriedSeconds(float value) { return std::isfinite(value) && value > 0.0f ? value : 0.0; }

// Sums in double, then narrows to float; for example, 250 ms onto 1.5 s gives 0.2500000119 + 1.5,
// which narrows to 1.75.
float Accumulate(std::uint32_t ms, float slotValue) {
  return static_cast<float>(static_cast<double>(ms) * kMsToSeconds + static_cast<double>(slotValue));
}

// The packet's own value is added after CarriedSeconds; for example, 100 ms, slot 2.0 and packet
// -1.0 give about 2.1, because the negative carry counts as 0.
float Accumulate(std::uint32_t ms, float slotValue, float packetValue) {
  return static_cast<float>(static_cast<double>(ms) * kMsToSeconds + static_cast<double>(slotValue) +
                            CarriedSeconds(packetValue));
}

// Counts per second over an accumulated time in s; -1 stands for "no time yet".
double PerSecond(std::uint32_t count, float seconds) {
  // For example, 500 counts over 2.0 s gives 250.
  return seconds == 0.0f ? -1.0 : static_cast<double>(count) / seconds;
}

// Counts per second of one packet whose real time is given in ms; -1 for a packet of 0 ms.
double PerSecondOfPacket(std::uint32_t count, std::uint32_t ms) {
  // For example, 300 counts in 150 ms gives 300 * 1000 / 150 = 2000.
  return ms == 0 ? -1.0 : static_cast<double>(count) * 1000.0 / ms;
}

// Reinterprets the bits, so counts above 2147483647 come out negative; for example, 0x80000000
// gives -2147483648.
std::int32_t AsSigned(std::uint32_t value) { return static_cast<std::int32_t>(value); }

// to_chars writes only ASCII digits, so each byte becomes one UTF-16 unit.
void AppendUnsigned(std::u16string& out, unsigned value) {
  char digits[16];
  const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
  for (const char* c = digits; c != end; ++c) out.push_back(static_cast<char16_t>(*c));
}

// Cuts at 30 UTF-16 code units, not at characters.
std::u16string LimitedPart(std::u16string part) {
  if (part.size() > kDateTimePartChars) part.resize(kDateTimePartChars);
  return part;
}

}  // namespace

}  // namespace quarnex

using quarnex::ExtendedOf;
using quarnex::HeaderOf;
using quarnex::SlotAt;

// ---- Header record ------------------------------------------------------------------------------

std::uint32_t PDZ_Header_Read(std::uint32_t slot, PDZ_Header* out) {
  // A null out is skipped; the slot number comes back unchanged whether or not the slot exists.
  if (out != nullptr) *out = HeaderOf(slot);
  return slot;
}

std::int32_t PDZ_Header_Grab(PDZ_Header* out) {
  PDZ_Header_Read(0, out);
  return 0;
}

// An unknown slot or a null input returns before the recalculation, so windows are rebuilt only
// after a real write.
void PDZ_Header_Update(std::uint32_t slot, const PDZ_Header* in) {
  quarnex::Slot* target = SlotAt(slot);
  if (target == nullptr || in == nullptr) return;
  target->header = *in;
  quarnex::RecalculateWindows();
}

void PDZ_Header_Set(const PDZ_Header* in) { PDZ_Header_Update(0, in); }

// Answers 0 even when the slot does not exist.
std::int32_t PDZ_Header_Empty(std::uint32_t slot) {
  if (quarnex::Slot* target = SlotAt(slot)) target->header = PDZ_Header{};
  return 0;
}

// ---- Extended header record ---------------------------------------------------------------------

std::uint32_t PDZ_ExtendedHeader_Read(std::uint32_t slot, PDZ_ExtendedHeader* out) {
  if (out != nullptr) *out = ExtendedOf(slot);
  return slot;
}

std::int32_t PDZ_ExtendedHeader_Grab(PDZ_ExtendedHeader* out) {
  PDZ_ExtendedHeader_Read(0, out);
  return 0;
}

// Unlike the header update, this does not recalculate windows.
std::uint32_t PDZ_ExtendedHeader_Update(std::uint32_t slot, const PDZ_ExtendedHeader* in) {
  quarnex::Slot* target = SlotAt(slot);
  if (target != nullptr && in != nullptr) target->extended = *in;
  return slot;
}

std::int32_t PDZ_ExtendedHeader_Set(const PDZ_ExtendedHeader* in) {
  PDZ_ExtendedHeader_Update(0, in);
  return 0;
}

std::int32_t PDZ_ExtendedHeader_Empty(std::uint32_t slot) {
  if (quarnex::Slot* target = SlotAt(slot)) target->extended = PDZ_ExtendedHeader{};
  return 0;
}

std::int32_t PDZ_ExtendedHeader_Clear() { return PDZ_ExtendedHeader_Empty(0); }

// Clears only the extended header; the header, tube and calibration stay.
std::int32_t PDZ_Empty(std::uint32_t slot) { return PDZ_ExtendedHeader_Empty(slot); }

// Like PDZ_Empty, this touches only slot 0's extended header.
std::int32_t PDZ_Clear() { return PDZ_Empty(0); }

// The fourth argument is never read. The slot's totals are read before the extended record is
// overwritten, so the sums below use the previous packet's state.
std::uint32_t PDZ_ExtendedHeader_LoadPacket(std::uint32_t slot, PDZ_Header* out, const PDZ_ExtendedHeader* packet,
                                            std::uint32_t /*unused*/) {
  quarnex::Slot* target = SlotAt(slot);
  if (target == nullptr || packet == nullptr) return slot;
  const PDZ_ExtendedHeader& s = target->extended;
  // The copy starts as the packet, so every field not recomputed below replaces the slot's value
  // with the packet's.
  PDZ_ExtendedHeader c = *packet;
  // Unsigned sums wrap at 32 bits, as the counters of the instrument do.
  c.RawCounts_Accum = s.RawCounts_Accum + c.RawCounts;
  c.ValidCounts_Accum = s.ValidCounts_Accum + c.ValidCounts;
  c.ValidPercent_Accum = s.ValidPercent_Accum + c.ValidPercent;
  // Only the low 16 bits of Count5 are added.
  c.Count5_Accum = s.Count5_Accum + (c.Count5 & 0xFFFFu);
  c.Time0_Accum = quarnex::Accumulate(c.Time0Ms, s.Time0_Accum);
  // DurationTime grows by the packet's own time; the per-second getters of the accumulated counts
  // divide by it.
  c.DurationTime = quarnex::Accumulate(c.PacketTimeMs, s.DurationTime);
  // These three also take the value the packet record itself carries in the field.
  c.Time2_Accum = quarnex::Accumulate(c.Time2Ms, s.Time2_Accum, c.Time2_Accum);
  c.Time3_Accum = quarnex::Accumulate(c.Time3Ms, s.Time3_Accum, c.Time3_Accum);
  c.AccumLiveTime = quarnex::Accumulate(c.LiveTimeMs, s.AccumLiveTime, c.AccumLiveTime);
  // The whole extended record is replaced, and only then is the slot's header, not the extended
  // record, copied to out.
  target->extended = c;
  if (out != nullptr) *out = target->header;
  return slot;
}

std::int32_t PDZ_ExtendedHeader_Load(PDZ_Header* out, const PDZ_ExtendedHeader* packet, std::uint32_t unused) {
  PDZ_ExtendedHeader_LoadPacket(0, out, packet, unused);
  return 0;
}

// ---- Tube record --------------------------------------------------------------------------------

XRayTubeSettings* PDZXRayTube_Load(std::uint32_t slot, const XRayTubeSettings* tube) {
  // Answers a pointer into the slot's header, or null for an unknown slot or a null tube; windows
  // are not recalculated.
  quarnex::Slot* target = SlotAt(slot);
  if (target == nullptr || tube == nullptr) return nullptr;
  target->header.Tube = *tube;
  return &target->header.Tube;
}

XRayTubeSettings* PDZXRayTube_Save(PDZ_Header* out, const XRayTubeSettings* tube) {
  XRayTubeSettings* stored = PDZXRayTube_Load(0, tube);
  // The whole slot 0 header, the new tube included, goes to out.
  if (stored != nullptr && out != nullptr) *out = HeaderOf(0);
  return stored;
}

// ---- Calibration and layout getters -------------------------------------------------------------

double PDZeVCh(std::uint32_t slot) { return HeaderOf(slot).eVCh; }
double PDZ_eVCh() { return PDZeVCh(0); }
double PDZStarteV(std::uint32_t slot) { return HeaderOf(slot).StarteV; }
double PDZ_StarteV() { return PDZStarteV(0); }
double PDZChannelStart(std::uint32_t slot) { return HeaderOf(slot).ChannelStart; }
double PDZ_ChannelStart() { return PDZChannelStart(0); }
double PDZ_StartChan() { return PDZChannelStart(0); }
std::int32_t PDZNumChannels(std::uint32_t slot) { return HeaderOf(slot).NumChannels; }
std::int32_t PDZ_NumChannels() { return PDZNumChannels(0); }
double PDZCompton_Start(std::uint32_t slot) { return HeaderOf(slot).Compton_Start; }
double PDZCompton_End(std::uint32_t slot) { return HeaderOf(slot).Compton_End; }
std::int32_t PDZVacuum(std::uint32_t slot) { return HeaderOf(slot).Vacuum; }

// ---- Detector status getters --------------------------------------------------------------------

double PDZDetector_Temp(std::uint32_t slot) { return ExtendedOf(slot).DetectorTemp * 0.5; }
// DetectorTemp is stored in half-degree steps and AmbientTemp in tenths.
double PDZ_Detector_Temp() { return PDZDetector_Temp(0); }
double PDZAmbient_Temp(std::uint32_t slot) { return ExtendedOf(slot).AmbientTemp * 0.1; }
double PDZ_Ambient_Temp() { return PDZAmbient_Temp(0); }

float PDZDurationTime(std::uint32_t slot) { return ExtendedOf(slot).DurationTime; }
// Answers DurationTime, not AccumLiveTime.
float PDZLiveTime(std::uint32_t slot) { return PDZDurationTime(slot); }
float PDZ_LiveTime() { return PDZDurationTime(0); }
float PDZAccumLiveTime(std::uint32_t slot) { return ExtendedOf(slot).AccumLiveTime; }

std::uint32_t PDZAccumTime_Update(std::uint32_t slot, float seconds) {
  // Sets only AccumLiveTime; the next packet load adds to this value.
  if (quarnex::Slot* target = SlotAt(slot)) target->extended.AccumLiveTime = seconds;
  return slot;
}

std::uint32_t PDZLiveTime_Update(std::uint32_t slot, double seconds) {
  // IEEE narrowing: values beyond the f32 range become infinite, NaN stays NaN.
  return PDZAccumTime_Update(slot, static_cast<float>(seconds));
}

std::int32_t PDZRawCounts(std::uint32_t slot) { return quarnex::AsSigned(ExtendedOf(slot).RawCounts); }
std::int32_t PDZ_Raw_Counts() { return PDZRawCounts(0); }
std::int32_t PDZValidCounts(std::uint32_t slot) { return quarnex::AsSigned(ExtendedOf(slot).ValidCounts); }
std::int32_t PDZ_Valid_Counts() { return PDZValidCounts(0); }
std::int32_t PDZValidCounts_PercentCh(std::uint32_t slot) { return quarnex::AsSigned(ExtendedOf(slot).ValidPercent); }
std::int32_t PDZRawCounts_Accum(std::uint32_t slot) { return quarnex::AsSigned(ExtendedOf(slot).RawCounts_Accum); }
std::int32_t PDZ_Raw_Counts_Accum() { return PDZRawCounts_Accum(0); }
std::int32_t PDZValidCounts_Accum(std::uint32_t slot) { return quarnex::AsSigned(ExtendedOf(slot).ValidCounts_Accum); }
std::int32_t PDZ_Valid_Counts_Accum() { return PDZValidCounts_Accum(0); }
std::int32_t PDZValidCounts_PercentCh_Accum(std::uint32_t slot) {
  return quarnex::AsSigned(ExtendedOf(slot).ValidPercent_Accum);
}

// Uses the last loaded packet's counts and PacketTimeMs, not the accumulated ones.
double PDZRawCounts_PerSec(std::uint32_t slot) {
  const PDZ_ExtendedHeader& e = ExtendedOf(slot);
  return quarnex::PerSecondOfPacket(e.RawCounts, e.PacketTimeMs);
}

double PDZValidCounts_PerSec(std::uint32_t slot) {
  const PDZ_ExtendedHeader& e = ExtendedOf(slot);
  return quarnex::PerSecondOfPacket(e.ValidCounts, e.PacketTimeMs);
}

double PDZRawCounts_Accum_PerSec(std::uint32_t slot) {
  const PDZ_ExtendedHeader& e = ExtendedOf(slot);
  return quarnex::PerSecond(e.RawCounts_Accum, e.DurationTime);
}

double PDZValidCounts_Accum_PerSec(std::uint32_t slot) {
  const PDZ_ExtendedHeader& e = ExtendedOf(slot);
  return quarnex::PerSecond(e.ValidCounts_Accum, e.DurationTime);
}

// Both Xilinx getters read slot 0 only.
std::uint8_t Xilinx_Ver() { return ExtendedOf(0).XilinxVer; }
std::uint8_t Xilinx_SubVer() { return ExtendedOf(0).XilinxSubVer; }

// Writes major and minor as decimal, joined with a dot; for example, 3 and 12 give "3.12".
BSTR PDZ_PICVersion_Read(std::uint32_t slot, VARIANT* text) {
  const PDZ_ExtendedHeader& e = ExtendedOf(slot);
  std::u16string version;
  quarnex::AppendUnsigned(version, e.PICMajor);
  version.push_back(u'.');
  quarnex::AppendUnsigned(version, e.PICMinor);
  return quarnex::SetText(text, version);
}

BSTR PDZ_PICVersion(VARIANT* text) { return PDZ_PICVersion_Read(0, text); }

// The date and the time are formatted by the platform, each cut to 30 units, and joined with one
// blank.
BSTR PDZAssayDateTime(std::uint32_t slot, VARIANT* text) {
  const SYSTEMTIME& when = HeaderOf(slot).AssayTime;
  std::u16string value = quarnex::LimitedPart(q5::win32::FormatShortDate(when));
  value.push_back(u' ');
  value += quarnex::LimitedPart(q5::win32::FormatTime(when));
  return quarnex::SetText(text, value);
}

// ---- Tube getters of slot 0 ---------------------------------------------------------------------

float PDZ_HVADC() { return HeaderOf(0).Tube.HVADC; }
float PDZXRAY_HVADC() { return PDZ_HVADC(); }
float PDZ_CurADC() { return HeaderOf(0).Tube.CurADC; }
float PDZXRAY_CurADC() { return PDZ_CurADC(); }
std::int32_t PDZ_Volt() { return HeaderOf(0).Tube.HV; }
std::int32_t PDZXRAY_Volt() { return PDZ_Volt(); }
std::int32_t PDZ_Current() { return HeaderOf(0).Tube.Current; }
std::int32_t PDZXRAY_Current() { return PDZ_Current(); }
std::int32_t PDZ_PulseLength() { return HeaderOf(0).Tube.PulseLength; }
std::int32_t PDZXRAY_PulseLength() { return PDZ_PulseLength(); }
std::int32_t PDZXRAY_PulsePeriod() { return HeaderOf(0).Tube.PulsePeriod; }
std::int32_t PDZ_Filter() { return HeaderOf(0).Tube.Filter; }
std::int32_t PDZXRAY_Filter() { return PDZ_Filter(); }

// An index outside the header's layer array answers 0.
std::uint32_t PDZXRAY_FilterLayers(std::int32_t i) {
  constexpr std::int32_t kLayers = sizeof(PDZ_Header::FilterLayers) / sizeof(FilterLayer);
  if (i < 0 || i >= kLayers) return 0;
  std::uint32_t word = 0;
  static_assert(sizeof(FilterLayer) == sizeof word);
  // The 4-byte layer is copied bit for bit into the word, with no conversion of its fields.
  std::memcpy(&word, &HeaderOf(0).FilterLayers[i], sizeof word);
  return word;
}
