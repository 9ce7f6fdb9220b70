// Device-control texts: the mode form the port class builds and the comma form the program stores.
#include <cctype>
#include <charconv>
#include <vector>

#include "platform/comm/serial_device.h"

namespace q5::comm {

namespace {

// Strips whitespace at both ends; the unsigned char cast keeps negative char values out of
// isspace.
std::string_view Trim(std::string_view text) {
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
  return text;
}

// Folds each byte with tolower, so "BAUD" matches "baud"; a length mismatch fails at once.
bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) {
      return false;
    }
  }
  return true;
}

// from_chars must consume the whole trimmed text, so "96x", "-1" and "+5" fail, and a value too
// large for 32 bits fails as out of range.
bool ParseUnsigned(std::string_view text, std::uint32_t& value) {
  text = Trim(text);
  if (text.empty()) return false;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  return ec == std::errc() && end == text.data() + text.size();
}

bool ParseBaud(std::string_view text, LineSettings& out) {
  std::uint32_t baud = 0;
  // A zero baud is refused, as SettingsFromDcb also refuses it.
  if (!ParseUnsigned(text, baud) || baud == 0) return false;
  out.baud = baud;
  return true;
}

bool ParseParity(std::string_view text, LineSettings& out) {
  text = Trim(text);
  // Exactly one letter in any case, so " e " is accepted as even parity.
  if (text.size() != 1) return false;
  switch (std::toupper(static_cast<unsigned char>(text[0]))) {
    case 'N': out.parity = Parity::kNone; return true;
    case 'O': out.parity = Parity::kOdd; return true;
    case 'E': out.parity = Parity::kEven; return true;
    case 'M': out.parity = Parity::kMark; return true;
    case 'S': out.parity = Parity::kSpace; return true;
    default: return false;
  }
}

bool ParseData(std::string_view text, LineSettings& out) {
  std::uint32_t bits = 0;
  // Only 5 to 8 data bits pass, the same range SettingsFromDcb checks.
  if (!ParseUnsigned(text, bits) || bits < 5 || bits > 8) return false;
  out.dataBits = static_cast<int>(bits);
  return true;
}

bool ParseStop(std::string_view text, LineSettings& out) {
  text = Trim(text);
  // Compared as exact text after trimming, so "1.0" or "01" fail.
  if (text == "1") {
    out.stopBits = StopBits::kOne;
  } else if (text == "1.5") {
    out.stopBits = StopBits::kOnePointFive;
  } else if (text == "2") {
    out.stopBits = StopBits::kTwo;
  } else {
    return false;
  }
  return true;
}

// Keeps empty pieces: "9600,,8,1" gives four parts with an empty second, which ParseParity then
// rejects, and "a," gives two.
std::vector<std::string_view> Split(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  while (true) {
    std::size_t at = text.find(separator, start);
    parts.push_back(text.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start));
    if (at == std::string_view::npos) break;
    start = at + 1;
  }
  return parts;
}

// Items are whitespace-separated key=value pairs with case-insensitive keys; a repeated key
// overwrites the earlier value, an unknown key fails, and any field not given keeps LineSettings'
// default.
std::optional<LineSettings> ParseModeForm(std::string_view text) {
  LineSettings out;
  bool haveBaud = false;
  std::size_t pos = 0;
  while (pos < text.size()) {
    while (pos < text.size() && std::isspace(static_cast<unsigned char>(text[pos]))) ++pos;
    if (pos >= text.size()) break;
    std::size_t end = pos;
    while (end < text.size() && !std::isspace(static_cast<unsigned char>(text[end]))) ++end;
    std::string_view item = text.substr(pos, end - pos);
    pos = end;
    std::size_t eq = item.find('=');
    // An item without '=' fails the whole text, as in "baud=9600 N".
    if (eq == std::string_view::npos) return std::nullopt;
    std::string_view key = item.substr(0, eq);
    std::string_view value = item.substr(eq + 1);
    bool ok = false;
    if (EqualsIgnoreCase(key, "baud")) {
      ok = ParseBaud(value, out);
      haveBaud = ok;
    } else if (EqualsIgnoreCase(key, "parity")) {
      ok = ParseParity(value, out);
    } else if (EqualsIgnoreCase(key, "data")) {
      ok = ParseData(value, out);
    } else if (EqualsIgnoreCase(key, "stop")) {
      ok = ParseStop(value, out);
    }
    if (!ok) return std::nullopt;
  }
  // Without a valid baud the text is rejected, e.g. "parity=E data=7".
  if (!haveBaud) return std::nullopt;
  return out;
}

}  // namespace

std::optional<LineSettings> ParseLineSettings(std::string_view text) {
  text = Trim(text);
  if (text.empty()) return std::nullopt;
  // Any '=' selects the mode form; otherwise exactly four comma fields in the order baud, parity,
  // data, stop are required, e.g. "19200,e,7,2".
  if (text.find('=') != std::string_view::npos) return ParseModeForm(text);
  std::vector<std::string_view> parts = Split(text, ',');
  if (parts.size() != 4) return std::nullopt;
  LineSettings out;
  if (!ParseBaud(parts[0], out) || !ParseParity(parts[1], out) || !ParseData(parts[2], out) ||
      !ParseStop(parts[3], out)) {
    return std::nullopt;
  }
  return out;
}

std::string FormatLineSettings(const LineSettings& settings) {
  std::string text = std::to_string(settings.baud);
  text += ',';
  // The parity is written as the character its enum value holds.
  text += static_cast<char>(settings.parity);
  text += ',';
  text += std::to_string(settings.dataBits);
  text += ',';
  switch (settings.stopBits) {
    case StopBits::kOne: text += "1"; break;
    case StopBits::kOnePointFive: text += "1.5"; break;
    case StopBits::kTwo: text += "2"; break;
  }
  return text;
}

// Counts the start, data, parity and stop bits on the wire, with 1.5 stop bits counted as 2:
// 9600,N,8,1 gives 10 and 9600,E,7,1.5 gives 11.
int BitsPerByte(const LineSettings& settings) {
  int bits = 1 + settings.dataBits + (settings.parity == Parity::kNone ? 0 : 1);
  bits += settings.stopBits == StopBits::kOne ? 1 : 2;
  return bits;
}

}  // namespace q5::comm
