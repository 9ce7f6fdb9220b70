// The refresh after a change of the current spectrum: display bins, the gain modes' upper copy, the
// silver search of "Shift" mode and the automatic gain, against the spectrum library and Drevik as
// the program binds them, with a recording main window.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "energy_adjust/drevik.h"
#include "file_commands/pdz_load.h"
#include "platform/vbrt/numbers.h"
#include "platform/win32/clock.h"
#include "program/globals.h"
#include "program/library_binder.h"
#include "program/spectrum_utils.h"
#include "spectrum_library/counts.h"
#include "spectrum_library/energy_table.h"
#include "spectrum_library/header_records.h"
#include "spectrum_library/library_info.h"
#include "spectrum_view/view_services.h"
#include "tests/spectrum_library/energy_table_fixture.h"
#include "tests/support/box_recorder.h"
#include "tests/support/fake_main_form.h"
#include "tests/support/pdz_fixture.h"
#include "tests/support/synthetic_spectrum.h"
#include "tests/support/temp_dir.h"
#include "tests/support/view_test.h"

namespace q5::view {
namespace {

using namespace q5::core;

PDZ_Header MakeHeader(std::int16_t channels, double eVCh) {
  PDZ_Header h{};
  h.FormatVersion = 23;
  h.NumChannels = channels;
  h.BytesPerChannel = 4;
  h.eVCh = eVCh;
  return h;
}

class SpectrumRefreshTest : public test::ViewTest {
 protected:
  // The shipped energy table (loading it empties slot A's header, so it comes first).
  static void LoadEnergyTable() { ASSERT_EQ(Q5_QUARNEX(ReadEnergyTable)(nullptr, nullptr), 0u); }
  // Slot A holding the spectrum, sized and scaled for display as a load does.
  static void LoadSpectrumA(const PDZ_Header& header, const std::vector<std::uint32_t>& counts) {
    gSpecIndex = 0;
    Q5_QUARNEX(PDZSpec_Resize)(0, 1);  // the sizing below then makes the buffers anew
    SetHeader(0, header);
    SpectrumBuffers_Resize();
    SetCounts(0, counts);
    gPdzLoaded = true;
    DisplayScale_Recalc();
  }
  static std::int32_t Upper(std::uint32_t slot, std::int32_t channels, std::int32_t k) {
    return Q5_QUARNEX(PDZSpec)(slot, static_cast<std::uint32_t>(channels + k));
  }
};

// Counts of a symmetric peak over the spectrum, centred on the 1-based channel `centre`, so that its
// centroid is the 0-based channel centre - 1.
void AddPeak(std::vector<std::uint32_t>& counts, std::int64_t centre, std::uint32_t height) {
  for (std::int64_t d = -5; d <= 5; ++d) {
    const std::int64_t at = centre - 1 + d;
    if (at >= 0 && at < static_cast<std::int64_t>(counts.size())) counts[at] += height >> std::abs(d);
  }
}

// The 1-based channel of the middle of an element's Ka1 window.
std::int32_t Ka1Channel(std::uint32_t z) {
  return (Q5_QUARNEX(EnergyTable_iStart)(z, 0) + Q5_QUARNEX(EnergyTable_iEnd)(z, 0)) / 2;
}

TEST_F(SpectrumRefreshTest, TheBinsStartAtTheStartEnergyFromTheZeroChannel) {
  constexpr std::int16_t n = 64;
  std::vector<std::uint32_t> counts(n);
  for (std::uint32_t k = 1; k <= n; ++k) counts[k - 1] = 100 * k;  // channel k holds 100 k
  const struct {
    double channelStart, startEv;
    std::vector<std::int32_t> firstBins;
    std::int32_t upperFirst;  // the upper copy's first value
  } cases[] = {
      // Bin 0 is the start of the channel after the zero channel: (100 x 1) x 1.5 eV.
      {0.0, 0.0, {150, 161, 172}, 100},
      {3.0, 0.0, {600, 611, 622}, 400},
      {2.6, 0.0, {600, 611, 622}, 400},  // the zero channel rounded half to even
      // 3000 eV at 1.5 eV a bin and the extra thousand: the display starts at bin 2.
      {3.0, 3000.0, {0, 0, 600}, 400},
      // A zero channel below the spectrum: the bins before channel 1 hold nothing, and the upper copy
      // begins at channel 1 rather than nowhere.
      {-2.0, 0.0, {0, 0, 0}, 100},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "zero channel " << c.channelStart << ", start " << c.startEv << " eV");
    PDZ_Header header = MakeHeader(n, 20.0);
    header.ChannelStart = c.channelStart;
    header.StarteV = c.startEv;
    LoadSpectrumA(header, counts);
    ASSERT_FLOAT_EQ(gAxisScale, 1.5f);

    Spectrum_AfterChange();

    for (std::size_t i = 0; i < c.firstBins.size(); ++i) EXPECT_EQ(gDisplaySpectrum[i], c.firstBins[i]) << i;
    EXPECT_EQ(Upper(0, n, 1), c.upperFirst);
    EXPECT_EQ(gDisplayMax, *std::max_element(gDisplaySpectrum.begin(), gDisplaySpectrum.end()));
  }
}

TEST_F(SpectrumRefreshTest, AFineSpectrumShowsWholeUpToItsSilverPeak) {
  LoadEnergyTable();
  // 8192 channels of 5 eV: 40960 eV of spectrum, which the display spreads over 109227 positions of
  // 0.375 eV. The silver line at about 22 keV lies at position 59100 or so.
  constexpr std::int16_t n = 8192;
  const double silverEv = Q5_QUARNEX(EnergyTable_dblEnergy)(47, 0);
  const double ironEv = Q5_QUARNEX(EnergyTable_dblEnergy)(26, 0);
  const std::vector<std::uint32_t> counts =
      test::GaussianSpectrum(n, {{ironEv / 5.0, 4000.0, 8.0}, {silverEv / 5.0, 8000.0, 8.0}}, 20.0);
  LoadSpectrumA(MakeHeader(n, 5.0), counts);
  ASSERT_FLOAT_EQ(gAxisScale, 0.375f);
  EXPECT_EQ(gNumChannels, 109227);
  EXPECT_EQ(gDisplaySpectrum.size(), 109229u);

  Spectrum_AfterChange();

  // Display position p stands for p x 0.375 eV; the first bin lies at the start of channel 1, which
  // the spectrum's position 0 stands for.
  const auto peakNear = [](double ev) {
    const auto centre = static_cast<std::ptrdiff_t>(ev / 0.375);
    const auto from = gDisplaySpectrum.begin() + (centre - 200);
    return std::distance(gDisplaySpectrum.begin(), std::max_element(from, from + 400));
  };
  EXPECT_NEAR(static_cast<double>(peakNear(silverEv)), silverEv / 0.375, 14.0);
  EXPECT_NEAR(static_cast<double>(peakNear(ironEv)), ironEv / 0.375, 14.0);
  // Counts times the bin width: the silver top is the display's largest value.
  EXPECT_NEAR(gDisplayMax, (8000.0 + 20.0) * 0.375, 30.0);
  EXPECT_EQ(gDisplaySpectrum[static_cast<std::size_t>(peakNear(silverEv))], gDisplayMax);
  EXPECT_EQ(gMaxCounts, gDisplayMax);
}

TEST_F(SpectrumRefreshTest, ShiftModeStretchesTheUpperCopyOnlyWithAUsableGainFactor) {
  constexpr std::int16_t n = 2048;
  const struct {
    double gainFactor;
    std::uint8_t upperInUse;
    bool rebuilt;
  } cases[] = {
      {2.0, 0, true},  {0.5, 1, true},   {0.0, 0, false},
      {0.0, 1, false}, {-1.0, 1, false}, {std::numeric_limits<double>::quiet_NaN(), 0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "gain factor " << c.gainFactor << ", upper copy in use " << int{c.upperInUse});
    PDZ_Header header = MakeHeader(n, 20.0);
    header.GainMode = 1;
    header.AgCentroid[0] = 0.5;  // no usable silver reference: the factor stays as it is
    header.AgCentroid[1] = 240.0;
    SetHeader(0, header);
    SetCounts(0, std::vector<std::uint32_t>(n, 10));
    for (std::int32_t k = 1; k <= n; ++k) Q5_QUARNEX(PDZSpec_Set)(0, n + k, 4242);
    // The program's copy is what counts in this mode; it is not read back from the library.
    gPDZHeader[0].GainFactor = c.gainFactor;
    gPDZHeader[0].UpperCopyInUse = c.upperInUse;
    gNumChannels = n * 20;
    form_.bar2["Multi"] = "Zero:1.000";

    Spectrum_AfterChange();

    EXPECT_EQ(form_.bar2["Multi"], "Zero:1.000");
    EXPECT_EQ(gPDZHeader[0].UpperCopyInUse, c.rebuilt ? 1 : c.upperInUse);
    // Each upper channel collects the counts of `factor` lower channels of 10.
    EXPECT_EQ(Upper(0, n, 5), c.rebuilt ? static_cast<std::int32_t>(10 * c.gainFactor) : 4242);
    EXPECT_EQ(Upper(0, n, n), 4242) << "the last upper channel is never written";
    EXPECT_TRUE(std::isnan(c.gainFactor) ? std::isnan(gPDZHeader[0].GainFactor)
                                         : gPDZHeader[0].GainFactor == c.gainFactor);
  }
}

TEST_F(SpectrumRefreshTest, TheSilverSearchKeepsTheRangeTheUserSet) {
  LoadEnergyTable();
  constexpr std::int16_t n = 2048;
  PDZ_Header header = MakeHeader(n, 20.0);
  SetHeader(0, header);  // the line windows follow this calibration
  // Vanadium, the strongest line, rises through the top of the silver search range; the silver
  // reference peak lies below it.
  const std::int32_t v = Ka1Channel(23);
  ASSERT_GT(v, 200);
  std::vector<std::uint32_t> counts(n, 10);
  for (std::int32_t d = -23; d <= 23; ++d) counts[static_cast<std::size_t>(v - 1 + d)] += 6000 - 250 * std::abs(d);
  AddPeak(counts, v - 33, 1000);
  header.GainMode = 1;
  header.CentroidRange[0] = static_cast<std::int16_t>(v - 48);
  header.CentroidRange[1] = static_cast<std::int16_t>(v - 18);
  header.AgCentroid[0] = v - 30;
  header.MinCount = 500;
  SetHeader(0, header);
  SetCounts(0, counts);
  gNumChannels = n * 20;
  gPdzLoaded = true;
  DisplayScale_Recalc();

  for (int refresh = 1; refresh <= 4; ++refresh) {
    SCOPED_TRACE(refresh);
    Spectrum_AfterChange();
    ASSERT_EQ(gMaxPeakZ, 23);
    EXPECT_EQ(gPDZHeader[0].CentroidRange[0], v - 48);
    EXPECT_EQ(gPDZHeader[0].CentroidRange[1], v - 18);
    // The search found the reference peak below the flank (its centroid is the 0-based channel).
    EXPECT_DOUBLE_EQ(gPDZHeader[0].GainFactor, (v - 34.0) / (v - 30.0));
    EXPECT_EQ(form_.bar2.count("Multi"), 1u);
  }
}

TEST_F(SpectrumRefreshTest, ShiftModeTakesTheGainFactorWhenTheZeroHasNoLine) {
  // A table in which silver has no Ka2 intensity: with silver the strongest line, both points of
  // the zero's line lie at one energy, so there is no zero to show; the gain still follows silver.
  test::CurrentFolder folder;
  folder.write(test::kTableName, test::TableRows(47, {{47, "47,\"Ag\",\"Silver\",10.5,22.163,100,21.990,0"}}));
  LoadEnergyTable();
  constexpr std::int16_t n = 2048;
  PDZ_Header header = MakeHeader(n, 20.0);
  header.GainMode = 1;
  header.GainFactor = 0.0;
  SetHeader(0, header);  // the line windows follow this calibration
  const std::int32_t ag = Ka1Channel(47);
  ASSERT_GT(ag, 1000);
  std::vector<std::uint32_t> counts(n, 10);
  AddPeak(counts, ag, 5000);
  header.CentroidRange[0] = static_cast<std::int16_t>(ag - 15);
  header.CentroidRange[1] = static_cast<std::int16_t>(ag + 15);
  header.AgCentroid[0] = ag - 5;
  header.MinCount = 500;
  SetHeader(0, header);
  SetCounts(0, counts);
  gNumChannels = n * 20;

  Spectrum_AfterChange();

  ASSERT_EQ(gMaxPeakZ, 47);
  EXPECT_EQ(form_.bar2.count("Multi"), 0u);
  EXPECT_DOUBLE_EQ(gPDZHeader[0].GainFactor, (ag - 1.0) / (ag - 5.0));
  // The upper copy is stretched by the new factor.
  EXPECT_EQ(gPDZHeader[0].UpperCopyInUse, 1);
  EXPECT_NE(Upper(0, n, ag - 5), Q5_QUARNEX(PDZSpec)(0, static_cast<std::uint32_t>(ag - 5)));
}

TEST_F(SpectrumRefreshTest, AutomaticGainReachesTheProgramsCopyOnlyWithSpectrumACurrent) {
  LoadEnergyTable();
  test::TempDir dir;
  const std::string settings = dir.file("ZELQ5LE.INI");
  {
    test::ByteBuilder text;
    text.bytes(
        std::string("NominalGain: 19.9\nAutoGainThreshold: 100\nUseWeightedAve: no\n"
                    "GainControlLines: 26,29,42\nAutoGainIterations: 100\nAutoGainIncrement: 0.002\n"
                    "ZeroShift: 4\n"));
    text.writeTo(settings);
  }
  Q5_DREVIK(ReadEnergyTable_Adj)();
  ASSERT_EQ(Q5_DREVIK(ReadINI)(settings.c_str()), 1);
  gEnergyAdjIniOK = true;

  // Peaks of iron, copper and molybdenum where a gain of 20.05 eV a channel puts them, under a
  // header that says 20.
  constexpr std::int16_t n = 2048;
  constexpr double kGain = 20.05;
  std::vector<test::GaussianPeak> peaks;
  for (std::uint32_t z : {26u, 29u, 42u})
    peaks.push_back({Q5_QUARNEX(EnergyTable_dblEnergy)(z, 0) / kGain + 4.0 / 19.9 - 0.5, 1000.0});
  const std::vector<std::uint32_t> counts = test::GaussianSpectrum(n, peaks);

  for (std::int16_t current : {0, 1}) {
    SCOPED_TRACE(testing::Message() << "slot " << current << " current");
    PDZ_Header header = MakeHeader(n, 20.0);
    header.StarteV = 12.5;
    header.ChannelStart = 0.5;
    header.GainMode = 2;
    SetHeader(0, header);
    SetHeader(1, header);
    SetCounts(0, counts);
    PDZ_ExtendedHeader ext{};
    ext.XilinxVer = 9;  // automatic gain needs this firmware
    Q5_QUARNEX(PDZ_ExtendedHeader_Update)(0, &ext);
    gSpecIndex = current;
    gNumChannels = n * 20;

    Spectrum_AfterChange();

    PDZ_Header library{};
    Q5_QUARNEX(PDZ_Header_Read)(0, &library);
    EXPECT_NEAR(library.eVCh, kGain, 0.001);
    EXPECT_EQ(gPDZHeader[0].eVCh, current == 0 ? library.eVCh : 20.0);
  }
}

// Texts that a value which is no number would leave behind.
bool ShowsANonNumber(const std::string& text) {
  std::string lower = text;
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char ch) { return std::tolower(ch); });
  return lower.find("nan") != std::string::npos || lower.find("inf") != std::string::npos ||
         lower.find('#') != std::string::npos;
}

TEST_F(SpectrumRefreshTest, AnyHeaderAFileCarriesRefreshesSafely) {
  LoadEnergyTable();
  test::BoxRecorder boxes;  // a damaged Compton window is reported by the load
  test::TempDir dir;
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    std::int16_t channels;
    double eVCh, startEv, channelStart;
    std::int16_t gainMode;
    double gainFactor;
    std::int16_t rangeLo, rangeHi;
    double agCentroid;
    std::uint8_t upperInUse;
  };
  const Case cases[] = {
      {2048, 20, 0, 0, 0, 1, 200, 230, 215, 0},
      {0, 20, 0, 0, 0, 1, 200, 230, 215, 0},
      {1, 20, 0, 0, 1, 1, 200, 230, 215, 1},
      {3, 0.0, 0, 0, 2, 0, 0, 0, 0, 0},
      {2048, 0.0, 0, 0, 0, 1, 200, 230, 215, 0},
      {2048, -20, -500, -3, 1, 1, 200, 230, 215, 1},
      {2048, nan, nan, nan, 1, nan, 200, 230, nan, 1},
      {2048, inf, -inf, inf, 3, inf, -32768, 32767, inf, 2},
      {2048, 1e300, 1e300, 1e300, 1, 1e300, 230, 200, 1e300, 255},
      {2048, -1e300, -1e300, -1e300, 4, -1e300, -5, 5, -1e300, 0},
      {2048, 1e-300, 1e-300, 1e-300, 1, 1e-300, 0, 32767, 1e-300, 1},
      {8192, 5, 0, 0, 1, 0.25, 4000, 4500, 4400, 0},
      {8192, 1e-300, 0, 0, 0, 1, 200, 230, 215, 0},
      {8192, 1000, 1e6, -40, 1, 3, 1, 8191, 0.5, 1},
      {4096, 7.5, 0, 5000, 7, 1, 200, 230, 215, 0},
      {2048, 20, 0, -1e9, -1, 1, 200, 230, 215, 0},
      {2048, 20, 0, 1e9, 1, 2, 200, 230, 215, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.channels << " channels of " << c.eVCh << " eV from " << c.startEv
                                    << " eV at channel " << c.channelStart << ", gain mode " << c.gainMode << " factor "
                                    << c.gainFactor);
    using namespace test::pdz;
    Record header = Header(23, c.channels);
    header.f64(hdr::kEvCh, c.eVCh).f64(hdr::kStartEv, c.startEv).f64(hdr::kChannelStart, c.channelStart);
    header.i16(hdr::kGainMode, c.gainMode).f64(hdr::kGainFactor, c.gainFactor);
    header.i16(hdr::kCentroidRange, c.rangeLo).i16(hdr::kCentroidRange + 2, c.rangeHi);
    header.f64(hdr::kAgCentroid, c.agCentroid).f64(hdr::kAgCentroid + 8, c.agCentroid);
    header.u8(hdr::kUpperCopyInUse, c.upperInUse).i32(hdr::kMinCount, -1);
    const std::size_t stored = static_cast<std::size_t>(std::max<std::int16_t>(c.channels, 0));
    std::vector<std::uint32_t> counts(stored, 50);
    for (std::size_t i = 0; i < stored; i += 97) counts[i] = 0x7FFFFFFF;
    const std::string path = dir.file("bad.pdz");
    InstrumentFile(header, Extended(), counts).writeTo(path);

    for (std::int16_t slot : {0, 1}) {
      gSpecIndex = slot;
      form_.overlayIndex = slot;
      gFileName = path;
      files::LoadPdzFile();
      for (std::int16_t current : {slot, static_cast<std::int16_t>(1 - slot), slot}) {
        gSpecIndex = current;
        Spectrum_AfterChange();

        EXPECT_GE(gNumChannels, 0);
        EXPECT_LE(gNumChannels, kMaxDisplayChannels);
        const auto& display = current == 0 ? gDisplaySpectrum : gDisplaySpectrum2;
        ASSERT_EQ(display.size(), static_cast<std::size_t>(gNumChannels) + 2) << "the current slot's array";
        EXPECT_EQ(current == 0 ? gDisplayMax : gDisplayMax2, *std::max_element(display.begin(), display.end()));
        EXPECT_EQ(gMaxCounts, std::max(gDisplayMax, gDisplayMax2));
        EXPECT_TRUE(gAxisScale >= 0.0f && std::isfinite(gAxisScale)) << gAxisScale;
        const double step = gPDZHeader[current].eVCh;
        if (!(gAxisScale > 0.0f) || !(step > 0.0) || !std::isfinite(step)) {
          EXPECT_EQ(current == 0 ? gDisplayMax : gDisplayMax2, 0) << "no scale: nothing re-binned";
        }
        for (const auto* bar : {&form_.bar1, &form_.bar2})
          for (const auto& [key, text] : *bar) EXPECT_FALSE(ShowsANonNumber(text)) << key << " " << text;
      }
    }
  }
}

}  // namespace
}  // namespace q5::view
