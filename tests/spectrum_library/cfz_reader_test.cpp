// Reading calibration files of every version: fields, element codes, equation texts, the L-beta rule
// of version 101, the back-scatter part, and the element-code array handed to the caller.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "spectrum_library/calibration_file.h"
#include "spectrum_library/chemistry.h"
#include "spectrum_library/element_lines.h"
#include "spectrum_library/header_records.h"
#include "spectrum_library/library_info.h"
#include "tests/spectrum_library/energy_table_fixture.h"
#include "tests/support/cfz_fixture.h"
#include "tests/support/srz_fixture.h"
#include "tests/support/temp_dir.h"

namespace q5::test::cfz {
namespace {

constexpr std::uint8_t kHeaderTube[16] = {0, 0, 0xC8, 0x41, 0, 0, 0x20, 0x41, 50, 10, 0, 1, 2, 0, 0, 1};

// Spectrum A's header with the Compton window and tube record the reader and writer take from it.
void SetSlotA(double comptonStart, double comptonEnd, std::uint16_t lBetaMask = 0) {
  PDZ_Header header{};
  header.NumChannels = 2048;
  header.eVCh = 20.0;
  header.Compton_Start = comptonStart;
  header.Compton_End = comptonEnd;
  header.LBetaMask = lBetaMask;
  std::memcpy(&header.Tube, kHeaderTube, sizeof header.Tube);
  PDZ_Header_Update(0, &header);
}

// The file the library writes with Q5Mode on for `file`'s contents: texts dropped, slot A's tube,
// the count behind the back-scatter flag even when it is 0.
CalibrationFile AsWritten152(CalibrationFile file, double comptonStart, double comptonEnd) {
  file.version = 152;
  file.comptonStart = comptonStart;
  file.comptonEnd = comptonEnd;
  std::memcpy(file.tube.data(), kHeaderTube, 16);
  for (Record& record : file.records) record.text.clear();
  file.countAlways = true;
  file.withBackScatterPart = true;
  if (file.backScatter.count < 2) {
    file.backScatter.count = 0;
    file.backScatter.entries.clear();
  }
  return file;
}

std::vector<std::uint8_t> WrittenBack(const TempDir& dir) {
  Q5Mode_Set(1);
  VARIANT message;
  VariantInit(&message);
  EXPECT_EQ(WriteCFZWError(dir.file("back.cfz").c_str(), &message), 0u);
  VariantClear(&message);
  return FileBytes(dir.file("back.cfz"));
}

struct VersionCase {
  std::uint16_t fileVersion;
  std::uint16_t heldVersion;
  bool ownComptonWindow;
  bool tubeBlock;
  std::uint16_t ruleFlag;
  const char16_t* firstText;
};

TEST(CfzReader, EveryVersionReadsItsFieldsAndWritesBackUnchanged) {
  const VersionCase cases[] = {
      {152, 152, true, true, 0, u"FeKa1*1.5"},
      {151, 152, true, false, 0, u"FeKa1*1.5"},
      {150, 150, false, false, 0, u"FeKa1*1.5"},
      {101, 101, false, false, 0xFFFF, u"COMPTON"},
  };
  for (const VersionCase& c : cases) {
    SCOPED_TRACE(c.fileVersion);
    TempDir dir;
    SetSlotA(1000.0, 2000.0);
    CalibrationFile file = TwoElements(c.fileVersion);
    if (c.fileVersion == 101) {
      for (Record& record : file.records) record.line = 1;  // K line kind
    }
    Write(file, dir.file("in.cfz"));

    const ReadAnswer read = Read(dir.file("in.cfz"));
    ASSERT_EQ(read.result, 0);
    EXPECT_EQ(read.count, 2);
    EXPECT_EQ(read.flag, c.ruleFlag);
    EXPECT_EQ(read.lowerBound, 1);
    EXPECT_EQ(read.codes, (std::vector<std::uint32_t>{Code(26, 0), Code(24, 0)}));
    EXPECT_EQ(CFZVersion(), c.heldVersion);
    EXPECT_EQ(IsCFZQ5Mode(), c.heldVersion == 152 ? 1u : 0u);
    EXPECT_EQ(CFZChemDivisiorIndex(), 1);
    EXPECT_EQ(CFZCompton_Start(), c.ownComptonWindow ? 17500.0 : 1000.0);
    EXPECT_EQ(CFZCompton_End(), c.ownComptonWindow ? 18500.0 : 2000.0);
    XRayTubeSettings tube;
    std::memset(&tube, 0xAA, sizeof tube);
    EXPECT_EQ(CFZXRay_Settings(&tube), &tube);
    std::array<std::uint8_t, 16> tubeBytes;
    std::memcpy(tubeBytes.data(), &tube, 16);
    const std::array<std::uint8_t, 16> noTube{};
    EXPECT_EQ(tubeBytes, c.tubeBlock ? file.tube : noTube);
    EXPECT_EQ(Equation(1),
              std::make_pair(std::u16string(c.firstText), static_cast<std::int16_t>(c.fileVersion == 101 ? 1 : 2)));
    EXPECT_EQ(Equation(2), std::make_pair(std::u16string(u"COMPTON"), std::int16_t{1}));

    // Written back with Q5Mode on, the coefficients, codes and window come out as read.
    CalibrationFile expected = file;
    expected.records[0].line = 0;
    expected.records[1].line = 0;
    EXPECT_EQ(WrittenBack(dir), Build(AsWritten152(expected, CFZCompton_Start(), CFZCompton_End())));
  }
}

// The smallest version-151 file, typed byte by byte: one element, its record of 6 bytes right after
// the Compton window (no tube record, no gap), no back-scatter matrix.
TEST(CfzReader, LiteralVersion151Bytes) {
  TempDir dir;
  using namespace std::string_literals;
  const std::string bytes =
      "\x00\x00\x97\x00"s                  // version 151
      "\x01\x00\x01\x00"s                  // n 1, kind 1 (Compton)
      "\x00\x00\x00\x00\x00\x40\x8F\x40"s  // 1000.0 eV
      "\x00\x00\x00\x00\x00\x40\x9F\x40"s  // 2000.0 eV
      "\x1D\x00\x02\x00\x03\x00"
      "ROI"s                               // Cu Kb1, text "ROI"
      "\x00\x00\x00\x00\x00\x00\xF8\x3F"s  // coefficient 0: 1.5
      + std::string(48 * 8, '\0')          // the other 48
      + "\x00\x00"s;                       // no back-scatter
  ByteBuilder file;
  file.bytes(bytes);
  file.writeTo(dir.file("v151.cfz"));
  const ReadAnswer read = Read(dir.file("v151.cfz"));
  ASSERT_EQ(read.result, 0);
  EXPECT_EQ(read.codes, std::vector<std::uint32_t>{Code(29, 2)});
  EXPECT_EQ(CFZVersion(), 152);
  EXPECT_EQ(CFZCompton_Start(), 1000.0);
  EXPECT_EQ(CFZCompton_End(), 2000.0);
  EXPECT_EQ(Equation(1), std::make_pair(std::u16string(u"ROI"), std::int16_t{2}));
  XRayTubeSettings tube;
  std::memset(&tube, 0xAA, sizeof tube);
  CFZXRay_Settings(&tube);
  const XRayTubeSettings zero{};
  EXPECT_EQ(std::memcmp(&tube, &zero, sizeof tube), 0) << "a version-151 file has no tube record";

  const std::vector<std::uint8_t> back = WrittenBack(dir);
  ASSERT_EQ(back.size(), 40u + 10 + 392 + 6);
  double first = 0.0;
  std::memcpy(&first, back.data() + 50, 8);
  EXPECT_EQ(first, 1.5);
}

TEST(CfzReader, Version101LLinesFollowTheLBetaListAndMask) {
  CurrentFolder folder;
  ASSERT_EQ(LoadTable(folder, TableRows(82, {})), 0u);
  folder.write("ZELParam.ini", "\"L Beta Lines\"\n2\n74\n82\nGain Lines\n1\n26\n");
  static SAFEARRAY* lBetaList = nullptr;  // the library keeps the variable's address
  ElementLine gains[101] = {};
  ASSERT_EQ(ReadZELParams(folder.file("ZELParam.ini").c_str(), &lBetaList, gains), 0xFFFF);

  CalibrationFile file;
  file.version = 101;
  for (const auto& [z, kind] : {std::pair{82, 2}, {74, 2}, {29, 1}, {50, 2}, {30, 9}}) {
    Record record;
    record.z = static_cast<std::uint16_t>(z);
    record.line = static_cast<std::uint16_t>(kind);
    file.records.push_back(record);
  }
  Write(file, folder.file("old.cfz"));

  struct MaskCase {
    std::uint16_t mask;
    std::uint16_t leadLine;
    std::uint16_t tungstenLine;
  };
  for (const MaskCase& c : {MaskCase{0b10, 7, 5}, MaskCase{0b01, 5, 7}, MaskCase{0, 5, 5}}) {
    SCOPED_TRACE(c.mask);
    SetSlotA(0, 0, c.mask);
    const ReadAnswer read = Read(folder.file("old.cfz"));
    ASSERT_EQ(read.result, 0);
    EXPECT_EQ(read.flag, 0xFFFF);
    EXPECT_EQ(read.codes, (std::vector<std::uint32_t>{Code(82, c.leadLine), Code(74, c.tungstenLine), Code(29, 0),
                                                      Code(50, 5), Code(30, 9)}));
  }
}

TEST(CfzReader, BackScatterMatrixOfEveryLayoutReadsAndWritesBack) {
  for (std::uint16_t version : {152, 150}) {
    SCOPED_TRACE(version);
    TempDir dir;
    SetSlotA(1000.0, 2000.0);
    CalibrationFile file = TwoElements(version);
    file.backScatter = TwoByTwoMatrix();
    file.blanks = 5;
    Write(file, dir.file("bs.cfz"));
    ASSERT_EQ(Read(dir.file("bs.cfz")).result, 0);
    EXPECT_EQ(WrittenBack(dir), Build(AsWritten152(file, CFZCompton_Start(), CFZCompton_End())));
  }
}

TEST(CfzReader, MissingBackScatterTailReadsAsNoMatrix) {
  struct TailCase {
    std::uint16_t version;
    BackScatter backScatter;
    bool withPart;
  };
  const TailCase cases[] = {
      {152, {}, false},         // the file ends after its coefficients
      {150, {}, false},         // ... after the gap before the part
      {152, {1, 1, {}}, true},  // one entry: never read
      {152, {1, -5, {}}, true},
  };
  for (const TailCase& c : cases) {
    TempDir dir;
    CalibrationFile file = TwoElements(c.version);
    file.backScatter = c.backScatter;
    file.withBackScatterPart = c.withPart;
    Write(file, dir.file("tail.cfz"));
    ASSERT_EQ(Read(dir.file("tail.cfz")).result, 0) << c.version;
    // Written back, the flag stays as read and the count is that of the entries held: none.
    const std::vector<std::uint8_t> back = WrittenBack(dir);
    ASSERT_GE(back.size(), 6u);
    const std::vector<std::uint8_t> part(back.end() - 6, back.end());
    EXPECT_EQ(part, (std::vector<std::uint8_t>{static_cast<std::uint8_t>(c.backScatter.flag), 0, 0, 0, 0, 0}));
  }
}

TEST(CfzReader, CallersArrayIsReplacedOrNulledAndALockedOneRefused) {
  TempDir dir;
  Write(TwoElements(152), dir.file("two.cfz"));
  CalibrationFile empty = TwoElements(152);
  empty.records.clear();
  Write(empty, dir.file("empty.cfz"));

  SAFEARRAY* codes = SafeArrayCreateVector(VT_I4, 1, 7);
  std::int16_t count = -1;
  std::uint16_t flag = 1;
  ASSERT_EQ(ReadCoef(dir.file("two.cfz").c_str(), &count, &flag, &codes, 0), 0);
  ASSERT_NE(codes, nullptr);
  EXPECT_EQ(codes->rgsabound[0].cElements, 2u);

  // A locked array cannot be destroyed: nothing is read and nothing changes.
  SafeArrayLock(codes);
  SAFEARRAY* const locked = codes;
  count = -1;
  EXPECT_EQ(ReadCoef(dir.file("empty.cfz").c_str(), &count, &flag, &codes, 0), -1);
  EXPECT_EQ(codes, locked);
  EXPECT_EQ(count, -1);
  EXPECT_EQ(Equation(1).first, u"FeKa1*1.5");
  SafeArrayUnlock(codes);

  // No elements: the old array is destroyed and the caller's variable left null.
  EXPECT_EQ(ReadCoef(dir.file("empty.cfz").c_str(), &count, &flag, &codes, 0), 0);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(codes, nullptr);
  EXPECT_EQ(Equation(1), std::make_pair(std::u16string(), std::int16_t{2}));

  // Null outputs are skipped.
  EXPECT_EQ(ReadCoef(dir.file("two.cfz").c_str(), nullptr, nullptr, nullptr, 0), 0);
  EXPECT_EQ(CFZVersion(), 152);
}

TEST(CfzReader, OtherKindsReadSortFilesAndAnswerTheirCodes) {
  TempDir dir;
  Write(TwoElements(152), dir.file("cal.cfz"));
  ASSERT_EQ(Read(dir.file("cal.cfz")).result, 0);
  srz::Build(srz::Stainless51()).writeTo(dir.file("sort.srz"));
  const srz::SortFile sort = srz::Stainless51();
  std::vector<std::uint32_t> expected;
  for (const srz::Element& element : sort.elements) expected.push_back(Code(element.z, element.line));

  const ReadAnswer read = Read(dir.file("sort.srz"), 1);
  ASSERT_EQ(read.result, 0);
  EXPECT_EQ(read.count, static_cast<std::int16_t>(expected.size()));
  EXPECT_EQ(read.flag, 0);
  EXPECT_EQ(read.codes, expected);
  // The calibration is left as it was.
  EXPECT_EQ(Equation(1).first, u"FeKa1*1.5");
  EXPECT_EQ(Read(dir.file("cal.cfz"), 2).result, -1) << "a calibration file is no sort file";
}

}  // namespace
}  // namespace q5::test::cfz
