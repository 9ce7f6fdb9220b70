// Writing calibrations built in memory: the version-152 and version-101 layouts byte for byte, the
// line kinds of version 101, the back-scatter part of both, and failures that leave files alone.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "spectrum_library/calibration_file.h"
#include "spectrum_library/header_records.h"
#include "spectrum_library/library_info.h"
#include "tests/support/cfz_fixture.h"
#include "tests/support/temp_dir.h"

namespace q5::test::cfz {
namespace {

// Distinct bytes 1 to 16, so the slot's tube record can be found again at file offsets 24 to 39
// and matched against Build's expected file.
constexpr std::uint8_t kHeaderTube[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};

// Only slot A's tube is set and every other header field stays zero; the version-152 writer takes
// its tube record from this slot.
void SetSlotATube() {
  PDZ_Header header{};
  std::memcpy(&header.Tube, kHeaderTube, sizeof header.Tube);
  PDZ_Header_Update(0, &header);
}

// Builds two elements in memory: iron Ka1 and copper Kb1.
void BuildTwoInMemory() {
  // A null answer means no calibration was started, and the coefficient calls below would then
  // have no records to fill.
  ASSERT_NE(Update_LocalBS(2, -1), nullptr);
  const std::uint32_t iron = Code(26, 0);
  const std::uint32_t copper = Code(29, 2);
  const auto first = Coefficients({0.5, 0.25, 2.0, -1.0, 0.125});
  const auto second = Coefficients({-0.75, 4.0, 8.0, 0.0625, 3.5});
  // Both texts are "TIME", which makes the normaliser kind 0; that kind shows up as byte 6 of the
  // version-152 head.
  Update_LocalElemCoef(0, &iron, "TIME", first.data());
  Update_LocalElemCoef(1, &copper, "TIME", second.data());
}

// The answer is 0 on success and a system error code otherwise. The message defaults to null, so
// callers that do not need the text can leave it out.
std::uint32_t WriteTo(const std::string& path, VARIANT* message = nullptr) {
  return WriteCFZWError(path.c_str(), message);
}

TEST(CfzWriter, Version152IsWrittenByteForByte) {
  TempDir dir;
  SetSlotATube();
  BuildTwoInMemory();
  LoadComptonLines(17000.25, 18000.5);
  Q5Mode_Set(1);
  ASSERT_EQ(WriteTo(dir.file("out.cfz")), 0u);
  const std::vector<std::uint8_t> bytes = FileBytes(dir.file("out.cfz"));

  // 40 + 2 records of 10 bytes + 2 x 49 f64 + flag + count.
  ASSERT_EQ(bytes.size(), 850u);
  // Byte 2 holds 0x98 (152), byte 4 the record count 2, and byte 6 the normaliser kind 0.
  const std::vector<std::uint8_t> head(bytes.begin(), bytes.begin() + 8);
  EXPECT_EQ(head, (std::vector<std::uint8_t>{0x00, 0x00, 0x98, 0x00, 0x02, 0x00, 0x00, 0x00}));
  // Records start at offset 40. Iron's atomic number 26 sits at byte 4; the line is Ka1 (0) and
  // the text is dropped, so the other bytes are zero.
  const std::vector<std::uint8_t> firstRecord(bytes.begin() + 40, bytes.begin() + 50);
  EXPECT_EQ(firstRecord, (std::vector<std::uint8_t>{0, 0, 0, 0, 26, 0, 0, 0, 0, 0}));
  const std::vector<std::uint8_t> tube(bytes.begin() + 24, bytes.begin() + 40);
  EXPECT_EQ(tube, std::vector<std::uint8_t>(std::begin(kHeaderTube), std::end(kHeaderTube)));

  CalibrationFile expected;
  expected.version = 152;
  expected.kind = 0;
  expected.comptonStart = 17000.25;
  expected.comptonEnd = 18000.5;
  std::memcpy(expected.tube.data(), kHeaderTube, 16);
  expected.records = {Record{26, 0, "", Coefficients({0.5, 0.25, 2.0, -1.0, 0.125})},
                      Record{29, 2, "", Coefficients({-0.75, 4.0, 8.0, 0.0625, 3.5})}};
  // countAlways writes the back-scatter count after the flag even when it is 0, as this writer
  // does.
  expected.countAlways = true;
  EXPECT_EQ(bytes, Build(expected));
  EXPECT_EQ(CFZVersion(), 152);

  // Read back, every record's text is the normaliser's name.
  const ReadAnswer read = Read(dir.file("out.cfz"));
  ASSERT_EQ(read.result, 0);
  EXPECT_EQ(read.codes, (std::vector<std::uint32_t>{Code(26, 0), Code(29, 2)}));
  EXPECT_EQ(Equation(1), std::make_pair(std::u16string(u"TIME"), std::int16_t{0}));
  EXPECT_EQ(Equation(2), std::make_pair(std::u16string(u"TIME"), std::int16_t{0}));
}

// With Q5Mode off the writer produces the version-101 layout. Both Ka1 and Kb1 become line kind 1,
// so the exact line is lost.
TEST(CfzWriter, Version101WritesLineKindsAndF32Coefficients) {
  TempDir dir;
  BuildTwoInMemory();
  Q5Mode_Set(0);
  ASSERT_EQ(WriteTo(dir.file("old.cfz")), 0u);
  EXPECT_EQ(CFZVersion(), 101);

  CalibrationFile expected;
  expected.version = 101;
  expected.kind = 0;
  expected.records = {Record{26, 1, "", Coefficients({0.5, 0.25, 2.0, -1.0, 0.125})},
                      Record{29, 1, "", Coefficients({-0.75, 4.0, 8.0, 0.0625, 3.5})}};
  expected.countAlways = true;
  EXPECT_EQ(FileBytes(dir.file("old.cfz")), Build(expected));
}

TEST(CfzWriter, Version101LineKindIsKForKLinesAndLForTheRest) {
  TempDir dir;
  Q5Mode_Set(0);
  const std::uint16_t lines[] = {0, 1, 2, 3, 4, 5, 7, 14, 15, 17};
  const std::uint16_t kinds[] = {1, 1, 1, 1, 1, 2, 2, 2, 2, 2};
  ASSERT_NE(Update_LocalBS(std::size(lines), -1), nullptr);
  for (std::uint32_t k = 0; k < std::size(lines); ++k) {
    const std::uint32_t code = Code(40, lines[k]);
    // Zero coefficients are enough, since only the line kinds are checked.
    const auto none = Coefficients({});
    Update_LocalElemCoef(k, &code, "ROI", none.data());
  }
  ASSERT_EQ(WriteTo(dir.file("kinds.cfz")), 0u);
  const std::vector<std::uint8_t> bytes = FileBytes(dir.file("kinds.cfz"));
  ASSERT_GE(bytes.size(), 20 + 8 * std::size(lines));
  // "ROI" is neither TIME nor COMPTON, so the normaliser kind is 2.
  EXPECT_EQ(bytes[10], 2) << "normaliser kind";
  for (std::size_t k = 0; k < std::size(lines); ++k) {
    EXPECT_EQ(bytes[20 + 8 * k + 6], kinds[k]) << "line " << lines[k];
  }
}

TEST(CfzWriter, BackScatterMatrixSurvivesBothLayouts) {
  TempDir dir;
  CalibrationFile file = TwoElements(152);
  file.backScatter = TwoByTwoMatrix();
  Write(file, dir.file("bs.cfz"));
  ASSERT_EQ(Read(dir.file("bs.cfz")).result, 0);

  // Through a version-101 file (the reader steps over 6 bytes before the part) and back to 152.
  Q5Mode_Set(0);
  ASSERT_EQ(WriteTo(dir.file("bs101.cfz")), 0u);
  const std::vector<std::uint8_t> old = FileBytes(dir.file("bs101.cfz"));
  // 20 head bytes + 2 records × 8 + 2 × 49 coefficients × 6 = 624.
  const std::size_t partAt = 20 + 2 * 8 + 2 * 49 * 6;
  // After those 624 bytes come 6 bytes the reader steps over, a 2-byte flag, a 4-byte count and
  // two entries of 4 + 16 bytes: 624 + 52 = 676.
  ASSERT_EQ(old.size(), partAt + 6 + 2 + 4 + 2 * (4 + 16));
  // Six zero bytes, then the flag 1 as a little-endian u16.
  EXPECT_EQ(std::vector<std::uint8_t>(old.begin() + partAt, old.begin() + partAt + 8),
            (std::vector<std::uint8_t>{0, 0, 0, 0, 0, 0, 1, 0}));
  ASSERT_EQ(Read(dir.file("bs101.cfz")).result, 0);

  // The version-101 file carries no tube, so the 152 write takes it from slot A; that is why it
  // must be set first.
  SetSlotATube();
  Q5Mode_Set(1);
  ASSERT_EQ(WriteTo(dir.file("bs152.cfz")), 0u);
  CalibrationFile expected = file;
  // Equation texts are dropped whenever the version-152 layout is written.
  for (Record& record : expected.records) record.text.clear();
  std::memcpy(expected.tube.data(), kHeaderTube, 16);
  // The version-101 file carried the slot's Compton window, none of its own.
  expected.comptonStart = 0.0;
  expected.comptonEnd = 0.0;
  EXPECT_EQ(FileBytes(dir.file("bs152.cfz")), Build(expected));
}

TEST(CfzWriter, FailuresAnswerTheSystemErrorAndChangeNoFile) {
  TempDir dir;
  BuildTwoInMemory();
  Q5Mode_Set(0);
  VARIANT message;
  VariantInit(&message);
  // The folder does not exist. Win32 error 3 (path not found) is answered and the text is put in
  // the message as a BSTR.
  EXPECT_EQ(WriteTo(dir.file("missing/out.cfz"), &message), 3u);
  ASSERT_EQ(message.vt, VT_BSTR);
  EXPECT_GT(SysStringLen(message.bstrVal), 0u);
  EXPECT_EQ(CFZVersion(), 0) << "the version changes only with a written file";
  VariantClear(&message);
  // WriteCFZ fails the same way and also fills the message.
  EXPECT_EQ(WriteCFZ(dir.file("missing/out.cfz").c_str(), &message), 3u);
  EXPECT_EQ(message.vt, VT_BSTR);
  VariantClear(&message);
  // A null path with a null message answers 87, the Win32 invalid-parameter code.
  EXPECT_EQ(WriteCFZWError(nullptr, nullptr), 87u);

  // A folder cannot be replaced; the folder and its contents stay.
  std::filesystem::create_directory(dir.file("taken"));
  // Writing over a folder fails. The loop below then proves that only the folder remains in the
  // directory.
  EXPECT_NE(WriteTo(dir.file("taken")), 0u);
  EXPECT_TRUE(std::filesystem::is_directory(dir.file("taken")));
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    EXPECT_EQ(entry.path().filename(), "taken") << "no temporary file is left";
  }

  // WriteCFZ replaces a file like WriteCFZWError.
  ByteBuilder().bytes("old").writeTo(dir.file("same.cfz"));
  EXPECT_EQ(WriteCFZ(dir.file("same.cfz").c_str(), nullptr), 0u);
  EXPECT_EQ(Read(dir.file("same.cfz")).codes, (std::vector<std::uint32_t>{Code(26, 0), Code(29, 0)}));
}

}  // namespace
}  // namespace q5::test::cfz
