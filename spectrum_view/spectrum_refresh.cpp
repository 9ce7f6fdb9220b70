// The refresh that follows every change of the current spectrum: display arrays, model text,
// automatic gain, gain mode, names, status bars and the display re-binning.
//
// This file binds the energy-scale library's AutoGain, so it must not see the spectrum library's
// function of the same name (spectrum_library/auto_gain.h).
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>

#include "energy_adjust/drevik.h"
#include "platform/vbrt/format.h"
#include "platform/vbrt/rounding.h"
#include "platform/win32/clock.h"
#include "platform/win32/text.h"
#include "program/globals.h"
#include "program/library_binder.h"
#include "program/main_form.h"
#include "program/spectrum_utils.h"
#include "spectrum_library/calibration.h"
#include "spectrum_library/counts.h"
#include "spectrum_library/energy_table.h"
#include "spectrum_library/header_records.h"
#include "spectrum_library/library_info.h"
#include "spectrum_library/window_counts.h"
#include "spectrum_view/view_services.h"

namespace q5::view {

using namespace q5::core;

namespace {

constexpr std::int16_t kGainShift = 1;
constexpr std::int16_t kGainTemperature = 3;
constexpr std::int16_t kSilver = 47;

double Count(std::uint32_t slot, std::int64_t channel) {
  // Channels below 1 or beyond the slot read as 0 in the library; a negative one must not wrap into
  // a valid channel number on the way there.
  if (channel < 1 || channel > 0xFFFFFFFFLL) return 0.0;
  return Q5_QUARNEX(PDZSpec)(slot, static_cast<std::uint32_t>(channel));
}

std::int32_t Stored(double value) { return vbrt::SaturatingCast<std::int32_t>(vbrt::RoundHalfEven(value)); }

// Whether x, taken as a 32-bit float, is above the limit; beyond the float range x is that range's
// infinity of its sign.
bool AboveAsFloat(double x, float limit) {
  if (x > std::numeric_limits<float>::max()) return true;
  if (x < -std::numeric_limits<float>::max()) return false;
  return static_cast<float>(x) > limit;
}

// The zero-offset check on the silver K lines and the channel gain factor of "Shift" mode, then the
// stretched upper copy of spectrum A.
void ShiftMode_Apply() {
  PDZ_Header& record0 = gPDZHeader[0];
  if (AgWindow_Counts()) {
    // The search narrows its range in place when it meets a rising edge; working on copies keeps the
    // record's search range as the user set it.
    std::int16_t lo = record0.CentroidRange[0];
    std::int16_t hi = record0.CentroidRange[1];
    const double cAg = Peak_FindCentroid(lo, hi);
    if (cAg > 0.0 && gMaxPeakZ > 0) {
      const auto z = static_cast<std::uint32_t>(gMaxPeakZ);
      const double e0 = Q5_QUARNEX(EnergyTable_dblEnergy)(kSilver, 0);
      const double e1 = Q5_QUARNEX(EnergyTable_dblEnergy)(kSilver, 1);
      const double i0 = Q5_QUARNEX(EnergyTable_dblIntensity)(kSilver, 0);
      const double i1 = Q5_QUARNEX(EnergyTable_dblIntensity)(kSilver, 1);
      const double energyAg = (e0 * i0 + e1 * i1) / (i0 + i1) / 1000.0;
      const double energyMax = Q5_QUARNEX(EnergyTable_dblEnergy)(z, 0) / 1000.0;
      std::int16_t maxLo =
          vbrt::SaturatingCast<std::int16_t>(static_cast<double>(Q5_QUARNEX(EnergyTable_iStart)(z, 0)) - 2);
      std::int16_t maxHi =
          vbrt::SaturatingCast<std::int16_t>(static_cast<double>(Q5_QUARNEX(EnergyTable_iEnd)(z, 0)) + 2);
      const double cMax = Peak_FindCentroid(maxLo, maxHi);
      // The zero needs the strongest line's centroid and two distinct energies: with silver itself
      // the strongest line and no Ka2 intensity in the table both points lie at one energy, and the
      // line through them has no intercept. Only the zero is then left out: the gain factor comes
      // from the silver centroid alone.
      if (cMax > 0.0) {
        const double zero = LinearFit2_Intercept(energyMax, energyAg, cMax, cAg);
        if (std::isfinite(zero)) {
          if (MainForm* form = CurrentMainForm())
            form->UpdateStatusBar2_Set("Multi", "Zero:" + win32::Utf16ToUtf8(vbrt::Format(zero, u"#0.000")));
        }
      }
      record0.GainFactor = cAg / record0.AgCentroid[0];
    }
  }
  Spectrum_RebinToUpper();
}

// Spreads the channel counts over the display positions: bins of gAxisScale from the zero channel,
// each the linear interpolation inside its channel times the bin width, plus the next channel's
// share where the bin crosses the channel's end.
void Display_Rebin(std::uint32_t cur, bool dual, std::int32_t zeroChannel) {
  const PDZ_Header& record = gPDZHeader[cur];
  if (dual) {
    gDisplayMax = 0;
    gDisplayMax2 = 0;
  } else if (cur == 0) {
    gDisplayMax = 0;
  } else {
    gDisplayMax2 = 0;
  }
  const double binWidth = gAxisScale;
  const double width = record.eVCh;
  // Without a display scale, or without an energy step of the spectrum to divide by, there are no
  // bins to fill: the arrays stay empty.
  if (!(binWidth > 0.0) || !std::isfinite(binWidth) || !(width > 0.0) || !std::isfinite(width)) return;

  double channelEnd = width;
  double binStart = gEnergyOffsetKeV;
  const double offset = gEnergyOffsetKeV;
  const float scale = gAxisScale;
  const std::int64_t positions = gNumChannels;
  const std::int64_t lastZero = std::int64_t{record.NumChannels} - 3;
  double inChannel = offset;
  std::int64_t z = zeroChannel;
  // Positions before the first display element are skipped without moving the bins on, so the
  // loop may as well start at the first element.
  const double first = vbrt::RoundHalfEven(record.StarteV / (binWidth * 1000.0));
  if (!std::isfinite(first) || first > positions) return;
  auto i = static_cast<std::int64_t>(std::max(first, 0.0));

  // The two channels a bin draws on change only when the bins step into the next channel: their
  // counts are read once per channel, not once per display position.
  struct Pair {
    double below = 0.0;  // channel c - 1
    double at = 0.0;     // channel c
  };
  const auto read = [](std::uint32_t slot, std::int64_t c) { return Pair{Count(slot, c - 1), Count(slot, c)}; };
  Pair shown = read(cur, z + 2);
  // The second array of a dual file always shows slot B; its accumulator is kept apart from the
  // current slot's so that slot B current does not add its next channel's share twice.
  Pair second = dual ? read(1, z + 2) : Pair{};
  std::vector<std::int32_t>& display = (dual || cur == 0) ? gDisplaySpectrum : gDisplaySpectrum2;
  std::int32_t& displayMax = (dual || cur == 0) ? gDisplayMax : gDisplayMax2;
  std::int32_t maxShown = displayMax;
  std::int32_t maxSecond = gDisplayMax2;
  const auto store = [](std::vector<std::int32_t>& to, std::int32_t& max, std::int64_t at, double value) {
    if (static_cast<std::uint64_t>(at) >= to.size()) return;
    const std::int32_t stored = Stored(value);
    to[static_cast<std::size_t>(at)] = stored;
    if (stored > max) max = stored;
  };
  // The bins' values are worked out a block at a time and stored as whole numbers after it, so the
  // rounding of one bin does not hold up the running sums of the next.
  constexpr std::size_t kBlock = 512;
  std::array<double, kBlock> values;
  std::array<double, kBlock> valuesB;
  std::size_t held = 0;
  std::int64_t heldFrom = i;
  const auto flush = [&] {
    for (std::size_t k = 0; k < held; ++k) {
      const std::int64_t at = heldFrom + static_cast<std::int64_t>(k);
      store(display, maxShown, at, values[k]);
      if (dual) store(gDisplaySpectrum2, maxSecond, at, valuesB[k]);
    }
    heldFrom += static_cast<std::int64_t>(held);
    held = 0;
  };

  for (; i <= positions; ++i) {
    const double x = channelEnd - binStart;
    const bool insideChannel = AboveAsFloat(x, scale);
    const double w = insideChannel ? binWidth : x;
    double acc = ((width - inChannel) * shown.below + inChannel * shown.at) / width * w;
    double accB = dual ? ((width - inChannel) * second.below + inChannel * second.at) / width * w : 0.0;
    if (insideChannel) {
      inChannel += binWidth;
    } else {
      ++z;
      if (z > lastZero) break;
      acc += (binWidth - x) * shown.at;
      if (dual) accB += (binWidth - x) * second.at;
      channelEnd += width;
      inChannel = offset;
      shown = {shown.at, Count(cur, z + 2)};
      if (dual) second = {second.at, Count(1, z + 2)};
    }
    values[held] = acc;
    valuesB[held] = accB;
    if (++held == kBlock) flush();
    binStart += binWidth;
  }
  flush();
  displayMax = maxShown;
  if (dual) gDisplayMax2 = maxSecond;
}

// The pacing in force (PacedRedraw): whether a change waits to be drawn, and when the display was
// last drawn. While it is on the main window's paints stay held but for the moments it is drawn, so
// that what a load shows between two drawings (names, labels, status bars) is set once, when the
// window is painted, not once per spectrum.
struct Pacing {
  bool on = false;
  bool pending = false;
  bool drawnOnce = false;
  bool ending = false;
  std::int64_t intervalMs = 0;
  std::int64_t lastDrawMs = 0;
};
Pacing gPacing;

void PaintsHeld_Set(bool held) {
  if (MainForm* form = CurrentMainForm()) form->SetPaintsHeld(held);
}

// The display arrays, the main window's repaint, and (paced) the painting of everything the
// changes held back showed.
void Display_Show(std::uint32_t cur, bool dual, std::int32_t zeroChannel) {
  // The display arrays start empty at the size of the display; nothing reads them between a change
  // and its re-binning but the drawing.
  if (dual) {
    ResizeMem(gDisplaySpectrum);
    ResizeMem(gDisplaySpectrum2);
  } else {
    ResizeMem(cur == 0 ? gDisplaySpectrum : gDisplaySpectrum2);
  }
  Display_Rebin(cur, dual, zeroChannel);
  MaxCounts_Update();
  if (MainForm* form = CurrentMainForm()) form->Refresh();
  if (gPacing.on) {
    PaintsHeld_Set(false);
    if (!gPacing.ending) PaintsHeld_Set(true);
  }
  gPacing.pending = false;
}

// Whether this change draws now; a change that does not waits for the next one or the end.
bool Display_DueNow() {
  if (!gPacing.on) return true;
  const std::int64_t now = win32::TickMs();
  if (gPacing.drawnOnce && now - gPacing.lastDrawMs < gPacing.intervalMs) {
    gPacing.pending = true;
    return false;
  }
  gPacing.drawnOnce = true;
  gPacing.lastDrawMs = now;
  return true;
}

}  // namespace

PacedRedraw::PacedRedraw(std::int64_t intervalMs) {
  gPacing = Pacing{.on = true, .intervalMs = intervalMs};
  PaintsHeld_Set(true);
}

PacedRedraw::~PacedRedraw() {
  gPacing.ending = true;
  if (gPacing.pending) {
    const std::uint32_t cur = gSpecIndex == 1 ? 1 : 0;
    const bool dual = Q5_QUARNEX(IsDualPDZ)() != 0;
    Display_Show(cur, dual, vbrt::SaturatingCast<std::int32_t>(vbrt::RoundHalfEven(gPDZHeader[cur].ChannelStart)));
  } else {
    PaintsHeld_Set(false);
  }
  gPacing = Pacing{};
}

void Spectrum_AfterChange() {
  const std::uint32_t cur = gSpecIndex == 1 ? 1 : 0;
  const bool dual = Q5_QUARNEX(IsDualPDZ)() != 0;

  const std::uint8_t fpga = Q5_QUARNEX(Xilinx_Ver)();
  if (Q5_QUARNEX(Q5Mode_Get)() != 0) {
    if (fpga > 0) gStatusSigmaErrText = fpga >= 9 ? "VESPERNimbo" : "Q5 VESPER";
  } else {
    gStatusSigmaErrText.clear();
  }

  if (gEnergyAdjIniOK && fpga >= 9) Q5_DREVIK(AutoGain)();

  gMaxPeakZ = vbrt::SaturatingCast<std::int16_t>(static_cast<double>(Q5_QUARNEX(MaxPeak_AtomicNumber_KLine)(cur)));
  const auto zeroChannel = vbrt::SaturatingCast<std::int32_t>(vbrt::RoundHalfEven(gPDZHeader[cur].ChannelStart));
  // The library takes the copy's start as an unsigned position: a zero channel below 0 copies from
  // the first channel on rather than from a wrapped-around position far beyond the slot.
  const auto copyFrom = static_cast<std::uint32_t>(std::max(zeroChannel, 0));

  switch (gPDZHeader[cur].GainMode) {
    case kGainShift: ShiftMode_Apply(); break;
    case kGainTemperature:
      Q5_QUARNEX(Calc_Peak)();
      Q5_QUARNEX(PDZSpec_CopytoUpper)(cur, copyFrom);
      break;
    default:
      Q5_QUARNEX(PDZSpec_CopytoUpper)(cur, copyFrom);
      Q5_QUARNEX(PDZ_Header_Read)(cur, &gPDZHeader[cur]);
      if (dual) {
        Q5_QUARNEX(PDZSpec_CopytoUpper)(1, copyFrom);
        Q5_QUARNEX(PDZ_Header_Read)(1, &gPDZHeader[1]);
      }
      break;
  }

  gSlotName[cur] = gRunName;
  SpectrumName_Show();
  if (!gTestRunning) DurationText_Update();
  StatusBars_Update();
  gShowRoiWindows = false;

  if (Display_DueNow()) Display_Show(cur, dual, zeroChannel);
}

}  // namespace q5::view
