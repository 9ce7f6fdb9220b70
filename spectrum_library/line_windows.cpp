// The element-line windows: for every line of the energy table, its centre channel and a window of
// one FWHM times the width factor on each side, stretched by the line's fixed extensions, all by
// spectrum A's calibration. Runs on every header push of a live acquisition, so it allocates nothing.
#include "spectrum_library/internal/windows.h"

#include <cmath>

#include "spectrum_library/energy_table.h"
#include "spectrum_library/internal/energy_calibration.h"
#include "spectrum_library/internal/workspace.h"

namespace quarnex {

namespace {

constexpr std::int16_t kTemperatureGainMode = 3;

// Temperature gain mode: eVCh follows the ambient temperature. A value that is no usable gain (zero,
// negative, not finite) is never adopted, so a bad setting cannot wipe out the calibration.
void ApplyTemperatureGain(Slot& slotA) {
  PDZ_Header& h = slotA.header;
  if (h.GainMode != kTemperatureGainMode) return;
  const double candidate = h.GainFactor == 0.0 || h.ZeroIntercept == 0.0
                               ? h.ZeroIntercept
                               : slotA.extended.AmbientTemp * h.GainFactor + h.ZeroIntercept;
  if (std::isfinite(candidate) && candidate > 0.0) h.eVCh = candidate;
}

void Recalculate(bool always) {
  SpectrumWorkspace& ws = Workspace();
  Slot& slotA = ws.slots[0];
  ApplyTemperatureGain(slotA);
  const double evCh = slotA.header.eVCh;
  if (!(evCh > 0.0) || AtomicArray == nullptr || dwAtomicEntries_Count == 0) return;
  const SpectrumWorkspace::WindowsBasis basis{.table = AtomicArray,
                                              .entries = dwAtomicEntries_Count,
                                              .eVCh = evCh,
                                              .startEv = slotA.header.StarteV,
                                              .channelStart = slotA.header.ChannelStart,
                                              .widthFactor = ws.windowWidthFactor};
  if (!always && ws.energy.ownsTable && ws.windowsBasisValid && basis == ws.windowsBasis) {
    ws.windowsStale = false;
    return;
  }

  for (std::uint32_t z = 1; z <= dwAtomicEntries_Count; ++z) {
    for (EmissionLine& line : AtomicArray[z].Lines) {
      if (line.Energy == 0.0) {
        line = EmissionLine{};
        continue;
      }
      const ChannelAndWidth centre = EnergyToChannel(line.Energy);
      line.dblCenter = centre.channel;
      line.dblStart = centre.channel - centre.halfWidth + line.WidthLow / evCh;
      line.dblEnd = centre.channel + centre.halfWidth + line.WidthHigh / evCh;
      line.iCenter = WholeChannel<std::int16_t>(line.dblCenter);
      line.iStart = WholeChannel<std::int16_t>(line.dblStart);
      line.iEnd = WholeChannel<std::int16_t>(line.dblEnd);
    }
  }
  ws.windowsStale = false;
  ws.windowsBasis = basis;
  ws.windowsBasisValid = ws.energy.ownsTable;
}

}  // namespace

void RecalculateWindows() { Recalculate(false); }
void RecalculateWindowsAlways() { Recalculate(true); }
void WindowsBasis_Forget() { Workspace().windowsBasisValid = false; }

}  // namespace quarnex
