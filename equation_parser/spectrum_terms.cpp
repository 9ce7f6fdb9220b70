// Spectrum quantities of the equations, read through the spectrum data library's exports. The two
// builds of the library differ here in what the TIME term reads.
#include "equation_parser/internal/spectrum_terms.h"

#include <cstdint>

#include "spectrum_library/calibration.h"
#include "spectrum_library/counts.h"
#include "spectrum_library/element_lines.h"
#include "spectrum_library/energy_table.h"
#include "spectrum_library/header_records.h"
#include "spectrum_library/window_counts.h"

namespace equation_parser {

namespace {

constexpr double kLowestEnergyEv = 0.0;
constexpr double kHighestEnergyEv = 40000.0;

double ChannelOf(double energyEv) {
  double value = energyEv < kLowestEnergyEv || energyEv > kHighestEnergyEv ? 0.0 : energyEv;
  Calc_Chan_From_EV(&value);
  return value;
}

}  // namespace

double TimeTerm() {
#if defined(EQUATION_PARSER_VRAN)
  return PDZ_LiveTime();
#else
  // The live time of spectrum A, slot 0.
  constexpr std::uint32_t kSpectrumA = 0;
  return PDZAccumLiveTime(kSpectrumA);
#endif
}

double ComptonTerm() { return CalculateCompton_ForChem(); }

double RoiTerm(const double* values) { return SumElemRange(values); }

std::optional<double> BackScatterTerm(const std::string& lineText, const double* values) {
  std::int32_t index = -1;
  if (values == nullptr || BSCounts(&index, lineText.c_str()) != 0 || index < 0) return std::nullopt;
  return values[index];
}

std::optional<double> ElementLineTerm(const std::string& text) {
  std::int32_t z = -1;
  std::int32_t line = -1;
  if (String2EnergyLine(text.c_str(), &z, &line) != 0) return std::nullopt;
  const auto atomicNumber = static_cast<std::uint32_t>(z);
  const auto lineIndex = static_cast<std::uint32_t>(line);
  // An absent line has a zeroed window, which would still cover a channel.
  if (EnergyTable_dblEnergy(atomicNumber, lineIndex) == 0.0) return 0.0;
  // The same sum the library's window counts make for spectrum A, without their work table.
  return CalculateRange(EnergyTable_dblStart(atomicNumber, lineIndex), EnergyTable_dblEnd(atomicNumber, lineIndex),
                        SpecAddress());
}

double EnergyRangeCounts(double startEv, double endEv) {
  return CalculateRange(ChannelOf(startEv), ChannelOf(endEv), SpecAddress());
}

}  // namespace equation_parser
