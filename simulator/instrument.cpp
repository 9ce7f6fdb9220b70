#include "simulator/instrument.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <system_error>

#include "simulator/packet_writer.h"
#include "simulator/tube_memory.h"

namespace q5::sim {

namespace {

constexpr std::uint8_t kFrameStart = ':';
constexpr std::uint8_t kReplyEnd = 'b';
constexpr std::uint8_t kTriggerRegister = 0x23;
constexpr std::uint8_t kTriggerBit = 0x80;
constexpr std::uint8_t kPicMajorRegister = 0xF4;
constexpr std::uint8_t kPicMinorRegister = 0xF5;
// The trace keeps the newest entries within these bounds; the oldest go first.
constexpr std::size_t kTraceLimit = 10000;
constexpr std::size_t kTraceByteLimit = 4 * 1024 * 1024;
// Packets the instrument catches up on after a long time unasked. More could not have been kept by
// the PC's input queue anyway.
constexpr std::int64_t kCatchUpPackets = 32;
constexpr double kLiveFraction = 0.95;
// What a byte sent at one rate reads as at another: nothing the program could take for its own.
constexpr std::uint8_t kGarble = 0xA5;
constexpr std::uint8_t kTubeAck = 0x06;
constexpr std::size_t kTubeReadFrameBytes = 3;
constexpr std::uint64_t kGarbageSeed = 0x9E3779B97F4A7C15u;
// A packet damaged by length is this much longer than its configuration's.
constexpr std::size_t kExtraBytes = 2;

Addressee AddresseeOf(std::uint8_t digit) {
  switch (digit) {
    case '1': return Addressee::kDpp;
    case '2': return Addressee::kTube;
    case '3': return Addressee::kBoard3;
    case '4': return Addressee::kBoard4;
    default: return Addressee::kUnknown;
  }
}

bool IsDigit(std::uint8_t c) { return c >= '0' && c <= '9'; }

// Length of the DPP frame starting at `at` (":1" and the operation digit included), judged from
// what the write holds; 0 when the operation is unknown.
std::size_t DppFrameLength(std::span<const std::uint8_t> data, std::size_t at) {
  if (at + 2 >= data.size()) return 3;  // not even the operation digit arrived
  switch (data[at + 2]) {
    case '1':
    case '2': return 5;
    case '4':
    case '6': return 4;
    case '5': {
      // ":15" then either the value byte and 0x00, or the value as decimal text.
      std::size_t end = at + 3;
      if (end < data.size() && IsDigit(data[end])) {
        while (end < data.size() && IsDigit(data[end]) && end - at < 6) ++end;
        return end - at;
      }
      return 5;
    }
    default: return 0;
  }
}

}  // namespace

namespace {

bool& TraceKept() {
  static bool kept = true;
  return kept;
}

}  // namespace

void SetTraceKept(bool kept) { TraceKept() = kept; }

Instrument::Instrument(const SimOptions& options, const EnergyLines* table)
    : options_(options), spectrum_(options, table), boards_(options.vacuum), traceKept_(TraceKept()) {
  registers_[kPicMajorRegister] = options.picMajor;
  registers_[kPicMinorRegister] = options.picMinor;
  if (!options.memoryFile.empty()) LoadTubeMemory(options.memoryFile, tube_.state());
  tube_.state().majorByte = options.tubeFirmware;
  setReplyFault(options.fault, options.faultFrames, options.faultFrom);
  goneAfterPackets_ = options.goneAfterPackets;
  garbage_.seed(options.seed ^ kGarbageSeed);
  if (options.heldAtPowerOn) {
    // Powered on with the trigger already pulled: no change for CTS to wait on.
    held_ = true;
    if (options.trigger == TriggerMode::kLatch) {
      output_ = true;
      registers_[kTriggerRegister] |= kTriggerBit;
    }
  }
}

void Instrument::setReplyFault(ReplyFault fault, int frames, int from) {
  fault_ = fault;
  faultFramesLeft_ = frames > 0 ? frames : -1;
  faultSkip_ = std::max(from, 1) - 1;
}

ReplyFault Instrument::takeFault() {
  if (fault_ == ReplyFault::kNone || faultFramesLeft_ == 0) return ReplyFault::kNone;
  if (faultSkip_ > 0) {
    --faultSkip_;
    return ReplyFault::kNone;
  }
  if (faultFramesLeft_ > 0) --faultFramesLeft_;
  return fault_;
}

bool Instrument::listens(Addressee addressee, const comm::LineSettings& settings) const {
  if (options_.lines == LineMode::kLenient) return true;
  const bool frame8N1 = settings.dataBits == 8 && settings.stopBits == comm::StopBits::kOne;
  auto listed = [&](const std::vector<std::uint32_t>& rates) {
    return std::find(rates.begin(), rates.end(), settings.baud) != rates.end();
  };
  switch (addressee) {
    case Addressee::kDpp:
      return frame8N1 && (settings.parity == comm::Parity::kNone || settings.parity == comm::Parity::kEven) &&
             listed(options_.dppRates);
    case Addressee::kTube:
    case Addressee::kBoard3:
    case Addressee::kBoard4: return frame8N1 && settings.parity == comm::Parity::kNone && listed(options_.tubeRates);
    case Addressee::kUnknown: return false;
  }
  return false;
}

void Instrument::setLineSettings(const comm::LineSettings& settings) {
  if (options_.lines == LineMode::kStrict && !(settings == settings_)) {
    // The PC's receiver now samples at another rate or framing: what has not arrived is garbage.
    for (Transmission& t : wire_) {
      for (std::size_t i = t.delivered; i < t.bytes.size(); ++i) t.bytes[i] ^= kGarble;
    }
  }
  settings_ = settings;
}

void Instrument::handleBusFrame(Addressee addressee, std::span<const std::uint8_t> frame, std::int64_t nowMs) {
  const ReplyFault fault = takeFault();
  if (fault == ReplyFault::kSilent) return;
  const bool logical = outputAt(nowMs);
  std::optional<std::vector<std::uint8_t>> reply;
  if (fault == ReplyFault::kNak) {
    // Refused: the frame changes nothing, the answer has the length of the proper one.
    if (addressee == Addressee::kTube) {
      TubeController scratch = tube_;
      reply = scratch.handle(frame);
    } else {
      AuxBoards scratch = boards_;
      reply = scratch.handle(frame, logical, held_);
    }
    if (reply && !reply->empty()) (*reply)[0] = 0x15;
  } else if (addressee == Addressee::kTube) {
    reply = tube_.handle(frame);
  } else {
    reply = boards_.handle(frame, logical, held_);
  }
  if (!reply || reply->empty()) return;
  // An acknowledged write has changed the controller's memory.
  if (addressee == Addressee::kTube && fault != ReplyFault::kNak && frame.size() > kTubeReadFrameBytes &&
      (*reply)[0] == kTubeAck && !options_.memoryFile.empty()) {
    SaveTubeMemory(options_.memoryFile, tube_.state());
  }
  if (fault == ReplyFault::kShort) reply->resize(reply->size() / 2);
  if (fault == ReplyFault::kCorrupt) {
    for (std::uint8_t& b : *reply) b ^= 0x5A;
  }
  if (reply->empty()) return;
  send(std::move(*reply), static_cast<double>(nowMs + options_.latencyMs), addressee);
}

bool Instrument::claim(std::int64_t nowMs) {
  if (claimed_) return false;
  claimed_ = true;
  if (options_.repullMs > 0) repullAtMs_ = nowMs + options_.repullMs;
  return true;
}

void Instrument::addTrace(TraceEntry entry) {
  if (!traceKept_) return;
  traceBytes_ += entry.bytes.size();
  trace_.push_back(std::move(entry));
  while (trace_.size() > 1 && (trace_.size() > kTraceLimit || traceBytes_ > kTraceByteLimit)) {
    traceBytes_ -= trace_.front().bytes.size();
    trace_.pop_front();
  }
}

bool Instrument::send(std::vector<std::uint8_t> bytes, double notBeforeMs, Addressee addressee) {
  TraceEntry entry;
  entry.timeMs = static_cast<std::int64_t>(notBeforeMs);
  entry.direction = Direction::kFromInstrument;
  entry.addressee = addressee;
  entry.bytes = bytes;
  entry.settings = settings_;
  addTrace(std::move(entry));
  // A line slower than the stream can never catch up: beyond a bounded backlog, new output is lost
  // as a DPP's full transmit buffer would lose it.
  if (wire_.size() >= static_cast<std::size_t>(kCatchUpPackets) * 2) return false;
  // One line: a reply or packet waits for the one before it to be on its way.
  Transmission t;
  t.startMs = std::max(notBeforeMs, wireFreeMs_);
  t.msPerByte = comm::BitsPerByte(settings_) * 1000.0 / settings_.baud;
  t.bytes = std::move(bytes);
  wireFreeMs_ = t.startMs + t.msPerByte * static_cast<double>(t.bytes.size());
  wire_.push_back(std::move(t));
  return true;
}

void Instrument::sendPacket(std::int64_t atMs) {
  std::vector<std::uint32_t> counts = spectrum_.draw(options_.periodMs / 1000.0);
  ++packetsThisRun_;
  PacketContent content;
  std::uint64_t total = 0;
  for (std::uint32_t c : counts) total += c;
  if (options_.counts == CountsMode::kCumulative) {
    cumulative_.resize(counts.size(), 0);
    for (std::size_t i = 0; i < counts.size(); ++i) {
      cumulative_[i] += counts[i];
      counts[i] = static_cast<std::uint32_t>(std::min<std::uint64_t>(cumulative_[i], 0xFFFFFFFFu));
    }
  }
  const auto periodMs = static_cast<std::uint32_t>(options_.periodMs);
  const bool cumulative = options_.counts == CountsMode::kCumulative;
  const std::uint32_t runMs = periodMs * static_cast<std::uint32_t>(packetsThisRun_);
  content.realTimeMs = cumulative ? runMs : periodMs;
  content.liveTimeMs = static_cast<std::uint32_t>(std::lround(content.realTimeMs * kLiveFraction));
  content.durationSeconds = runMs / 1000.0;
  content.validCounts = static_cast<std::uint32_t>(std::min<std::uint64_t>(total, 0xFFFFFFFFu));
  content.rawCounts = static_cast<std::uint32_t>(std::min<std::uint64_t>(total + total / 20, 0xFFFFFFFFu));
  content.ambientTempTenthC = options_.ambientTemp;
  content.picMajor = registers_[kPicMajorRegister];
  content.picMinor = registers_[kPicMinorRegister];
  content.counts = counts;
  ++packetsSent_;
  std::vector<std::uint8_t> packet = BuildPacket(options_, content);
  if (options_.packetFault != PacketFault::kNone && packetsSent_ % std::max(options_.packetFaultEvery, 1) == 0) {
    damagePacket(packet);
    ++packetsDamaged_;
    send(std::move(packet), static_cast<double>(atMs), Addressee::kDpp);
    return;
  }
  if (send(std::move(packet), static_cast<double>(atMs), Addressee::kDpp)) accountSent(counts);
}

void Instrument::damagePacket(std::vector<std::uint8_t>& packet) {
  switch (options_.packetFault) {
    case PacketFault::kNone: break;
    case PacketFault::kShort: packet.resize(packet.size() / 2); break;
    case PacketFault::kRandom: {
      for (std::uint8_t& b : packet) b = static_cast<std::uint8_t>(garbage_());
      // Garbage that happened to start with the packet type would not be garbage to the reader.
      const std::uint32_t type = options_.packetType;
      const bool littleType = packet.size() >= 4 && packet[0] == (type & 0xFF) && packet[1] == ((type >> 8) & 0xFF) &&
                              packet[2] == ((type >> 16) & 0xFF) && packet[3] == (type >> 24);
      const bool bigType = packet.size() >= 4 && packet[3] == (type & 0xFF) && packet[2] == ((type >> 8) & 0xFF) &&
                           packet[1] == ((type >> 16) & 0xFF) && packet[0] == (type >> 24);
      if (littleType || bigType) packet[0] ^= 0xFF;
      break;
    }
    case PacketFault::kType: {
      const std::uint32_t type = options_.packetType + 1;
      const bool motorola = options_.layout == PacketLayout::kMotorola;
      for (std::size_t i = 0; i < 4 && i < packet.size(); ++i) {
        packet[motorola ? 3 - i : i] = static_cast<std::uint8_t>(type >> (8 * i));
      }
      break;
    }
    case PacketFault::kLength: packet.resize(packet.size() + kExtraBytes, 0); break;
  }
}

void Instrument::accountSent(const std::vector<std::uint32_t>& counts) {
  const std::size_t carried = ChannelsCarried(options_, counts.size());
  latestSent_.assign(counts.size(), 0);
  for (std::size_t ch = 0; ch < carried; ++ch) latestSent_[ch] = CarriedCount(options_, counts[ch]);
  sentSum_.resize(latestSent_.size(), 0);
  for (std::size_t ch = 0; ch < latestSent_.size(); ++ch) sentSum_[ch] += latestSent_[ch];
}

void Instrument::advanceTo(std::int64_t nowMs) {
  // Packets older than a bounded backlog of the slower of stream and line are skipped unsent.
  const double packetWireMs = comm::BitsPerByte(settings_) * 1000.0 / settings_.baud * options_.packetBytes();
  const auto windowMs = static_cast<std::int64_t>(kCatchUpPackets * std::max<double>(options_.periodMs, packetWireMs));
  if (rts_ && nowMs - nextPacketMs_ > windowMs) {
    const std::int64_t skipped = (nowMs - nextPacketMs_ - windowMs) / options_.periodMs + 1;
    nextPacketMs_ += skipped * options_.periodMs;
    packetsThisRun_ = static_cast<int>(std::min<std::int64_t>(packetsThisRun_ + skipped, 1 << 30));
  }
  if (streamLost_) {
    streamLost_ = false;
    if (rts_ && nextPacketMs_ <= nowMs) {
      nextPacketMs_ += ((nowMs - nextPacketMs_) / options_.periodMs + 1) * options_.periodMs;
    }
  }
  while (rts_ && nextPacketMs_ <= nowMs) {
    if (goneAfterPackets_ > 0 && packetsSent_ >= goneAfterPackets_) {
      // Once only: a test may put the cable back.
      goneAfterPackets_ = 0;
      unplugged_ = true;
      break;
    }
    // Nothing reaches the PC over a pulled cable, and nothing is left on the line for later.
    const bool silent = unplugged_ || (options_.stopAfterPackets > 0 && packetsSent_ >= options_.stopAfterPackets);
    if (!silent) sendPacket(nextPacketMs_);
    nextPacketMs_ += options_.periodMs;
  }
  if (repullAtMs_ && *repullAtMs_ <= nowMs) {
    // The hand pulled and let go when it was due: the latch keeps the pull. Every call comes here
    // first, so nothing later than that moment has changed the output yet.
    const std::int64_t pulledAt = *repullAtMs_;
    repullAtMs_.reset();
    setOutput(true, pulledAt);
  }
  if (pullAfterAtMs_ && *pullAfterAtMs_ <= nowMs) {
    const std::int64_t pulledAt = *pullAfterAtMs_;
    pullAfterAtMs_.reset();
    handPull(pulledAt);
  }
  if (!options_.pullFile.empty()) {
    // Taken means removed: a file that stays would otherwise pull at every call.
    std::error_code ec;
    if (std::filesystem::remove(options_.pullFile, ec)) handPull(nowMs);
  }
  outputAt(nowMs);
}

bool Instrument::triggerPulled() const {
  const bool output = (registers_[kTriggerRegister] & kTriggerBit) != 0;
  return options_.trigger == TriggerMode::kLatch ? output : output || held_;
}

void Instrument::handPull(std::int64_t atMs) {
  // A trigger held down already cannot be pulled again.
  if (held_) return;
  if (options_.trigger == TriggerMode::kLatch) {
    setOutput(true, atMs);
  } else {
    held_ = true;
    handHolds_ = true;
  }
}

void Instrument::deliver(std::int64_t nowMs, std::vector<std::uint8_t>& into) {
  advanceTo(nowMs);
  while (!wire_.empty()) {
    Transmission& t = wire_.front();
    // Byte i has arrived once its last bit is in: start + (i + 1) byte times.
    double elapsed = static_cast<double>(nowMs) - t.startMs;
    std::size_t arrived = elapsed <= 0 ? 0 : static_cast<std::size_t>(std::floor(elapsed / t.msPerByte + 1e-9));
    arrived = std::min(arrived, t.bytes.size());
    if (arrived > t.delivered) {
      into.insert(into.end(), t.bytes.begin() + static_cast<std::ptrdiff_t>(t.delivered),
                  t.bytes.begin() + static_cast<std::ptrdiff_t>(arrived));
      t.delivered = arrived;
    }
    if (t.delivered < t.bytes.size()) break;
    wire_.pop_front();
  }
}

void Instrument::setRts(bool high, std::int64_t nowMs) {
  advanceTo(nowMs);
  if (high && !rts_) {
    // The DPP counts for one period before its first packet of a run.
    nextPacketMs_ = nowMs + options_.periodMs;
    packetsThisRun_ = 0;
    cumulative_.clear();
    // The program asks for a run's stream: the hand pulls a while after the latest start, unless
    // the run goes at once.
    if (options_.pullAfterMs > 0 && !triggerPulled()) pullAfterAtMs_ = nowMs + options_.pullAfterMs;
  }
  if (!high && rts_ && handHolds_) {
    // The run's stream has ended: the hand lets go.
    handHolds_ = false;
    held_ = false;
  }
  rts_ = high;
}

bool Instrument::outputAt(std::int64_t nowMs) {
  while (!outputChanges_.empty() && outputChanges_.front().atMs <= nowMs) {
    output_ = outputChanges_.front().output;
    outputChanges_.pop_front();
  }
  return output_;
}

void Instrument::setOutput(bool output, std::int64_t nowMs) {
  if (output)
    registers_[kTriggerRegister] |= kTriggerBit;
  else
    registers_[kTriggerRegister] &= static_cast<std::uint8_t>(~kTriggerBit);
  outputChanges_.push_back({nowMs + options_.ctsDelayMs, output});
}

bool Instrument::cts(std::int64_t nowMs) {
  advanceTo(nowMs);
  bool output = outputAt(nowMs);
  if (options_.trigger == TriggerMode::kLatch) return output;
  return output || held_;
}

void Instrument::setTriggerHeld(bool held, std::int64_t nowMs) {
  advanceTo(nowMs);
  if (held && !held_ && options_.trigger == TriggerMode::kLatch) setOutput(true, nowMs);
  held_ = held;
  handHolds_ = false;  // the test's own hand takes over
}

void Instrument::handleDppFrame(std::span<const std::uint8_t> frame, std::int64_t nowMs) {
  const std::uint8_t operation = frame[2];
  const bool triggerTarget = (registers_[kTriggerRegister] & kTriggerBit) != 0;
  switch (operation) {
    case '1':
    case '2':
      if (frame[3] == kTriggerRegister) setOutput((frame[4] & kTriggerBit) != 0, nowMs);
      registers_[frame[3]] = frame[4];
      break;
    case '4':
      send({registers_[frame[3]], kReplyEnd}, static_cast<double>(nowMs + options_.latencyMs), Addressee::kDpp);
      break;
    case '6': shareMode_ = frame[3]; break;
    case '5': {
      bool on = false;
      if (frame.size() > 3 && IsDigit(frame[3])) {
        int value = 0;
        for (std::size_t i = 3; i < frame.size(); ++i) value = value * 10 + (frame[i] - '0');
        on = (value & kTriggerBit) != 0;
      } else if (frame.size() > 3) {
        on = (frame[3] & kTriggerBit) != 0;
      }
      if (options_.trigger == TriggerMode::kToggle) on = !triggerTarget;
      setOutput(on, nowMs);
      break;
    }
    default: break;
  }
}

void Instrument::receive(std::span<const std::uint8_t> data, std::int64_t nowMs) {
  advanceTo(nowMs);
  std::size_t at = 0;
  while (at < data.size()) {
    TraceEntry entry;
    entry.timeMs = nowMs;
    entry.settings = settings_;
    std::size_t length = 0;
    if (data[at] != kFrameStart || at + 1 >= data.size()) {
      // Bytes outside a frame, up to the next frame start.
      std::size_t next = at + 1;
      while (next < data.size() && data[next] != kFrameStart) ++next;
      length = next - at;
      entry.complete = false;
    } else {
      entry.addressee = AddresseeOf(data[at + 1]);
      if (entry.addressee == Addressee::kDpp) {
        length = DppFrameLength(data, at);
        if (length == 0) {
          length = std::min<std::size_t>(3, data.size() - at);
          entry.complete = false;
        }
      } else if (entry.addressee != Addressee::kUnknown) {
        const std::span<const std::uint8_t> rest = data.subspan(at);
        length = entry.addressee == Addressee::kTube ? TubeFrameLength(rest) : BoardFrameLength(rest);
        if (length == 0) {
          // An unknown command: the rest of the write is not understood.
          length = data.size() - at;
          entry.complete = false;
        }
      } else {
        length = data.size() - at;
        entry.complete = false;
      }
      if (at + length > data.size()) {
        length = data.size() - at;
        entry.complete = false;
      }
    }
    entry.bytes.assign(data.begin() + static_cast<std::ptrdiff_t>(at),
                       data.begin() + static_cast<std::ptrdiff_t>(at + length));
    if (entry.complete && !listens(entry.addressee, settings_)) entry.ignored = true;
    const bool act = entry.complete && !entry.ignored;
    addTrace(entry);
    if (act && entry.addressee == Addressee::kDpp)
      handleDppFrame(entry.bytes, nowMs);
    else if (act && entry.addressee != Addressee::kUnknown)
      handleBusFrame(entry.addressee, entry.bytes, nowMs);
    at += length;
  }
}

}  // namespace q5::sim
