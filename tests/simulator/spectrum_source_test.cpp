/*
 * Tests the energy-line table reader and the spectrum built from it. Row and Table build CSV text
 * with chosen lines, EnergyLines::Parse reads it into elements found by symbol, and SpectrumSource
 * takes SimOptions plus an optional table. From these it gives an expected count rate per channel
 * and seeded random draws of counts.
 */
#include "simulator/spectrum_source.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <string>

#include <gtest/gtest.h>

namespace q5::sim {
namespace {

// One table row: Z, "symbol", "name", density, then 18 groups of energy, low, high, intensity with
// the given lines set (index, keV, intensity).
std::string Row(int z, const char* symbol, const char* name, std::vector<std::tuple<int, double, double>> lines) {
  // Density is always 7.87; symbol and name are quoted, so a name with a comma, as in "Rhodium,
  // noble", stays one field.
  std::string row = std::to_string(z) + ",\"" + symbol + "\",\"" + name + "\",7.87,";
  // All kTableLineCount groups are written: unset ones as energy 0 and intensity 0, and the low
  // and high fields always as 0.1.
  for (int i = 0; i < kTableLineCount; ++i) {
    double keV = 0, intensity = 0;
    for (auto [index, e, rel] : lines) {
      // When an index is given twice, the last entry wins.
      if (index == i) keV = e, intensity = rel;
    }
    // std::to_string prints six decimals, so 6.404 becomes "6.404000", and 1e300 comes out as a
    // long string of digits.
    row += std::to_string(keV) + ",0.1,0.1," + std::to_string(intensity) + ",";
  }
  return row + "\n";
}

// Two element rows after a version line and a header line, then a last line that is not an element
// row.
std::string Table() {
  return "Version,1,0,0\natomic#,symbol,name,density\n" + Row(26, "Fe", "Iron", {{0, 6.404, 100}, {2, 7.058, 17}}) +
         Row(45, "Rh", "Rhodium, noble", {{0, 20.216, 100}}) + "garbage,row\n";
}

TEST(EnergyLinesFile, ReadsElementRowsAndSkipsTheRest) {
  // Only the two element rows count; the header and the garbage row are skipped rather than
  // failing the parse.
  std::optional<EnergyLines> table = EnergyLines::Parse(Table());
  ASSERT_TRUE(table);
  EXPECT_EQ(table->size(), 2u);
  const TableElement* rh = table->find("Rh");
  ASSERT_NE(rh, nullptr);
  EXPECT_EQ(rh->z, 45);
  EXPECT_DOUBLE_EQ(rh->lines[0].keV, 20.216);
  // A line index not set in the row reads back as 0 keV.
  EXPECT_EQ(rh->lines[1].keV, 0.0);
  // Text with no element row, empty text included, gives no table at all.
  EXPECT_FALSE(EnergyLines::Parse("Version,1,0,0\natomic#\n"));
  EXPECT_FALSE(EnergyLines::Parse(""));
}

// Numbers no X-ray line has are read as no line: an energy far beyond every channel and an intensity
// whose sum would leave the range of a double. The spectrum is then made of the lines that remain.
TEST(EnergyLinesFile, LinesBeyondAnyRealOneAreSkipped) {
  const std::string table = "Version,1,0,0\n" + Row(26, "Fe", "Iron", {{0, 6.404, 100}, {2, 1e300, 17}}) +
                            Row(29, "Cu", "Copper", {{0, 8.048, 100}, {1, 8.028, 1e300}, {2, 8.905, 1e300}}) +
                            Row(45, "Rh", "Rhodium", {{0, 1000.5, 100}, {5, 2.697, 100}});
  std::optional<EnergyLines> lines = EnergyLines::Parse(table);
  ASSERT_TRUE(lines);
  const TableElement* fe = lines->find("Fe");
  const TableElement* cu = lines->find("Cu");
  const TableElement* rh = lines->find("Rh");
  ASSERT_TRUE(fe && cu && rh);
  EXPECT_DOUBLE_EQ(fe->lines[0].keV, 6.404);
  EXPECT_EQ(fe->lines[2].keV, 0.0);
  EXPECT_EQ(cu->lines[1].keV, 0.0);
  EXPECT_EQ(cu->lines[2].keV, 0.0);
  EXPECT_EQ(rh->lines[0].keV, 0.0);
  EXPECT_DOUBLE_EQ(rh->lines[5].keV, 2.697);

  // Default options apart from sample and anode, so countRate is the default total rate.
  SimOptions options;
  options.sample = {"Fe", "Cu"};
  options.anode = "Rh";
  SpectrumSource source(options, &*lines);
  const std::vector<double>& rate = source.expectedRate();
  EXPECT_TRUE(std::all_of(rate.begin(), rate.end(), [](double r) { return std::isfinite(r) && r >= 0; }));
  // Even with lines dropped, the total still matches countRate to a relative 1e-6.
  EXPECT_NEAR(std::accumulate(rate.begin(), rate.end(), 0.0), options.countRate, 1e-6 * options.countRate);
}

TEST(SpectrumSourceShape, PeaksSitAtTheTableEnergiesAndTheRateIsAsAsked) {
  std::optional<EnergyLines> table = EnergyLines::Parse(Table());
  ASSERT_TRUE(table);
  SimOptions options;
  options.sample = {"Fe"};
  options.anode = "Rh";
  SpectrumSource source(options, &*table);
  const std::vector<double>& rate = source.expectedRate();
  // The default options give 2048 channels.
  ASSERT_EQ(rate.size(), 2048u);
  EXPECT_NEAR(std::accumulate(rate.begin(), rate.end(), 0.0), options.countRate, 1e-6 * options.countRate);
  auto peakIn = [&](std::size_t from, std::size_t to) {
    return static_cast<std::size_t>(std::max_element(rate.begin() + from, rate.begin() + to) - rate.begin());
  };
  // At 20 eV per channel, 6.404 keV falls at 6404 / 20 = 320.2, so the maximum in 300..340 is
  // channel 320. Likewise 7.058 keV gives 352.9 (channel 353) and 20.216 keV gives 1010.8 (channel
  // 1011).
  EXPECT_EQ(peakIn(300, 340), 320u) << "Fe Ka1 at 6.40 keV, 20 eV per channel";
  EXPECT_EQ(peakIn(340, 370), 353u) << "Fe Kb1 at 7.06 keV";
  EXPECT_EQ(peakIn(990, 1030), 1011u) << "Rh Ka1 scattered from the tube";
  // Channel 280 is 280 × 20 eV = 5.6 keV, away from every table line, so it stands for the
  // background.
  EXPECT_GT(rate[320], 10 * rate[280]) << "peaks stand above the background";
}

// Two sources with the same seed give the same first draw. draw(1.0) must total within
// 5·sqrt(countRate) of countRate, five standard deviations of a Poisson total with that mean.
TEST(SpectrumSourceShape, DrawsAreSeededPoissonCounts) {
  std::optional<EnergyLines> table = EnergyLines::Parse(Table());
  SimOptions options;
  options.seed = 42;
  SpectrumSource a(options, &*table);
  SpectrumSource b(options, &*table);
  std::vector<std::uint32_t> first = a.draw(1.0);
  EXPECT_EQ(first, b.draw(1.0));
  double total = std::accumulate(first.begin(), first.end(), 0.0);
  EXPECT_NEAR(total, options.countRate, 5 * std::sqrt(options.countRate));
  EXPECT_NE(first, a.draw(1.0)) << "each packet has its own noise";
}

// With a null table there are no peaks, and the total still equals countRate.
TEST(SpectrumSourceShape, WithoutATableTheSpectrumIsBackgroundOnly) {
  SimOptions options;
  SpectrumSource source(options, nullptr);
  const std::vector<double>& rate = source.expectedRate();
  EXPECT_NEAR(std::accumulate(rate.begin(), rate.end(), 0.0), options.countRate, 1e-6 * options.countRate);
  // Channel 10 is 200 eV at 20 eV per channel.
  EXPECT_EQ(rate[10], 0.0) << "nothing below the detector window";
}

// Reads the table from the program folder; when it is absent the test is skipped, not failed.
TEST(SpectrumSourceShape, ProgramTableWhenShipped) {
  std::optional<EnergyLines> table = EnergyLines::LoadProgramTable();
  if (!table) GTEST_SKIP() << "no energy table in the program folder yet";
  const TableElement* fe = table->find("Fe");
  ASSERT_NE(fe, nullptr);
  EXPECT_NEAR(fe->lines[0].keV, 6.40, 0.01);
}

}  // namespace
}  // namespace q5::sim
