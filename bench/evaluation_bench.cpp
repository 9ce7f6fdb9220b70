// One run of the experimental evaluation of a 2048-channel spectrum with every stage on: the gain and
// zero searches, ReShape with the fit step list, the results and the sample matching. Once with a
// small library as a lab would keep and once with every table at the most its format allows (100
// main, 100 partner and 100 linked entries of 10 lines, 50 fit steps, 300 samples of 50 pairs). The
// counter "of_tick" is the run's time over the 440 ms acquisition tick it has to fit in; the memory
// benchmark reads the resident memory before and after ten thousand runs.
//
//   build-rel/bench/evaluation_bench          (run from anywhere)
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/bench_main.h"
#include "evaluation/eval_services.h"
#include "evaluation/qum.h"
#include "evaluation/qum_tables.h"
#include "program/globals.h"
#include "program/library_binder.h"
#include "spectrum_library/counts.h"
#include "spectrum_library/header_records.h"
#include "tests/support/fake_main_form.h"

namespace {

using namespace q5::core;
using namespace q5::eval;

constexpr std::int16_t kChannels = 2048;
constexpr double kGain = 20.0;
constexpr double kTickSeconds = 0.440;
// Auto Gain, Auto Shift, ReShape and Auto RR.
constexpr std::int32_t kFlags = -(2 | 4 | 128);

void SetEntry(GroupTable& table, int entry, double e0, int lines, double spacing) {
  table[entry][0][0] = e0;
  for (int j = 1; j <= lines; ++j) table[entry][j] = {e0 - spacing * (j - 1), 1.0 / j};
}

void CommonParameters() {
  gEvalNumRefLines = 4;
  gEvalRefEnergy[1] = 6403.84;
  gEvalRefEnergy[2] = 8047.78;
  gEvalRefEnergy[3] = 17479.34;
  gEvalRefEnergy[4] = 22162.92;
  gEvalEvPerChan = kGain;
  gEvalP2 = 100.0;
  gEvalP3 = 100.0;
  gEvalP4Sq = 100.0;
  gEvalOffset = 0.0;
  gEvalSigma5894 = 150.0 / 2.31;
  gEvalFano = 0.12;
  gEvalP8Sigma = 100.0 / 2.31;
  gEvalP9 = 1000.0;
  gEvalP10 = 30000.0;
  gEvalP11 = 1;
  gEvalP13Flag = true;
  gEvalVarFloor = 0.0025F;
}

void Samples(int samples, int pairs) {
  gEvalNumSamples = static_cast<std::int16_t>(samples);
  for (int s = 1; s <= samples; ++s) {
    gEvalSampleName[s] = "Sample " + std::to_string(s);
    gEvalSampleLib[s][0] = {static_cast<double>(pairs), 0.5};
    for (int k = 1; k <= pairs; ++k) {
      const double a = 1.0 + ((s * 7 + k * 3) % 11);
      gEvalSampleLib[s][k] = {a / (pairs * 12.0), (k % 3 == 0 ? -0.01 : a / (pairs * 24.0))};
    }
  }
}

// Eight elements with their K-beta partners, five fit steps, twelve samples of eight pairs.
void SmallLibrary() {
  CommonParameters();
  const double ka[] = {4510.84, 5414.72, 6403.84, 7478.15, 8047.78, 8638.86, 17479.34, 22162.92};
  gEvalNumGroupA = 8;
  gEvalNumGroupB = 8;
  gEvalNumGroupC = 0;
  gEvalNumGroupMax = 8;
  for (int i = 1; i <= 8; ++i) {
    SetEntry(gEvalLineGroupA, i, ka[i - 1], 2, 13.0);
    SetEntry(gEvalLineGroupB, i, ka[i - 1] * 1.105, 1, 0.0);
    gEvalLineName[i] = "E" + std::to_string(i);
  }
  const std::int16_t steps[] = {1, 2, 3, 2, 1};
  gEvalIntList6[0] = 5;
  for (int s = 1; s <= 5; ++s) gEvalIntList6[s] = steps[s - 1];
  Samples(12, 8);
  QUM_BuildKernels();
}

// Every table full: half the partners plain, half composite with two links each, so that all
// 100 linked entries are drawn.
void LargestLibrary() {
  CommonParameters();
  gEvalNumGroupA = kMaxEntries;
  gEvalNumGroupB = kMaxEntries;
  gEvalNumGroupC = kMaxEntries;
  gEvalNumGroupMax = kMaxEntries;
  for (int i = 1; i <= kMaxEntries; ++i) {
    const double e0 = 1500.0 + 350.0 * i;
    SetEntry(gEvalLineGroupA, i, e0, kMaxPairs, 9.0);
    SetEntry(gEvalLineGroupC, i, e0 + 150.0, kMaxPairs, 7.0);
    if (i <= kMaxEntries / 2) {
      SetEntry(gEvalLineGroupB, i, e0 * 1.1, kMaxPairs, 11.0);
    } else {
      gEvalLineGroupB[i][0][0] = -1.0;
      const int link = 2 * (i - kMaxEntries / 2) - 1;
      gEvalLineGroupB[i][1] = {static_cast<double>(link), 0.4};
      gEvalLineGroupB[i][2] = {static_cast<double>(link + 1), 0.2};
    }
  }
  for (int r = 1; r <= kMaxLineNames; ++r) gEvalLineName[r] = "Line " + std::to_string(r);
  gEvalIntList6[0] = kMaxFitSteps;
  for (int s = 1; s <= kMaxFitSteps; ++s) gEvalIntList6[s] = static_cast<std::int16_t>(1 + s % 3);
  Samples(kMaxSamples, kMaxSamplePairs);
  QUM_BuildKernels();
}

// Slot A: lines of both libraries' kinds over a background, with the gain a little off the
// library's so that Auto Gain has something to find.
PDZ_Header Spectrum() {
  PDZ_Header h{};
  h.FormatVersion = 23;
  h.NumChannels = kChannels;
  h.BytesPerChannel = 4;
  h.eVCh = kGain;
  h.ChannelStart = 0.5;
  h.SystemFlags = kFlags;
  Q5_QUARNEX(PDZSpec_Resize)(0, kChannels);
  Q5_QUARNEX(PDZ_Header_Update)(0, &h);
  const double trueGain = 19.9;
  const double energies[] = {4510.84, 5414.72, 6403.84, 7478.15, 8047.78, 8638.86, 17479.34, 22162.92};
  for (std::uint32_t c = 1; c <= static_cast<std::uint32_t>(kChannels); ++c) {
    double value = 200.0 * std::exp(-static_cast<double>(c) / 600.0) + 40.0;
    for (const double e : energies) {
      const double sigma = std::sqrt(65.0 * 65.0 + 3.62 * 0.12 * (e - 5894.0)) / trueGain;
      const double x = (static_cast<double>(c) - (e / trueGain + 0.5)) / sigma;
      value += 5e4 / (sigma * 2.5066) * std::exp(-0.5 * x * x);
    }
    Q5_QUARNEX(PDZSpec_Set)(0, c, static_cast<std::uint32_t>(value));
  }
  return h;
}

struct Workbench {
  Workbench(void (*library)()) {
    library();
    gEvalReady = true;
    header = Spectrum();
    sigma = gEvalSigma5894;
  }
  // The same start for every run: the run changes the calibration and may adopt a resolution.
  void Run() {
    gPDZHeader[0] = header;
    gEvalSigma5894 = sigma;
    gStatusShiftLabel = "Shift";
    gStatusLineText = "Line:?";
    gStatusEvChSuffix = "-Off";
    QUM_Evaluate();
  }
  q5::test::FakeMainForm form;
  PDZ_Header header{};
  double sigma = 0;
};

void Measure(benchmark::State& state, void (*library)()) {
  Workbench bench(library);
  double seconds = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    bench.Run();
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  if (gStatusLineText == "Line:?") state.SkipWithError("the gain search accepted nothing");
  state.counters["of_tick"] = seconds / static_cast<double>(state.iterations()) / kTickSeconds;
}

void BM_EvaluateSmallLibrary(benchmark::State& state) { Measure(state, SmallLibrary); }
BENCHMARK(BM_EvaluateSmallLibrary)->Unit(benchmark::kMillisecond);

void BM_EvaluateLargestLibrary(benchmark::State& state) { Measure(state, LargestLibrary); }
BENCHMARK(BM_EvaluateLargestLibrary)->Unit(benchmark::kMillisecond);

void BM_ResidentMemoryOverTenThousandRuns(benchmark::State& state) {
  Workbench bench(LargestLibrary);
  bench.Run();
  const double before = q5::bench::ResidentMegabytes();
  for (auto _ : state) {
    for (int run = 0; run < 10000; ++run) bench.Run();
  }
  const double after = q5::bench::ResidentMegabytes();
  state.counters["rss_before_mb"] = before;
  state.counters["rss_after_mb"] = after;
  state.counters["rss_growth_mb"] = after - before;
}
BENCHMARK(BM_ResidentMemoryOverTenThousandRuns)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

int main(int argc, char** argv) { return q5::bench::ProgramBenchMain(argc, argv); }
