// A bounds-checked little-endian reader over a byte buffer, for the readers of files from outside.
// A read past the end reads nothing, yields zero and marks the cursor failed for good, so a reader
// can read a whole record and check once.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string_view>

namespace quarnex {

class ByteCursor {
 public:
  explicit ByteCursor(std::span<const std::uint8_t> bytes, std::size_t position = 0)
      : bytes_(bytes), position_(position), failed_(position > bytes.size()) {}

  std::size_t Position() const { return position_; }
  std::size_t Size() const { return bytes_.size(); }
  // Bytes left behind the position (0 once failed).
  std::size_t Remaining() const { return failed_ ? 0 : bytes_.size() - position_; }
  bool Failed() const { return failed_; }
  bool Ok() const { return !failed_; }

  // True when count more bytes can be read; sizes are 64-bit so a count computed from file fields
  // cannot wrap.
  bool Has(std::uint64_t count) const { return !failed_ && count <= bytes_.size() - position_; }

  bool Seek(std::uint64_t position) {
    if (failed_ || position > bytes_.size()) return Fail();
    position_ = static_cast<std::size_t>(position);
    return true;
  }

  bool Skip(std::uint64_t count) {
    if (!Has(count)) return Fail();
    position_ += static_cast<std::size_t>(count);
    return true;
  }

  std::uint8_t U8() { return Read<std::uint8_t>(); }
  std::uint16_t U16() { return Read<std::uint16_t>(); }
  std::int16_t I16() { return Read<std::int16_t>(); }
  std::uint32_t U32() { return Read<std::uint32_t>(); }
  std::int32_t I32() { return Read<std::int32_t>(); }
  float F32() { return Read<float>(); }
  double F64() { return Read<double>(); }

  // The next count bytes, or an empty view (and failure) when fewer are left.
  std::span<const std::uint8_t> Bytes(std::uint64_t count) {
    if (!Has(count)) {
      Fail();
      return {};
    }
    const auto out = bytes_.subspan(position_, static_cast<std::size_t>(count));
    position_ += static_cast<std::size_t>(count);
    return out;
  }

  std::string_view Chars(std::uint64_t count) {
    const auto bytes = Bytes(count);
    return std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  }

  // Copies count bytes out; zero-fills the target on failure.
  bool CopyTo(void* target, std::size_t count) {
    if (!Has(count)) {
      std::memset(target, 0, count);
      return Fail();
    }
    std::memcpy(target, bytes_.data() + position_, count);
    position_ += count;
    return true;
  }

 private:
  static_assert(std::endian::native == std::endian::little, "files and host are little-endian");
  template <typename T>
  T Read() {
    T value{};
    CopyTo(&value, sizeof value);
    return value;
  }

  bool Fail() {
    failed_ = true;
    return false;
  }

  std::span<const std::uint8_t> bytes_;
  std::size_t position_;
  bool failed_;
};

}  // namespace quarnex
