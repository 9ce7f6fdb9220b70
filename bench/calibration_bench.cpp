// The cost of the energy calibration's steps on an 8192-channel spectrum of 5 eV, the largest the
// program holds:
//
//   BM_PeakFindCentroid   one peak search over a +-128-channel window around the copper K alpha peak,
//                         reading the counts through the bound library. plain_x is its time as a
//                         multiple of a plain loop doing the same maximum, flank test and fourth-power
//                         centroid over a std::vector of the same counts (at most 10).
//   BM_CalibrationTick    what each packet-poll tick does while the calibration dialog is open:
//                         slot A's upper copy into the display, the redraw with its paint, the
//                         duration text and the status bars, the evaluation off. tick_ms must stay
//                         under 20, far inside the 440 ms tick.
//
//   build-rel/bench/calibration_bench          (offscreen; run from anywhere)
#include <benchmark/benchmark.h>

#include <QApplication>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "bench/program_bench.h"
#include "main_window/qv_pilot.h"
#include "program/globals.h"
#include "program/library_binder.h"
#include "program/spectrum_utils.h"
#include "spectrum_library/counts.h"
#include "spectrum_library/header_records.h"
#include "spectrum_view/view_services.h"

namespace {

using namespace q5::app;
using namespace q5::core;
using Clock = std::chrono::steady_clock;

constexpr int kChannels = 8192;
constexpr double kEvPerChannel = 5.0;
constexpr int kHalfWindow = 128;
// Copper K alpha at 8.05 keV: 0-based channel 1610, library channel 1611.
constexpr int kPeakChannel = 1611;

// Iron, copper and silver K lines over a falling background in slot A, its upper copy filled as a
// live test fills it, a 30-second duration and the evaluation off.
std::vector<std::int32_t> LoadSpectrum() {
  PDZ_Header header{};
  header.FormatVersion = 23;
  header.NumChannels = kChannels;
  header.eVCh = kEvPerChannel;
  header.ChannelStart = 0.5;
  header.AdvancedHeaderBytes = 4;
  header.SystemFlags = 0;
  PDZ_ExtendedHeader ext{};
  ext.DurationTime = 30.0f;
  ext.AccumLiveTime = 29.0f;
  Q5_QUARNEX(PDZSpec_Resize)(0, kChannels);
  Q5_QUARNEX(PDZ_Header_Update)(0, &header);
  Q5_QUARNEX(PDZ_ExtendedHeader_Update)(0, &ext);
  gPDZHeader[0] = header;
  // Index c holds library channel c; index 0 is unused.
  std::vector<std::int32_t> counts(kChannels + 1, 0);
  for (int c = 1; c <= kChannels; ++c) {
    const double keV = (c - 1) * kEvPerChannel / 1000.0;
    double value = 400.0 * std::exp(-keV / 8.0);
    for (const double line : {6.40, 8.05, 22.16}) value += 5000.0 * std::exp(-0.5 * std::pow((keV - line) / 0.08, 2));
    counts[static_cast<std::size_t>(c)] = static_cast<std::int32_t>(value);
    Q5_QUARNEX(PDZSpec_Set)(0, static_cast<std::uint32_t>(c), static_cast<std::uint32_t>(value));
  }
  Q5_QUARNEX(PDZSpec_CopytoUpper)(0, 0);
  gSpecIndex = 0;
  gPdzLoaded = true;
  SpectrumBuffers_Resize();
  return counts;
}

// The same search as the program's over a plain array: the highest channel in (lo, hi], the window
// lowered while the maximum sits on a rising flank, then the counts^4-weighted centroid over the
// maximum +- N/256.
double PlainFindCentroid(const std::vector<std::int32_t>& counts, int lo, int hi) {
  const int n = static_cast<int>(counts.size()) - 1;
  const int step = n / 256;
  const auto at = [&](std::int64_t c) -> std::int32_t {
    return c < 1 || c > n ? 0 : counts[static_cast<std::size_t>(c)];
  };
  for (;;) {
    if (step > hi - lo) return -1.0;
    int peak = lo + 1;
    std::int32_t peakCount = at(peak);
    for (int c = lo + 2; c <= hi; ++c) {
      const std::int32_t count = at(c);
      if (count > peakCount) {
        peak = c;
        peakCount = count;
      }
    }
    if (at(peak + step) > peakCount || at(peak - step) > peakCount) {
      hi = peak - step;
      continue;
    }
    double sumWeights = 0.0;
    double sumMoments = 0.0;
    for (int c = std::max(peak - step, 1); c <= std::min(peak + step, n); ++c) {
      const double count = at(c);
      const double weight = count * count * count * count;
      sumWeights += weight;
      sumMoments += c * weight;
    }
    return sumWeights > 0.0 ? sumMoments / sumWeights - 1.0 : -1.0;
  }
}

void BM_PeakFindCentroid(benchmark::State& state) {
  const std::vector<std::int32_t> counts = LoadSpectrum();
  double found = 0.0;
  std::int64_t runs = 0;
  const auto start = Clock::now();
  for (auto _ : state) {
    std::int16_t lo = kPeakChannel - kHalfWindow;
    std::int16_t hi = kPeakChannel + kHalfWindow;
    found = Peak_FindCentroid(lo, hi);
    benchmark::DoNotOptimize(found);
    ++runs;
  }
  const double program = std::chrono::duration<double>(Clock::now() - start).count() / static_cast<double>(runs);

  constexpr int kPlainRuns = 200000;
  double plainFound = 0.0;
  const auto plainStart = Clock::now();
  for (int i = 0; i < kPlainRuns; ++i) {
    int lo = kPeakChannel - kHalfWindow;
    benchmark::DoNotOptimize(lo);
    plainFound = PlainFindCentroid(counts, lo, kPeakChannel + kHalfWindow);
    benchmark::DoNotOptimize(plainFound);
  }
  const double plain = std::chrono::duration<double>(Clock::now() - plainStart).count() / kPlainRuns;

  state.counters["plain_x"] = program / plain;
  state.counters["plain_ns"] = plain * 1e9;
  state.counters["centroid"] = found;
  if (found != plainFound || found < 0.0) state.SkipWithError("the two searches disagree");
}
BENCHMARK(BM_PeakFindCentroid);

void BM_CalibrationTick(benchmark::State& state) {
  q5::bench::Application("calibration_bench");
  auto form = std::make_unique<QvPilot>();
  form->show();
  QApplication::processEvents();
  LoadSpectrum();
  gEnergyCalOpen = true;
  q5::view::View_Home();
  QApplication::processEvents();

  double total = 0.0;
  std::int64_t ticks = 0;
  for (auto _ : state) {
    const auto start = Clock::now();
    DisplaySpectrum_Copy();
    form->ReDrawSpct();
    DurationText_Update();
    q5::view::StatusBars_Update();
    // The repaint the redraw asked for, as the event loop runs it after the tick.
    QApplication::processEvents();
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    state.SetIterationTime(seconds);
    total += seconds;
    ++ticks;
  }
  state.counters["tick_ms"] = 1000.0 * total / static_cast<double>(ticks);
  gEnergyCalOpen = false;
  if (gDisplayMax <= 0) state.SkipWithError("the spectrum was not shown");
  form.reset();
}
BENCHMARK(BM_CalibrationTick)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return q5::bench::ProgramBenchMain(argc, argv); }
