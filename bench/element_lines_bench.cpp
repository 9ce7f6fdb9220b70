// The element-line drawing of one redraw and one peak-identification step, as every packet-poll
// tick of a test with peak identification on runs them: the labels of a 30-line list with their
// overlap rule over the display counts, the shading of all 30 line windows and the current
// element's markers; then a typed line parsed, found in the energy table and its markers drawn.
// The spectrum is 2048 channels of 20 eV with peaks of the listed elements, on the real main
// window (offscreen).
//
// Besides the time it prints the time as a share of the 440 ms packet-poll tick (tick_ratio, which
// must stay under 0.05).
//
//   build-rel/bench/element_lines_bench          (offscreen; run from anywhere)
#include <benchmark/benchmark.h>

#include <QApplication>

#include <chrono>
#include <cmath>
#include <memory>

#include "bench/program_bench.h"
#include "main_window/qv_pilot.h"
#include "program/globals.h"
#include "program/library_binder.h"
#include "program/spectrum_utils.h"
#include "spectrum_library/counts.h"
#include "spectrum_library/energy_table.h"
#include "spectrum_library/header_records.h"
#include "spectrum_view/element_line_drawing.h"
#include "spectrum_view/peak_id.h"
#include "spectrum_view/roi_windows.h"
#include "spectrum_view/view_services.h"
#include "spectrum_view/zoom.h"

namespace {

using namespace q5::app;
using namespace q5::core;
using Clock = std::chrono::steady_clock;

constexpr int kChannels = 2048;
constexpr double kEvPerChannel = 20.0;
constexpr int kElementLines = 30;
constexpr double kTickSeconds = 0.440;

// Ka1 lines of calcium (20) to tin (50), whose peaks stand over a falling background.
void LoadSpectrum() {
  Q5_QUARNEX(ReadEnergyTable)(nullptr, nullptr);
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
  Q5_QUARNEX(PDZSpec_Resize)(0, kChannels);
  Q5_QUARNEX(PDZ_Header_Update)(0, &header);
  Q5_QUARNEX(PDZ_ExtendedHeader_Update)(0, &ext);
  gPDZHeader[0] = header;
  gSpecIndex = 0;
  gNumElementLines = kElementLines;
  ElementLineArrays_Resize();
  for (int i = 1; i <= kElementLines; ++i)
    gElementLines[static_cast<std::size_t>(i)] = ElementLine{static_cast<std::int16_t>(19 + i), 0};
  for (int c = 0; c < kChannels; ++c) {
    const double ev = c * kEvPerChannel;
    double value = 400.0 * std::exp(-ev / 8000.0);
    for (int i = 1; i <= kElementLines; ++i) {
      const double line = Q5_QUARNEX(EnergyTable_dblEnergy)(static_cast<std::uint32_t>(19 + i), 0);
      value += 3000.0 * std::exp(-0.5 * std::pow((ev - line) / 80.0, 2));
    }
    Q5_QUARNEX(PDZSpec_Set)(0, static_cast<std::uint32_t>(c + 1), static_cast<std::uint32_t>(value));
  }
  gPdzLoaded = true;
  SpectrumBuffers_Resize();
}

void BM_ElementLinesOfOneRedraw(benchmark::State& state) {
  q5::bench::Application("element_lines_bench");
  auto form = std::make_unique<QvPilot>();
  form->show();
  QApplication::processEvents();
  LoadSpectrum();
  q5::view::DisplayScale_Recalc();
  q5::view::Spectrum_AfterChange();
  q5::view::View_Home();
  // Peak identification on, every line's window highlighted, the labels shown.
  q5::view::M1PeakID_Click();
  gShowElementLabels = true;
  gShowRoiWindows = true;
  gSelectedRoiLine = -1;
  form->EdsSpect();

  std::int64_t runs = 0;
  const auto start = Clock::now();
  for (auto _ : state) {
    q5::view::RoiWindows_Draw();
    q5::view::ElementLabels_Draw();
    q5::view::ElementMarkers_Draw();
    form->SetPkIdText(runs % 2 == 0 ? "fe" : "cu");
    benchmark::DoNotOptimize(q5::view::PeakID_ParseLine());
    ++runs;
  }
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count() / static_cast<double>(runs);
  state.counters["tick_ratio"] = seconds / kTickSeconds;
  if (gDisplayMax <= 0 || !form->VrtLine[0]->Visible()) state.SkipWithError("nothing was shown");
}
BENCHMARK(BM_ElementLinesOfOneRedraw)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) { return q5::bench::ProgramBenchMain(argc, argv); }
