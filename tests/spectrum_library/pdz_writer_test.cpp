// Writing a slot as a PDZ file: the exact bytes of both layouts, what the slot keeps, and that a
// write that fails leaves the file that was there before.
#include <signal.h>
#include <sys/resource.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "tests/spectrum_library/pdz_test_support.h"

namespace q5::test::pdz {
namespace {

// The whole file as bytes. If the file cannot be opened, the stream yields nothing and the vector
// is empty.
std::vector<std::uint8_t> FileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<std::uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Entries directly in the folder, in iteration order and unsorted. The tests use this to see that
// no extra file is left behind.
std::vector<std::string> Names(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename());
  return names;
}

// The extended header and counts of a slot, set as the acquisition sets them.
void LoadSlot(std::uint32_t slot, const Record& extended, const std::vector<std::uint32_t>& counts) {
  // Copies the record's bytes into the struct and hands it to the slot. Counts go in from channel
  // 1 upward, as PDZSpec_Set is called with c + 1.
  PDZ_ExtendedHeader e{};
  std::memcpy(&e, extended.bytes().data(), sizeof e);
  PDZ_ExtendedHeader_Update(slot, &e);
  for (std::size_t c = 0; c < counts.size(); ++c) PDZSpec_Set(slot, static_cast<std::uint32_t>(c + 1), counts[c]);
}

// A header as the program hands it over: an old assay time, the tube's times-two byte set.
Record CallerHeader(std::int16_t channels) {
  // The old assay time and the tube bytes let the tests see which fields the writer replaces and
  // which it keeps.
  Record h = Header(21, channels);
  h.record(hdr::kAssayTime, SystemTime(2001, 1, 1, 1, 0, 0, 0, 0));
  h.u8(hdr::kTube + tube::kExtActuals, 0).u8(hdr::kTube + tube::kTimes2, 0xFF);
  return h;
}

struct WriteCase {
  std::uint32_t slot;
  std::int16_t channels;
};
// The cases cover both slots, zero channels, and 8192 channels. The next value, 8193, is refused
// further down.
constexpr WriteCase kWriteCases[] = {{0, 2048}, {1, 4}, {0, 0}, {1, 8192}};

// Mode 1 selects the version-23 layout. The file and the slot header carry version 23 and the
// fixed clock's time, while the const caller struct keeps 21.
TEST(PdzWriter, InstrumentModeWritesVersion23) {
  FixedClock clock;
  TempDir dir;
  Q5Mode_Set(1);
  for (const WriteCase& c : kWriteCases) {
    SCOPED_TRACE(testing::Message() << "slot " << c.slot << ", " << c.channels << " channels");
    // A seed near the top of the unsigned range gives counts that need all 32 bits to survive the
    // write.
    const auto counts = Counts(static_cast<std::size_t>(c.channels), 0xFFFFFFF0u + c.slot);
    LoadSlot(c.slot, Extended(3), counts);
    const Record header = CallerHeader(c.channels);
    const PDZ_Header callerCopy = ToHeader(header);
    ASSERT_EQ(WritePDZFile(c.slot, &callerCopy, dir.file("out.pdz").c_str()), 0u);

    Record expectedHeader = header;
    // Apart from these two fields, the written header is byte for byte what the caller passed.
    expectedHeader.i16(hdr::kFormatVersion, 23).record(hdr::kAssayTime, FixedClock::Now());
    EXPECT_EQ(FileBytes(dir.file("out.pdz")), InstrumentFile(expectedHeader, Extended(3), counts).data());
    EXPECT_EQ(HeaderBytes(c.slot), expectedHeader.bytes());
    EXPECT_EQ(callerCopy.FormatVersion, 21);
  }
}

// Mode 0 selects the older version-19 layout, with the same cases as the instrument test.
TEST(PdzWriter, OutsideInstrumentModeWritesVersion19) {
  FixedClock clock;
  TempDir dir;
  Q5Mode_Set(0);
  for (const WriteCase& c : kWriteCases) {
    SCOPED_TRACE(testing::Message() << "slot " << c.slot << ", " << c.channels << " channels");
    const auto counts = Counts(static_cast<std::size_t>(c.channels), 1000 + c.slot);
    LoadSlot(c.slot, Extended(3), counts);
    const Record header = CallerHeader(c.channels);
    const PDZ_Header callerCopy = ToHeader(header);
    ASSERT_EQ(WritePDZFile(c.slot, &callerCopy, dir.file("out.pdz").c_str()), 0u);

    // The older header keeps the extended header's essentials; the assay time gives way to counts.
    Record expectedHeader = header;
    // In this layout the ExtActuals byte becomes 0xFF instead of the caller's 0.
    expectedHeader.i16(hdr::kFormatVersion, 19).u8(hdr::kTube + tube::kExtActuals, 0xFF);
    expectedHeader.u32(hdr::kAssayTime, 3000).u32(hdr::kAssayTime + 4, 2700);
    expectedHeader.u32(hdr::kAssayTime + 8, 150000).u32(hdr::kAssayTime + 12, 135000);
    expectedHeader.f64(hdr::kDurationSec, 30.5).i16(hdr::kDetectorTempRaw, -70).u16(hdr::kAmbientTempRaw, 251);
    // The expected file is the older layout of header and counts, padded with zeros to 250 bytes.
    // That padding only matters for the 0- and 4-channel cases.
    ByteBuilder expected = OlderFile(expectedHeader, counts);
    expected.padTo(250);  // the zeros written first reach past the counts of a short spectrum
    EXPECT_EQ(FileBytes(dir.file("out.pdz")), expected.data());
    EXPECT_EQ(HeaderBytes(c.slot), expectedHeader.bytes());
    EXPECT_EQ(callerCopy.FormatVersion, 21);
  }
}

// A round trip into slot 1 for both layouts. The counts survive, and the version shows the layout.
// Reading sets Q5Mode to -1 for an instrument file and to 0 for an older one.
TEST(PdzWriter, WrittenFilesReadBack) {
  TempDir dir;
  for (bool instrument : {true, false}) {
    SCOPED_TRACE(instrument ? "instrument layout" : "older layout");
    Q5Mode_Set(instrument ? 1 : 0);
    const auto counts = Counts(2048, 5);
    LoadSlot(0, Extended(2), counts);
    const PDZ_Header callerCopy = ToHeader(CallerHeader(2048));
    ASSERT_EQ(WritePDZ(&callerCopy, dir.file("round.pdz").c_str()), 0u);
    ASSERT_EQ(ReadPDZFile(1, dir.file("round.pdz").c_str()), 0u);
    EXPECT_EQ(SlotCounts(1, 2048), counts);
    EXPECT_EQ(SlotHeader(1).FormatVersion, instrument ? 23 : 19);
    EXPECT_EQ(Q5Mode_Get(), instrument ? -1 : 0);
    const PDZ_ExtendedHeader e = SlotExtended(1);
    EXPECT_EQ(e.RawCounts_Accum, 100000u);
    // The packet time read back differs by layout: 500 for the instrument layout, 1000 for the
    // older one.
    EXPECT_EQ(e.PacketTimeMs, instrument ? 500u : 1000u);
  }
}

// Every bad argument answers 87 before anything is touched: the slot-0 header stays the same
// bytes, and the folder stays empty.
TEST(PdzWriter, RefusesBadArgumentsWithoutTouchingAnything) {
  TempDir dir;
  FixedClock clock;
  const PDZ_Header good = ToHeader(CallerHeader(4));
  PDZ_Header tooMany = good;
  // One past the 8192 channels that the write cases above accept.
  tooMany.NumChannels = 8193;
  PDZ_Header negative = good;
  negative.NumChannels = -1;
  const std::string path = dir.file("out.pdz");
  const struct {
    const char* name;
    std::uint32_t slot;
    const PDZ_Header* header;
    const char* path;
  } cases[] = {
      {"slot 2", 2, &good, path.c_str()},
      {"no header", 0, nullptr, path.c_str()},
      {"no path", 0, &good, nullptr},
      {"8193 channels", 0, &tooMany, path.c_str()},
      {"-1 channels", 0, &negative, path.c_str()},
  };
  const auto before = HeaderBytes(0);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(WritePDZFile(c.slot, c.header, c.path), 87u);
    EXPECT_EQ(HeaderBytes(0), before);
    EXPECT_TRUE(Names(dir.path()).empty());
  }
  // A path inside a folder that does not exist answers 3 rather than the argument error.
  EXPECT_EQ(WritePDZ(&good, dir.file("nowhere/out.pdz").c_str()), 3u);
}

// A good file is written first, so that a failed second write has something to keep.
TEST(PdzWriter, FailedWriteKeepsThePreviousFile) {
  TempDir dir;
  Q5Mode_Set(1);
  const std::string path = dir.file("sample.pdz");
  LoadSlot(0, Extended(), Counts(2048, 1));
  const PDZ_Header header = ToHeader(CallerHeader(2048));
  ASSERT_EQ(WritePDZ(&header, path.c_str()), 0u);
  const auto previous = FileBytes(path);

  // The file-size limit makes the system refuse the write half-way, as a full disk would.
  LoadSlot(0, Extended(), Counts(2048, 999));
  ::signal(SIGXFSZ, SIG_IGN);
  // The saved limit is restored right after the write, so later writes and tests run without it.
  rlimit saved{};
  ::getrlimit(RLIMIT_FSIZE, &saved);
  rlimit small = saved;
  // 4096 bytes is below the 8192 bytes of the 2048 counts alone, so the second write cannot
  // finish.
  small.rlim_cur = 4096;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  const std::uint32_t code = WritePDZ(&header, path.c_str());
  ::setrlimit(RLIMIT_FSIZE, &saved);
  // The write answers 112, the old bytes remain, and no temporary file is left beside sample.pdz.
  EXPECT_EQ(code, 112u);
  EXPECT_EQ(FileBytes(path), previous);
  EXPECT_EQ(Names(dir.path()), std::vector<std::string>{"sample.pdz"});

  // A folder where the file should go is no file to replace.
  std::filesystem::create_directory(dir.path() / "folder.pdz");
  // An existing folder at the target path answers 5 and stays a folder. The folder then holds only
  // sample.pdz and folder.pdz.
  EXPECT_EQ(WritePDZ(&header, dir.file("folder.pdz").c_str()), 5u);
  EXPECT_TRUE(std::filesystem::is_directory(dir.path() / "folder.pdz"));
  EXPECT_EQ(Names(dir.path()).size(), 2u);
}

}  // namespace
}  // namespace q5::test::pdz
