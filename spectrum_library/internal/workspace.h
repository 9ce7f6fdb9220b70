// The process-wide spectrum workspace of the library: the two slots with their records and counts,
// the global flags, and the state of the energy table and the PDZ results trailer. Internal to the
// library; callers reach it only through the exports.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/oleaut/oleaut.h"
#include "spectrum_library/records.h"

namespace quarnex {

inline constexpr std::uint32_t kSlotCount = 2;
inline constexpr std::size_t kSlotPositions = 16384;
// The upper copy must fit behind the spectrum, so a slot holds at most half its positions.
inline constexpr int kMaxChannels = 8192;
inline constexpr std::size_t kTrailerTextChars = 4096;
inline constexpr int kGaussKernelSize = 19;

struct Slot {
  PDZ_Header header{};
  PDZ_ExtendedHeader extended{};
  std::array<std::uint32_t, kSlotPositions> counts{};
};

// The energy table itself is the exported AtomicArray with dwAtomicEntries_Count; this is what the
// library keeps beside it.
struct EnergyTableState {
  std::size_t capacity = 0;  // entries allocated behind AtomicArray (entry 0 included)
  bool ownsTable = false;    // the library allocated the table and frees it
  std::uint16_t mLinesFlag = 0;
  SAFEARRAY** lBetaList = nullptr;  // the caller's array variable, kept by ReadZELParams
  std::vector<ElementLine> gainLines;
  std::vector<double> gainLineEnergies;  // intensity-weighted energy of gain line k at k
};

struct SpectrumWorkspace {
  SpectrumWorkspace();
  ~SpectrumWorkspace();
  SpectrumWorkspace(const SpectrumWorkspace&) = delete;
  SpectrumWorkspace& operator=(const SpectrumWorkspace&) = delete;

  Slot slots[kSlotCount];
  // Texts of the last PDZ results trailer.
  std::u16string alloyListText;
  std::u16string resultsListText;
  std::u16string trailerTexts[4];
  std::uint32_t spectrumSizeValue = 0;  // twice the channel count of the last resize

  bool q5Mode = false;
  std::uint16_t dualPDZ = 0;
  double windowWidthFactor = 1.0;
  bool windowsStale = false;
  // What the element-line windows were last worked out from, while they still hold (the library's
  // own table in force and unchanged since); see RecalculateWindows.
  struct WindowsBasis {
    const AtomicEntry* table = nullptr;
    std::uint32_t entries = 0;
    double eVCh = 0.0;
    double startEv = 0.0;
    double channelStart = 0.0;
    double widthFactor = 0.0;
    bool operator==(const WindowsBasis&) const = default;
  };
  bool windowsBasisValid = false;
  WindowsBasis windowsBasis;
  double gaussKernel[kGaussKernelSize] = {};

  EnergyTableState energy;
};

SpectrumWorkspace& Workspace();

// The slot, or null for a slot number other than 0 or 1.
Slot* SlotAt(std::uint32_t slot);

// The channel count of a header as every count loop uses it: NumChannels kept within 0..8192, so a
// header pushed from outside can never make the library run past a slot.
inline int EffectiveChannels(const PDZ_Header& header) {
  const int n = header.NumChannels;
  return n < 0 ? 0 : (n > kMaxChannels ? kMaxChannels : n);
}

// Frees the energy table when the library owns it, and leaves AtomicArray null and the count 0.
void ReleaseEnergyTable();

}  // namespace quarnex
