// The library's automatic gain on synthetic spectra: Gaussian peaks of the gain lines at chosen
// calibrations.
#include "spectrum_library/auto_gain.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "spectrum_library/counts.h"
#include "spectrum_library/element_lines.h"
#include "spectrum_library/energy_table.h"
#include "spectrum_library/header_records.h"
#include "tests/spectrum_library/energy_table_fixture.h"
#include "tests/support/synthetic_spectrum.h"

namespace {

using q5::test::GaussianPeak;

constexpr double kFe = 6400.0;
constexpr double kCu = 8040.0;
constexpr double kMo = 17480.0;

// Fe, Cu and Mo with Ka2 of no intensity, so each gain line's weighted energy is its Ka1 energy.
class AutoGainTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(
        q5::test::LoadTable(folder_, q5::test::TableRows(42, {{26, "26,\"Fe\",\"Iron\",0,6.400,100,6.39,0"},
                                                              {29, "29,\"Cu\",\"Copper\",0,8.040,100,8.03,0"},
                                                              {42, "42,\"Mo\",\"Molybdenum\",0,17.480,100,17.37,0"}})),
        0u);
  }
  void TearDown() override {
    if (list_ != nullptr) SafeArrayDestroy(list_);
  }

  void GainLines(const std::string& items) {
    const std::string text = "\"L Beta Lines\"\n2\n74\n82\nGain Lines\n" + items;
    folder_.write("ZELParam.ini", text);
    ASSERT_EQ(ReadZELParams(folder_.file("ZELParam.ini").c_str(), &list_, gains_), 0xFFFF);
  }

  // Slot 0: a header and a spectrum with one Gaussian per (energy, amplitude) at the channel the
  // calibration gives it: channel = energy / gain + zero, which is count position channel - 1.
  void Spectrum(const std::vector<std::pair<double, double>>& lines, double gain, double zero = 0.75,
                std::int16_t channels = 2048, std::int32_t systemFlags = 0) {
    PDZ_Header header{};
    header.FormatVersion = 23;
    header.NumChannels = channels;
    header.eVCh = 20.0;
    header.StarteV = 5.0;
    header.ChannelStart = 3.0;
    header.SystemFlags = systemFlags;
    PDZ_Header_Set(&header);
    std::vector<GaussianPeak> peaks;
    for (const auto& [energy, amplitude] : lines) peaks.push_back({energy / gain + zero - 1.0, amplitude});
    q5::test::StoreCounts(0, q5::test::GaussianSpectrum(static_cast<std::size_t>(channels), peaks));
  }

  PDZ_Header Header() const {
    PDZ_Header header{};
    PDZ_Header_Read(0, &header);
    return header;
  }

  q5::test::CurrentFolder folder_;
  SAFEARRAY* list_ = nullptr;
  ElementLine gains_[101] = {};
};

std::vector<std::uint32_t> UpperCopy() {
  std::vector<std::uint32_t> counts;
  for (std::uint32_t c = 2049; c <= 4096; ++c) counts.push_back(static_cast<std::uint32_t>(PDZSpec(0, c)));
  return counts;
}

std::vector<std::uint32_t> LowerCounts() {
  std::vector<std::uint32_t> counts;
  for (std::uint32_t c = 1; c <= 2048; ++c) counts.push_back(static_cast<std::uint32_t>(PDZSpec(0, c)));
  return counts;
}

TEST_F(AutoGainTest, FindsTheGainOfTheGainLinePeaks) {
  GainLines("3\n26\n29\n42\n");
  // Trial gains run from 36.018 to 43.2 eV per channel in steps of 0.018; the parabola through the
  // best three places the gain well inside one step.
  for (double gain : {38.0, 40.0, 41.0}) {
    SCOPED_TRACE(gain);
    Spectrum({{kFe, 1000}, {kCu, 2000}, {kMo, 500}}, gain);
    std::int32_t line = -7;
    AutoGain(0, &line);
    const PDZ_Header h = Header();
    EXPECT_NEAR(h.eVCh, gain, 0.004);
    EXPECT_EQ(line, 2) << "copper's peak is the strongest";
    EXPECT_EQ(h.StarteV, 10.5);
    EXPECT_EQ(h.ChannelStart, 0.75);
    EXPECT_EQ(h.UpperCopyInUse, 1);
    EXPECT_EQ(UpperCopy(), LowerCounts()) << "the upper copy is the spectrum unshifted";
  }
}

TEST_F(AutoGainTest, WithoutPeaksOnlyTheZeroChannelAndTheUpperCopyChange) {
  GainLines("3\n26\n29\n42\n");
  for (const auto& peaks : {std::vector<std::pair<double, double>>{}, {{kCu, 30}}}) {
    SCOPED_TRACE(peaks.size());
    Spectrum(peaks, 40.0);
    std::int32_t line = -7;
    AutoGain(0, &line);
    const PDZ_Header h = Header();
    EXPECT_EQ(h.eVCh, 20.0);
    EXPECT_EQ(h.StarteV, 5.0);
    EXPECT_EQ(h.ChannelStart, 0.75);
    EXPECT_EQ(h.UpperCopyInUse, 1);
    EXPECT_EQ(line, -7);
    EXPECT_EQ(UpperCopy(), LowerCounts());
  }
  AutoGain(0, nullptr);  // a null line pointer is skipped
}

TEST_F(AutoGainTest, LineOutIsTheStrongestLineInTheFilesOrder) {
  struct Case {
    const char* items;
    double feAmplitude;
    double cuAmplitude;
    std::int32_t expected;
  };
  const Case cases[] = {
      {"2\n26\n29\n", 1000, 2000, 2},
      {"2\n29\n26\n", 1000, 2000, 1},
      {"2\n26\n29\n", 2000, 1000, 1},
      {"2\n29\n29\n", 0, 2000, 1},  // two equally strong lines: the one listed first
      // An element the table does not hold has no energy and takes no part, but keeps its number.
      {"3\n60\n26\n29\n", 1000, 2000, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.items);
    GainLines(c.items);
    Spectrum({{kFe, c.feAmplitude}, {kCu, c.cuAmplitude}}, 40.0);
    std::int32_t line = -7;
    AutoGain(0, &line);
    EXPECT_EQ(line, c.expected);
    EXPECT_NEAR(Header().eVCh, 40.0, 0.01);
  }
}

TEST_F(AutoGainTest, ZeroShiftSearchMovesTheZeroAboutTheStrongestLine) {
  GainLines("3\n26\n29\n42\n");
  const std::vector<std::pair<double, double>> peaks = {{kFe, 1000}, {kCu, 2000}, {kMo, 500}};
  struct Case {
    double zero;  // channel of 0 eV in the spectrum; the coarse search assumes 0.75
    double lowestShiftEv;
    double highestShiftEv;
  };
  for (const Case& c : {Case{0.75, -2.0, 2.0}, Case{1.35, 8.0, 40.0}, Case{0.25, -40.0, -8.0}}) {
    SCOPED_TRACE(c.zero);
    Spectrum(peaks, 40.0, c.zero);
    AutoGain(0, nullptr);
    const double coarseGain = Header().eVCh;

    Spectrum(peaks, 40.0, c.zero, 2048, 1);
    std::int32_t line = -7;
    AutoGain(0, &line);
    ASSERT_EQ(line, 2);
    const PDZ_Header h = Header();
    // The shift d (eV) keeps copper in place: gain := E / (E - d) x gain, StarteV := d + 10,
    // ChannelStart := (d + 10) / gain + 0.5.
    const double shift = h.StarteV - 10.0;
    EXPECT_NEAR(h.eVCh, kCu / (kCu - shift) * coarseGain, 1e-9);
    EXPECT_NEAR(h.ChannelStart, h.StarteV / h.eVCh + 0.5, 1e-12);
    EXPECT_GT(shift, c.lowestShiftEv);
    EXPECT_LT(shift, c.highestShiftEv);
  }
}

TEST_F(AutoGainTest, ZeroShiftNeedsASecondLine) {
  GainLines("1\n29\n");
  Spectrum({{kCu, 2000}}, 40.0, 0.75, 2048, 1);
  std::int32_t line = -7;
  AutoGain(0, &line);
  const PDZ_Header h = Header();
  EXPECT_EQ(line, 1);
  EXPECT_NEAR(h.eVCh, 40.0, 0.01);
  EXPECT_EQ(h.StarteV, 5.0) << "the zero-shift search found nothing, so the start energy stays";
  EXPECT_EQ(h.ChannelStart, 0.75);
}

TEST_F(AutoGainTest, AnyChannelCountStaysInsideTheCounts) {
  GainLines("3\n26\n29\n42\n");
  const std::vector<std::pair<double, double>> peaks = {{kFe, 1000}, {kCu, 2000}, {kMo, 500}};
  struct Case {
    std::int16_t channels;
    std::int32_t line;
    double gain;
    double tolerance;
  };
  const Case cases[] = {
      {8192, 2, 40.0, 0.02},  // far more channels than 2048
      {300, 2, 40.0, 0.02},   // molybdenum (channel 437) lies beyond the spectrum
      {15, -7, 20.0, 0.0},    // too few channels to smooth: nothing found
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.channels);
    Spectrum(peaks, 40.0, 0.75, c.channels, 1);
    std::int32_t line = -7;
    AutoGain(0, &line);
    EXPECT_EQ(line, c.line);
    EXPECT_NEAR(Header().eVCh, c.gain, c.tolerance);
  }
  Spectrum({}, 40.0, 0.75, 8192);
  q5::test::StoreCounts(0, q5::test::FlatSpectrum(8192, 1000));
  AutoGain(0, nullptr);
  EXPECT_EQ(Header().eVCh, 20.0) << "a flat spectrum has no peaks";
}

}  // namespace
