// Slot A with synthetic spectra of known lines, the evaluation's tables set directly, and a
// recorder of the view procedures the evaluation calls at its end. Slot A is reached through the
// program's binder, as the evaluation reaches it.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "evaluation/eval_services.h"
#include "evaluation/qum.h"
#include "evaluation/qum_tables.h"
#include "platform/vbrt/numbers.h"
#include "program/globals.h"
#include "program/library_binder.h"
#include "spectrum_library/counts.h"
#include "spectrum_library/header_records.h"
#include "tests/support/fake_main_form.h"
#include "tests/support/synthetic_spectrum.h"

namespace q5::eval::test {

using namespace q5::core;

inline constexpr std::int16_t kChannels = 2048;
inline constexpr double kFwhm5894 = 150.0;  // eV
inline constexpr double kFano = 0.12;

// Reference lines of the gain search.
inline constexpr double kFeKa = 6403.84;
inline constexpr double kCuKa = 8047.78;
inline constexpr double kMoKa = 17479.34;
inline constexpr double kAgKa = 22162.92;

struct Line {
  double energy;  // eV
  double area;    // counts
};

// The line's standard deviation in eV by the resolution model the evaluation's shapes use.
inline double SigmaEv(double energy) {
  const double s = kFwhm5894 / 2.31;
  return std::sqrt(s * s + 3.62 * kFano * (energy - 5894.0));
}

// Whole counts of the lines over a flat background, for `gain` eV a channel and the energy 0 at the
// (1-based) channel `zero`, as the evaluation maps energies: E at channel E / gain + zero.
inline std::vector<std::uint32_t> LineSpectrum(const std::vector<Line>& lines, double gain, double zero,
                                               double background = 50.0, std::size_t channels = kChannels) {
  std::vector<q5::test::GaussianPeak> peaks;
  for (const Line& line : lines) {
    const double sigma = SigmaEv(line.energy) / gain;
    peaks.push_back({line.energy / gain + zero - 1.0, line.area / (sigma * std::sqrt(2.0 * M_PI)), sigma});
  }
  return q5::test::GaussianSpectrum(channels, peaks, background);
}

// What the view procedures saw when the evaluation called them.
struct ViewCall {
  std::string name;
  float zoomSpan;
};

class EvaluateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Globals_InitDefaults();
    vbrt::SetRegionalNumberFormat(vbrt::NumberFormat{});
    QUM_BuildKernels();
    gEvalReady = true;
    gEvalNumRefLines = 4;
    gEvalRefEnergy[1] = kFeKa;
    gEvalRefEnergy[2] = kCuKa;
    gEvalRefEnergy[3] = kMoKa;
    gEvalRefEnergy[4] = kAgKa;
    gEvalEvPerChan = 20.0;
    gEvalOffset = 0.0;  // zero channel 0.5
    gEvalP2 = 100.0;
    gEvalP3 = 100.0;
    gEvalSigma5894 = kFwhm5894 / 2.31;
    gEvalFano = kFano;
    gEvalP8Sigma = 100.0 / 2.31;
    SetEvaluationViewHooks({[this] {
                              calls.push_back({"DisplayScale_Recalc", gZoomSpan});
                            },
                            [this] {
                              calls.push_back({"SpecZoom_CalcStart", gZoomSpan});
                            },
                            {}});
    gZoomMin = 1.0f;
    gZoomSpan = 0.25f;
    Slot({}, 0);
  }
  void TearDown() override { SetEvaluationViewHooks({}); }

  // Slot A: the header in both copies (20 eV a channel, zero channel 0.5 unless changed after), the
  // counts from channel 1 on, and the upper copy filled with a marker count.
  void Slot(const std::vector<std::uint32_t>& counts, std::int32_t flags, double eVCh = 20.0, double startEv = 0.0) {
    Q5_QUARNEX(PDZSpec_Resize)(0, kChannels);
    PDZ_Header h{};
    h.FormatVersion = 23;
    h.NumChannels = kChannels;
    h.BytesPerChannel = 4;
    h.eVCh = eVCh;
    h.StarteV = startEv;
    h.ChannelStart = startEv / eVCh + 0.5;
    h.SystemFlags = flags;
    Q5_QUARNEX(PDZ_Header_Update)(0, &h);
    gPDZHeader[0] = h;
    for (std::size_t p = 0; p < counts.size(); ++p)
      Q5_QUARNEX(PDZSpec_Set)(0, static_cast<std::uint32_t>(p + 1), counts[p]);
    for (std::uint32_t i = 1; i <= kChannels + 1; ++i) Q5_QUARNEX(PDZSpec_Set)(0, kChannels + i, kMarker);
  }

  // The texts the status-bar update sets before it calls the evaluation.
  static void CallerTexts() {
    gStatusShiftLabel = "Shift";
    gStatusSampleName.clear();
    gStatusLineText = "Line:?";
    gStatusSignatureText = "MD:?";
    gStatusMinScoreText = "D:?";
    gStatusRRText = "RR:?";
    gStatusSigmaErrText = "Err:?";
    gStatusEvChSuffix = "-Off";
  }
  static void Run() {
    CallerTexts();
    QUM_Evaluate();
  }

  // Upper channel i of slot A (position N + i).
  static std::int32_t Upper(std::int32_t i) {
    return Q5_QUARNEX(PDZSpec)(0, static_cast<std::uint32_t>(kChannels + i));
  }
  static PDZ_Header LibraryHeader() {
    PDZ_Header h{};
    Q5_QUARNEX(PDZ_Header_Read)(0, &h);
    return h;
  }

  static constexpr std::uint32_t kMarker = 7;

 public:
  q5::test::FakeMainForm form;
  std::vector<ViewCall> calls;
};

}  // namespace q5::eval::test
