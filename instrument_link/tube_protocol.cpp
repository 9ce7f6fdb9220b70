// The tube controller's protocol: the reply decoders, and the exchange routines of the tube object
// (framing, checksums, reply windows, resends and the busy guard).
#include "instrument_link/tube_protocol.h"

#include <algorithm>
#include <cmath>

#include "instrument_link/data_convert.h"
#include "instrument_link/port_module.h"
#include "instrument_link/xray_zel.h"
#include "platform/win32/clock.h"

namespace q5::link {

namespace {

constexpr std::uint8_t kHvMask = 0x03;         // the high-voltage words are 10 bits at every firmware
constexpr std::uint8_t kExtendedMask = 0x0F;   // the extended readings are 12-bit words
constexpr std::uint8_t kResolutionBit = 0x80;  // in the high byte of a current calibration pair
constexpr std::uint8_t kWheelPipeMarker = 150;
constexpr std::uint16_t kTwelveBits = 0x0FFF;
constexpr std::uint16_t kInputCurrentLimit = 0x8000;  // the program's field is 16-bit signed

// Reply bytes each decoder needs, counted from byte 0 (the ACK).
constexpr std::size_t kEpromNeeds = 16;
constexpr std::size_t kActualNeeds = 16;
constexpr std::size_t kActualExtendedNeeds = 28;
constexpr std::size_t kTableNeeds = 1 + kTubeSettings;
constexpr std::size_t kCalibrationNeeds = 1 + 2 * kTubeSettings;
constexpr std::size_t kFilterSpecsNeeds = 1 + kFilterSpecBytes;
constexpr std::size_t kFilterParamsNeeds = 1 + kFilterParams;
constexpr std::size_t kWheelPipeMarkerAt = 8;
constexpr std::size_t kWheelPipeCheckAt = 16;
constexpr std::size_t kWheelPipeWindowHiAt = 10;

std::uint8_t MaskFor(std::uint8_t major) { return major >= 7 ? 0x0F : 0x03; }

double RoundTwoDecimals(double value) { return std::nearbyint(value * 100.0) / 100.0; }

std::int16_t Word(std::uint8_t hi, std::uint8_t lo, std::uint8_t mask) {
  return static_cast<std::int16_t>((hi & mask) * 256 + lo);
}

std::int16_t LowFirst12(std::uint8_t lo, std::uint8_t hi) {
  return static_cast<std::int16_t>((lo | (hi << 8)) & kTwelveBits);
}

// Setting numbers 1..7; anything else counts as 7.
std::uint8_t SettingNumber(std::uint8_t nibble) { return nibble == 0 || nibble > 7 ? 7 : nibble; }

}  // namespace

float CalibrationValue(std::uint8_t hi, std::uint8_t lo, bool hundredths, std::uint8_t mask) {
  return static_cast<float>(RoundTwoDecimals(Word(hi, lo, mask) / (hundredths ? 100.0 : 10.0)));
}

std::optional<EpromBlock> DecodeEprom(std::span<const std::uint8_t> reply) {
  if (reply.size() < kEpromNeeds) return std::nullopt;
  EpromBlock block;
  block.major = reply[1];
  if (block.major >= 37) {
    // Early controllers report the major number in the low nibble of a larger byte.
    block.major &= 0x0F;
    block.minor = 0;
    block.revision = ' ';
  } else {
    block.minor = reply[2];
    block.revision = reply[3];
  }
  block.mode = reply[7];
  block.filterDac = LowFirst12(reply[11], reply[12]);
  block.pulseLength = reply[14];
  block.pulsePeriod = reply[15];
  return block;
}

ActualResult DecodeActual(std::span<const std::uint8_t> reply, const ActualContext& context, ActualReadings& into) {
  const bool extended = context.extended && context.major >= 7;
  if (reply.size() < (extended ? kActualExtendedNeeds : kActualNeeds)) return ActualResult::kTooShort;
  const std::uint8_t m = MaskFor(context.major);
  const double half = context.times2 ? 2.0 : 1.0;

  into.activeVolt = SettingNumber(reply[9] & 0x0F);
  into.activeCur = SettingNumber(reply[9] >> 4);
  const std::uint16_t inputCurrent = static_cast<std::uint16_t>(reply[1] * 256 + reply[2]);
  if (inputCurrent >= kInputCurrentLimit) return ActualResult::kInputCurrentOverflow;
  into.inputCurrent = static_cast<std::int16_t>(inputCurrent);
  into.pulseLength = reply[3];
  into.voltageKv = static_cast<float>(Word(reply[4], reply[5], m) / 10.0 / half);
  if (context.major >= 7) {
    into.activeFilter = reply[6] & 0x0F;
    into.filterError = reply[6] >> 4;
  }
  const bool hundredths = context.resolutionFlags[into.activeCur - 1] != 0;
  into.currentUa = static_cast<float>(Word(reply[7], reply[8], m) / (hundredths ? 100.0 : 10.0) / half);
  into.filamentCurrent = Word(reply[10], reply[11], m);
  into.voltageDac = reply[12];
  into.inputVoltage = Word(reply[13], reply[14], m);
  into.currentDac = reply[15];
  if (extended) {
    into.temperature = static_cast<float>(Word(reply[16], reply[17], kExtendedMask) / 10.0);
    into.flux = Word(reply[18], reply[19], kExtendedMask);
    into.extInputCurrent = Word(reply[20], reply[21], kExtendedMask);
    into.anode = Word(reply[22], reply[23], kExtendedMask);
    into.cathode = Word(reply[24], reply[25], kExtendedMask);
    into.irLed = Word(reply[26], reply[27], kExtendedMask);
  }
  return ActualResult::kOk;
}

std::optional<std::array<std::uint8_t, kTubeSettings>> DecodeTable(std::span<const std::uint8_t> reply) {
  if (reply.size() < kTableNeeds) return std::nullopt;
  std::array<std::uint8_t, kTubeSettings> table{};
  for (int i = 0; i < kTubeSettings; ++i) table[i] = reply[1 + i];
  return table;
}

std::optional<std::array<float, kTubeSettings>> DecodeHvCalibration(std::span<const std::uint8_t> reply, bool times2) {
  if (reply.size() < kCalibrationNeeds) return std::nullopt;
  std::array<float, kTubeSettings> values{};
  for (int i = 0; i < kTubeSettings; ++i) {
    float kv = CalibrationValue(reply[2 * i + 1], reply[2 * i + 2], false, kHvMask);
    values[i] = times2 ? kv / 2 : kv;
  }
  return values;
}

std::optional<CurrentCalibration> DecodeCurrentCalibration(std::span<const std::uint8_t> reply, std::uint8_t major,
                                                           bool times2) {
  if (reply.size() < kCalibrationNeeds) return std::nullopt;
  CurrentCalibration out;
  for (int i = 0; i < kTubeSettings; ++i) {
    const std::uint8_t hi = reply[2 * i + 1];
    const std::uint8_t lo = reply[2 * i + 2];
    out.raw[2 * i] = hi;
    out.raw[2 * i + 1] = lo;
    out.flags[i] = (hi & kResolutionBit) != 0 ? 1 : 0;
    float value = CalibrationValue(hi, lo, out.flags[i] != 0, MaskFor(major));
    out.values[i] = times2 ? value / 2 : value;
  }
  return out;
}

std::optional<std::array<std::uint8_t, kFilterSpecBytes>> DecodeFilterSpecs(std::span<const std::uint8_t> reply) {
  if (reply.size() < kFilterSpecsNeeds) return std::nullopt;
  std::array<std::uint8_t, kFilterSpecBytes> block{};
  for (std::size_t i = 0; i < kFilterSpecBytes; ++i) block[i] = reply[1 + i];
  return block;
}

std::optional<std::array<std::uint8_t, kFilterParams>> DecodeFilterParams(std::span<const std::uint8_t> reply) {
  if (reply.size() < kFilterParamsNeeds) return std::nullopt;
  std::array<std::uint8_t, kFilterParams> params{};
  for (std::size_t i = 0; i < kFilterParams; ++i) params[i] = reply[1 + i];
  return params;
}

std::optional<std::pair<bool, bool>> DecodeToggles(std::span<const std::uint8_t> reply) {
  if (reply.size() < 2) return std::nullopt;
  return std::pair<bool, bool>{(reply[1] & 0x02) != 0, (reply[1] & 0x10) == 0};
}

bool DecodeWheelPipe(std::span<const std::uint8_t> reply, WheelPipeBlock& into) {
  if (reply.size() <= kWheelPipeMarkerAt || reply[kWheelPipeMarkerAt] != kWheelPipeMarker) return false;
  if (reply.size() > kWheelPipeCheckAt && reply[kWheelPipeCheckAt] != reply[kWheelPipeMarkerAt]) return false;
  into.lightPipeDac = LowFirst12(reply[1], reply[2]);
  into.filterDac = LowFirst12(reply[3], reply[4]);
  into.incidentAngle = reply[5];
  into.takeOffAngle = reply[6];
  into.anodeMaterial = reply[7];
  if (reply.size() > kWheelPipeWindowHiAt) {
    into.berylliumWindow = static_cast<std::int16_t>(reply[9] | (reply[10] << 8));
  }
  return true;
}

bool IsBoardReply(std::span<const std::uint8_t> reply) { return reply.size() >= 2 && reply[1] == kBoardReplyMark; }

// --- exchanges ---------------------------------------------------------------------------------------

bool gCommOK = false;
std::int32_t gCommErrCount = 0;

namespace {

constexpr int kMaxResends = 4;  // a frame goes out at most five times
constexpr int kReplyWindows = 3;
constexpr std::int64_t kReplyWindowMs = 25;
constexpr double kFirstPollStepMs = 5.0;
// An unacknowledged reply may mean the controller was still busy: poll more slowly next time.
constexpr double kPollStepGrowth = 1.25;
constexpr int kBoardTries = 3;
constexpr std::uint32_t kBoardWaitStepMs = 12;  // try n waits n times this

bool EndsWithoutResend(std::uint8_t first) { return first == kTubeAck || first == kTubeBusy0D || first == kTubeBusyDD; }

}  // namespace

void XRayZEL::Add_CheckSum(std::uint8_t& sum, std::int16_t value) {
  // One's-complement sum: the carry out of the byte is added back in.
  const int t = sum + (value & 0xFF);
  sum = static_cast<std::uint8_t>((t & 0xFF) + (t >> 8));
}

float XRayZEL::Calc_ValueFromBytes(std::uint8_t hi, std::uint8_t lo, bool bToggle) const {
  return CalibrationValue(hi, lo, bToggle, valueMask());
}

std::vector<std::uint8_t> XRayZEL::WriteFrame(std::uint8_t command, std::span<const std::uint8_t> data, bool checksum,
                                              std::size_t unsummedTail) {
  std::vector<std::uint8_t> frame = {kFrameStart, kTubeAddress, command};
  frame.insert(frame.end(), data.begin(), data.end());
  if (checksum) {
    std::uint8_t sum = 0;
    for (std::size_t i = 0; i + unsummedTail < data.size(); ++i) Add_CheckSum(sum, data[i]);
    frame.push_back(sum);
  }
  return frame;
}

std::vector<std::uint8_t> XRayZEL::Communicate(std::span<const std::uint8_t> btCommand, std::int16_t iExpectedBytes) {
  if (exchangeBusy_) {
    // A caller that got in through the event pump while an exchange waits for its reply. Waiting
    // here could never succeed (the outer exchange sits below us on the same stack), so give up at
    // once and leave the outer exchange's flag alone.
    gCommOK = false;
    ++gCommErrCount;
    return {};
  }
  exchangeBusy_ = true;
  std::vector<std::uint8_t> result = {kCommFail, kCommFailNoPort};
  std::vector<std::uint8_t> reply;
  bool replyTaken = false;  // `reply` is what the exchange answers (or, expecting nothing, what came)

  if (port_ && port_->PortOpen()) {
    win32::Clock& clock = win32::CurrentClock();
    CorvanComm& port = *port_;
    const std::string frame = Bytes_To_String(btCommand);
    const std::int32_t expected = iExpectedBytes;
    double pollStepMs = kFirstPollStepMs;
    int resends = 0;
    Comm_DrainInput(port);
    while (true) {
      port.CommWrite(frame);

      bool complete = false;
      for (int window = 0; window < kReplyWindows; ++window) {
        std::int32_t noted = port.InBufferCount();
        const std::int64_t start = clock.TickMs();
        while (true) {
          clock.Sleep(static_cast<std::uint32_t>(std::nearbyint(pollStepMs)));
          std::int32_t count = port.InBufferCount();
          if (count != noted) {
            noted = port.InBufferCount();
            if (noted >= expected) break;
          }
          if (clock.TickMs() - start > kReplyWindowMs) break;
        }
        if (noted >= expected) {
          reply = String_To_Bytes(port.CommRead());
          // Events run inside the read can take the queue away; what is left is too few bytes.
          complete = reply.size() >= static_cast<std::size_t>(std::max<std::int32_t>(expected, 0));
          break;
        }
      }

      if (!complete) {
        reply.clear();
        if (resends == kMaxResends) {
          result = {kCommFail, kCommFailTooFew};
          break;
        }
        ++resends;
        Comm_DrainInput(port);
        Comm_DrainInput(port);
        continue;
      }
      replyTaken = true;
      if (expected == 0) break;  // result stays {0x99, 0x99}; gCommOK tells what came
      if (!reply.empty() && EndsWithoutResend(reply[0])) {
        result = reply;
        break;
      }
      replyTaken = false;
      if (resends == kMaxResends) {
        result = {kCommFail, kCommFailNoAck};
        break;
      }
      ++resends;
      pollStepMs *= kPollStepGrowth;
      Comm_DrainInput(port);
      Comm_DrainInput(port);
    }
  }

  gCommOK = replyTaken && !reply.empty() && reply[0] == kTubeAck;
  if (!gCommOK) ++gCommErrCount;
  exchangeBusy_ = false;
  return result;
}

std::vector<std::uint8_t> XRayZEL::Communicate_WGoodRead(std::span<const std::uint8_t> btCommand) {
  gCommOK = false;
  const std::vector<std::uint8_t> noReply = {0, 0};
  // Board exchanges share the line with the tube's: they wait their turn the same way, and without a
  // port there is nobody to answer.
  if (exchangeBusy_ || !port_ || !port_->PortOpen()) return noReply;
  exchangeBusy_ = true;
  const std::string frame = Bytes_To_String(btCommand);
  std::vector<std::uint8_t> accepted;
  for (int attempt = 1; attempt <= kBoardTries; ++attempt) {
    port_->CommWrite(frame);
    win32::Sleep(kBoardWaitStepMs * static_cast<std::uint32_t>(attempt));
    std::vector<std::uint8_t> reply = String_To_Bytes(port_->CommRead());
    if (IsBoardReply(reply)) {
      accepted = std::move(reply);
      break;
    }
  }
  exchangeBusy_ = false;
  if (accepted.empty()) return noReply;
  gCommOK = true;
  return accepted;
}

}  // namespace q5::link
