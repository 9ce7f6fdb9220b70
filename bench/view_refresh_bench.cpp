// One full refresh of the spectrum view after a change, as every packet-poll tick of a test runs it:
// the refresh with its repaint and drawing, the status bars, and the window counts and intensities
// of 20 element lines while the result table is open. The spectrum is 8192 channels of 5 eV with
// slot B overlaid ("A/B"), the largest the program shows.
//
// Besides the time, it prints the time as a share of the 440 ms packet-poll tick (tick_pct, which
// must stay under 5) and as a multiple of a plain pass that only copies slot A's 8192 counts into
// the display array through the bound library (plain_x).
//
//   build-rel/bench/view_refresh_bench          (offscreen; run from anywhere)
#include <benchmark/benchmark.h>

#include <QApplication>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>

#include "bench/program_bench.h"
#include "main_window/qv_pilot.h"
#include "program/globals.h"
#include "program/library_binder.h"
#include "program/spectrum_utils.h"
#include "spectrum_library/counts.h"
#include "spectrum_library/header_records.h"
#include "spectrum_view/view_services.h"
#include "spectrum_view/window_counts.h"

namespace {

using namespace q5::app;
using namespace q5::core;
using Clock = std::chrono::steady_clock;

constexpr int kChannels = 8192;
constexpr double kEvPerChannel = 5.0;
constexpr int kElementLines = 20;
constexpr double kTickSeconds = 0.440;

// Peaks of iron, copper and silver K lines over a falling background, in both slots (B a little
// weaker), with a 30-second duration.
void LoadSpectra() {
  PDZ_Header header{};
  header.FormatVersion = 23;
  header.NumChannels = kChannels;
  header.eVCh = kEvPerChannel;
  header.Compton_Start = 1130.0;
  header.Compton_End = 1860.0;
  header.IntensityRatioMode = 2;
  header.LBetaMask = 0x3F;
  PDZ_ExtendedHeader ext{};
  ext.DurationTime = 30.0f;
  ext.AccumLiveTime = 29.0f;
  for (std::uint32_t slot = 0; slot < 2; ++slot) {
    Q5_QUARNEX(PDZSpec_Resize)(slot, kChannels);
    Q5_QUARNEX(PDZ_Header_Update)(slot, &header);
    Q5_QUARNEX(PDZ_ExtendedHeader_Update)(slot, &ext);
    gPDZHeader[slot] = header;
    for (int c = 0; c < kChannels; ++c) {
      const double keV = c * kEvPerChannel / 1000.0;
      double value = 400.0 * std::exp(-keV / 8.0);
      for (const double line : {6.40, 8.05, 22.16}) value += 5000.0 * std::exp(-0.5 * std::pow((keV - line) / 0.08, 2));
      Q5_QUARNEX(PDZSpec_Set)(slot, static_cast<std::uint32_t>(c + 1), static_cast<std::uint32_t>(value / (slot + 1)));
    }
  }
  gSpecIndex = 0;
  gPdzLoaded = true;
  SpectrumBuffers_Resize();
  gNumElementLines = kElementLines;
  ElementLineArrays_Resize();
  for (int i = 1; i <= kElementLines; ++i)
    gElementLines[static_cast<std::size_t>(i)] = ElementLine{static_cast<std::int16_t>(19 + i), 0};
  gResultTableOpen = true;
}

void PlainCopy() {
  for (int i = 0; i < kChannels; ++i) {
    gDisplaySpectrum[static_cast<std::size_t>(i)] = Q5_QUARNEX(PDZSpec)(0, static_cast<std::uint32_t>(i + 1));
  }
}

void BM_RefreshAfterChange(benchmark::State& state) {
  q5::bench::Application("view_refresh_bench");
  auto form = std::make_unique<QvPilot>();
  form->show();
  QApplication::processEvents();
  LoadSpectra();
  // Slot B is shown once while it is current, as after choosing "B" and loading it; then "A/B".
  form->comboboxOverLay->setCurrentIndex(1);
  q5::view::comboboxOverLay_Click();
  q5::view::Spectrum_AfterChange();
  form->comboboxOverLay->setCurrentIndex(2);
  q5::view::comboboxOverLay_Click();
  q5::view::View_Home();

  std::int64_t runs = 0;
  const auto start = Clock::now();
  for (auto _ : state) {
    q5::view::Spectrum_AfterChange();
    q5::view::Intensities_Calc();
    benchmark::DoNotOptimize(gDisplayMax);
    ++runs;
  }
  const double refresh = std::chrono::duration<double>(Clock::now() - start).count() / static_cast<double>(runs);

  constexpr int kPlainRuns = 2000;
  const auto plainStart = Clock::now();
  for (int i = 0; i < kPlainRuns; ++i) {
    PlainCopy();
    benchmark::ClobberMemory();
  }
  const double plain = std::chrono::duration<double>(Clock::now() - plainStart).count() / kPlainRuns;

  state.counters["tick_pct"] = 100.0 * refresh / kTickSeconds;
  state.counters["plain_x"] = refresh / plain;
  state.counters["plain_us"] = plain * 1e6;
  if (gDisplayMax <= 0 || gDisplayMax2 <= 0) state.SkipWithError("the spectra were not shown");
}
BENCHMARK(BM_RefreshAfterChange)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return q5::bench::ProgramBenchMain(argc, argv); }
