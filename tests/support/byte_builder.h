// Builds little-endian byte images for test fixtures. Written apart from every reader, so a fixture
// states the layout on its own.
#pragma once

#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

namespace q5::test {

class ByteBuilder {
 public:
  ByteBuilder& u8(std::uint8_t v) {
    bytes_.push_back(v);
    return *this;
  }
  ByteBuilder& i8(std::int8_t v) { return u8(static_cast<std::uint8_t>(v)); }
  ByteBuilder& u16(std::uint16_t v) { return raw(v, 2); }
  ByteBuilder& i16(std::int16_t v) { return raw(static_cast<std::uint16_t>(v), 2); }
  ByteBuilder& u32(std::uint32_t v) { return raw(v, 4); }
  ByteBuilder& i32(std::int32_t v) { return raw(static_cast<std::uint32_t>(v), 4); }
  ByteBuilder& u64(std::uint64_t v) { return raw(v, 8); }
  ByteBuilder& f32(float v) {
    std::uint32_t bits;
    std::memcpy(&bits, &v, 4);
    return u32(bits);
  }
  ByteBuilder& f64(double v) {
    std::uint64_t bits;
    std::memcpy(&bits, &v, 8);
    return u64(bits);
  }
  // Bytes as they stand (no terminator).
  ByteBuilder& bytes(std::string_view text) {
    bytes_.insert(bytes_.end(), text.begin(), text.end());
    return *this;
  }
  ByteBuilder& bytes(const std::vector<std::uint8_t>& more) {
    bytes_.insert(bytes_.end(), more.begin(), more.end());
    return *this;
  }
  // UTF-16LE code units as they stand (no terminator).
  ByteBuilder& utf16(std::u16string_view text) {
    for (char16_t c : text) u16(static_cast<std::uint16_t>(c));
    return *this;
  }
  ByteBuilder& zeros(std::size_t n) { return fill(n, 0); }
  ByteBuilder& fill(std::size_t n, std::uint8_t value) {
    bytes_.insert(bytes_.end(), n, value);
    return *this;
  }
  // Zero bytes up to an absolute offset (which must not lie behind the end).
  ByteBuilder& padTo(std::size_t offset) {
    if (offset > bytes_.size()) bytes_.resize(offset, 0);
    return *this;
  }
  // Overwrites bytes at an absolute offset, growing the image when needed.
  ByteBuilder& putU16At(std::size_t offset, std::uint16_t v) { return putAt(offset, v, 2); }
  ByteBuilder& putU32At(std::size_t offset, std::uint32_t v) { return putAt(offset, v, 4); }
  ByteBuilder& putF64At(std::size_t offset, double v) {
    std::uint64_t bits;
    std::memcpy(&bits, &v, 8);
    return putAt(offset, bits, 8);
  }

  std::size_t size() const { return bytes_.size(); }
  const std::vector<std::uint8_t>& data() const { return bytes_; }
  std::string str() const { return std::string(bytes_.begin(), bytes_.end()); }

  void writeTo(const std::string& path) const {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes_.data()), static_cast<std::streamsize>(bytes_.size()));
  }

 private:
  ByteBuilder& raw(std::uint64_t v, int n) {
    for (int i = 0; i < n; ++i) bytes_.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    return *this;
  }
  ByteBuilder& putAt(std::size_t offset, std::uint64_t v, int n) {
    if (offset + n > bytes_.size()) bytes_.resize(offset + n, 0);
    for (int i = 0; i < n; ++i) bytes_[offset + i] = static_cast<std::uint8_t>(v >> (8 * i));
    return *this;
  }

  std::vector<std::uint8_t> bytes_;
};

}  // namespace q5::test
