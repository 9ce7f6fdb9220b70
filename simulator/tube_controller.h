// The simulated tube controller (":2") and the two auxiliary boards (":3" back-scatter, ":4"
// trigger, vacuum and handshake). Each takes one whole frame and answers the bytes it sends back (or
// nothing). All state is kept in the controller's own raw units, so that a write followed by a read
// gives back the very bytes written.
//
// Tube frames: ":" "2" command [data] [checksum]. Reads are the three bytes alone and answer 0x06,
// the data and a checksum; writes answer 0x06 (D5, D8, D9, DD, "R") or 0x06 and the command byte.
// A write whose checksum is wrong is refused with 0x15 and the command byte.
//
// Board frames: ":" board "2" register [0x00] reads, answered "value b"; ":" board "1" register value
// writes, answered "value b"; ":3H" (handshake sync) and ":45" (trigger flop) get no answer.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace q5::sim {

inline constexpr int kTubePresets = 7;

struct TubeState {
  std::uint8_t majorByte = 7;  // as sent in the EPROM block (37 and up: major in the low nibble)
  std::uint8_t minor = 2;
  std::uint8_t revision = 'a';
  std::uint8_t mode = 1;
  std::uint8_t pulseLength = 20;
  std::uint8_t pulsePeriod = 100;
  std::uint16_t filterDac = 0x234;  // 12 bits

  std::array<std::uint8_t, kTubePresets> hvSetting{};
  std::array<std::uint8_t, kTubePresets> curSetting{};
  std::array<std::uint8_t, kTubePresets> pulseLengths{};
  std::array<std::uint8_t, kTubePresets> filters{};
  // Calibration words as on the wire, high byte first; bit 7 of a current pair's high byte is its
  // resolution flag (hundredths).
  std::array<std::uint8_t, 2 * kTubePresets> hvPairs{};
  std::array<std::uint8_t, 2 * kTubePresets> curPairs{};

  std::array<std::uint8_t, 47> filterSpecs{};
  std::array<std::uint8_t, 5> filterParams{};
  std::uint16_t lightPipeDac = 0x321;
  std::uint8_t incidentAngle = 45;
  std::uint8_t takeOffAngle = 60;
  std::uint8_t anodeMaterial = 45;
  std::uint16_t berylliumWindow = 127;

  std::uint8_t activeVolt = 3;  // 1..7
  std::uint8_t activeCur = 3;
  std::uint8_t activeFilter = 3;
  std::uint8_t filterError = 0;
  bool powerOn = true;
  bool hvOn = true;

  // Raw actual readings besides the voltage and current, which follow the active setting.
  std::uint16_t inputCurrent = 500;
  std::uint16_t filamentCurrent = 0x123;
  std::uint8_t voltageDac = 0x80;
  std::uint16_t inputVoltage = 1200;
  std::uint8_t currentDac = 0x40;
  std::uint16_t temperature = 253;  // tenths of a degree
  std::uint16_t flux = 100;
  std::uint16_t extInputCurrent = 480;
  std::uint16_t anode = 300;
  std::uint16_t cathode = 250;
  std::uint16_t irLed = 75;

  // Seven presets of a controller whose values are twice those shown (firmware 5 and up), with
  // calibration words that a careless write-back would change.
  static TubeState Defaults();
};

// The frame length of the tube frame at the start of `data` (":2" and command included), 0 for an
// unknown command.
std::size_t TubeFrameLength(std::span<const std::uint8_t> data);
// The frame length of a board frame (":3..." or ":4..."), 0 when the operation is unknown.
std::size_t BoardFrameLength(std::span<const std::uint8_t> data);

class TubeController {
 public:
  explicit TubeController(TubeState state = TubeState::Defaults()) : state_(state) {}

  // The reply to one whole frame, or nothing.
  std::optional<std::vector<std::uint8_t>> handle(std::span<const std::uint8_t> frame);

  TubeState& state() { return state_; }
  const TubeState& state() const { return state_; }
  std::uint8_t major() const;

 private:
  std::vector<std::uint8_t> readReply(std::uint8_t command) const;
  std::vector<std::uint8_t> actualReadings(bool extended) const;
  bool applyWrite(std::uint8_t command, std::span<const std::uint8_t> frame);

  TubeState state_;
};

class AuxBoards {
 public:
  explicit AuxBoards(std::uint16_t vacuum = 1234);

  // The trigger as board 4 sees it: the DPP's output (logical) and the trigger held (physical).
  std::optional<std::vector<std::uint8_t>> handle(std::span<const std::uint8_t> frame, bool logical, bool physical);

  std::uint8_t board3(std::uint8_t reg) const { return board3_[reg]; }
  std::uint8_t board4(std::uint8_t reg) const { return board4_[reg]; }
  void setBoard3(std::uint8_t reg, std::uint8_t value) { board3_[reg] = value; }
  void setBoard4(std::uint8_t reg, std::uint8_t value) { board4_[reg] = value; }
  void setVacuum(std::uint16_t value);
  // A write of 0 to board 4's register 0x8C.
  bool triggerDisabled() const { return triggerDisabled_; }

 private:
  std::array<std::uint8_t, 256> board3_{};
  std::array<std::uint8_t, 256> board4_{};
  bool triggerDisabled_ = false;
};

}  // namespace q5::sim
