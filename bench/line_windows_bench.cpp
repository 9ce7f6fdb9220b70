// The full window recalculation, as every header push of a live acquisition runs it: 98 elements with
// all 18 lines present (the worst case), and the table the program ships.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "bench/energy_table_text.h"
#include "platform/win32/system.h"
#include "spectrum_library/calibration.h"
#include "spectrum_library/energy_table.h"
#include "spectrum_library/header_records.h"

namespace {

using q5::bench::LoadTableText;
using q5::bench::ShippedTable;

// The full table has 98 rows, so RecalculateAll also requires at least this many entries from any
// table it is given.
constexpr int kElements = 98;
constexpr int kLines = 18;

std::string FullTable() {
  std::string text = "Version,1,0,0\n";
  for (int z = 1; z <= kElements; ++z) {
    text += std::to_string(z) + ",\"S\",\"Element\",1";
    for (int line = 0; line < kLines; ++line) {
      text += "," + std::to_string(1 + z * 0.25 + line * 0.125) + ",-0.01,0.01," + std::to_string(100 - line);
    }
    text += "\n";
  }
  return text;
}

// Both benchmark cases use the same 2048-channel, 20 eV-per-channel calibration, so their timings
// are comparable.
void SetCalibration() {
  PDZ_Header header{};
  header.NumChannels = 2048;
  header.eVCh = 20.0;
  header.ChannelStart = 0.5;
  PDZ_Header_Set(&header);
}

void RecalculateAll(benchmark::State& state, const std::string& table) {
  // Skips rather than times a run on an empty, unreadable or short table.
  if (table.empty() || !LoadTableText(table) || EnergyTable_TotalEntries() < kElements) {
    state.SkipWithError("no energy table");
    return;
  }
  SetCalibration();
  for (auto _ : state) {
    Calc_Peak();
    // Keeps the recalculation's writes to AtomicArray from being dropped as unused.
    benchmark::DoNotOptimize(AtomicArray);
  }
  // Counts 18 lines for every entry, even when a shipped entry has fewer lines present.
  state.SetItemsProcessed(state.iterations() * EnergyTable_TotalEntries() * kLines);
}

void BM_RecalculateWindows_AllLines(benchmark::State& state) { RecalculateAll(state, FullTable()); }
void BM_RecalculateWindows_ShippedTable(benchmark::State& state) { RecalculateAll(state, ShippedTable()); }

// A header push as the packet poll makes it: the copy plus the recalculation.
void BM_HeaderPush_ShippedTable(benchmark::State& state) {
  if (!LoadTableText(ShippedTable())) {
    state.SkipWithError("no energy table");
    return;
  }
  PDZ_Header header{};
  header.NumChannels = 2048;
  header.eVCh = 20.0;
  for (auto _ : state) {
    // Pushes the same header into slot 0 on each iteration.
    PDZ_Header_Update(0, &header);
    benchmark::DoNotOptimize(AtomicArray);
  }
}

}  // namespace

BENCHMARK(BM_RecalculateWindows_AllLines)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RecalculateWindows_ShippedTable)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_HeaderPush_ShippedTable)->Unit(benchmark::kMicrosecond);
