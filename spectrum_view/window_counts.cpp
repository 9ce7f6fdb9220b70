// Window counts, intensities and the averaged chemistry of the element-line list. The per-line
// arrays go to the library as the address of their entry 1; it reads and writes n consecutive
// entries from there, so n is never more than the arrays hold.
#include "spectrum_view/window_counts.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "platform/oleaut/oleaut.h"
#include "program/globals.h"
#include "program/library_binder.h"
#include "program/main_form.h"
#include "spectrum_library/calibration_file.h"
#include "spectrum_library/chemistry.h"
#include "spectrum_library/header_records.h"
#include "spectrum_library/window_counts.h"

namespace q5::view {

using namespace q5::core;

namespace {

std::uint32_t CurrentSlot() { return gSpecIndex == 1 ? 1 : 0; }

// The lines the arrays can take: gNumElementLines, unless the list or the value arrays hold fewer
// (a list replaced without its arrays). The value arrays keep entry N + 1 for the Compton window.
std::int16_t UsableLines() {
  const auto held = [](std::size_t size, std::size_t extra) {
    return size > extra ? static_cast<std::int64_t>(size - extra) : std::int64_t{0};
  };
  std::int64_t n = gNumElementLines;
  n = std::min(n, held(gElementLines.size(), 1));
  n = std::min(n, held(gWindowCounts.size(), 2));
  return static_cast<std::int16_t>(std::max<std::int64_t>(n, 0));
}

// The normalisation mode the loaded calibration's first equation names: 0 "TIME", 1 "COMPTON", 2
// any other text, and also without a calibration.
std::int16_t CalibrationRatioMode() {
  VARIANT text;
  VariantInit(&text);
  const std::int16_t mode = Q5_QUARNEX(Chem_Equ_Get)(1, &text);
  VariantClear(&text);
  return mode;
}

// The calibration's concentrations of lines 1..n into entries 1..n of `into` (entries beyond the
// calibration's elements stay 0). The library writes one value for each element of the calibration,
// however many lines the list holds, so it writes into an array of its own size.
void Concentrations_Fill(std::int16_t n, std::vector<double>& into) {
  const std::uint32_t elements = Q5_QUARNEX(CalcChemistry)(0, nullptr);
  // No result means no computable chemistry: the library's answer would be zeros.
  if (elements == 0) return;
  std::vector<double> results(elements, 0.0);
  Q5_QUARNEX(CalcChemistry)(0, results.data());
  const std::size_t shared = std::min<std::size_t>(static_cast<std::size_t>(n), results.size());
  std::copy_n(results.begin(), shared, into.begin() + 1);
}

}  // namespace

void WindowCounts_Calc() {
  const std::int16_t n = UsableLines();
  if (n == 0) return;
  const std::uint32_t cur = CurrentSlot();
  Q5_QUARNEX(CalculateWindowCounts)(cur, n, &gElementLines[1], &gWindowCounts[1]);
  // The back-scatter correction walks the calibration's lines; never more than the list holds.
  Q5_QUARNEX(Update_RawWithBSMatrix_Counted)(n, &gElementLines[1], &gWindowCounts[1]);
  // The Compton window is counted in spectrum A, also while spectrum B is current.
  const PDZ_Header& record = gPDZHeader[cur];
  gWindowCounts[static_cast<std::size_t>(n) + 1] =
      Q5_QUARNEX(CalculateCompton)(record.Compton_Start, record.Compton_End);
}

void Intensities_Calc() {
  const std::int16_t n = UsableLines();
  if (n == 0) return;
  WindowCounts_Calc();
  const std::uint32_t cur = CurrentSlot();
  if (!(Q5_QUARNEX(PDZDurationTime)(cur) > 0.0f)) {
    // A spectrum without duration has no counts to show; the Compton entry stays.
    std::fill_n(gWindowCounts.begin() + 1, n, 0.0);
    return;
  }
  if (!gResultTableOpen) return;
  PDZ_Header& record = gPDZHeader[cur];
  record.IntensityRatioMode = CalibrationRatioMode();
  Q5_QUARNEX(PDZ_Header_Update)(cur, &record);
  gIntensities = gWindowCounts;
  // The library divides the window counts it kept from the count above (before the back-scatter
  // correction); entry N + 1 keeps the copied Compton counts.
  Q5_QUARNEX(CalculateIntensity)(cur, n, &gIntensities[1]);
}

void Chemistry_CalcAveraged() {
  Intensities_Calc();
  const MainForm* form = CurrentMainForm();
  if (form == nullptr || !form->MenuEnabled("M1Conc")) return;

  const std::int16_t lines = std::max<std::int16_t>(gNumElementLines, 0);
  const auto width = static_cast<std::size_t>(lines) + 1;
  if (gResultTableOpen) {
    // Earlier results of a list of another length belong to other lines: the series starts over.
    if (std::any_of(gChemRing.begin() + 1, gChemRing.end(), [width](const auto& r) { return r.size() != width; })) {
      for (auto& result : gChemRing) result.assign(width, 0.0);
      gChemRingCount = 0;
      gChemRingSlot = 0;
    }
    // Results 1 to 5 in turn; a slot out of that range (never written by the program) starts over.
    if (gChemRingSlot >= kChemRingResults || gChemRingSlot < 0) gChemRingSlot = 0;
    ++gChemRingSlot;
    gChemRingCount = static_cast<std::int16_t>(std::clamp<int>(gChemRingCount + 1, 1, kChemRingResults));
  }

  gConcentrations = std::vector<double>(width, 0.0);
  if (lines > 0) Concentrations_Fill(lines, gConcentrations);

  if (!gResultTableOpen) return;
  auto& slot = gChemRing[static_cast<std::size_t>(gChemRingSlot)];
  for (int i = 1; i <= lines; ++i) {
    const auto line = static_cast<std::size_t>(i);
    slot[line] = gConcentrations[line];
    double sum = 0.0;
    for (int r = 1; r <= gChemRingCount; ++r) sum += gChemRing[static_cast<std::size_t>(r)][line];
    gConcentrations[line] = sum / gChemRingCount;
  }
}

}  // namespace q5::view
