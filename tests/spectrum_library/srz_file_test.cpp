// Sort files: every version read from fixtures built byte by byte, the table's accessors, and bad
// files that must leave no table behind.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "platform/oleaut/oleaut.h"
#include "spectrum_library/calibration_file.h"
#include "spectrum_library/element_lines.h"
#include "spectrum_library/energy_table.h"
#include "spectrum_library/header_records.h"
#include "spectrum_library/sort_file.h"
#include "tests/support/srz_fixture.h"
#include "tests/support/temp_dir.h"

namespace q5::test::srz {
namespace {

// The fields start at values the reader is not expected to leave behind, -7 and 0x1234, so a test
// can tell whether ReadCoef wrote the count and the flag; BadFilesLeaveNoTable relies on count
// staying -7.
struct ReadResult {
  std::int16_t answer = 0;
  std::int16_t count = -7;
  std::uint16_t flag = 0x1234;
  std::vector<std::int32_t> codes;
};

// Passes the path to ReadCoef with a final argument of 1 and turns the returned SAFEARRAY of line
// codes into a vector, destroying the array afterwards; when no array comes back, codes stays
// empty.
ReadResult ReadSort(const std::string& path) {
  ReadResult r;
  SAFEARRAY* codes = nullptr;
  r.answer = ReadCoef(path.c_str(), &r.count, &r.flag, &codes, 1);
  if (codes != nullptr) {
    const auto* values = static_cast<const std::int32_t*>(codes->pvData);
    // The array is read as one dimension of 32-bit codes, its length taken from the first bound.
    r.codes.assign(values, values + codes->rgsabound[0].cElements);
    SafeArrayDestroy(codes);
  }
  return r;
}

// Every call writes to the same grades.srz in the folder, so a later read replaces the file an
// earlier one used.
ReadResult ReadSort(const TempDir& dir, const ByteBuilder& file) {
  const std::string path = dir.file("grades.srz");
  file.writeTo(path);
  return ReadSort(path);
}

// Packs the atomic number into the low 16 bits and the line kind above them, e.g. Code(24, 5) = 24
// | 5 << 16 = 327704.
std::int32_t Code(std::int32_t z, std::int32_t line) { return z | (line << 16); }

// Grades and fields are counted from 1: fields 1 and 2 are the two texts and field 3 the grade
// name, as the tests below show. The text is copied before VariantClear frees the BSTR.
std::u16string ChemName(std::uint32_t grade, std::uint32_t field) {
  VARIANT text;
  VariantInit(&text);
  SRZChemName(grade, field, &text);
  std::u16string value(q5::oleaut::View(text.bstrVal));
  EXPECT_EQ(text.vt, VT_BSTR);
  VariantClear(&text);
  return value;
}

// Unlike ChemName this does not check the VARIANT's type; an empty answer compares as an empty
// string.
std::u16string PdzName(std::uint32_t grade) {
  VARIANT text;
  VariantInit(&text);
  SRZPDZName(grade, &text);
  std::u16string value(q5::oleaut::View(text.bstrVal));
  VariantClear(&text);
  return value;
}

TEST(SrzFile, Version51ReadsCountsTextsAndRanges) {
  TempDir dir;
  SortFile file = Stainless51();
  file.grades[1].name = "ss316 \xE9l\xE8ve";  // Windows-1252 e-acute and e-grave
  const ReadResult r = ReadSort(dir, Build(file));
  ASSERT_EQ(r.answer, 0);
  EXPECT_EQ(r.count, 3);
  EXPECT_EQ(r.flag, 0);
  EXPECT_EQ(r.codes, (std::vector<std::int32_t>{Code(26, 0), Code(24, 0), Code(28, 0)}));
  // Each accessor reports the table just loaded: its version, 1 for the Q5 mode of version 51,
  // three grades and base element 1.
  EXPECT_EQ(SRZVersion(), 51);
  EXPECT_EQ(IsSRZQ5Mode(), 1u);
  EXPECT_EQ(SRZNumSamples(), 3);
  EXPECT_EQ(SRZBaseElemIndex(), 1);

  EXPECT_EQ(ChemName(1, 1), u"Text A1");
  EXPECT_EQ(ChemName(1, 2), u"Text B1");
  EXPECT_EQ(ChemName(1, 3), u"SS304") << "names are stored upper case";
  // The second grade is the one renamed above; its accented letters come back upper-cased, as the
  // rest of the name.
  EXPECT_EQ(ChemName(2, 3), u"SS316 \u00C9L\u00C8VE");
  EXPECT_EQ(PdzName(0), u"SS304") << "SRZPDZName counts grades from 0";
  EXPECT_EQ(PdzName(2), u"SS310");

  double lo = -1, hi = -1;
  // On success SRZRangeWindow answers the address of lo; grade 2 (SS316) with element 3 (Ni) gives
  // its 130 to 190 window.
  EXPECT_EQ(SRZRangeWindow(2, 3, &lo, &hi), &lo);
  EXPECT_EQ(lo, 130.0);
  EXPECT_EQ(hi, 190.0);
  // Grade 3 (SS310) with element 2 (Cr) gives 350 to 420.
  EXPECT_NE(SRZRangeWindow(3, 2, &lo, &hi), nullptr);
  EXPECT_EQ(lo, 350.0);
  EXPECT_EQ(hi, 420.0);
}

// The smallest version-51 file, typed byte by byte: two elements, one grade, no back-scatter matrix.
TEST(SrzFile, LiteralVersion51Bytes) {
  TempDir dir;
  using namespace std::string_literals;
  // clang-format off
  const std::string bytes = "\x00\x00\x33\x00"s            // version 51
                            "\x02\x00\x01\x00\x01\x00"s      // n 2, g 1, base 1
                            "\x1A\x00\x00\x00\x18\x00\x05\x00"s  // Fe Ka1, Cr La1
                            + "A" + std::string(9, '\0')          // text A
                            + "B" + std::string(9, '\0')          // text B
                            + "x-1" + std::string(37, '\0')       // name
                            + std::string(16, '\0')               // Fe 0 to 0
                            + "\x00\x00\x00\x00\x00\x00\x59\x40"s  // Cr from 100.0
                              "\x00\x00\x00\x00\x00\x00\x69\x40"s  // to 200.0
                              "\x00\x00"s;                        // no back-scatter
  // clang-format on
  ByteBuilder file;
  // The pieces are std::string values or s literals so the embedded zero bytes are kept; an
  // element entry is a 16-bit atomic number and a 16-bit line kind, so 0x18 with 5 reads as
  // Code(24, 5), and the two range values are little-endian IEEE 754 doubles.
  file.bytes(bytes);
  const ReadResult r = ReadSort(dir, file);
  ASSERT_EQ(r.answer, 0);
  EXPECT_EQ(r.codes, (std::vector<std::int32_t>{Code(26, 0), Code(24, 5)}));
  EXPECT_EQ(ChemName(1, 1), u"A");
  EXPECT_EQ(ChemName(1, 2), u"B");
  // The stored name x-1 comes back upper-cased.
  EXPECT_EQ(PdzName(0), u"X-1");
  double lo = 0, hi = 0;
  ASSERT_NE(SRZRangeWindow(1, 2, &lo, &hi), nullptr);
  EXPECT_EQ(lo, 100.0);
  EXPECT_EQ(hi, 200.0);
}

TEST(SrzFile, Version50CutsNamesAtTheDotAndHasNoTexts) {
  TempDir dir;
  const ReadResult r = ReadSort(dir, Build(Stainless50()));
  ASSERT_EQ(r.answer, 0);
  EXPECT_EQ(r.flag, 0);
  EXPECT_EQ(r.codes, (std::vector<std::int32_t>{Code(26, 0), Code(24, 0), Code(28, 0)}));
  EXPECT_EQ(SRZVersion(), 50);
  // Q5 mode is 0 for version 50, and ChemName fields 1 and 2 answer empty since this version
  // stores no texts.
  EXPECT_EQ(IsSRZQ5Mode(), 0u);
  EXPECT_EQ(PdzName(0), u"SS304") << "a version-50 name is upper-cased too";
  EXPECT_EQ(PdzName(1), u"SS316");
  EXPECT_EQ(ChemName(2, 3), u"SS316");
  EXPECT_EQ(ChemName(1, 1), u"");
  EXPECT_EQ(ChemName(1, 2), u"");
  double lo = 0, hi = 0;
  ASSERT_NE(SRZRangeWindow(1, 2, &lo, &hi), nullptr);
  EXPECT_EQ(lo, 240.0);
  EXPECT_EQ(hi, 280.0);
}

TEST(SrzFile, Version12ResolvesLineKindsThroughTheLBetaList) {
  TempDir dir;
  // The energy table read is expected to answer 0 when both arguments are null.
  ASSERT_EQ(ReadEnergyTable(nullptr, nullptr), 0u);
  {
    std::ofstream out(dir.file("ZELParam.ini"), std::ios::binary);
    // Two L-beta elements, 74 then 82, and one gain line, 26; one section heading is written
    // quoted and the other bare.
    out << "\"L Beta Lines\"\n2\n74\n82\nGain Lines\n1\n26\n";
  }
  SAFEARRAY* lBetaList = nullptr;  // kept by the library for the whole test
  ElementLine gain[2] = {};
  // 0xFFFF is the success answer, and the list is filled from the L Beta Lines section.
  ASSERT_EQ(ReadZELParams(dir.file("ZELParam.ini").c_str(), &lBetaList, gain), 0xFFFF);
  PDZ_Header header{};
  header.LBetaMask = 0x2;  // W (position 0) clear, Pb (position 1) set
  PDZ_Header_Update(0, &header);

  SortFile file = Stainless50();
  file.version = 12;
  // Traced against the expected codes: kind 1 becomes 0 (Fe), kind 2 becomes 7 for Pb, whose mask
  // bit is set, and 5 for W, whose bit is clear, and kind 9 for Cu passes through unchanged.
  file.elements = {{26, 1}, {82, 2}, {74, 2}, {29, 9}};
  // The fixture's grades carry three ranges; the fourth element needs one more per grade, here 0
  // to 0.
  for (Grade& g : file.grades) g.ranges.push_back({0, 0});
  const ReadResult r = ReadSort(dir, Build(file));
  ASSERT_EQ(r.answer, 0);
  // Version 12 answers flag 0xFFFF where versions 50 and 51 answer 0.
  EXPECT_EQ(r.flag, 0xFFFF);
  EXPECT_EQ(r.codes, (std::vector<std::int32_t>{Code(26, 0), Code(82, 7), Code(74, 5), Code(29, 9)}));
  EXPECT_EQ(SRZVersion(), 12);
  // The list handed out by ReadZELParams is freed only once the sort file has been read.
  SafeArrayDestroy(lBetaList);
}

TEST(SrzFile, BackScatterPartIsOptionalButMustBeComplete) {
  TempDir dir;
  SortFile file = Stainless51();
  file.withBackScatterPart = false;
  EXPECT_EQ(ReadSort(dir, Build(file)).answer, 0) << "a file may end right after its grades";

  file.withBackScatterPart = true;
  // One back-scatter set: count 2 with the elements 26 and 24 and a 2 by 2 matrix of doubles.
  file.backScatter = {1, 2, {26, 24}, {{1.0, 0.1}, {0.2, 1.0}}};
  EXPECT_EQ(ReadSort(dir, Build(file)).answer, 0);
  EXPECT_EQ(SRZNumSamples(), 3);

  file.backScatter = {1, 1, {}, {}};  // one entry: no list follows
  EXPECT_EQ(ReadSort(dir, Build(file)).answer, 0);

  file.backScatter = {1, 2, {26, 24}, {{1.0, 0.1}, {0.2, 1.0}}};
  const ByteBuilder full = Build(file);
  ByteBuilder cut;
  // Removing the last 8 bytes drops one double of the matrix.
  cut.bytes(Truncated(full, full.size() - 8));
  EXPECT_EQ(ReadSort(dir, cut).answer, -1) << "entries that run past the end";
  // The failed read also drops the table loaded just before it, so no samples remain.
  EXPECT_EQ(SRZNumSamples(), 0);
}

// Every bad file answers -1 and leaves no sort table in force, not even the one loaded before.
TEST(SrzFile, BadFilesLeaveNoTable) {
  TempDir dir;
  const ByteBuilder good = Build(Stainless51());
  // The version takes 4 bytes and the three counts 2 each, giving 10, then three 4-byte element
  // entries: grades start at byte 22.
  const std::size_t gradesStart = 10 + 3 * 4;

  struct Case {
    const char* what;
    std::vector<std::uint8_t> bytes;
  };
  std::vector<Case> cases;
  SortFile unknown = Stainless51();
  unknown.version = 99;
  cases.push_back({"unknown version", Build(unknown).data()});
  // 14 bytes end one element entry into the list.
  cases.push_back({"cut inside the element list", Truncated(good, 14)});
  // Byte 30 of a grade falls past its two 10-byte texts, inside the 40-byte name.
  cases.push_back({"cut inside the first grade", Truncated(good, gradesStart + 30)});
  // Drops the 2-byte back-scatter count and half of the last range's upper double.
  cases.push_back({"cut inside the last range", Truncated(good, good.size() - 2 - 4)});
  cases.push_back({"two bytes", Truncated(good, 2)});
  cases.push_back({"empty", {}});
  SortFile negative = Stainless51();
  negative.overrideCounts = true;
  negative.elementCountOverride = -3;
  negative.gradeCountOverride = 3;
  cases.push_back({"negative element count", Build(negative).data()});
  SortFile noGrades = Stainless51();
  noGrades.grades.clear();
  cases.push_back({"no grades", Build(noGrades).data()});
  SortFile huge = Stainless51();
  huge.overrideCounts = true;
  huge.elementCountOverride = 32767;
  huge.gradeCountOverride = 32767;
  cases.push_back({"counts far beyond the file", Build(huge).data()});
  SortFile oldHuge = Stainless50();
  oldHuge.overrideCounts = true;
  oldHuge.elementCountOverride = 3;
  oldHuge.gradeCountOverride = 4;  // one grade more than the file holds
  cases.push_back({"version 50 with a missing grade", Build(oldHuge).data()});

  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A good table is loaded before each bad file, so each case also checks that the earlier table
    // is discarded.
    ASSERT_EQ(ReadSort(dir, good).answer, 0);
    ByteBuilder bad;
    bad.bytes(c.bytes);
    const ReadResult r = ReadSort(dir, bad);
    EXPECT_EQ(r.answer, -1);
    EXPECT_EQ(r.count, -7) << "count untouched";
    EXPECT_EQ(SRZVersion(), 0);
    EXPECT_EQ(SRZNumSamples(), 0);
    EXPECT_EQ(PdzName(0), u"");
  }

  ASSERT_EQ(ReadSort(dir, good).answer, 0);
  // A path with no file behind it fails the same way and clears the table loaded just before.
  EXPECT_EQ(ReadSort(dir.file("missing.srz")).answer, -1);
  EXPECT_EQ(SRZNumSamples(), 0);
}

TEST(SrzFile, AccessorsOutsideTheTableAnswerNothing) {
  TempDir dir;
  EXPECT_EQ(SRZVersion(), 0);
  EXPECT_EQ(PdzName(0), u"") << "nothing loaded";
  ASSERT_EQ(ReadSort(dir, Build(Stainless51())).answer, 0);

  // Grades and fields run 1 to 3 in this table, so 0, 4 and the largest unsigned value miss.
  const std::uint32_t badNames[][2] = {{0, 1}, {4, 1}, {1, 0}, {1, 4}, {0xFFFFFFFFu, 3}};
  for (const auto& [grade, field] : badNames) EXPECT_EQ(ChemName(grade, field), u"") << grade << "," << field;
  // PdzName counts from 0, so 3 is already past the last of three grades.
  EXPECT_EQ(PdzName(3), u"");
  EXPECT_EQ(PdzName(0xFFFFFFFFu), u"");

  const std::uint32_t badRanges[][2] = {{0, 1}, {4, 1}, {1, 0}, {1, 4}};
  for (const auto& [grade, element] : badRanges) {
    double lo = 5, hi = 5;
    EXPECT_EQ(SRZRangeWindow(grade, element, &lo, &hi), nullptr) << grade << "," << element;
    // A miss also sets both bounds to 0, overwriting the 5s.
    EXPECT_EQ(lo, 0.0);
    EXPECT_EQ(hi, 0.0);
  }
  // With null outputs both calls answer null.
  EXPECT_EQ(SRZRangeWindow(1, 1, nullptr, nullptr), nullptr);
  EXPECT_EQ(SRZChemName(1, 3, nullptr), nullptr);
}

}  // namespace
}  // namespace q5::test::srz
