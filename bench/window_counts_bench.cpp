// Window counts plus intensities of 50 element lines on a 2048-channel spectrum, as every refresh of
// the result table runs them, against a plain summation of the same channel ranges.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/energy_table_text.h"
#include "spectrum_library/counts.h"
#include "spectrum_library/energy_table.h"
#include "spectrum_library/header_records.h"
#include "spectrum_library/library_info.h"
#include "spectrum_library/window_counts.h"

namespace {

using q5::bench::LoadTableText;
using q5::bench::ShippedTable;

constexpr int kLines = 50;
constexpr int kFirstZ = 12;  // Mg to Pm: Ka1 lines from about 1.2 to 37 keV
constexpr int kChannels = 2048;

// Ka1 (and a Ka2 beside it) at Moseley-like energies, 10.2 (Z - 1)^2 eV.
double Ka1Ev(int z) { return 10.2 * (z - 1) * (z - 1); }

std::string Table() {
  std::string text;
  for (int z = 1; z < kFirstZ + kLines; ++z) {
    text += std::to_string(z) + ",\"S\",\"Element\",0";
    if (z >= kFirstZ)
      text += "," + std::to_string(Ka1Ev(z) / 1000) + ",100," + std::to_string(Ka1Ev(z) / 1000 - 0.01) + ",50";
    text += "\n";
  }
  return text;
}

// Slot A: 20 eV per channel, sum-of-windows normalisation, a Gaussian peak on every line over a
// flat background.
bool Prepare(std::vector<ElementLine>& lines) {
  if (!LoadTableText(Table())) return false;
  Q5Mode_Set(1);
  PDZ_Header header{};
  header.FormatVersion = 23;
  header.NumChannels = kChannels;
  header.IntensityRatioMode = 2;
  header.eVCh = 20.0;
  PDZ_Header_Set(&header);
  for (int c = 1; c <= kChannels; ++c) {
    double value = 50.0;
    for (int z = kFirstZ; z < kFirstZ + kLines; ++z) {
      const double x = (c - Ka1Ev(z) / 20.0) / 4.0;
      value += 1000.0 * std::exp(-0.5 * x * x);
    }
    PDZSpec_Set(0, static_cast<std::uint32_t>(c), static_cast<std::uint32_t>(value));
  }
  lines.clear();
  for (int z = kFirstZ; z < kFirstZ + kLines; ++z) lines.push_back({static_cast<std::int16_t>(z), 0});
  return true;
}

void BM_WindowCountsAndIntensities_50Lines(benchmark::State& state) {
  std::vector<ElementLine> lines;
  if (!Prepare(lines)) {
    state.SkipWithError("no energy table");
    return;
  }
  std::vector<double> counts(kLines);
  std::vector<double> intensities(kLines);
  for (auto _ : state) {
    CalcWindowCounts(kLines, lines.data(), counts.data());
    benchmark::DoNotOptimize(CalcIntensity(kLines, intensities.data()));
    benchmark::DoNotOptimize(intensities.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kLines);
}

// The same channel ranges (the whole channels of each window, instrument mode on: channel c is
// element c) summed straight from the spectrum.
void BM_PlainSummation_50Lines(benchmark::State& state) {
  std::vector<ElementLine> lines;
  if (!Prepare(lines)) {
    state.SkipWithError("no energy table");
    return;
  }
  struct Range {
    std::int64_t first;
    std::int64_t last;
  };
  std::vector<Range> ranges;
  std::int64_t channelsSummed = 0;
  for (const ElementLine& line : lines) {
    const Range range{static_cast<std::int64_t>(EnergyTable_dblStart(line.Z, line.Line)),
                      static_cast<std::int64_t>(EnergyTable_dblEnd(line.Z, line.Line))};
    ranges.push_back(range);
    channelsSummed += range.last - range.first + 1;
  }
  const std::uint32_t* spectrum = SpecAddress();
  std::vector<double> sums(kLines);
  for (auto _ : state) {
    for (int k = 0; k < kLines; ++k) {
      double sum = 0.0;
      for (std::int64_t c = ranges[k].first; c <= ranges[k].last; ++c) sum += spectrum[c];
      sums[k] = sum;
    }
    benchmark::DoNotOptimize(sums.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kLines);
  state.counters["channels"] = static_cast<double>(channelsSummed);
}

}  // namespace

BENCHMARK(BM_WindowCountsAndIntensities_50Lines)->Unit(benchmark::kNanosecond);
BENCHMARK(BM_PlainSummation_50Lines)->Unit(benchmark::kNanosecond);
