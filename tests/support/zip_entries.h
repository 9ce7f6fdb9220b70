// The entries of a zip file (an .xlsx workbook is one) as texts by name, read through the central
// directory, so that entries written with a data descriptor are read at their true sizes. Stored and
// deflated entries are read; a file that is no zip, or an entry that cannot be inflated, gives an
// empty map.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <map>
#include <string>

namespace q5::test {

inline std::map<std::string, std::string> ZipEntries(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  const std::string zip((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const auto u16 = [&zip](std::size_t at) -> std::uint32_t {
    return at + 2 <= zip.size() ? static_cast<std::uint8_t>(zip[at]) | static_cast<std::uint8_t>(zip[at + 1]) << 8 : 0;
  };
  const auto u32 = [&u16](std::size_t at) -> std::uint32_t { return u16(at) | u16(at + 2) << 16; };

  // The end-of-central-directory record: the last signature 0x06054b50.
  std::size_t end = zip.size() >= 22 ? zip.size() - 22 : std::string::npos;
  while (end != std::string::npos && u32(end) != 0x06054b50u) end = end == 0 ? std::string::npos : end - 1;
  if (end == std::string::npos) return {};
  const std::uint32_t count = u16(end + 10);
  std::size_t at = u32(end + 16);

  std::map<std::string, std::string> entries;
  for (std::uint32_t i = 0; i < count; ++i) {
    if (u32(at) != 0x02014b50u) return {};
    const std::uint32_t method = u16(at + 10);
    const std::uint32_t packed = u32(at + 20);
    const std::uint32_t size = u32(at + 24);
    const std::uint32_t nameLength = u16(at + 28);
    const std::uint32_t extraLength = u16(at + 30);
    const std::uint32_t commentLength = u16(at + 32);
    const std::uint32_t local = u32(at + 42);
    if (at + 46 + nameLength > zip.size()) return {};
    const std::string name = zip.substr(at + 46, nameLength);
    at += 46 + nameLength + extraLength + commentLength;

    const std::size_t data = local + 30 + u16(local + 26) + u16(local + 28);
    if (u32(local) != 0x04034b50u || data + packed > zip.size()) return {};
    std::string text(size, '\0');
    if (method == 0) {
      text = zip.substr(data, packed);
    } else if (method == 8) {
      z_stream stream{};
      if (inflateInit2(&stream, -MAX_WBITS) != Z_OK) return {};
      stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(zip.data() + data));
      stream.avail_in = packed;
      stream.next_out = reinterpret_cast<Bytef*>(text.data());
      stream.avail_out = size;
      const int result = inflate(&stream, Z_FINISH);
      inflateEnd(&stream);
      if (result != Z_STREAM_END || stream.total_out != size) return {};
    } else {
      return {};
    }
    entries[name] = std::move(text);
  }
  return entries;
}

}  // namespace q5::test
