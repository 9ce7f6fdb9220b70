// Building a spectrum-match library from a folder of PDZ files: the bytes written, the round trip
// through the reader, and the failures that must leave no file behind.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/oleaut/oleaut.h"
#include "spectrum_library/counts.h"
#include "spectrum_library/match_library.h"
#include "spectrum_library/pdz_file.h"
#include "tests/support/pdz_fixture.h"
#include "tests/support/temp_dir.h"

namespace q5::test {
namespace {

// The whole file as bytes. A missing file gives an empty vector.
std::vector<std::uint8_t> ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// Little-endian unsigned value of `size` bytes at offset; for example, bytes 0x10 0x04 give 0x0410
// = 1040. at() throws on a short file, so a library that is too small fails the test instead of
// being read past its end.
std::uint32_t At(const std::vector<std::uint8_t>& b, std::size_t offset, int size) {
  std::uint32_t v = 0;
  for (int i = 0; i < size; ++i) v |= static_cast<std::uint32_t>(b.at(offset + i)) << (8 * i);
  return v;
}

// Reinterprets the four bytes as a float without breaking aliasing rules.
float F32At(const std::vector<std::uint8_t>& b, std::size_t offset) {
  const std::uint32_t bits = At(b, offset, 4);
  float v;
  std::memcpy(&v, &bits, 4);
  return v;
}

// A version-23 instrument file whose channel count is the number of counts.
void WritePdz(const TempDir& dir, const std::string& name, const std::vector<std::uint32_t>& counts) {
  const auto channels = static_cast<std::int16_t>(counts.size());
  pdz::InstrumentFile(pdz::Header(23, channels), pdz::Extended(), counts).writeTo(dir.file(name));
}

void WritePdz(const TempDir& dir, const std::string& name, std::int16_t channels, std::uint32_t seed) {
  WritePdz(dir, name, pdz::Counts(channels, seed));
}

// Record layout: u16, u32, 33-byte name, then e - s + 1 f32 values.
constexpr std::size_t kHeader = 16;
// 39 bytes of record head, then four per value. Width 16 gives 39 + 64 = 103.
constexpr std::size_t RecordSize(std::size_t width) { return 2 + 4 + 33 + 4 * width; }

std::string NameAt(const std::vector<std::uint8_t>& b, std::size_t record, std::size_t width) {
  // Skips the u16 and the u32 in front of the name.
  const std::size_t at = kHeader + record * RecordSize(width) + 6;
  const char* text = reinterpret_cast<const char*>(b.data() + at);
  // strnlen stops at 33, so a name with no terminator ends at the field's edge.
  return std::string(text, strnlen(text, 33));
}

float ValueAt(const std::vector<std::uint8_t>& b, std::size_t record, std::size_t width, std::size_t i) {
  // Values start after the 39-byte record head.
  return F32At(b, kHeader + record * RecordSize(width) + 39 + 4 * i);
}

// The files are written b, a, c, yet are recorded a, b, c. The extension matches in any letter
// case, while notes.txt and the d.pdz folder are skipped. The width comes from the first file,
// a.pdz.
TEST(PmzWriter, RecordsEveryPdzFileOfTheFolderInNameOrder) {
  TempDir dir;
  WritePdz(dir, "b.PDZ", 8, 500);  // fewer channels than the first file
  WritePdz(dir, "a.pdz", 16, 100);
  WritePdz(dir, "c.Pdz", 16, 900);
  std::ofstream(dir.file("notes.txt")) << "not a spectrum";
  std::filesystem::create_directory(dir.file("d.pdz"));  // a folder is no PDZ file

  // The header later records this count, not the first file's 16.
  PDZSpec_Resize(1, 1024);  // what the slot holds when the build begins
  ASSERT_EQ(WritePMZFile(1, dir.path().c_str(), "refs"), 0);
  const std::vector<std::uint8_t> b = ReadBytes(dir.file("refs.pmz"));
  const std::size_t width = 16;
  // 16 + 3 × 103 = 325 bytes.
  ASSERT_EQ(b.size(), kHeader + 3 * RecordSize(width));
  EXPECT_EQ(At(b, 0, 2), 0u);
  EXPECT_EQ(At(b, 2, 2), 3u) << "record count";
  EXPECT_EQ(At(b, 4, 4), 1024u) << "the slot's channel count before the first file was read";
  EXPECT_EQ(At(b, 8, 2), 1u) << "start channel";
  EXPECT_EQ(At(b, 10, 2), 16u) << "end channel";
  EXPECT_EQ(At(b, 12, 4), 0u);

  EXPECT_EQ(NameAt(b, 0, width), "a.pdz");
  EXPECT_EQ(NameAt(b, 1, width), "b.PDZ");
  EXPECT_EQ(NameAt(b, 2, width), "c.Pdz");
  // pdz::Counts gives seed, seed + 7, seed + 14, ...
  for (std::size_t i = 0; i < width; ++i) {
    EXPECT_EQ(ValueAt(b, 0, width, i), 100.0f + 7.0f * i);
    // b.PDZ has only 8 channels, so its values 8 to 15 are written as zeros.
    EXPECT_EQ(ValueAt(b, 1, width, i), i < 8 ? 500.0f + 7.0f * i : 0.0f) << "beyond the file's own channels";
    EXPECT_EQ(ValueAt(b, 2, width, i), 900.0f + 7.0f * i);
  }
  // Slot 1 is left holding c.Pdz, the last file read, whose first count is 900.
  EXPECT_EQ(PDZSpec(1, 1), 900) << "the slot keeps the last file read";
}

TEST(PmzWriter, WhatIsWrittenReadsBackAndMatches) {
  TempDir dir;
  const std::vector<std::uint32_t> zigzag = {5, 55, 105, 5, 55, 105};
  const std::vector<std::uint32_t> ramp = {3000, 3007, 3014, 3021, 3028, 3035};
  WritePdz(dir, "one.pdz", zigzag);
  WritePdz(dir, "two.pdz", ramp);
  ASSERT_EQ(WritePMZ(dir.path().c_str(), "lib"), 0);
  ASSERT_EQ(ReadPMZ(dir.file("lib.pmz").c_str()), 0u);
  // Spectrum A then holds two.pdz: it matches itself exactly. The zigzag against the ramp, from the
  // centred values (i - 2.5 for the ramp's shape, -50, 0, 50, -50, 0, 50 for the zigzag):
  // sum of products 125 - 25 - 25 + 125 = 200, squares 17.5 and 10000: r^2 = 200^2 / 175000.
  ASSERT_EQ(ReadPDZ(dir.file("two.pdz").c_str()), 0u);
  VARIANT out;
  VariantInit(&out);
  // Two places are asked for: the exact self-match and the zigzag.
  Calculate_Match(2, &out);
  const auto* items = static_cast<const VARIANT*>(out.parray->pvData);
  EXPECT_EQ(std::u16string(q5::oleaut::View(items[0].bstrVal)), u"two.pdz, 1.0000");
  // 40000 / 175000 = 0.228571..., printed to four decimals as 0.2286.
  EXPECT_EQ(std::u16string(q5::oleaut::View(items[1].bstrVal)), u"one.pdz, 0.2286");
  VariantClear(&out);
}

// A 44-character name is cut to 32 characters, so byte 32 of the 33-byte field is a zero.
TEST(PmzWriter, LongNamesAreCutAndKeepATerminator) {
  TempDir dir;
  const std::string longName = std::string(40, 'x') + ".pdz";
  WritePdz(dir, longName, 4, 1);
  ASSERT_EQ(WritePMZ(dir.path().c_str(), "lib"), 0);
  const std::vector<std::uint8_t> b = ReadBytes(dir.file("lib.pmz"));
  EXPECT_EQ(NameAt(b, 0, 4), std::string(32, 'x'));
  EXPECT_EQ(b.at(kHeader + 6 + 32), 0u);
}

// Every failure leaves the "old library" text in place. Only a build that succeeds replaces it.
TEST(PmzWriter, FailuresWriteNoFile) {
  TempDir dir;
  const std::string target = dir.file("lib.pmz");
  std::ofstream(target) << "old library";
  auto unchanged = [&] {
    std::ifstream in(target);
    return std::string(std::istreambuf_iterator<char>(in), {}) == "old library";
  };

  // 18 when the folder holds no PDZ file.
  EXPECT_EQ(WritePMZ(dir.path().c_str(), "lib"), 18) << "no PDZ file";
  EXPECT_TRUE(unchanged());

  WritePdz(dir, "a.pdz", 16, 1);
  std::ofstream(dir.file("b.pdz")) << "xyz";  // not a spectrum
  // 6 when one PDZ file cannot be read, even though a.pdz is good.
  EXPECT_EQ(WritePMZ(dir.path().c_str(), "lib"), 6) << "a PDZ file that cannot be read";
  EXPECT_TRUE(unchanged());

  // Slot 2 and null arguments answer 87, and a missing folder answers 3.
  EXPECT_EQ(WritePMZFile(2, dir.path().c_str(), "lib"), 87);
  EXPECT_EQ(WritePMZ(nullptr, "lib"), 87);
  EXPECT_EQ(WritePMZ(dir.path().c_str(), nullptr), 87);
  EXPECT_EQ(WritePMZ(dir.file("missing").c_str(), "lib"), 3);
  EXPECT_TRUE(unchanged());
  std::filesystem::remove(dir.file("b.pdz"));
  // With the unreadable file removed, the build succeeds and replaces the old target.
  ASSERT_EQ(WritePMZ(dir.path().c_str(), "lib"), 0);
  EXPECT_FALSE(unchanged());

  // Nothing but the target (and the PDZ file) is left in the folder.
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) names.push_back(entry.path().filename());
  // Sorted because directory order is unspecified. No temporary file is left.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"a.pdz", "lib.pmz"}));
}

}  // namespace
}  // namespace q5::test
