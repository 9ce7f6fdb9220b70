// Writes a demonstration spectrum: a 30-second test of an iron, copper and silver sample as the
// simulated instrument counts it (2048 channels of 20 eV, the tube's rhodium lines scattered in),
// saved as a PDZ file by the spectrum library. It lets a newcomer open a spectrum without an
// instrument.
//   make_demo_pdz <energy table csv> <output.pdz>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "simulator/sim_options.h"
#include "simulator/spectrum_source.h"
#include "spectrum_library/counts.h"
#include "spectrum_library/header_records.h"
#include "spectrum_library/library_info.h"
#include "spectrum_library/pdz_file.h"

namespace {

constexpr int kChannels = 2048;
constexpr double kEvPerChannel = 20.0;
constexpr double kSeconds = 30.0;
constexpr double kCountRate = 40000.0;  // counts per second in the whole spectrum
constexpr double kValidShare = 0.95;    // valid pulses of all the processor saw
constexpr std::uint32_t kPacketMs = 1000;
constexpr double kDetectorCelsius = -25.0;  // the cooled detector
constexpr double kAmbientFahrenheit = 86.5;

PDZ_Header DemoHeader() {
  PDZ_Header h{};
  h.FormatVersion = 23;
  h.NumChannels = kChannels;
  h.CentroidRange[0] = 200;
  h.CentroidRange[1] = 230;
  h.ComptonCheckRange[0] = 200;
  h.ComptonCheckRange[1] = 202;
  h.RayCheckRange[0] = 214;
  h.RayCheckRange[1] = 216;
  h.LBetaMask = 0x3F;
  h.IntensityRatioMode = 2;
  h.eVCh = kEvPerChannel;
  h.Compton_Start = 1130.0;
  h.Compton_End = 1860.0;
  h.AgCentroid[0] = 215.0;
  h.AgCentroid[1] = 240.0;
  h.MinCount = 500;
  h.Tube.HVADC = 40.0f;
  h.Tube.CurADC = 15.0f;
  h.Tube.HV = 40;
  h.Tube.Current = 15;
  std::memcpy(h.InstName, "DEMO", 4);
  return h;
}

// The detector's status as the last packet of such a test brings it: the pulse processor's counts
// of that packet and of the whole test, its times, and the detector's and the instrument's
// temperatures. The processor accepts about 95 % of the pulses it sees.
PDZ_ExtendedHeader DetectorBlock(const std::vector<std::uint32_t>& counts) {
  double valid = 0;
  for (const std::uint32_t c : counts) valid += c;
  const double raw = valid / kValidShare;
  PDZ_ExtendedHeader ext{};
  ext.XilinxVer = 7;
  ext.XilinxSubVer = 2;
  ext.PacketTimeMs = kPacketMs;
  ext.LiveTimeMs = static_cast<std::uint32_t>(kPacketMs * kValidShare);
  ext.Time0Ms = kPacketMs;
  ext.RawCounts = static_cast<std::uint32_t>(raw / kSeconds * kPacketMs / 1000.0);
  ext.ValidCounts = static_cast<std::uint32_t>(valid / kSeconds * kPacketMs / 1000.0);
  ext.ValidPercent = static_cast<std::uint32_t>(kValidShare * 100.0);
  ext.DetectorTemp = static_cast<std::int16_t>(kDetectorCelsius * 2.0);     // half degrees
  ext.AmbientTemp = static_cast<std::uint16_t>(kAmbientFahrenheit * 10.0);  // tenths of a degree
  ext.PICMajor = 3;
  ext.PICMinor = 1;
  ext.RawCounts_Accum = static_cast<std::uint32_t>(raw);
  ext.ValidCounts_Accum = static_cast<std::uint32_t>(valid);
  ext.ValidPercent_Accum = ext.ValidPercent;
  ext.Time0_Accum = static_cast<float>(kSeconds);
  ext.DurationTime = static_cast<float>(kSeconds);
  ext.AccumLiveTime = static_cast<float>(kSeconds * kValidShare);
  return ext;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s <energy table csv> <output.pdz>\n", argv[0]);
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  const auto table = q5::sim::EnergyLines::Parse(text.str());
  if (!in || !table) {
    std::fprintf(stderr, "%s: no energy table in %s\n", argv[0], argv[1]);
    return 1;
  }

  q5::sim::SimOptions options;
  options.channels = kChannels;
  options.evPerChannel = kEvPerChannel;
  options.sample = {"Fe", "Cu", "Ag"};
  options.countRate = kCountRate;
  q5::sim::SpectrumSource source(options, &*table);
  const auto counts = source.draw(kSeconds);

  const PDZ_Header header = DemoHeader();
  Q5Mode_Set(-1);
  PDZSpec_Resize(0, kChannels);
  PDZ_Header_Update(0, &header);
  for (int c = 0; c < kChannels && c < static_cast<int>(counts.size()); ++c) {
    PDZSpec_Set(0, static_cast<std::uint32_t>(c + 1), counts[static_cast<std::size_t>(c)]);
  }
  const PDZ_ExtendedHeader ext = DetectorBlock(counts);
  PDZ_ExtendedHeader_Update(0, &ext);

  const std::uint32_t error = WritePDZFile(0, &header, argv[2]);
  if (error != 0) {
    std::fprintf(stderr, "%s: cannot write %s (error %u)\n", argv[0], argv[2], error);
    return 1;
  }
  std::printf("%s\n", argv[2]);
  return 0;
}
