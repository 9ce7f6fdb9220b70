/*
 * Turns a comma-separated key=value option string into a validated SimOptions, and computes a
 * configuration's natural packet length. Parsing takes two passes: layout items first pick the
 * layout's defaults, then every other item overrides its field. Unknown keys and out-of-range
 * values are rejected with a message in error. The rules that tie fields together are checked only
 * after all items are read. Any failure returns nullopt with error set.
 */
#include "simulator/sim_options.h"

#include <charconv>
#include <filesystem>
#include <system_error>

namespace q5::sim {

namespace {

// Upper limits for the numeric options below. Every range check is inclusive at both ends.
constexpr int kMaxChannels = 16384;
constexpr int kMaxPacketBytes = 64 * 1024;
constexpr std::uint32_t kMaxBaud = 4000000;
constexpr int kMaxPacketCount = 1000000000;
constexpr int kMaxRepullMs = 60000;
constexpr int kMaxPullAfterMs = 600000;

template <typename T>
bool ParseNumber(std::string_view text, T& value) {
  if (text.empty()) return false;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  return ec == std::errc() && end == text.data() + text.size();
}

template <typename T>
bool ParseInRange(std::string_view text, T& value, T low, T high) {
  // Parses into a temporary, so value keeps its old contents on any failure.
  T parsed{};
  if (!ParseNumber(text, parsed) || parsed < low || parsed > high) return false;
  value = parsed;
  return true;
}

bool IsSymbol(std::string_view text) {
  // Accepts one uppercase ASCII letter, optionally followed by one lowercase letter. "K" and "Fe"
  // pass; "fe", "FE" and "Fee" fail.
  if (text.empty() || text.size() > 2) return false;
  if (text[0] < 'A' || text[0] > 'Z') return false;
  return text.size() == 1 || (text[1] >= 'a' && text[1] <= 'z');
}

std::vector<std::string_view> Split(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  // The <= test emits a final part after a trailing separator, and empty text yields one empty
  // part. Example: "a++b" splits into a, an empty part and b, and "9600+" into 9600 and an empty
  // part.
  while (start <= text.size()) {
    std::size_t at = text.find(separator, start);
    if (at == std::string_view::npos) at = text.size();
    parts.push_back(text.substr(start, at - start));
    start = at + 1;
  }
  return parts;
}

// Baud rates joined by "+", e.g. "9600+115200".
bool ParseRates(std::string_view text, std::vector<std::uint32_t>& rates) {
  std::vector<std::uint32_t> parsed;
  // Any empty or out-of-range rate fails the whole list, and rates is left unchanged.
  for (std::string_view part : Split(text, '+')) {
    std::uint32_t rate = 0;
    if (!ParseInRange<std::uint32_t>(part, rate, 1, kMaxBaud)) return false;
    parsed.push_back(rate);
  }
  rates = std::move(parsed);
  return true;
}

}  // namespace

SimOptions SimOptions::ForLayout(PacketLayout layout) {
  SimOptions options;
  options.layout = layout;
  switch (layout) {
    // Instrument layout keeps the struct's defaults.
    case PacketLayout::kInstrument: break;
    case PacketLayout::kStandard: options.channels = 1024; break;
    case PacketLayout::kMotorola:
      options.channels = 256;
      options.bytesPerChannel = 4;
      options.advancedHeader = 0;
      break;
  }
  return options;
}

int SimOptions::packetBytes() const {
  // An explicit length wins regardless of channels and width.
  if (packetLength > 0) return packetLength;
  int countsBytes = channels * bytesPerChannel * (layout == PacketLayout::kMotorola ? 2 : 1);
  // Example: Motorola defaults of 256 channels, 4 bytes each, doubled, give 20 + 0 + 2048 = 2068
  // bytes. Instrument layout adds 112 bytes more.
  return 20 + advancedHeader + countsBytes + (layout == PacketLayout::kInstrument ? 112 : 0);
}

std::optional<SimOptions> ParseSimOptions(std::string_view text, std::string& error) {
  std::vector<std::pair<std::string_view, std::string_view>> items;
  // Empty text yields the plain defaults. Otherwise every item must contain '=', including the
  // empty item a stray comma produces.
  if (!text.empty()) {
    for (std::string_view item : Split(text, ',')) {
      std::size_t eq = item.find('=');
      if (eq == std::string_view::npos) {
        error = "option without a value: " + std::string(item);
        return std::nullopt;
      }
      // The key ends at the first '=', so a value may itself contain '='.
      items.emplace_back(item.substr(0, eq), item.substr(eq + 1));
    }
  }
  // The layout sets the defaults the other items then change, wherever it stands.
  SimOptions options;
  // Each layout item resets options to that layout's defaults, so the last layout item wins. All
  // other items apply afterwards: "channels=512,layout=motorola" gives Motorola with 512 channels.
  for (auto [key, value] : items) {
    if (key != "layout") continue;
    if (value == "instrument")
      options = SimOptions::ForLayout(PacketLayout::kInstrument);
    else if (value == "standard")
      options = SimOptions::ForLayout(PacketLayout::kStandard);
    else if (value == "motorola")
      options = SimOptions::ForLayout(PacketLayout::kMotorola);
    else {
      error = "unknown layout: " + std::string(value);
      return std::nullopt;
    }
  }
  // Items apply in order, so a repeated key ends with its last value.
  for (auto [key, value] : items) {
    bool ok = true;
    if (key == "layout") {
      continue;
    } else if (key == "trigger") {
      if (value == "level")
        options.trigger = TriggerMode::kLevel;
      else if (value == "latch")
        options.trigger = TriggerMode::kLatch;
      else if (value == "toggle")
        options.trigger = TriggerMode::kToggle;
      else
        ok = false;
    } else if (key == "channels") {
      ok = ParseInRange(value, options.channels, 1, kMaxChannels);
    } else if (key == "bpc") {
      // Only 2 or 4 bytes per channel pass.
      ok = ParseInRange(value, options.bytesPerChannel, 2, 4) && options.bytesPerChannel != 3;
    } else if (key == "adv") {
      ok = ParseInRange(value, options.advancedHeader, 0, 4);
    } else if (key == "length") {
      ok = ParseInRange(value, options.packetLength, 4, kMaxPacketBytes);
    } else if (key == "type") {
      // No range check here: any number that fits the field's type is accepted.
      ok = ParseNumber(value, options.packetType);
    } else if (key == "counts") {
      if (value == "increment")
        options.counts = CountsMode::kIncrement;
      else if (value == "cumulative")
        options.counts = CountsMode::kCumulative;
      else
        ok = false;
    } else if (key == "period") {
      ok = ParseInRange(value, options.periodMs, 1, 3600000);
    } else if (key == "latency") {
      ok = ParseInRange(value, options.latencyMs, 0, 10000);
    } else if (key == "ctsdelay") {
      ok = ParseInRange(value, options.ctsDelayMs, 0, 10000);
    } else if (key == "pic") {
      std::size_t dot = value.find('.');
      int major = 0;
      int minor = 0;
      // Needs a dot with a number from 0 to 255 on each side, e.g. "9.5". The fields are assigned
      // even on failure, but then parsing ends with an error anyway.
      ok = dot != std::string_view::npos && ParseInRange(value.substr(0, dot), major, 0, 255) &&
           ParseInRange(value.substr(dot + 1), minor, 0, 255);
      options.picMajor = static_cast<std::uint8_t>(major);
      options.picMinor = static_cast<std::uint8_t>(minor);
    } else if (key == "sample") {
      // Clears first, so a repeated sample item replaces the list instead of appending. Every
      // '+'-separated symbol must pass IsSymbol.
      options.sample.clear();
      for (std::string_view symbol : Split(value, '+')) {
        if (!IsSymbol(symbol)) ok = false;
        options.sample.emplace_back(symbol);
      }
    } else if (key == "anode") {
      ok = IsSymbol(value);
      options.anode = std::string(value);
    } else if (key == "ev") {
      // The bounds are exclusive: 0.5 and 1000 themselves fail.
      ok = ParseNumber(value, options.evPerChannel) && options.evPerChannel > 0.5 && options.evPerChannel < 1000;
    } else if (key == "ambient") {
      // The range spans the whole type, so only a malformed or overflowing number fails.
      ok = ParseInRange<std::uint16_t>(value, options.ambientTemp, 0, 65535);
    } else if (key == "rate") {
      ok = ParseNumber(value, options.countRate) && options.countRate >= 0 && options.countRate < 1e8;
    } else if (key == "seed") {
      ok = ParseNumber(value, options.seed);
    } else if (key == "tubefw") {
      ok = ParseInRange<std::uint8_t>(value, options.tubeFirmware, 0, 255);
    } else if (key == "vacuum") {
      ok = ParseInRange<std::uint16_t>(value, options.vacuum, 0, 65535);
    } else if (key == "fault") {
      if (value == "none")
        options.fault = ReplyFault::kNone;
      else if (value == "silent")
        options.fault = ReplyFault::kSilent;
      else if (value == "nak")
        options.fault = ReplyFault::kNak;
      else if (value == "short")
        options.fault = ReplyFault::kShort;
      else if (value == "corrupt")
        options.fault = ReplyFault::kCorrupt;
      else
        ok = false;
    } else if (key == "faults") {
      ok = ParseInRange(value, options.faultFrames, 0, 1000000);
    } else if (key == "faultfrom") {
      ok = ParseInRange(value, options.faultFrom, 1, 1000000);
    } else if (key == "memory") {
      // Any non-empty text passes; the file is not opened here.
      ok = !value.empty();
      options.memoryFile = std::string(value);
    } else if (key == "lines") {
      if (value == "lenient")
        options.lines = LineMode::kLenient;
      else if (value == "strict")
        options.lines = LineMode::kStrict;
      else
        ok = false;
    } else if (key == "tuberates") {
      ok = ParseRates(value, options.tubeRates);
    } else if (key == "dpprates") {
      ok = ParseRates(value, options.dppRates);
    } else if (key == "stopafter") {
      ok = ParseInRange(value, options.stopAfterPackets, 0, kMaxPacketCount);
    } else if (key == "goneafter") {
      ok = ParseInRange(value, options.goneAfterPackets, 0, kMaxPacketCount);
    } else if (key == "badpacket") {
      if (value == "none")
        options.packetFault = PacketFault::kNone;
      else if (value == "short")
        options.packetFault = PacketFault::kShort;
      else if (value == "random")
        options.packetFault = PacketFault::kRandom;
      else if (value == "type")
        options.packetFault = PacketFault::kType;
      else if (value == "length")
        options.packetFault = PacketFault::kLength;
      else
        ok = false;
    } else if (key == "badevery") {
      ok = ParseInRange(value, options.packetFaultEvery, 1, kMaxPacketCount);
    } else if (key == "held") {
      if (value == "yes")
        options.heldAtPowerOn = true;
      else if (value == "no")
        options.heldAtPowerOn = false;
      else
        ok = false;
    } else if (key == "repull") {
      ok = ParseInRange(value, options.repullMs, 1, kMaxRepullMs);
    } else if (key == "pullafter") {
      ok = ParseInRange(value, options.pullAfterMs, 1, kMaxPullAfterMs);
    } else if (key == "pullfile") {
      // Absolute, so that where the program was started from does not matter; a file, not a folder.
      ok = value.size() > 1 && value.front() == '/' && value.back() != '/';
      // Example: "/tmp/pulls/go" passes, while "pull", "/" and "/tmp/" fail.
      options.pullFile = std::string(value);
    } else {
      // Any unknown key, including an empty one, ends parsing at once.
      error = "unknown option: " + std::string(key);
      return std::nullopt;
    }
    if (!ok) {
      // The message quotes the key and value as they were given.
      error = "bad value for " + std::string(key) + ": " + std::string(value);
      return std::nullopt;
    }
  }
  // A level or toggle trigger would let go again at once: only a latch keeps a pull for the program.
  if (options.repullMs > 0 && options.trigger != TriggerMode::kLatch) {
    // Checked after all items, so trigger and repull may appear in either order.
    error = "repull needs trigger=latch";
    return std::nullopt;
  }
  // A file in a folder that is not there could never appear: the hand would wait in silence.
  if (!options.pullFile.empty()) {
    // Example: "/tmp/pulls/go" has the folder "/tmp/pulls". The error_code overload reports a
    // failure as false instead of throwing.
    const std::filesystem::path folder = std::filesystem::path(options.pullFile).parent_path();
    std::error_code ec;
    if (!std::filesystem::is_directory(folder, ec)) {
      error = "pullfile folder does not exist: " + folder.string();
      return std::nullopt;
    }
  }
  return options;
}

}  // namespace q5::sim
