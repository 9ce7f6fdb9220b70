// Element lines: the line-name parser, the text forms, the weighted energy, the parameter file and
// the L-beta rule.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/win32/system.h"
#include "spectrum_library/element_lines.h"
#include "spectrum_library/energy_table.h"
#include "tests/spectrum_library/energy_table_fixture.h"

namespace {

using q5::test::CurrentFolder;
using q5::test::LoadTable;
using q5::test::TextOf;

// The shipped table, loaded from the program folder.
class ShippedTableTest : public ::testing::Test {
 protected:
  // CurrentFolder is constructed before SetUp runs, so the current folder is a fresh empty one and
  // ReadEnergyTable has to find the table in the program folder. It passes null message and system
  // outputs and expects 0, the code these tests treat as a successful load.
  void SetUp() override { ASSERT_EQ(ReadEnergyTable(nullptr, nullptr), 0u); }
  CurrentFolder folder_;
};

// Holds String2EnergyLine's return value together with both of its outputs, so a whole case is
// checked with one EXPECT_EQ. The defaulted == compares all three fields.
struct Parsed {
  std::int16_t result;
  std::int32_t z;
  std::int32_t line;
  bool operator==(const Parsed&) const = default;
};

// gtest uses this printer to show a failing Parsed as its result, Z and line.
std::ostream& operator<<(std::ostream& out, const Parsed& p) {
  return out << "(" << p.result << ", Z " << p.z << ", line " << p.line << ")";
}

// The text in a buffer of exactly its own size, so reading past its terminator is caught.
Parsed ParseAnsi(const std::string& text) {
  auto buffer = std::make_unique<char[]>(text.size() + 1);
  // Copying size + 1 bytes brings the terminator along, so it is the last byte of the buffer.
  std::memcpy(buffer.get(), text.c_str(), text.size() + 1);
  // Value-initialising sets both outputs to 0, so a field the parser never writes shows up as 0
  // rather than as garbage.
  Parsed parsed{};
  // The cases show the outputs on failure. An unknown symbol leaves -1 in both. A known symbol
  // with a bad line name keeps the element's Z and puts -1 in the line.
  parsed.result = String2EnergyLine(buffer.get(), &parsed.z, &parsed.line);
  return parsed;
}

using ElementLinesTest = ShippedTableTest;

TEST_F(ElementLinesTest, String2EnergyLineReadsSymbolAndLine) {
  const struct {
    const char* text;
    Parsed expected;
  } cases[] = {
      {"FeKa1", {0, 26, 0}},
      {"Fe", {0, 26, 0}},
      {"FeKb", {0, 26, 2}},
      {"Pb La1", {0, 82, 5}},
      {"PbLb", {0, 82, 7}},
      {"Pb M", {0, 82, 15}},
      {"PbMb", {0, 82, 17}},
      {"fekb1", {0, 26, 2}},
      {"C", {0, 6, 0}},
      {"C Ka1", {0, 6, 0}},
      {"c   lb", {0, 6, 7}},
      {"CA", {0, 20, 0}},
      {"Fe La2", {0, 26, 5}},
      {"Fe   L", {0, 26, 5}},
      {"AgKa2", {0, 47, 1}},
      {"CfMb1", {0, 98, 17}},
      // Failures: a five-character text needs a line name at 3 to 5; unknown series; unknown symbol.
      {"Fe Kb", {-1, 26, -1}},
      {"Pb La", {-1, 82, -1}},
      {"FeKx1", {-1, 26, -1}},
      {"Fe Q", {-1, 26, -1}},
      {"Fe1", {-1, 26, -1}},
      {"Xx", {-1, -1, -1}},
      {"", {-1, -1, -1}},
      {"J Ka1", {-1, -1, -1}},
      {"CK", {-1, -1, -1}},
  };
  // Each text is appended to the failure message, so the failing row can be told apart.
  for (const auto& c : cases) EXPECT_EQ(ParseAnsi(c.text), c.expected) << '"' << c.text << '"';
}

TEST_F(ElementLinesTest, String2EnergyLineSkipsNullResultPointers) {
  // On success a null Z or line pointer is skipped. A null text fails with -1 and still writes -1
  // through the Z pointer it was given.
  EXPECT_EQ(String2EnergyLine("FeKa1", nullptr, nullptr), 0);
  std::int32_t z = 0;
  EXPECT_EQ(String2EnergyLine(nullptr, &z, nullptr), -1);
  EXPECT_EQ(z, -1);
}

TEST_F(ElementLinesTest, TextFormsOfElementLines) {
  VARIANT text;
  // VT_EMPTY at the start gives the first EnergyLinetoString nothing to free. The one VARIANT is
  // reused for every call and cleared once at the end.
  VariantInit(&text);
  const struct {
    std::int16_t z, line;
    std::u16string expected;
  } single[] = {{6, 0, u"C Ka1"}, {26, 7, u"FeLb1"}, {0, -1, u"?????"}, {999, 0, u"??Ka1"}, {26, 18, u"Fe???"}};
  for (const auto& c : single) {
    EnergyLinetoString(c.z, c.line, &text);  // the text of the previous round is replaced
    EXPECT_EQ(TextOf(text), c.expected);
  }

  const ElementLine pairs[] = {{26, 7}, {6, 0}, {0, -1}, {300, 17}};
  const std::u16string expected[] = {u"?????", u"FeLb1", u"C Ka1", u"?????", u"??Mb1"};
  for (std::uint32_t index = 0; index <= 4; ++index) {
    const BSTR made = EnergyLine2String(pairs, index, &text);
    EXPECT_EQ(TextOf(text), expected[index]) << index;
    // The returned BSTR is the same pointer that was stored in text.bstrVal.
    EXPECT_EQ(made, text.bstrVal);
  }
  // A null pairs array yields the unknown text and is not read.
  EnergyLine2String(nullptr, 1, &text);
  EXPECT_EQ(TextOf(text), u"?????");
  VariantClear(&text);
}

TEST(CalcWeightedAverage, WeighsEnergiesByIntensityWithinTheTable) {
  // A fresh folder lets this test load its own hand-written table.
  CurrentFolder folder;
  // Fe in the two-field form, with three M lines for the last group.
  std::string fe = "26,\"Fe\",\"Iron\",7.87,6.403,100,6.390,50";
  for (int line = 2; line < 15; ++line) fe += ",0,0";
  fe += ",1.0,10,2.0,30,3.0,0";
  // Fillers take entries 1 to 25, so the Fe row is entry 26.
  ASSERT_EQ(LoadTable(folder, q5::test::TableRows(26, {{26, fe}})), 0u);
  EXPECT_DOUBLE_EQ(CalcWeightedAverage(26, 0), (6403.0 * 100 + 6390.0 * 50) / 150);
  EXPECT_DOUBLE_EQ(CalcWeightedAverage(26, 15), (1000.0 * 10 + 2000.0 * 30) / 40);
  EXPECT_DOUBLE_EQ(CalcWeightedAverage(26, 16), 2000.0) << "the group stops at Mb1";
  // A line with zero intensity, a line without energy, a line index past 17 and a Z outside 1 to
  // 26 all answer 0.
  EXPECT_EQ(CalcWeightedAverage(26, 17), 0.0) << "no intensity";
  EXPECT_EQ(CalcWeightedAverage(26, 5), 0.0);
  EXPECT_EQ(CalcWeightedAverage(26, 18), 0.0);
  EXPECT_EQ(CalcWeightedAverage(0, 0), 0.0);
  EXPECT_EQ(CalcWeightedAverage(27, 0), 0.0);
  EXPECT_EQ(CalcWeightedAverage(-1, 0), 0.0);
}

// The caller's L-beta list variable and gain table, as the program keeps them.
struct ParamsCaller {
  // Frees whatever list the last Read left in list.
  ~ParamsCaller() { SafeArrayDestroy(list); }
  std::vector<std::int16_t> List() const {
    if (list == nullptr) return {};
    const auto* data = static_cast<const std::int16_t*>(list->pvData);
    // The list is one-dimensional, so its length is the element count of bound 0. No array at all
    // reads as an empty list.
    return std::vector<std::int16_t>(data, data + list->rgsabound[0].cElements);
  }
  // The address of list is passed so that ReadZELParams can replace the caller's array. The checks
  // show gain lines start at gains[1].
  std::uint16_t Read(const std::string& path) { return ReadZELParams(path.c_str(), &list, gains); }

  SAFEARRAY* list = nullptr;
  // Zero-filled, so gain entries the file does not set read as {0, 0}.
  ElementLine gains[101] = {};
};

using ZelParamsTest = ShippedTableTest;

// Compares only the two fields these tests check.
bool SameLine(const ElementLine& a, const ElementLine& b) { return a.Z == b.Z && a.Line == b.Line; }

TEST_F(ZelParamsTest, ShippedFileGivesTheListAndTheGainLines) {
  ParamsCaller caller;
  // ReadZELParams answers 0xFFFF on success and 0 on failure.
  ASSERT_EQ(caller.Read(q5::win32::ProgramFolder() + "/ZELParam.ini"), 0xFFFF);
  EXPECT_EQ(caller.List(), (std::vector<std::int16_t>{82, 74, 81, 83, 73, 72, 77, 78}));
  EXPECT_TRUE(SameLine(caller.gains[1], {26, 0}));
  EXPECT_TRUE(SameLine(caller.gains[2], {29, 2}));
  EXPECT_TRUE(SameLine(caller.gains[3], {82, 5}));
  // Read again: the first list is destroyed (leak checking sees it).
  ASSERT_EQ(caller.Read(q5::win32::ProgramFolder() + "/ZELParam.ini"), 0xFFFF);
}

TEST_F(ZelParamsTest, FileContentsAndTheirAnswers) {
  // This is the list a file with no L-beta heading leaves, as the "no heading" case shows.
  const std::vector<std::int16_t> kDefault = {82, 74, 81, 83, 73, 72, 77, 78};
  const struct {
    const char* name;
    const char* text;
    std::uint16_t result;
    std::vector<std::int16_t> list;
    ElementLine firstGain;
  } cases[] = {
      {"gain line letters", "\"l beta LINES\"\n1\n82\nGain\n2\n82lb\n 29b\n", 0xFFFF, {82}, {82, 7}},
      {"no heading: default list", "Gain Lines\n1\n26\n", 0xFFFF, kDefault, {26, 0}},
      {"short list ends the file well", "\"L Beta Lines\"\n3\n82\n", 0xFFFF, {82, 0, 0}, {0, 0}},
      {"empty list", "\"L Beta Lines\"\n0\nGain\n1\n0\n", 0xFFFF, {}, {0, 0}},
      {"list count too large", "\"L Beta Lines\"\n119\n", 0, {}, {0, 0}},
      {"negative list count", "\"L Beta Lines\"\n-1\n82\nGain\n1\n26\n", 0, {}, {0, 0}},
      {"no gain count", "\"L Beta Lines\"\n1\n82\nGain\n", 0, {82}, {0, 0}},
      {"gain count 0", "Gain\n0\n", 0, kDefault, {0, 0}},
      {"gain count 100", "Gain\n100\n", 0, kDefault, {0, 0}},
      {"gain Z 99", "Gain\n1\n99\n", 0, kDefault, {0, 0}},
      {"fewer gain lines than counted", "Gain\n2\n26\n", 0, kDefault, {26, 0}},
      {"empty file", "", 0, kDefault, {0, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Every case rewrites the same file, and a new caller per round makes the list start out null.
    folder_.write("params.ini", c.text);
    ParamsCaller caller;
    EXPECT_EQ(caller.Read(folder_.file("params.ini")), c.result);
    EXPECT_EQ(caller.List(), c.list);
    EXPECT_TRUE(SameLine(caller.gains[1], c.firstGain));
  }
}

TEST_F(ZelParamsTest, RefusesWithoutTableGainTableOrFile) {
  ParamsCaller caller;
  const std::string shipped = q5::win32::ProgramFolder() + "/ZELParam.ini";
  // A null gain table is refused even when the file is good.
  EXPECT_EQ(ReadZELParams(shipped.c_str(), &caller.list, nullptr), 0);
  EXPECT_EQ(caller.Read(folder_.file("missing.ini")), 0);
  // With no energy table loaded, even the shipped file is refused and no list is made.
  LoadAtomicTBLPTR(nullptr, 0);
  EXPECT_EQ(caller.Read(shipped), 0);
  EXPECT_EQ(caller.list, nullptr);
}

TEST_F(ZelParamsTest, LockedOldListIsKept) {
  ParamsCaller caller;
  const std::string shipped = q5::win32::ProgramFolder() + "/ZELParam.ini";
  ASSERT_EQ(caller.Read(shipped), 0xFFFF);
  SAFEARRAY* old = caller.list;
  // A locked list cannot be destroyed, so the next Read fails and leaves the old pointer in place.
  // The unlock at the end lets the destructor free it.
  ASSERT_EQ(SafeArrayLock(old), S_OK);
  EXPECT_EQ(caller.Read(shipped), 0);
  EXPECT_EQ(caller.list, old);
  SafeArrayUnlock(old);
}

// A pairs array as the program passes it: 4-byte elements holding ElementLine records.
struct Pairs {
  // The array is created with VT_I4 elements and lines.size() of them. The copy fills it with the
  // raw records, so each ElementLine must be 4 bytes. The destructor frees the array, so a Pairs
  // must not be copied.
  explicit Pairs(std::vector<ElementLine> lines) : array(SafeArrayCreateVector(VT_I4, 0, lines.size())) {
    std::memcpy(array->pvData, lines.data(), lines.size() * sizeof(ElementLine));
  }
  ~Pairs() { SafeArrayDestroy(array); }
  // Reads pvData directly, without locking the array.
  ElementLine At(std::size_t i) const { return static_cast<const ElementLine*>(array->pvData)[i]; }
  SAFEARRAY* array;
};

TEST_F(ZelParamsTest, LBetaRuleTurnsLLinesOfListedElementsIntoLa1OrLb1) {
  ParamsCaller caller;
  folder_.write("params.ini", "\"L Beta Lines\"\n2\n82\n74\nGain\n1\n26\n");
  ASSERT_EQ(caller.Read(folder_.file("params.ini")), 0xFFFF);
  Pairs pairs({{74, 5}, {82, 7}, {26, 0}, {82, 11}, {74, 2}, {79, 5}});
  // The second argument is a bit mask over positions in the list. Mask 2 is binary 10: position 1
  // (Z 74) has its bit set, so its L lines become Lb1 (7). Position 0 (Z 82) is clear, so its L
  // lines become La1 (5). The check uses the list the last ReadZELParams produced.
  ASSERT_EQ(LBeta_Line_Check(&pairs.array, 2), S_OK);
  EXPECT_TRUE(SameLine(pairs.At(0), {74, 7}));
  EXPECT_TRUE(SameLine(pairs.At(1), {82, 5}));
  EXPECT_TRUE(SameLine(pairs.At(2), {26, 0}));
  EXPECT_TRUE(SameLine(pairs.At(3), {82, 5})) << "every L line, Lg1 too";
  EXPECT_TRUE(SameLine(pairs.At(4), {74, 2})) << "K lines stay";
  EXPECT_TRUE(SameLine(pairs.At(5), {79, 5})) << "elements not in the list stay";
  // Both arrays must be unlocked again after the call.
  EXPECT_EQ(pairs.array->cLocks, 0u);
  EXPECT_EQ(caller.list->cLocks, 0u);
}

TEST_F(ZelParamsTest, LBetaMaskBitsBeyond15CountAsClear) {
  ParamsCaller caller;
  std::string text = "\"L Beta Lines\"\n17\n";
  for (int z = 60; z < 77; ++z) text += std::to_string(z) + "\n";
  folder_.write("params.ini", text + "Gain\n1\n26\n");
  ASSERT_EQ(caller.Read(folder_.file("params.ini")), 0xFFFF);
  Pairs pairs({{75, 5}, {76, 5}});
  // -1 sets every bit, yet list position 16 (Z 76) is treated as clear: only the low 16 bits of
  // the mask take effect.
  ASSERT_EQ(LBeta_Line_Check(&pairs.array, -1), S_OK);
  EXPECT_TRUE(SameLine(pairs.At(0), {75, 7})) << "position 15";
  EXPECT_TRUE(SameLine(pairs.At(1), {76, 5})) << "position 16";
}

TEST_F(ZelParamsTest, LBetaRuleWithoutAListOrWithBadArraysChangesNothing) {
  Pairs pairs({{82, 7}});
  // Each test runs as a process of its own, so no list exists here. The call is refused, the pair
  // is left as it was and no lock is left behind.
  EXPECT_EQ(LBeta_Line_Check(&pairs.array, 0), E_INVALIDARG) << "no list read yet";
  EXPECT_TRUE(SameLine(pairs.At(0), {82, 7}));
  EXPECT_EQ(pairs.array->cLocks, 0u);
  EXPECT_EQ(LBeta_Line_Check(nullptr, 0), E_INVALIDARG);

  ParamsCaller caller;
  ASSERT_EQ(caller.Read(q5::win32::ProgramFolder() + "/ZELParam.ini"), 0xFFFF);
  // 8-byte elements do not match the record size, so the array is refused and left unlocked.
  SAFEARRAY* wrongSize = SafeArrayCreateVector(VT_R8, 0, 2);
  EXPECT_EQ(LBeta_Line_Check(&wrongSize, 0), E_INVALIDARG);
  EXPECT_EQ(wrongSize->cLocks, 0u);
  SafeArrayDestroy(wrongSize);
}

}  // namespace
