/*
 * Answers registry values from registry.ini in the program folder, a text in the registry-export
 * format, and reads facts of the user and machine through POSIX calls. Registry_ReadValue maps the
 * root key to its name, finds and reads the file whole (RegistryFilePath, ReadSmallFile), lets
 * RegistryFile_FindValue scan it line by line for the key's section and the value's last line, and
 * turns the result into text with RegistryValue_Text. The file is found and read again on every
 * call; nothing is cached. QuotedText and LeadingNumber advance the view they are given past what
 * they consume.
 */
#include "platform/win32/system_info.h"

#include <dirent.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/sysinfo.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <memory>
#include <vector>

#include "platform/win32/system.h"

namespace q5::win32 {

namespace {

// A registry file larger than this is no export of a few values; it is not read.
constexpr std::uint64_t kRegistryFileLimit = 8u << 20;

// Only A to Z change, so names compare without case in ASCII letters alone; every other byte,
// UTF-8 included, must match exactly.
constexpr char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool EqualIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
  }
  return true;
}

bool StartsIgnoringCase(std::string_view text, std::string_view start) {
  return text.size() >= start.size() && EqualIgnoringCase(text.substr(0, start.size()), start);
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// CR is stripped with the blanks, so a file with CRLF line ends parses like one with LF.
std::string_view Trim(std::string_view text) {
  while (!text.empty() && (IsBlank(text.front()) || text.front() == '\r')) text.remove_prefix(1);
  while (!text.empty() && (IsBlank(text.back()) || text.back() == '\r')) text.remove_suffix(1);
  return text;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  const char lower = AsciiLower(c);
  if (lower >= 'a' && lower <= 'f') return lower - 'a' + 10;
  return -1;
}

// A quoted text at the start of text (which begins with '"'), with \\ and \" taken as one
// character; other backslashes stand for themselves. Text is advanced past the closing quote;
// nullopt when there is none.
std::optional<std::string> QuotedText(std::string_view& text) {
  // Precondition: text[0] is the opening quote, which is why the scan starts at 1. Example: text
  // "a\"b"=x gives a"b and leaves =x.
  std::string out;
  std::size_t i = 1;
  while (i < text.size()) {
    const char c = text[i];
    if (c == '"') {
      text.remove_prefix(i + 1);
      return out;
    }
    // A backslash before any other character, or at the very end, is kept as itself.
    if (c == '\\' && i + 1 < text.size() && (text[i + 1] == '\\' || text[i + 1] == '"')) {
      out += text[i + 1];
      i += 2;
      continue;
    }
    out += c;
    ++i;
  }
  return std::nullopt;
}

// "dword:" and up to eight hex digits.
std::optional<RegistryValue> DwordData(std::string_view digits) {
  digits = Trim(digits);
  // Nine or more digits could not fit 32 bits, so they are rejected rather than wrapped.
  if (digits.empty() || digits.size() > 8) return std::nullopt;
  std::uint32_t number = 0;
  for (const char c : digits) {
    const int d = HexDigit(c);
    if (d < 0) return std::nullopt;
    number = number << 4 | static_cast<std::uint32_t>(d);
  }
  std::string data(4, '\0');
  // Stored least significant byte first: dword:0000002a becomes the bytes 2a 00 00 00.
  for (std::size_t i = 0; i < 4; ++i) data[i] = static_cast<char>(number >> (8 * i) & 0xFF);
  return RegistryValue{kRegDword, std::move(data)};
}

// Bytes as "01,ab, 3" (continuation backslashes already removed); an empty list is no bytes.
std::optional<std::string> HexBytes(std::string_view list) {
  std::string out;
  list = Trim(list);
  // An empty list is a valid value of zero bytes, unlike an empty item inside a list.
  if (list.empty()) return out;
  for (;;) {
    const std::size_t comma = list.find(',');
    const std::string_view item = Trim(list.substr(0, comma));
    // An empty item, as after a trailing comma in "01,", rejects the whole list; at most two
    // digits keep each byte within 0 to 255. Example: " 01,ab, 3" gives 01 ab 03.
    if (item.empty() || item.size() > 2) return std::nullopt;
    int byte = 0;
    for (const char c : item) {
      const int d = HexDigit(c);
      if (d < 0) return std::nullopt;
      byte = byte * 16 + d;
    }
    out += static_cast<char>(byte);
    if (comma == std::string_view::npos) return out;
    list.remove_prefix(comma + 1);
  }
}

// "hex:..." (binary) or "hex(n):..." (type n, hex).
std::optional<RegistryValue> HexData(std::string_view data) {
  // The caller has checked, without case, that data starts with "hex".
  data.remove_prefix(3);
  std::uint32_t type = kRegBinary;
  if (!data.empty() && data.front() == '(') {
    const std::size_t close = data.find(')');
    // close == 1 is an empty "()", and close > 9 means more than eight digits, which would
    // overflow the 32-bit type. Example: hex(2):41,00 gives type 2 with bytes 41 00.
    if (close == std::string_view::npos || close == 1 || close > 9) return std::nullopt;
    type = 0;
    for (const char c : data.substr(1, close - 1)) {
      const int d = HexDigit(c);
      if (d < 0) return std::nullopt;
      type = type << 4 | static_cast<std::uint32_t>(d);
    }
    data.remove_prefix(close + 1);
  }
  if (data.empty() || data.front() != ':') return std::nullopt;
  std::optional<std::string> bytes = HexBytes(data.substr(1));
  if (!bytes) return std::nullopt;
  return RegistryValue{type, std::move(*bytes)};
}

struct ValueLine {
  std::string name;
  // name stays empty for the default value written as @.
  std::optional<RegistryValue> value;  // nullopt: the value is removed
};

// One value line: "name"=data or @=data; nullopt for a line of no such form.
std::optional<ValueLine> ParseValueLine(std::string_view line) {
  // Precondition: line is not empty and starts with '"' or '@', as RegistryFile_FindValue ensures.
  ValueLine parsed;
  if (line.front() == '@') {
    line.remove_prefix(1);
  } else {
    std::optional<std::string> name = QuotedText(line);
    if (!name) return std::nullopt;
    parsed.name = std::move(*name);
  }
  line = Trim(line);
  if (line.empty() || line.front() != '=') return std::nullopt;
  line = Trim(line.substr(1));
  if (line.empty()) return std::nullopt;
  // A removal answers a ValueLine whose value is nullopt, so a later removal line hides an earlier
  // value.
  if (line == "-") return parsed;
  if (line.front() == '"') {
    std::optional<std::string> text = QuotedText(line);
    // Anything but blanks after the closing quote rejects the line.
    if (!text || !Trim(line).empty()) return std::nullopt;
    // String data is kept with a terminating NUL; RegistryValue_Text drops it again.
    text->push_back('\0');
    parsed.value = RegistryValue{kRegSz, std::move(*text)};
    return parsed;
  }
  if (StartsIgnoringCase(line, "dword:")) {
    parsed.value = DwordData(line.substr(6));
  } else if (StartsIgnoringCase(line, "hex")) {
    parsed.value = HexData(line);
  }
  // Here nullopt means data of no known form, so the whole line counts as unparsed, unlike the
  // removal above.
  if (!parsed.value) return std::nullopt;
  return parsed;
}

std::string_view RootName(std::uint32_t rootKey) {
  switch (rootKey) {
    case kHkeyClassesRoot: return "HKEY_CLASSES_ROOT";
    case kHkeyCurrentUser: return "HKEY_CURRENT_USER";
    case kHkeyLocalMachine: return "HKEY_LOCAL_MACHINE";
    case kHkeyUsers: return "HKEY_USERS";
    case kHkeyCurrentConfig: return "HKEY_CURRENT_CONFIG";
    // An unknown root answers "", which makes Registry_ReadValue fail without looking for a file.
    default: return {};
  }
}

// registry.ini of the program folder, its name in any case; "" when there is none.
std::string RegistryFilePath() {
  std::string folder = ProgramFolder();
  // An empty program folder falls back to the current directory.
  if (folder.empty()) folder = ".";
  std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(folder.c_str()), ::closedir);
  if (!dir) return {};
  std::string found;
  while (const dirent* entry = ::readdir(dir.get())) {
    if (!EqualIgnoringCase(entry->d_name, kRegistryFileName)) continue;
    const std::string path = folder + "/" + entry->d_name;
    struct stat info {};
    // stat follows links, so a link to a regular file counts, while a folder or a dangling link of
    // that name is skipped.
    if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) continue;
    // The exact name wins over one that differs in case; among the others the first found.
    if (std::string_view(entry->d_name) == kRegistryFileName) return path;
    if (found.empty()) found = path;
  }
  return found;
}

// Reads the whole file in 4096-byte pieces; a file over kRegistryFileLimit answers nullopt, and
// since the size is checked after each append, at most the limit plus one piece is ever held.
std::optional<std::string> ReadSmallFile(const std::string& path) {
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"), std::fclose);
  if (!file) return std::nullopt;
  std::string bytes;
  char buffer[4096];
  for (;;) {
    const std::size_t got = std::fread(buffer, 1, sizeof buffer, file.get());
    bytes.append(buffer, got);
    if (bytes.size() > kRegistryFileLimit) return std::nullopt;
    // A short read means the end or an error; ferror below tells them apart.
    if (got < sizeof buffer) break;
  }
  if (std::ferror(file.get()) != 0) return std::nullopt;
  return bytes;
}

// The effective user's password entry, handed to use while it is valid.
template <typename Use>
void WithPasswordEntry(Use use) {
  const long suggested = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  // sysconf answers -1 when the system names no size, so the search starts at 1024 bytes.
  std::vector<char> buffer(suggested > 0 ? static_cast<std::size_t>(suggested) : 1024);
  for (;;) {
    passwd entry{};
    passwd* result = nullptr;
    const int err = ::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &result);
    // ERANGE means the buffer was too small: it doubles until 1 MiB, then the lookup gives up.
    if (err == ERANGE && buffer.size() < (1u << 20)) {
      buffer.resize(buffer.size() * 2);
      continue;
    }
    // With no entry for the user, or another error, use is never called and the caller's result
    // stays empty.
    if (err == 0 && result != nullptr) use(*result);
    return;
  }
}

// Parses the leading decimal digits and always advances past them; no digits, or a number too
// large for int, answers 0. Example: "5.15.0" gives 5 and leaves ".15.0".
int LeadingNumber(std::string_view& text) {
  std::size_t digits = 0;
  while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9') ++digits;
  int number = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + digits, number);
  (void)end;
  text.remove_prefix(digits);
  return ec == std::errc() ? number : 0;
}

}  // namespace

std::optional<RegistryValue> RegistryFile_FindValue(std::string_view fileText, std::string_view keyName,
                                                    std::string_view valueName) {
  // A UTF-8 byte order mark before the first line is skipped.
  if (fileText.starts_with("\xEF\xBB\xBF")) fileText.remove_prefix(3);
  // "@" and "" both name the key's default value.
  if (valueName == "@") valueName = {};
  std::optional<RegistryValue> found;
  bool inKey = false;
  // Every line is scanned, and each matching line in the key overwrites found, so the last one
  // wins, a removal line included.
  while (!fileText.empty()) {
    const std::size_t end = fileText.find('\n');
    std::string_view raw = fileText.substr(0, end);
    fileText.remove_prefix(end == std::string_view::npos ? fileText.size() : end + 1);
    std::string_view line = Trim(raw);
    if (line.empty() || line.front() == ';') continue;
    if (line.front() == '[') {
      const std::size_t close = line.rfind(']');
      // The name between '[' and the last ']' is trimmed and compared without case; a header
      // without ']' leaves no key selected.
      inKey = close != std::string_view::npos && EqualIgnoringCase(Trim(line.substr(1, close - 1)), keyName);
      continue;
    }
    if (line.front() != '"' && line.front() != '@') continue;
    // A list of bytes goes on over the following lines while a line ends in a backslash.
    std::string joined;
    // Continuations are joined even outside the key, so their following lines are never taken for
    // entries of their own.
    if (line.back() == '\\') {
      joined.assign(line.substr(0, line.size() - 1));
      while (!fileText.empty()) {
        const std::size_t next = fileText.find('\n');
        const std::string_view more = Trim(fileText.substr(0, next));
        fileText.remove_prefix(next == std::string_view::npos ? fileText.size() : next + 1);
        if (!more.empty() && more.back() == '\\') {
          joined.append(more.substr(0, more.size() - 1));
          continue;
        }
        joined.append(more);
        break;
      }
      line = joined;
    }
    if (!inKey) continue;
    std::optional<ValueLine> parsed = ParseValueLine(line);
    if (parsed && EqualIgnoringCase(parsed->name, valueName)) found = std::move(parsed->value);
  }
  return found;
}

// Fails, with text cleared, when there is no value or its data exceeds kRegistryValueLimit.
bool RegistryValue_Text(const std::optional<RegistryValue>& value, std::string& text) {
  if (!value || value->data.size() > kRegistryValueLimit) {
    text.clear();
    return false;
  }
  std::string_view data = value->data;
  if (value->type == kRegDword) {
    // Read as the four bytes of the value buffer: what the value lacks is zero.
    std::uint32_t number = 0;
    // Bytes 2a 00 00 00 give "42"; a shorter value such as hex(4):2a also gives 42, as its missing
    // high bytes count as zero.
    for (std::size_t i = 0; i < 4 && i < data.size(); ++i) {
      number |= static_cast<std::uint32_t>(static_cast<unsigned char>(data[i])) << (8 * i);
    }
    text = std::to_string(number);
    return true;
  }
  // One trailing NUL, as ParseValueLine stores for strings, is not part of the text.
  if (!data.empty() && data.back() == '\0') data.remove_suffix(1);
  if (value->type == kRegSz) text.assign(data);
  return true;
}

bool Registry_ReadValue(std::uint32_t rootKey, const std::string& keyPath, const std::string& valueName,
                        std::string& text) {
  const std::string_view root = RootName(rootKey);
  std::optional<std::string> file;
  if (!root.empty()) {
    const std::string path = RegistryFilePath();
    if (!path.empty()) file = ReadSmallFile(path);
  }
  if (!file) {
    text.clear();
    return false;
  }
  std::string key(root);
  // Example: kHkeyCurrentUser with "Software\X" searches the section
  // [HKEY_CURRENT_USER\Software\X]; an empty path searches the root's own section.
  if (!keyPath.empty()) key += "\\" + keyPath;
  return RegistryValue_Text(RegistryFile_FindValue(*file, key, valueName), text);
}

// Empty when the user has no password entry.
std::string LoginName() {
  std::string name;
  WithPasswordEntry([&name](const passwd& entry) {
    if (entry.pw_name != nullptr) name = entry.pw_name;
  });
  return name;
}

std::string UserFullName() {
  std::string name;
  WithPasswordEntry([&name](const passwd& entry) {
    if (entry.pw_gecos == nullptr) return;
    const std::string_view gecos = entry.pw_gecos;
    // The full name is the first comma-separated field of GECOS: "Full Name,Room,Phone" gives
    // "Full Name"; a GECOS without commas is taken whole.
    name.assign(gecos.substr(0, gecos.find(',')));
  });
  return name;
}

std::uint64_t TotalPhysicalMemory() {
  struct sysinfo info {};
  if (::sysinfo(&info) != 0) return 0;
  // A mem_unit of 0 is taken as 1 byte; a total too large for 64 bits answers UINT64_MAX instead
  // of wrapping.
  const std::uint64_t unit = info.mem_unit == 0 ? 1 : info.mem_unit;
  const std::uint64_t units = info.totalram;
  if (units > UINT64_MAX / unit) return UINT64_MAX;
  return units * unit;
}

// Example: release "5.15.0-91" gives major 5 and minor 15; "6" gives major 6 and leaves minor at
// its default.
SystemVersion SystemVersion_Parse(std::string_view name, std::string_view release) {
  SystemVersion version;
  version.name.assign(name);
  version.major = LeadingNumber(release);
  if (!release.empty() && release.front() == '.') {
    release.remove_prefix(1);
    version.minor = LeadingNumber(release);
  }
  return version;
}

SystemVersion SystemVersion_Read() {
  utsname info{};
  // When uname fails, a default SystemVersion is answered.
  if (::uname(&info) != 0) return {};
  return SystemVersion_Parse(info.sysname, info.release);
}

}  // namespace q5::win32
