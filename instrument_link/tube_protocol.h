// The tube controller's commands and the decoders of its replies. A reply is byte 0 = 0x06 (ACK),
// the data bytes, then a checksum that nobody tests; reply byte n counts from that 0x06. Every
// decoder checks the length it needs first, so a short or empty reply is refused, never read past.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <utility>

namespace q5::link {

inline constexpr int kTubeSettings = 7;
inline constexpr std::size_t kFilterSpecBytes = 47;
inline constexpr std::size_t kFilterParams = 5;

inline constexpr std::uint8_t kFrameStart = ':';
inline constexpr std::uint8_t kTubeAddress = '2';
inline constexpr std::uint8_t kTubeAck = 0x06;
// First reply bytes that end an exchange without a resend (though not acknowledged).
inline constexpr std::uint8_t kTubeBusy0D = 0x0D;
inline constexpr std::uint8_t kTubeBusyDD = 0xDD;
inline constexpr std::uint8_t kBoardReplyMark = 'b';

// Tube controller commands.
namespace tube {
inline constexpr std::uint8_t kReadToggles = 0xA1;
inline constexpr std::uint8_t kReadActual = 0xAA;
inline constexpr std::uint8_t kReadActualExtended = 0xAF;
inline constexpr std::uint8_t kReadEprom = 0xB1;
inline constexpr std::uint8_t kReadHvSettings = 0xB3;
inline constexpr std::uint8_t kReadCurSettings = 0xB4;
inline constexpr std::uint8_t kReadHvCalibration = 0xB5;
inline constexpr std::uint8_t kReadCurCalibration = 0xB6;
inline constexpr std::uint8_t kReadFilterParams = 0xB8;
inline constexpr std::uint8_t kReadPulseLengths = 0xBA;
inline constexpr std::uint8_t kReadFilters = 0xBB;
inline constexpr std::uint8_t kReadFilterSpecs = 0xBC;
inline constexpr std::uint8_t kReadWheelPipe = 0xBD;
inline constexpr std::uint8_t kWriteMode = 0xD1;
inline constexpr std::uint8_t kWritePulse = 0xD2;
inline constexpr std::uint8_t kWriteHvSettings = 0xD3;
inline constexpr std::uint8_t kWriteCurSettings = 0xD4;
inline constexpr std::uint8_t kWritePowerToggle = 0xD5;
inline constexpr std::uint8_t kWriteHvCalibration = 0xD6;
inline constexpr std::uint8_t kWriteCurCalibration = 0xD7;
inline constexpr std::uint8_t kSelectActive = 0xD8;
inline constexpr std::uint8_t kSelectFilter = 0xD9;
inline constexpr std::uint8_t kWritePulseLengths = 0xDA;
inline constexpr std::uint8_t kWriteFilters = 0xDB;
inline constexpr std::uint8_t kWriteFilterSpecs = 0xDC;
inline constexpr std::uint8_t kWriteWheelPipe = 0xDD;
inline constexpr std::uint8_t kStart = 0x52;  // "R"

// Reply lengths the exchange waits for.
inline constexpr std::int16_t kTogglesReplyBytes = 8;
inline constexpr std::int16_t kActualReplyBytes = 17;
inline constexpr std::int16_t kActualExtendedReplyBytes = 30;
inline constexpr std::int16_t kEpromReplyBytes = 17;
inline constexpr std::int16_t kTableReplyBytes = 9;
inline constexpr std::int16_t kCalibrationReplyBytes = 17;
inline constexpr std::int16_t kFilterParamsReplyBytes = 8;
inline constexpr std::int16_t kFilterSpecsReplyBytes = 49;
inline constexpr std::int16_t kWheelPipeReplyBytes = 16;
inline constexpr std::int16_t kLongWriteReplyBytes = 2;
inline constexpr std::int16_t kShortWriteReplyBytes = 1;
}  // namespace tube

struct EpromBlock {
  std::uint8_t major = 0;  // already reduced to the low nibble when the controller sends 37 or more
  std::uint8_t minor = 0;
  std::uint8_t revision = 0;
  std::uint8_t mode = 0;
  std::int16_t filterDac = 0;  // 12 bits; meaningful below firmware 8 only
  std::uint8_t pulseLength = 0;
  std::uint8_t pulsePeriod = 0;
};

struct ActualReadings {
  std::uint8_t activeVolt = 0;  // 1..7
  std::uint8_t activeCur = 0;   // 1..7
  std::int16_t inputCurrent = 0;
  std::uint8_t pulseLength = 0;
  float voltageKv = 0;
  std::uint8_t activeFilter = 0;
  std::uint8_t filterError = 0;
  float currentUa = 0;
  std::int16_t filamentCurrent = 0;
  std::int16_t voltageDac = 0;
  std::int16_t inputVoltage = 0;  // undivided
  std::int16_t currentDac = 0;
  float temperature = 0;
  std::int16_t flux = 0;
  std::int16_t extInputCurrent = 0;
  std::int16_t anode = 0;
  std::int16_t cathode = 0;
  std::int16_t irLed = 0;
};

// What the actual-readings decoder needs of the object.
struct ActualContext {
  std::uint8_t major = 0;
  bool times2 = false;
  bool extended = false;
  std::array<std::uint8_t, kTubeSettings> resolutionFlags{};
};

enum class ActualResult {
  kOk,
  kTooShort,              // nothing decoded
  kInputCurrentOverflow,  // the active setting numbers were decoded, nothing after them
};

struct WheelPipeBlock {
  std::int16_t lightPipeDac = 0;
  std::int16_t filterDac = 0;
  std::uint8_t incidentAngle = 0;
  std::uint8_t takeOffAngle = 0;
  std::uint8_t anodeMaterial = 0;
  std::int16_t berylliumWindow = 0;
};

struct CurrentCalibration {
  std::array<float, kTubeSettings> values{};
  std::array<std::uint8_t, kTubeSettings> flags{};
  std::array<std::uint8_t, 2 * kTubeSettings> raw{};
};

// ((hi And mask) * 256 + lo) / (100 or 10), rounded to 2 decimals (halves to even).
float CalibrationValue(std::uint8_t hi, std::uint8_t lo, bool hundredths, std::uint8_t mask);

std::optional<EpromBlock> DecodeEprom(std::span<const std::uint8_t> reply);
ActualResult DecodeActual(std::span<const std::uint8_t> reply, const ActualContext& context, ActualReadings& into);
std::optional<std::array<std::uint8_t, kTubeSettings>> DecodeTable(std::span<const std::uint8_t> reply);
std::optional<std::array<float, kTubeSettings>> DecodeHvCalibration(std::span<const std::uint8_t> reply, bool times2);
std::optional<CurrentCalibration> DecodeCurrentCalibration(std::span<const std::uint8_t> reply, std::uint8_t major,
                                                           bool times2);
std::optional<std::array<std::uint8_t, kFilterSpecBytes>> DecodeFilterSpecs(std::span<const std::uint8_t> reply);
std::optional<std::array<std::uint8_t, kFilterParams>> DecodeFilterParams(std::span<const std::uint8_t> reply);
// Power toggle (bit 1) and high-voltage supply on (bit 4 clear) of byte 1.
std::optional<std::pair<bool, bool>> DecodeToggles(std::span<const std::uint8_t> reply);
// Takes the block when byte 8 is the marker 150 and byte 16, when the reply holds it, equals byte 8.
bool DecodeWheelPipe(std::span<const std::uint8_t> reply, WheelPipeBlock& into);
// A board answers a register read with the value in byte 0 and "b" in byte 1.
bool IsBoardReply(std::span<const std::uint8_t> reply);

}  // namespace q5::link
