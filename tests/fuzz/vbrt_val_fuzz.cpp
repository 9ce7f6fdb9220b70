// Text typed by the user and text files read line by line: Val, the number texts made from its
// result, the code-page and UTF-8 conversions, and the line reader.
#include <sys/mman.h>
#include <unistd.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/vbrt/numbers.h"
#include "platform/win32/files.h"
#include "platform/win32/text.h"

namespace {

void Check(bool condition) {
  if (!condition) __builtin_trap();
}

void NumberTexts(std::string_view text) {
  const double value = q5::vbrt::Val(text);
  Check(std::isfinite(value));
  const std::string shortest = q5::vbrt::ShortestText(value);
  Check(!shortest.empty() && shortest.size() < 32);
  // The 15-digit text reads back to the same 15 digits (below the top of the range, where the
  // rounded text lies beyond the largest double).
  if (std::fabs(value) < 1e308) Check(q5::vbrt::ShortestText(q5::vbrt::Val(shortest)) == shortest);
  const int decimals = text.empty() ? 2 : static_cast<unsigned char>(text[0]) % 16;
  const std::string fixed = q5::vbrt::FixedTextInvariant(value, decimals);
  Check(!fixed.empty());
  Check(q5::vbrt::FixedText(value, decimals, true).size() >= fixed.size());
}

void WideVal(const std::uint8_t* data, std::size_t size) {
  std::u16string wide;
  for (std::size_t i = 0; i + 1 < size; i += 2) wide.push_back(static_cast<char16_t>(data[i] | (data[i + 1] << 8)));
  Check(std::isfinite(q5::vbrt::Val(wide)));
}

void Conversions(std::string_view bytes) {
  // Every code-page byte has a character and comes back as itself.
  const std::u16string wide = q5::win32::AnsiToUtf16(bytes);
  Check(wide.size() == bytes.size());
  Check(q5::win32::Utf16ToAnsi(wide) == bytes);
  // Decoding replaces once; what it gives is valid and survives a second round unchanged.
  const std::u16string decoded = q5::win32::Utf8ToUtf16(bytes);
  const std::string encoded = q5::win32::Utf16ToUtf8(decoded);
  Check(q5::win32::Utf8ToUtf16(encoded) == decoded);
  Check(q5::win32::Utf16ToUtf8(q5::win32::Utf8ToUtf16(encoded)) == encoded);
}

void Lines(std::string_view bytes) {
  const int fd = ::memfd_create("vbrt_val_fuzz", MFD_CLOEXEC);
  if (fd < 0) return;
  q5::win32::File file(fd);
  if (file.Write(bytes.data(), bytes.size()) != 0 || file.Seek(0) != 0) return;
  q5::win32::LineReader reader(file);
  std::string line;
  std::size_t total = 0;
  while (reader.Next(line)) {
    Check(!line.empty() && line.size() <= q5::win32::LineReader::kMaxLineBytes);
    Check(line.find('\r') == std::string::npos && line.find('\n') == std::string::npos);
    total += line.size();
  }
  Check(reader.Error() == 0);
  Check(total <= bytes.size());
  Check(!reader.Next(line));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  NumberTexts(bytes);
  WideVal(data, size);
  Conversions(bytes);
  Lines(bytes);
  return 0;
}
