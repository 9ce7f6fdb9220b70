// Library files read item by item (the line and sample libraries): the item reader and the number
// read from each item. Also the pattern formatting, with patterns and values taken from the input,
// so that no pattern can write outside its texts.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "platform/vbrt/format.h"
#include "platform/vbrt/input_items.h"

namespace {

void Check(bool condition) {
  if (!condition) __builtin_trap();
}

void Items(std::string_view bytes) {
  q5::vbrt::InputItemReader reader(bytes);
  std::size_t count = 0;
  std::size_t total = 0;
  while (const auto item = reader.Next()) {
    // Every item uses at least one byte of the data or the comma that ends it.
    Check(++count <= bytes.size());
    total += item->size();
    Check(total <= bytes.size());
    Check(std::isfinite(q5::vbrt::InputNumber(*item)));
  }
  Check(!reader.Next());
}

void Patterns(std::string_view bytes) {
  if (bytes.size() < sizeof(double)) return;
  double value = 0;
  std::memcpy(&value, bytes.data(), sizeof value);
  const std::string_view rest = bytes.substr(sizeof value);
  const std::u16string pattern(rest.begin(), rest.end());
  // Digits of a double are at most 309 whole and the placeholders' fraction, plus the pattern's
  // own text and one separator per digit.
  const std::u16string number = q5::vbrt::Format(value, pattern);
  Check(number.size() <= 2 * (320 + pattern.size()));

  // Fields a little beyond their ranges, so that both valid and invalid times come up.
  q5::vbrt::DateTime when;
  const auto field = [&rest](std::size_t i, int base, int span) {
    return i < rest.size() ? base + static_cast<unsigned char>(rest[i]) % span : base;
  };
  when.year = field(0, 1900, 256);
  when.month = field(1, 0, 14);
  when.day = field(2, 0, 33);
  when.hour = field(3, -1, 26);
  when.minute = field(4, -1, 62);
  when.second = field(5, -1, 62);
  const std::u16string date = q5::vbrt::Format(when, pattern);
  Check(date.size() <= 4 * pattern.size() + 4);
  Check(q5::vbrt::IsValid(when) || date.empty());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  Items(bytes);
  Patterns(bytes);
  return 0;
}
