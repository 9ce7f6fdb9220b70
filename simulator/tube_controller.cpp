/*
 * Simulates the tube controller's serial commands and two auxiliary boards' registers.
 * TubeFrameLength and BoardFrameLength tell from a frame's first three bytes how long it is, with
 * 0 for a command they do not know. TubeController::handle answers three-byte reads from state_
 * through readReply and hands longer frames to applyWrite, which checks any checksum before
 * changing state_. Tube replies begin with ACK or NAK, and read data ends with a one's-complement
 * checksum of the data alone. AuxBoards keeps one register array per board and builds board 4's
 * trigger register from the line states its caller passes in.
 */
#include "simulator/tube_controller.h"

#include <algorithm>

namespace q5::sim {

namespace {

constexpr std::uint8_t kAck = 0x06;
constexpr std::uint8_t kNak = 0x15;
constexpr std::uint8_t kBoardMark = 'b';
constexpr std::uint8_t kWheelMarker = 150;
constexpr std::uint8_t kPowerOnByte = 'q';
constexpr std::uint8_t kPowerOffByte = 'r';
constexpr std::uint8_t kHvOffBit = 0x10;
constexpr std::uint8_t kPowerBit = 0x02;

constexpr std::uint8_t kTriggerStateRegister = 0x21;
constexpr std::uint8_t kVacuumLowRegister = 0x4A;
constexpr std::uint8_t kVacuumHighRegister = 0x4B;
constexpr std::uint8_t kTriggerDisableRegister = 0x8C;

// The 8-bit one's-complement sum: add everything, then fold the carries back in.
std::uint8_t Checksum(std::span<const std::uint8_t> bytes) {
  // Example: 0xFF + 0x02 = 0x101 folds to 0x01 + 0x01 = 0x02.
  unsigned total = 0;
  for (std::uint8_t b : bytes) total += b;
  while (total > 0xFF) total = (total & 0xFF) + (total >> 8);
  return static_cast<std::uint8_t>(total);
}

// ACK, the data, then the checksum of the data only: six data bytes give an eight-byte reply.
std::vector<std::uint8_t> WithAck(std::vector<std::uint8_t> data) {
  std::vector<std::uint8_t> reply = {kAck};
  reply.insert(reply.end(), data.begin(), data.end());
  reply.push_back(Checksum(data));
  return reply;
}

void PutWord(std::vector<std::uint8_t>& out, std::uint16_t word) {
  out.push_back(static_cast<std::uint8_t>(word >> 8));
  out.push_back(static_cast<std::uint8_t>(word & 0xFF));
}

// Each preset's word goes out high byte first, with bit 7 of the high byte set when its hundredths
// flag is set; an empty flag span sets none. Example: 1000 (0x03E8) with the flag gives 0x83,
// 0xE8.
void PutPairs(std::array<std::uint8_t, 2 * kTubePresets>& pairs, std::span<const std::uint16_t> words,
              std::span<const bool> hundredths) {
  for (int i = 0; i < kTubePresets; ++i) {
    pairs[2 * i] = static_cast<std::uint8_t>((words[i] >> 8) | (!hundredths.empty() && hundredths[i] ? 0x80 : 0));
    pairs[2 * i + 1] = static_cast<std::uint8_t>(words[i] & 0xFF);
  }
}

// Frame bytes covered by the checksum, and the checksum's position, of the writes that carry one.
struct ChecksumSpan {
  std::size_t first;
  std::size_t last;  // inclusive
  // Where the checksum sits; the frame ends there, so its length is at + 1.
  std::size_t at;
};

// Every span starts after the three head bytes: 11-byte frames for 0xD1..0xD4, 0xDA, 0xDB; 19
// bytes for 0xD6, 0xD7, 0xDD, whose byte 17 is outside the sum; 51 bytes for 0xDC.
std::optional<ChecksumSpan> ChecksumOf(std::uint8_t command) {
  switch (command) {
    case 0xD1:
    case 0xD2:
    case 0xD3:
    case 0xD4:
    case 0xDA:
    case 0xDB: return ChecksumSpan{3, 9, 10};
    case 0xD6:
    case 0xD7:
    case 0xDD: return ChecksumSpan{3, 16, 18};
    case 0xDC: return ChecksumSpan{3, 49, 50};
    default: return std::nullopt;
  }
}

}  // namespace

TubeState TubeState::Defaults() {
  TubeState s;
  s.hvSetting = {10, 15, 25, 40, 50, 4, 40};
  s.curSetting = {50, 100, 5, 150, 200, 25, 100};
  s.pulseLengths = {20, 20, 20, 24, 24, 16, 20};
  s.filters = {1, 2, 3, 4, 5, 1, 1};
  // Shown kV 10, 15, 25, 40, 50, 4.1, 40 (words of twice the tenths).
  const std::uint16_t hv[] = {200, 300, 500, 800, 1000, 82, 800};
  PutPairs(s.hvPairs, hv, {});
  // Shown µA 5.00, 10.00, 0.53, 15.0, 20.00, 2.5, 10.00; hundredths except presets 3 and 5.
  const std::uint16_t cur[] = {1000, 2000, 106, 300, 4000, 50, 2000};
  const bool hundredths[] = {true, true, true, false, true, false, true};
  PutPairs(s.curPairs, cur, hundredths);
  // Filters 1..5: Al 100 µm; Ti 25 µm; Cu 50 µm on Al 100 µm; Mo 75 µm; open.
  const std::uint8_t specs[] = {13, 100, 0, 0,  0,   0, 0, 0, 0,  //
                                22, 25,  0, 0,  0,   0, 0, 0, 0,  //
                                29, 50,  0, 13, 100, 0, 0, 0, 0,  //
                                42, 75,  0, 0,  0,   0, 0, 0, 0,  //
                                0,  0,   0, 0,  0,   0, 0, 0, 0};
  // Nine bytes per filter, 45 in all.
  std::copy(std::begin(specs), std::end(specs), s.filterSpecs.begin());
  s.filterParams = {1, 2, 3, 4, 5};
  return s;
}

std::size_t TubeFrameLength(std::span<const std::uint8_t> data) {
  // Asking for three bytes makes handle wait until the command byte has arrived.
  if (data.size() < 3) return 3;
  const std::uint8_t command = data[2];
  // The reads, each three bytes long and answered by readReply.
  if (command == 0xA1 || command == 0xAA || command == 0xAF || command == 0xB1 || command == 0xB3 || command == 0xB4 ||
      command == 0xB5 || command == 0xB6 || command == 0xB8 || command == 0xBA || command == 0xBB || command == 0xBC ||
      command == 0xBD) {
    return 3;
  }
  // A write that carries a checksum ends with it.
  if (const std::optional<ChecksumSpan> sum = ChecksumOf(command)) return sum->at + 1;
  // Writes without a checksum: the head and one argument byte. Any other command gives 0, which
  // handle answers with nothing.
  switch (command) {
    case 0xD5:
    case 0xD8:
    case 0xD9:
    case 0x52: return 4;
    default: return 0;
  }
}

std::size_t BoardFrameLength(std::span<const std::uint8_t> data) {
  if (data.size() < 3) return 3;
  switch (data[2]) {
    case '2':  // a read; one form carries a 0x00 after the register
      // Only a fifth byte already received can show the long form; with four bytes in hand the
      // read counts as four long.
      return data.size() > 4 && data[4] == 0x00 ? 5 : 4;
    case '1': return 5;
    case 'H':
    // Three-byte frames that handle answers with nothing.
    case '5': return 3;
    default: return 0;
  }
}

std::uint8_t TubeController::major() const {
  // From 37 up the low nibble is the major: 41 (0x29) gives 9; below 37 the byte is the major
  // itself.
  return state_.majorByte >= 37 ? state_.majorByte & 0x0F : state_.majorByte;
}

std::vector<std::uint8_t> TubeController::actualReadings(bool extended) const {
  const TubeState& s = state_;
  // Clamping keeps an out-of-range active number, such as 0, from indexing outside the pair
  // tables.
  const int v = std::clamp<int>(s.activeVolt, 1, kTubePresets) - 1;
  const int c = std::clamp<int>(s.activeCur, 1, kTubePresets) - 1;
  // The controller measures what its calibration words ask for; the words carry no flag bits.
  const std::uint8_t valueBits = major() >= 7 ? 0x0F : 0x03;
  // Fifteen data bytes, words big-endian; extended adds six 12-bit words and a zero byte, 28 in
  // all.
  std::vector<std::uint8_t> d;
  PutWord(d, s.inputCurrent);
  d.push_back(s.pulseLength);
  d.push_back(s.hvPairs[2 * v] & 0x03);
  d.push_back(s.hvPairs[2 * v + 1]);
  d.push_back(static_cast<std::uint8_t>((s.filterError << 4) | (s.activeFilter & 0x0F)));
  d.push_back(s.curPairs[2 * c] & valueBits);
  d.push_back(s.curPairs[2 * c + 1]);
  // Current preset in the high nibble, voltage preset in the low, the packing 0xD8 writes.
  d.push_back(static_cast<std::uint8_t>((s.activeCur << 4) | (s.activeVolt & 0x0F)));
  PutWord(d, s.filamentCurrent);
  d.push_back(s.voltageDac);
  PutWord(d, s.inputVoltage);
  d.push_back(s.currentDac);
  if (extended) {
    for (std::uint16_t w : {s.temperature, s.flux, s.extInputCurrent, s.anode, s.cathode, s.irLed}) {
      PutWord(d, w & 0x0FFF);
    }
    d.push_back(0);
  }
  return WithAck(std::move(d));
}

std::vector<std::uint8_t> TubeController::readReply(std::uint8_t command) const {
  const TubeState& s = state_;
  auto table = [](const std::array<std::uint8_t, kTubePresets>& t) {
    return WithAck(std::vector<std::uint8_t>(t.begin(), t.end()));
  };
  auto pairs = [](const std::array<std::uint8_t, 2 * kTubePresets>& p) {
    std::vector<std::uint8_t> d(p.begin(), p.end());
    d.push_back(0);  // spare
    return WithAck(std::move(d));
  };
  switch (command) {
    case 0xA1: {
      // Bit 0x02 set means power on; bit 0x10 set means HV off.
      std::uint8_t toggles = (s.powerOn ? kPowerBit : 0) | (s.hvOn ? 0 : kHvOffBit);
      return WithAck({toggles, 0, 0, 0, 0, 0});
    }
    case 0xAA: return actualReadings(false);
    case 0xAF: return actualReadings(true);
    case 0xB1: {
      // The 12-bit filter DAC goes low byte first here, unlike the readings' big-endian words.
      std::vector<std::uint8_t> d = {s.majorByte,
                                     s.minor,
                                     s.revision,
                                     0,
                                     0,
                                     0,
                                     s.mode,
                                     0,
                                     0,
                                     0,
                                     static_cast<std::uint8_t>(s.filterDac & 0xFF),
                                     static_cast<std::uint8_t>((s.filterDac >> 8) & 0x0F),
                                     0,
                                     s.pulseLength,
                                     s.pulsePeriod};
      return WithAck(std::move(d));
    }
    case 0xB3: return table(s.hvSetting);
    case 0xB4: return table(s.curSetting);
    case 0xBA: return table(s.pulseLengths);
    case 0xBB: return table(s.filters);
    case 0xB5: return pairs(s.hvPairs);
    case 0xB6: return pairs(s.curPairs);
    case 0xB8: {
      std::vector<std::uint8_t> d(s.filterParams.begin(), s.filterParams.end());
      d.push_back(0);
      return WithAck(std::move(d));
    }
    case 0xBC: return WithAck(std::vector<std::uint8_t>(s.filterSpecs.begin(), s.filterSpecs.end()));
    // The fields 0xDD writes, DACs and window low byte first, with the wheel marker at data bytes
    // 7 and 15.
    case 0xBD: {
      std::vector<std::uint8_t> d = {static_cast<std::uint8_t>(s.lightPipeDac & 0xFF),
                                     static_cast<std::uint8_t>((s.lightPipeDac >> 8) & 0x0F),
                                     static_cast<std::uint8_t>(s.filterDac & 0xFF),
                                     static_cast<std::uint8_t>((s.filterDac >> 8) & 0x0F),
                                     s.incidentAngle,
                                     s.takeOffAngle,
                                     s.anodeMaterial,
                                     kWheelMarker,
                                     static_cast<std::uint8_t>(s.berylliumWindow & 0xFF),
                                     static_cast<std::uint8_t>(s.berylliumWindow >> 8),
                                     0,
                                     0,
                                     0,
                                     0,
                                     0,
                                     kWheelMarker};
      return WithAck(std::move(d));
    }
    default: return {};
  }
}

bool TubeController::applyWrite(std::uint8_t command, std::span<const std::uint8_t> f) {
  TubeState& s = state_;
  // A mismatch refuses the write before any state changes, so handle answers NAK.
  if (auto sum = ChecksumOf(command)) {
    if (Checksum(f.subspan(sum->first, sum->last - sum->first + 1)) != f[sum->at]) return false;
  }
  // One byte per preset from byte 3 on.
  auto seven = [&](std::array<std::uint8_t, kTubePresets>& t) { std::copy_n(f.begin() + 3, kTubePresets, t.begin()); };
  switch (command) {
    case 0xD1: s.mode = f[9]; break;
    case 0xD2:
      s.filterDac = static_cast<std::uint16_t>((f[5] | (f[6] << 8)) & 0x0FFF);
      s.pulseLength = f[8];
      s.pulsePeriod = f[9];
      break;
    case 0xD3: seven(s.hvSetting); break;
    case 0xD4: seven(s.curSetting); break;
    case 0xDA: seven(s.pulseLengths); break;
    case 0xDB: seven(s.filters); break;
    case 0xD5:
      // Only these two bytes are accepted; any other value is refused.
      if (f[3] == kPowerOnByte)
        s.powerOn = true;
      else if (f[3] == kPowerOffByte)
        s.powerOn = false;
      else
        return false;
      break;
    // Pairs are stored as written, hundredths flags included, and 0xB5/0xB6 return them unchanged.
    case 0xD6: std::copy_n(f.begin() + 3, 2 * kTubePresets, s.hvPairs.begin()); break;
    case 0xD7: std::copy_n(f.begin() + 3, 2 * kTubePresets, s.curPairs.begin()); break;
    case 0xD8: {
      // Example: 0x21 selects voltage preset 1 and current preset 2; 0 or a number above
      // kTubePresets in either nibble refuses the whole write.
      const std::uint8_t volt = f[3] & 0x0F;
      const std::uint8_t cur = f[3] >> 4;
      if (volt < 1 || volt > kTubePresets || cur < 1 || cur > kTubePresets) return false;
      s.activeVolt = volt;
      s.activeCur = cur;
      // The filter wheel turns to the filter of the selected setting.
      if (s.filters[volt - 1] >= 1 && s.filters[volt - 1] <= 5) s.activeFilter = s.filters[volt - 1];
      break;
    }
    case 0xD9:
      if (f[3] < 1 || f[3] > 5) return false;
      s.activeFilter = f[3];
      break;
    case 0xDC: std::copy_n(f.begin() + 3, s.filterSpecs.size(), s.filterSpecs.begin()); break;
    case 0xDD:
      s.lightPipeDac = static_cast<std::uint16_t>((f[3] | (f[4] << 8)) & 0x0FFF);
      s.filterDac = static_cast<std::uint16_t>((f[5] | (f[6] << 8)) & 0x0FFF);
      s.incidentAngle = f[7];
      s.takeOffAngle = f[8];
      s.anodeMaterial = f[9];
      s.berylliumWindow = static_cast<std::uint16_t>(f[10] | (f[11] << 8));
      break;
    // Accepted without changing any state.
    case 0x52: break;
    default: return false;
  }
  return true;
}

std::optional<std::vector<std::uint8_t>> TubeController::handle(std::span<const std::uint8_t> frame) {
  const std::size_t length = TubeFrameLength(frame);
  // An unknown command or a frame still arriving gets no reply; bytes past length are not looked
  // at.
  if (length == 0 || frame.size() < length) return std::nullopt;
  const std::uint8_t command = frame[2];
  if (length == 3) return readReply(command);
  const bool ok = applyWrite(command, frame.first(length));
  // These writes answer a bare ACK, the others ACK and the command; a refused write always answers
  // NAK and the command.
  const bool shortAnswer = command == 0xD5 || command == 0xD8 || command == 0xD9 || command == 0xDD || command == 0x52;
  if (!ok) return std::vector<std::uint8_t>{kNak, command};
  if (shortAnswer) return std::vector<std::uint8_t>{kAck};
  return std::vector<std::uint8_t>{kAck, command};
}

AuxBoards::AuxBoards(std::uint16_t vacuum) { setVacuum(vacuum); }

// Big-endian split: 1234 (0x04D2) puts 0x04 in 0x4B and 0xD2 in 0x4A.
void AuxBoards::setVacuum(std::uint16_t value) {
  board4_[kVacuumHighRegister] = static_cast<std::uint8_t>(value >> 8);
  board4_[kVacuumLowRegister] = static_cast<std::uint8_t>(value & 0xFF);
}

std::optional<std::vector<std::uint8_t>> AuxBoards::handle(std::span<const std::uint8_t> frame, bool logical,
                                                           bool physical) {
  const std::size_t length = BoardFrameLength(frame);
  if (length == 0 || frame.size() < length) return std::nullopt;
  // Board byte '3' selects board 3's registers; any other byte reaches board 4's, though the
  // trigger registers below need '4'.
  auto& regs = frame[1] == '3' ? board3_ : board4_;
  switch (frame[2]) {
    case '2': {
      const std::uint8_t reg = frame[3];
      std::uint8_t value = regs[reg];
      // This register is built from the caller's line states, not the array, so a stored write to
      // it never reads back; both lines high read 0x05.
      if (frame[1] == '4' && reg == kTriggerStateRegister) {
        // Bits 2-3: the logical trigger (the DPP's output); bits 0-1: the physical trigger.
        value = static_cast<std::uint8_t>((logical ? 0x04 : 0) | (physical ? 0x01 : 0));
      }
      // Register value, then the board mark.
      return std::vector<std::uint8_t>{value, kBoardMark};
    }
    case '1': {
      const std::uint8_t reg = frame[3];
      const std::uint8_t value = frame[4];
      regs[reg] = value;
      // Writing 0 sets triggerDisabled_; any other value clears it.
      if (frame[1] == '4' && reg == kTriggerDisableRegister) triggerDisabled_ = value == 0;
      return std::vector<std::uint8_t>{value, kBoardMark};
    }
    default: return std::nullopt;  // handshake sync, trigger flop
  }
}

}  // namespace q5::sim
