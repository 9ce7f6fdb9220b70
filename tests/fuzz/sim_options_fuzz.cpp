// The simulated instrument's option text (what follows "sim:" in Q5KORU_COM<n>): any bytes through
// the port resolver and the option reader. A text that is read gives options within their ranges and
// an instrument that streams its packets for a few periods; a refused one says why.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/comm/port_resolver.h"
#include "simulator/instrument.h"
#include "simulator/sim_options.h"
#include "tests/fuzz/fuzz_checks.h"

namespace {

namespace sim = q5::sim;

constexpr q5::fuzz::Rules kRules("simulator options");

void CheckRanges(const sim::SimOptions& o) {
  kRules.Require(o.channels >= 1 && o.channels <= 16384, "channels");
  kRules.Require(o.bytesPerChannel == 2 || o.bytesPerChannel == 4, "bytes per channel");
  kRules.Require(o.advancedHeader >= 0 && o.advancedHeader <= 4, "advanced header");
  kRules.Require(o.packetBytes() >= 4 && o.packetBytes() <= 20 + 4 + 16384 * 4 * 2 + 112, "packet length");
  kRules.Require(o.periodMs >= 1, "period");
  kRules.Require(o.latencyMs >= 0 && o.ctsDelayMs >= 0, "delays");
  kRules.Require(o.evPerChannel > 0.5 && o.evPerChannel < 1000, "eV per channel");
  kRules.Require(o.countRate >= 0 && o.countRate < 1e8, "count rate");
  kRules.Require(o.faultFrames >= 0 && o.faultFrom >= 1, "fault frames");
  kRules.Require(o.stopAfterPackets >= 0 && o.goneAfterPackets >= 0 && o.packetFaultEvery >= 1, "packet counts");
  kRules.Require(o.repullMs >= 0 && o.repullMs <= 60000, "repull");
  kRules.Require(!o.tubeRates.empty() && !o.dppRates.empty(), "line rates");
}

// The instrument the options make, its trigger held and RTS raised for a few packet periods at the
// fastest rate it listens at. Nothing it sends may exceed the packets it counts.
void Stream(const sim::SimOptions& options) {
  sim::SetTraceKept(false);
  sim::Instrument instrument(options, nullptr);
  q5::comm::LineSettings line;
  line.baud = 115200;
  instrument.setLineSettings(line);
  instrument.setTriggerHeld(true, 0);
  instrument.setRts(true, 0);
  const std::int64_t end = 3LL * options.periodMs + options.latencyMs + options.ctsDelayMs + 1;
  std::vector<std::uint8_t> received;
  for (std::int64_t now = 0; now <= end; now += options.periodMs) instrument.deliver(now, received);
  instrument.deliver(end, received);
  const auto most =
      static_cast<std::size_t>(instrument.packetsSent()) * static_cast<std::size_t>(options.packetBytes() + 2);
  kRules.Require(received.size() <= most, "more bytes than the packets sent");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  // The environment holds texts up to their first NUL, as a shell would hand them over.
  const std::string option = text.substr(0, text.find('\0'));

  ::setenv("Q5KORU_COM7", ("sim:" + option).c_str(), 1);
  const q5::comm::PortTarget target = q5::comm::ResolvePort(7);
  kRules.Require(target.kind == q5::comm::PortTarget::Kind::kSimulator, "sim: names the simulator");
  kRules.Require(target.options == option, "the option text as given");
  kRules.Require(!q5::comm::PortDeviceText(7).empty(), "device text");

  std::string error;
  const std::optional<sim::SimOptions> options = sim::ParseSimOptions(option, error);
  if (!options) {
    kRules.Require(!error.empty(), "a refused text without a reason");
    return 0;
  }
  CheckRanges(*options);
  // A memory file would be read and written wherever the text points: not here.
  if (options->memoryFile.empty()) Stream(*options);
  return 0;
}
