// The tube controller's reply decoders and the filter table on random bytes. Byte 0 picks the
// object's state: bits 0-3 firmware major, bit 4 Times2, bit 5 the extended readings; byte 1 holds
// the seven resolution flags. The rest is the reply as the exchange would hand it over, of any length.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <span>

#include "instrument_link/pic_version_filters.h"
#include "instrument_link/tube_protocol.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace q5::link;
  if (size < 2) return 0;
  const std::uint8_t select = data[0];
  const std::uint8_t major = select & 0x0F;
  const bool times2 = (select & 0x10) != 0;
  ActualContext context;
  context.major = major;
  context.times2 = times2;
  context.extended = (select & 0x20) != 0;
  for (int i = 0; i < kTubeSettings; ++i) context.resolutionFlags[i] = (data[1] >> i) & 1;
  std::span<const std::uint8_t> reply(data + 2, size - 2);

  if (auto eprom = DecodeEprom(reply); eprom && eprom->major >= 37) __builtin_trap();
  ActualReadings readings;
  if (DecodeActual(reply, context, readings) == ActualResult::kOk) {
    if (readings.activeVolt < 1 || readings.activeVolt > 7 || readings.activeCur < 1 || readings.activeCur > 7) {
      __builtin_trap();
    }
    if (!std::isfinite(readings.voltageKv) || !std::isfinite(readings.currentUa)) __builtin_trap();
  }
  (void)DecodeTable(reply);
  if (auto hv = DecodeHvCalibration(reply, times2)) {
    for (float kv : *hv) {
      if (!(kv >= 0 && kv <= 102.3f)) __builtin_trap();
    }
  }
  (void)DecodeCurrentCalibration(reply, major, times2);
  (void)DecodeFilterSpecs(reply);
  (void)DecodeFilterParams(reply);
  (void)DecodeToggles(reply);
  WheelPipeBlock wheel;
  (void)DecodeWheelPipe(reply, wheel);
  (void)IsBoardReply(reply);

  const FilterTable table = FilterTableFromBlock(reply);
  for (const auto& filter : table) {
    for (const FilterLayer& layer : filter) {
      if (layer.Z < 0 || layer.Z > 96 || layer.Thickness < 0) __builtin_trap();
    }
  }
  return 0;
}
