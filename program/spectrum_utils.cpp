#include "program/spectrum_utils.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <stdexcept>

#include "platform/oleaut/oleaut.h"
#include "platform/vbrt/numbers.h"
#include "platform/vbrt/rounding.h"
#include "platform/win32/system.h"
#include "platform/win32/text.h"
#include "program/globals.h"
#include "program/library_binder.h"
#include "spectrum_library/calibration.h"
#include "spectrum_library/counts.h"
#include "spectrum_library/element_lines.h"
#include "spectrum_library/header_records.h"

namespace q5::core {
namespace {

// Every channel a slot holds, the upper copy included.
constexpr std::int64_t kSlotChannels = 16384;

// The count of a channel as the program reads it (the u32 as a signed 32-bit value). Channels the
// slot does not hold count 0, so loops may run past either end of the spectrum without care.
std::int32_t Count(std::uint32_t slot, std::int64_t channel) {
  if (channel < 1 || channel > kSlotChannels) return 0;
  return Q5_QUARNEX(PDZSpec)(slot, static_cast<std::uint32_t>(channel));
}

// The program's header of a slot; a slot number other than 0 or 1 reads as an empty header.
const PDZ_Header& SlotHeader(std::int32_t slot) {
  static const PDZ_Header kEmpty{};
  return slot == 0 || slot == 1 ? gPDZHeader[static_cast<std::size_t>(slot)] : kEmpty;
}

// The count of a channel of the slot's spectrum, 0 outside its channels 1 to N. The peak searches
// read through this: above N the slot holds its upper copy, which starts again with the lowest
// energies, so a window reaching past the top would otherwise find the noise peak there.
std::int32_t SpectrumCount(std::int32_t slot, std::int64_t channel) {
  if (channel < 1 || channel > SlotHeader(slot).NumChannels) return 0;
  return Count(static_cast<std::uint32_t>(slot), channel);
}

std::int64_t RoundToInt64(double value) { return vbrt::SaturatingCast<std::int64_t>(vbrt::RoundHalfEven(value)); }

// The last display position of a spectrum of n channels of eVCh each: its full scale in eV, or the
// positions its channels fill at the display scale (13.33 positions a channel) where that is more,
// so that a spectrum of less than 13.33 eV a channel shows whole. Without a usable energy step only
// the second counts.
std::int32_t DisplayPositions(std::int64_t n, double eVCh) {
  double last = std::ceil(static_cast<double>(n) * kDisplayPositionsPerChannel);
  if (std::isfinite(eVCh)) {
    const double fullScale = vbrt::RoundHalfEven(static_cast<double>(n) * eVCh);
    if (fullScale > last) last = fullScale;
  }
  return static_cast<std::int32_t>(std::clamp(last, 0.0, static_cast<double>(kMaxDisplayChannels)));
}

}  // namespace

double Peak_Centroid(std::int16_t center, std::int32_t slot, std::int16_t width) {
  // A width of 0 or below gives no window; the channel count of spectrum A sets the window size
  // whatever slot is measured, so that both spectra are measured alike.
  if (width <= 0) return -1.0;
  const double n = gPDZHeader[0].NumChannels;
  const std::int64_t h = RoundToInt64(n / (256.0 / width));
  // Channels outside the slot's spectrum weigh nothing: the loop runs over its channels 1 to N only.
  const std::int64_t first = std::max<std::int64_t>(std::int64_t{center} - h, 1);
  const std::int64_t last = std::min<std::int64_t>(std::int64_t{center} + h, SlotHeader(slot).NumChannels);
  double sumWeights = 0.0;
  double sumMoments = 0.0;
  for (std::int64_t c = first; c <= last; ++c) {
    const double count = SpectrumCount(slot, c);
    const double weight = count * count * count * count;
    sumWeights += weight;
    sumMoments += static_cast<double>(c) * weight;
  }
  if (!(sumWeights > 0.0)) return -1.0;
  return sumMoments / sumWeights - 1.0;
}

double LinearFit2_Intercept(double x1, double x2, double y1, double y2) {
  const double sx = x1 + x2;
  const double sy = y1 + y2;
  const double sxy = x1 * y1 + x2 * y2;
  const double sxx = x1 * x1 + x2 * x2;
  const double denominator = 2.0 * sxx - sx * sx;
  if (denominator == 0.0) return std::numeric_limits<double>::quiet_NaN();
  return (sy * sxx - sx * sxy) / denominator;
}

double Peak_FindCentroid(std::int16_t& lo, std::int16_t& hi) {
  const std::int32_t n = gPDZHeader[0].NumChannels;
  if (n <= 0) return -1.0;
  const double minimumWidth = n / 256.0;
  const std::int64_t step = RoundToInt64(minimumWidth);
  for (;;) {
    if (minimumWidth > std::int32_t{hi} - std::int32_t{lo}) return -1.0;
    std::int32_t peak = lo + 1;
    std::int32_t peakCount = SpectrumCount(0, peak);
    for (std::int32_t c = lo + 2; c <= hi; ++c) {
      const std::int32_t count = SpectrumCount(0, c);
      if (count > peakCount) {
        peak = c;
        peakCount = count;
      }
    }
    if (SpectrumCount(0, peak + step) > peakCount || SpectrumCount(0, peak - step) > peakCount) {
      // The maximum sits on the rising flank of a larger peak above the window: look below it.
      // hi falls by at least one step each time, so the search ends.
      hi = static_cast<std::int16_t>(std::max<std::int64_t>(peak - step, std::numeric_limits<std::int16_t>::min()));
      continue;
    }
    return Peak_Centroid(static_cast<std::int16_t>(peak), 0, 1);
  }
}

void DurationText_Update() {
  const double seconds = Q5_QUARNEX(PDZDurationTime)(static_cast<std::uint32_t>(gSpecIndex));
  // A duration from a damaged file that is no number shows no number.
  gDurationText = "LSec:" + (std::isfinite(seconds) ? win32::Utf16ToUtf8(vbrt::FixedText(seconds, 2, true)) : "");
}

std::string NormModeName_Get() {
  if (gUserElementList) return "";
  switch (SlotHeader(gSpecIndex).IntensityRatioMode) {
    case 0: return "Time";
    case 1: return "Compton";
    case 2: return "ROI";
    default:
      // Stored files may carry modes this program does not know; they have no name.
      return "";
  }
}

std::int16_t PPDInfo_ChannelIndex(const std::vector<std::string>& entries) {
  if (gMotorolaFormat != 0) return 0;
  const double channels = SlotHeader(gSpecIndex).NumChannels;
  const std::size_t limit = std::min<std::size_t>(entries.size(), std::numeric_limits<std::int16_t>::max());
  for (std::size_t i = 0; i < limit; ++i)
    if (vbrt::Val(entries[i]) == channels) return static_cast<std::int16_t>(i);
  return 0;
}

void EnergyOffset_Update() {
  const PDZ_Header& r = gPDZHeader[0];
  const double t = r.ChannelStart - Q5_QUARNEX(Calc_eV_From_Chan)(0.5);
  gEnergyOffsetKeV = (r.StarteV - (t - std::floor(t)) * r.eVCh) / 1000.0;
}

void DisplaySpectrum_Copy() {
  const std::int32_t n = gPDZHeader[0].NumChannels;
  // The array was sized for the spectrum current when it was made, which may have had fewer
  // channels than spectrum A: grow it rather than write past its end.
  const std::int64_t needed = std::max<std::int64_t>(n, gNumChannels) + 2;
  if (static_cast<std::int64_t>(gDisplaySpectrum.size()) < needed)
    gDisplaySpectrum.resize(static_cast<std::size_t>(needed), 0);
  gDisplayMax = 0;
  for (std::int32_t i = 0; i < n; ++i) {
    const std::int32_t value = Count(0, std::int64_t{n} + 1 + i);
    gDisplaySpectrum[static_cast<std::size_t>(i)] = value;
    gDisplayMax = std::max(gDisplayMax, value);
  }
  std::fill(gDisplaySpectrum.begin() + std::max(n, 0), gDisplaySpectrum.end(), 0);
}

// The library works on an array of 4-byte pairs; the list's element 0 is not part of it.
void ElementLines_MarkLBeta(std::uint16_t mask) {
  const std::size_t held = gElementLines.empty() ? 0 : gElementLines.size() - 1;
  const std::size_t count = std::min<std::size_t>(std::max<std::int16_t>(gNumElementLines, 0), held);
  if (count == 0) return;
  SAFEARRAY* pairs = SafeArrayCreateVector(VT_I4, 1, static_cast<std::uint32_t>(count));
  if (pairs == nullptr) return;
  std::memcpy(pairs->pvData, &gElementLines[1], count * sizeof(ElementLine));
  // Without an L-beta list the library leaves the pairs as they are; so does this.
  if (Q5_QUARNEX(LBeta_Line_Check)(&pairs, static_cast<std::int16_t>(mask)) == S_OK)
    std::memcpy(&gElementLines[1], pairs->pvData, count * sizeof(ElementLine));
  SafeArrayDestroy(pairs);
}

void ElementLineArrays_Resize() {
  const std::int32_t n = gNumElementLines;
  if (n <= 0) return;
  gElementLines.resize(static_cast<std::size_t>(n) + 1);
  gWindowCounts.resize(static_cast<std::size_t>(n) + 2);
  gIntensities.resize(static_cast<std::size_t>(n) + 2);
}

void SpectrumBuffers_Resize() { SpectrumBuffers_Resize(gSpecIndex); }

void SpectrumBuffers_Resize(std::int16_t slot) {
  const PDZ_Header& r = SlotHeader(slot);
  const std::int64_t n = r.NumChannels;
  // The Motorola format sends each channel value twice as wide.
  const std::int64_t packet =
      20 + std::int64_t{r.AdvancedHeaderBytes} + n * r.BytesPerChannel * (1 + std::int64_t{gMotorolaFormat});
  gPacketBytes = static_cast<std::int32_t>(std::clamp<std::int64_t>(packet, std::numeric_limits<std::int32_t>::min(),
                                                                    std::numeric_limits<std::int32_t>::max()));
  if (slot == gSpecIndex) gNumChannels = DisplayPositions(n, r.eVCh);

  std::int64_t size = 0;
  try {
    size = Q5_QUARNEX(PDZSpec_Size)(static_cast<std::uint32_t>(slot));
  } catch (const std::exception&) {
    size = 0;  // an unanswered size query means the buffers must be made anew
  }
  if (size == 2 * n) return;
  Q5_QUARNEX(PDZSpec_Resize)(static_cast<std::uint32_t>(slot), r.NumChannels);
  // The display of the spectrum that shows is left alone when another slot was resized.
  if (slot != gSpecIndex) {
    if (slot == 0 || slot == 1) ResizeMem(slot == 0 ? gDisplaySpectrum : gDisplaySpectrum2);
    return;
  }
  ResizeMem(gDisplaySpectrum);
  ResizeMem(gDisplaySpectrum2);
}

void FilePath_Split() {
  const std::string& path = gFileName;
  const std::size_t slash = path.rfind('/');
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  const std::size_t dot = name.rfind('.');
  gSampleName = dot == std::string::npos ? name : name.substr(0, dot);
  // A bare name (a remote command's FILENAME, a typed name) has no folder of its own: it lies in the
  // program folder, not in a folder named after the file.
  gDataFolder = slash == std::string::npos ? win32::ProgramFolder() + "/" : path.substr(0, slash + 1);
}

bool AgWindow_Counts() {
  const PDZ_Header& r = gPDZHeader[0];
  if (r.AgCentroid[0] <= 0.0 && r.AgCentroid[1] <= 0.0) return false;
  const double center = vbrt::RoundHalfEven(r.AgCentroid[0]);
  if (!(center > 0.0)) return false;
  const std::int64_t n = r.NumChannels;
  const double halfWidth = 3.0 * static_cast<double>(n) / 256.0;
  // Channels below 1 count 0 and the sum stops after channel N: clip the loop to 1..N.
  const std::int64_t first = std::max<std::int64_t>(RoundToInt64(center - halfWidth), 1);
  const std::int64_t last = std::min<std::int64_t>(RoundToInt64(center + halfWidth), n);
  float sum = 0.0f;
  for (std::int64_t c = first; c <= last; ++c) sum = static_cast<float>(static_cast<double>(sum) + Count(0, c));
  return static_cast<double>(sum) > r.MinCount;
}

void Spectrum_RebinToUpper() {
  PDZ_Header& r = gPDZHeader[0];
  // A factor of 0 (the default header's, kept while the silver check fails) would stretch the whole
  // spectrum into nothing, and window counts would then read an empty copy.
  const double gain = r.GainFactor;
  if (!(gain > 0.0) || !std::isfinite(gain)) return;
  r.UpperCopyInUse = 1;
  const std::int64_t n = r.NumChannels;
  for (std::int64_t k = 1; k <= n - 1; ++k) {
    // Upper channel k collects the lower spectrum over [a, b]; lower channel j spans j - 1 to j and
    // contributes its count times its overlap with that interval.
    const double a = static_cast<double>(k - 1) * gain;
    const double b = static_cast<double>(k) * gain;
    double sum = 0.0;
    // Only channels up to N - 1 are read: an interval starting there reads nothing.
    if (a < static_cast<double>(n - 1)) {
      const std::int64_t ia = static_cast<std::int64_t>(a);
      // Channels beyond N - 1 are never reached, so a larger ib only needs to stay above them.
      const std::int64_t ib = b < static_cast<double>(n + 1) ? static_cast<std::int64_t>(b) : n + 1;
      double weight = ia == ib ? b - a : 1.0 - (a - static_cast<double>(ia));
      for (std::int64_t j = ia; j <= ib && j < n - 1;) {
        ++j;
        sum += static_cast<double>(Count(0, j)) * weight;
        weight = j == ib ? b - static_cast<double>(ib) : 1.0;
      }
    }
    const auto value = vbrt::SaturatingCast<std::int32_t>(vbrt::RoundHalfEven(sum));
    Q5_QUARNEX(PDZSpec_Set)(0, static_cast<std::uint32_t>(n + k), static_cast<std::uint32_t>(value));
  }
}

}  // namespace q5::core
