#include "spectrum_library/internal/workspace.h"

#include <cmath>

#include "platform/win32/alloc.h"
#include "spectrum_library/energy_table.h"

// Exported data: the energy table and its count (the highest valid atomic number).
extern "C" {
__attribute__((visibility("default"))) AtomicEntry* AtomicArray = nullptr;
__attribute__((visibility("default"))) std::uint32_t dwAtomicEntries_Count = 0;
}

namespace quarnex {

namespace {
// Constructed when the library is loaded, destroyed when it is unloaded.
SpectrumWorkspace gWorkspace;
}  // namespace

SpectrumWorkspace::SpectrumWorkspace() {
  double sum = 0.0;
  for (int k = 0; k < kGaussKernelSize; ++k) {
    gaussKernel[k] = std::exp(-((k - 9.0) * (k - 9.0)) / 18.0);
    sum += gaussKernel[k];
  }
  for (double& value : gaussKernel) value /= sum;
}

SpectrumWorkspace::~SpectrumWorkspace() { ReleaseEnergyTable(); }

SpectrumWorkspace& Workspace() { return gWorkspace; }

Slot* SlotAt(std::uint32_t slot) { return slot < kSlotCount ? &gWorkspace.slots[slot] : nullptr; }

void ReleaseEnergyTable() {
  EnergyTableState& state = gWorkspace.energy;
  if (AtomicArray != nullptr && state.ownsTable) {
    for (std::size_t i = 0; i < state.capacity; ++i) {
      VariantClear(&AtomicArray[i].Symbol);
      VariantClear(&AtomicArray[i].Name);
    }
    q5::win32::Free(AtomicArray);
  }
  AtomicArray = nullptr;
  dwAtomicEntries_Count = 0;
  gWorkspace.windowsBasisValid = false;
  state.capacity = 0;
  state.ownsTable = false;
}

}  // namespace quarnex
