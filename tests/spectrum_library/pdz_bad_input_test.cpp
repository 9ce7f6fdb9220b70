// Files the reader cannot use: each answers its code and leaves the slot as a caller can rely on,
// and no file, however cut short, makes the reader fail to stop or touch memory outside the slots.
#include <filesystem>

#include "tests/spectrum_library/pdz_test_support.h"

namespace q5::test::pdz {
namespace {

constexpr std::uint32_t kRefused = 0xFFFF;

// A slot that a previous read filled: 4 channels 11, 12, 13, 14.
void FillSlot(const TempDir& dir, std::uint32_t slot) {
  ASSERT_EQ(ReadPDZFile(
                slot, WriteFile(dir, InstrumentFile(Header(23, 4), Extended(), {11, 12, 13, 14}), "good.pdz").c_str()),
            0u);
}

const std::vector<std::uint32_t> kFilledCounts = {11, 12, 13, 14};

std::vector<std::uint8_t> EmptiedHeader() {
  Record h(hdr::kSize);
  h.i16(hdr::kFormatVersion, -1);
  return h.bytes();
}

ByteBuilder DualFile(std::int16_t channels) {
  ByteBuilder file = InstrumentFile(Header(23, channels), Extended(), Counts(static_cast<std::size_t>(channels), 5), 2);
  AppendDualBlock(file, Extended(2), Record(tube::kSize), Record(12), Counts(static_cast<std::size_t>(channels), 50));
  return file;
}

struct RefusalCase {
  const char* name;
  std::vector<std::uint8_t> bytes;
  std::uint32_t code;
  bool headerEmptied;  // else the header holds the 192 bytes of the file
};

TEST(PdzBadInput, RefusedFilesAnswerTheirCodeAndEmptyTheSlot) {
  Version17 v17Huge;
  v17Huge.numChannels = 9000;
  Version17 v17Four;
  const RefusalCase cases[] = {
      {"empty file", {}, 38, true},
      {"one byte", {1}, 38, true},
      {"header cut short", Truncated(InstrumentFile(Header(23, 4), Extended(), {1, 2, 3, 4}), 100), 38, true},
      {"version 16", OlderFile(Header(16, 4), {1, 2, 3, 4}).data(), kRefused, false},
      {"version -3", InstrumentFile(Header(-3, 4), Extended(), {1, 2, 3, 4}).data(), kRefused, false},
      {"9000 channels", InstrumentFile(Header(23, 9000), Extended(), {}).data(), 13, true},
      {"-5 channels", InstrumentFile(Header(23, -5), Extended(), {}).data(), 13, true},
      {"9000 channels, version 19", OlderFile(Header(19, 9000), {}).data(), 13, true},
      {"9000 channels, version 17", Version17File(v17Huge, {}).data(), 13, true},
      {"version 17 fields cut short", Truncated(Version17File(v17Four, {1, 2, 3, 4}), 195), 38, false},
      {"extended header cut short", Truncated(InstrumentFile(Header(23, 4), Extended(), {}), 300), 38, false},
  };
  TempDir dir;
  for (const RefusalCase& c : cases) {
    SCOPED_TRACE(c.name);
    FillSlot(dir, 0);
    EXPECT_EQ(ReadPDZ(WriteFile(dir, c.bytes).c_str()), c.code);
    if (c.headerEmptied)
      EXPECT_EQ(HeaderBytes(0), EmptiedHeader());
    else
      EXPECT_EQ(SlotHeader(0).FormatVersion, static_cast<std::int16_t>(c.bytes[2] | c.bytes[3] << 8));
    EXPECT_EQ(ExtendedBytes(0), Record(ext::kSize).bytes());
    EXPECT_EQ(SlotCounts(0, 4), kFilledCounts);
  }
}

TEST(PdzBadInput, Version16KeepsTheHeaderItRead) {
  TempDir dir;
  FillSlot(dir, 0);
  const Record header = Header(16, 4);
  EXPECT_EQ(ReadPDZ(WriteFile(dir, OlderFile(header, {1, 2, 3, 4})).c_str()), kRefused);
  EXPECT_EQ(HeaderBytes(0), header.bytes());
}

TEST(PdzBadInput, FilesThatCannotBeOpenedOrNamed) {
  TempDir dir;
  std::filesystem::create_directory(dir.path() / "folder");
  FillSlot(dir, 1);
  EXPECT_EQ(ReadPDZFile(1, dir.file("missing.pdz").c_str()), 2u);
  EXPECT_EQ(HeaderBytes(1), EmptiedHeader());
  EXPECT_EQ(ReadPDZFile(1, dir.file("nowhere/missing.pdz").c_str()), 3u);
  EXPECT_EQ(ReadPDZFile(1, dir.file("folder").c_str()), 5u);
  EXPECT_EQ(SlotCounts(1, 4), kFilledCounts);

  // A bad slot or path changes nothing.
  FillSlot(dir, 0);
  const auto before = HeaderBytes(0);
  EXPECT_EQ(ReadPDZFile(2, dir.file("good.pdz").c_str()), 87u);
  EXPECT_EQ(ReadPDZFile(0, nullptr), 87u);
  EXPECT_EQ(HeaderBytes(0), before);
  EXPECT_EQ(TextOf(PDZ_AlloyList), u"");
}

TEST(PdzBadInput, ShortCountsOrDualBlockFail) {
  Version17 v17;
  const ByteBuilder v17File = Version17File(v17, {1, 2, 3, 4});
  const ByteBuilder dual = DualFile(4);
  // The whole counts before the end of the file stay in the slot.
  const struct {
    const char* name;
    std::vector<std::uint8_t> bytes;
    std::vector<std::uint32_t> counts;
  } cases[] = {
      {"instrument counts", Truncated(InstrumentFile(Header(23, 4), Extended(), {1, 2, 3, 4}), 358 + 15), {1, 2, 3, 0}},
      {"older counts", Truncated(OlderFile(Header(19, 4), {1, 2, 3, 4}), 245), {1, 2, 3, 0}},
      {"version 17 counts", Truncated(v17File, v17File.size() - 1), {1, 2, 3, 0}},
      // Slot A held the first spectrum (5, 12, 19, 26) when the second one was cut short.
      {"dual block", Truncated(dual, dual.size() - 1), {50, 57, 64, 26}},
  };
  TempDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ReadPDZ(WriteFile(dir, c.bytes).c_str()), 38u);
    EXPECT_EQ(SlotCounts(0, 4), c.counts);
  }
}

// Every length of each layout: the read succeeds exactly when the file holds all that is required,
// and never reaches outside the slots (the sanitizers watch).
TEST(PdzBadInput, EveryCutOfEveryLayout) {
  Version17 v17;
  v17.startKeV = 0.01;  // tube floats read
  Trailer trailer = Trailer().count(1).alloy(u"Fe", 70.5f).count(1).result(1, u"Fe", 1.0f, 2.0f).text(u"x");
  ByteBuilder dualWithTrailer = DualFile(4);
  const std::size_t dualEnd = dualWithTrailer.size();
  const std::size_t firstSpectrumEnd = 358 + 4 * 4;
  dualWithTrailer.bytes(trailer.bytes());
  const ByteBuilder v19 = OlderFile(Header(19, 4), {1, 2, 3, 4});
  const ByteBuilder v18 = OlderFile(Header(18, 4), {1, 2, 3, 4}, 226);
  const ByteBuilder v17File = Version17File(v17, {1, 2, 3, 4});
  const struct {
    const char* name;
    const ByteBuilder& file;
    std::size_t required[2];  // by slot: slot B reads only the first spectrum of a dual file
  } layouts[] = {
      {"dual with trailer", dualWithTrailer, {dualEnd, firstSpectrumEnd}},
      {"version 19", v19, {v19.size(), v19.size()}},
      {"version 18", v18, {v18.size(), v18.size()}},
      {"version 17", v17File, {v17File.size(), v17File.size()}},
  };
  TempDir dir;
  for (const auto& layout : layouts) {
    for (std::uint32_t slot : {0u, 1u}) {
      for (std::size_t n = 0; n <= layout.file.size(); ++n) {
        SCOPED_TRACE(testing::Message() << layout.name << ", slot " << slot << ", " << n << " bytes");
        const std::uint32_t code = ReadPDZFile(slot, WriteFile(dir, Truncated(layout.file, n)).c_str());
        EXPECT_EQ(code == 0, n >= layout.required[slot]) << code;
      }
    }
  }
}

}  // namespace
}  // namespace q5::test::pdz
