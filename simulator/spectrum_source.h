// Spectra the simulated DPP counts: element lines of the sample and the scattered lines of the tube
// anode, taken from the energy table, over a continuum background, with Poisson counting noise.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "simulator/sim_options.h"

namespace q5::sim {

inline constexpr int kTableLineCount = 18;  // Ka1 Ka2 Kb1 Kb2 Kb3 La1 La2 Lb1 Lb2 Lb3 Lb4 Lg1 Lg2 Lg3 Ll1 Ma1 Ma2 Mb1

struct TableLine {
  double keV = 0.0;        // 0: the element has no such line
  double intensity = 0.0;  // relative
};

struct TableElement {
  int z = 0;
  std::string symbol;
  std::array<TableLine, kTableLineCount> lines{};
};

// The element lines of the energy table file: a "Version" row, a heading row, then one row per
// element: Z, "symbol", "name", density, and per line energy keV, low and high window extents,
// relative intensity. Rows that cannot be read are skipped, and so is a line above 1000 keV or of
// relative intensity above 10^6 (no X-ray line has either); the reader reads its own copy, apart from
// the spectrum library's.
class EnergyLines {
 public:
  // nullopt when the text holds no element row.
  static std::optional<EnergyLines> Parse(std::string_view csv);
  // The file ZELEnergyTableRevision.csv of the program folder.
  static std::optional<EnergyLines> LoadProgramTable();

  const TableElement* find(std::string_view symbol) const;
  std::size_t size() const { return elements_.size(); }

 private:
  std::vector<TableElement> elements_;
};

class SpectrumSource {
 public:
  // Without a table the spectrum is the background alone.
  SpectrumSource(const SimOptions& options, const EnergyLines* table);

  // Expected counts per second in each channel.
  const std::vector<double>& expectedRate() const { return rate_; }
  // One draw of counts for an interval of the given length.
  std::vector<std::uint32_t> draw(double seconds);
  // The channel of an energy in keV.
  double channelOf(double keV) const;

 private:
  void addPeak(double keV, double weight);

  double evPerChannel_;
  std::vector<double> rate_;
  std::mt19937_64 noise_;
};

}  // namespace q5::sim
