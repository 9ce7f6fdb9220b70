// Loading the energy table: the file's rows and line rules, the two folders, the failures, caller
// tables, and the table the program ships.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <vector>

#include "platform/win32/alloc.h"
#include "platform/win32/system.h"
#include "spectrum_library/energy_table.h"
#include "spectrum_library/header_records.h"
#include "tests/spectrum_library/energy_table_fixture.h"

namespace {

using q5::test::CurrentFolder;
using q5::test::LoadTable;
using q5::test::TakeText;
using q5::test::TextOf;

// Iron's Z, used to show that an entry keeps the Z from its row rather than its position.
constexpr std::uint32_t kFe = 26;

bool IsZero(const AtomicEntry& entry) {
  // A static object is zero-initialised down to its padding, so memcmp against it proves that
  // every byte of the entry is zero.
  static const AtomicEntry kZero{};
  return std::memcmp(&entry, &kZero, sizeof entry) == 0;
}

TEST(EnergyTableFile, StoresElementRowsInFileOrderBehindAnEmptyEntryZero) {
  CurrentFolder folder;
  PDZ_Header header{};
  header.eVCh = 20.0;
  // Slot 0 gets a header with a nonzero eVCh, so the test can see that the load empties it.
  PDZ_Header_Update(0, &header);
  // Heading, then three element rows in the two-field form; CRLF line ends; the third row names
  // Z 26 but is stored as entry 3.
  ASSERT_EQ(LoadTable(folder,
                      "ATOMIC#,symbol,name,density,Ka1,I\r\n"
                      "1,\"H\",\"Hydrogen\",0.0899\r\n"
                      "2,He, \"Helium,0.1785\r\n"
                      "26,\"Fe\",\"Iron\",7.87,6.403,100,6.390,50\r\n"),
            0u);
  // The heading row is not counted, and the Fe row goes to entry 3 because entries follow file
  // order.
  EXPECT_EQ(EnergyTable_TotalEntries(), 3u);
  EXPECT_EQ(IsMLines(), 0);
  ASSERT_NE(AtomicArray, nullptr);
  EXPECT_TRUE(IsZero(AtomicArray[0]));
  EXPECT_EQ(PDZ_eVCh(), 0.0) << "slot A's header is emptied by the load";

  EXPECT_EQ(TakeText(EnergyTable_Abrev(1)), u"H");
  EXPECT_EQ(TakeText(EnergyTable_Desc(1)), u"Hydrogen");
  EXPECT_EQ(TakeText(EnergyTable_Abrev(2)), u"He") << "an unquoted field is taken as it stands";
  EXPECT_EQ(TakeText(EnergyTable_Desc(2)), u"Helium") << "an unclosed quote runs to the end of the field";
  EXPECT_EQ(TakeText(EnergyTable_Abrev(3)), u"Fe");
  EXPECT_EQ(AtomicArray[3].Z, kFe);
  // The fourth field is kept as a float.
  EXPECT_FLOAT_EQ(AtomicArray[3].Column4, 7.87f);
  // 6.403 keV in the file becomes 6403 eV.
  EXPECT_DOUBLE_EQ(EnergyTable_dblEnergy(3, 0), 6403.0);
  EXPECT_DOUBLE_EQ(EnergyTable_dblIntensity(3, 0), 100.0);
  EXPECT_DOUBLE_EQ(EnergyTable_dblEnergy(3, 1), 6390.0);
  EXPECT_DOUBLE_EQ(EnergyTable_dblIntensity(3, 1), 50.0);
  // The two-field form carries no widths, so both widths stay 0.
  EXPECT_EQ(AtomicArray[3].Lines[0].WidthLow, 0.0);
  EXPECT_EQ(AtomicArray[3].Lines[1].WidthHigh, 0.0);
  EXPECT_EQ(EnergyTable_dblEnergy(3, 2), 0.0);
  // Windows stay zero until the next recalculation.
  EXPECT_EQ(EnergyTable_dblCenter(3, 0), 0.0);
}

TEST(EnergyTableFile, VersionRowSwitchesToFourFieldsAndDecidesTheMLinesFlag) {
  struct Case {
    const char* versionRow;
    std::uint16_t mLines;
  };
  // The version keyword matches in any case, and the row is not counted as an entry. Version 2, or
  // a fourth field of 1, sets the M-lines flag to 0xFFFF, while "1,0,0" leaves it at 0.
  for (const Case& c : {Case{"Version,1,0,0", 0}, Case{"VERSION,2,0,0", 0xFFFF}, Case{"version,1,0,1", 0xFFFF}}) {
    CurrentFolder folder;
    ASSERT_EQ(LoadTable(folder, std::string(c.versionRow) +
                                    "\n1,\"Fe\",\"Iron\",7.874,6.4039,-0.05,0.03,100,6.3909,0,0,51.1\n"),
              0u);
    SCOPED_TRACE(c.versionRow);
    EXPECT_EQ(IsMLines(), c.mLines);
    EXPECT_EQ(EnergyTable_TotalEntries(), 1u);
    const EmissionLine& ka1 = AtomicArray[1].Lines[0];
    // The four-field form is energy, low width, high width and intensity. Widths are scaled like
    // energies: -0.05 keV becomes -50 eV and 0.03 keV becomes 30 eV.
    EXPECT_DOUBLE_EQ(ka1.Energy, 6403.9);
    EXPECT_DOUBLE_EQ(ka1.WidthLow, -50.0);
    EXPECT_DOUBLE_EQ(ka1.WidthHigh, 30.0);
    EXPECT_DOUBLE_EQ(ka1.Intensity, 100.0);
    EXPECT_DOUBLE_EQ(AtomicArray[1].Lines[1].Energy, 6390.9);
    EXPECT_DOUBLE_EQ(AtomicArray[1].Lines[1].Intensity, 51.1);
  }
}

TEST(EnergyTableFile, LongLineIsCutAndTheRestOfItDropped) {
  CurrentFolder folder;
  // Row 1 carries 18 lines, then extra fields up to byte 1023; past the cut the same physical line
  // holds text that would read as a row of its own if the rest were kept.
  std::string row = "1,\"Fe\",\"Iron\",7.874";
  for (int line = 0; line < 18; ++line) row += ",1.5,10";
  row += ",";
  // Padding with '9' fills the row to exactly 1023 bytes, so the cut falls just before the "7,..."
  // text.
  row.resize(1023, '9');
  row += "7,\"Xx\",\"Bogus\",0,99,99";
  // Reading stops at the empty line, so the Ni row after it never becomes an entry.
  const std::string text = row + "\n2,\"Co\",\"Cobalt\",8.9,6.93,100\n\n3,\"Ni\",\"Nickel\",8.9,7.47,100\n";
  ASSERT_EQ(LoadTable(folder, text), 0u);
  EXPECT_EQ(EnergyTable_TotalEntries(), 2u) << "the empty line ends the file";
  EXPECT_EQ(TakeText(EnergyTable_Abrev(2)), u"Co");
  EXPECT_DOUBLE_EQ(EnergyTable_dblEnergy(2, 0), 6930.0);
  // The 18 lines are read; the fields beyond them are not.
  EXPECT_DOUBLE_EQ(EnergyTable_dblEnergy(1, 17), 1500.0);
  EXPECT_DOUBLE_EQ(EnergyTable_dblIntensity(1, 17), 10.0);
}

TEST(EnergyTableFile, FileOfElementRowsOnlyGetsAnEntryForEveryRow) {
  CurrentFolder folder;
  // No heading or version row: every line is an element row, and all of them need entries.
  ASSERT_EQ(LoadTable(folder, "1,H,Hydrogen,0\n2,He,Helium,0,0.1,1\n"), 0u);
  EXPECT_EQ(EnergyTable_TotalEntries(), 2u);
  EXPECT_EQ(TakeText(EnergyTable_Desc(2)), u"Helium");
  EXPECT_DOUBLE_EQ(EnergyTable_dblEnergy(2, 0), 100.0);
}

TEST(EnergyTableFile, FieldsThatAreNoNumbersReadAsZero) {
  CurrentFolder folder;
  // Each of nan, inf, abc and 1e999 reads as 0, while a leading plus sign is accepted. So 6.39 keV
  // gives 6390 eV and the intensity gives 50.
  ASSERT_EQ(LoadTable(folder, "x,\"Fe\",\"Iron\",nan,inf,100,abc,1e999,+6.39,+50\n"), 0u);
  EXPECT_EQ(AtomicArray[1].Z, 0);
  EXPECT_EQ(AtomicArray[1].Column4, 0.0f);
  EXPECT_EQ(EnergyTable_dblEnergy(1, 0), 0.0);
  EXPECT_DOUBLE_EQ(EnergyTable_dblIntensity(1, 0), 100.0);
  EXPECT_EQ(EnergyTable_dblEnergy(1, 1), 0.0);
  EXPECT_EQ(EnergyTable_dblIntensity(1, 1), 0.0);
  EXPECT_DOUBLE_EQ(EnergyTable_dblEnergy(1, 2), 6390.0);
  EXPECT_DOUBLE_EQ(EnergyTable_dblIntensity(1, 2), 50.0);
}

TEST(EnergyTableFile, CurrentFolderComesBeforeTheProgramFolder) {
  CurrentFolder program;
  program.write(q5::test::kTableName, "1,\"Pr\",\"Program\",0\n");
  // The first folder's path is named as the program folder. The second CurrentFolder then moves
  // into a folder of its own, and the destructors restore the directories in reverse order.
  ASSERT_EQ(setenv("Q5KORU_HOME", program.file("").c_str(), 1), 0);
  CurrentFolder current;
  ASSERT_EQ(LoadTable(current, "1,\"Cu\",\"Current\",0\n"), 0u);
  EXPECT_EQ(TakeText(EnergyTable_Desc(1)), u"Current");
  std::filesystem::remove(current.file(q5::test::kTableName));
  // With the current folder's table removed, the load falls back to the program folder's table.
  ASSERT_EQ(ReadEnergyTable(nullptr, nullptr), 0u);
  EXPECT_EQ(TakeText(EnergyTable_Desc(1)), u"Program");
}

TEST(EnergyTableFile, MissingFileAnswersItsCodeAndTextsAndLeavesNoTable) {
  CurrentFolder program;
  ASSERT_EQ(setenv("Q5KORU_HOME", program.file("").c_str(), 1), 0);
  CurrentFolder current;
  ASSERT_EQ(LoadTable(current, "1,H,Hydrogen,0\n"), 0u);
  // Both folders now lack the table, while the earlier load left a table in force.
  std::filesystem::remove(current.file(q5::test::kTableName));

  VARIANT message;
  VARIANT system;
  VariantInit(&system);
  message.vt = VT_BSTR;  // a text from before is freed and replaced
  message.bstrVal = q5::oleaut::MakeBstr(u"old");
  // The load fails with 2. The message names the table under SystemDirectory(), the system text
  // gives the operating system's wording for that code, and the earlier table is discarded.
  EXPECT_EQ(ReadEnergyTable(&message, &system), 2u);
  const std::string path = q5::win32::SystemDirectory() + "/" + q5::test::kTableName;
  EXPECT_EQ(TextOf(message), u"Error (2) reading " + std::u16string(path.begin(), path.end()));
  EXPECT_EQ(TextOf(system), u"The system cannot find the file specified.\r\n");
  EXPECT_EQ(AtomicArray, nullptr);
  EXPECT_EQ(EnergyTable_TotalEntries(), 0u);
  EXPECT_EQ(EnergyTable_dblEnergy(1, 0), 0.0);
  VariantClear(&message);
  VariantClear(&system);
}

TEST(EnergyTableFile, OutOfMemoryAnswers0xFFFEWithNoTableLeft) {
  CurrentFolder folder;
  ASSERT_EQ(LoadTable(folder, "1,H,Hydrogen,0\n2,He,Helium,0\n"), 0u);
  VARIANT message;
  VARIANT system;
  VariantInit(&message);
  VariantInit(&system);
  // The failure is switched on for just this one call and reset right away, so the checks that
  // follow can allocate.
  q5::win32::FailAllocationsAfter(0);
  const std::uint32_t result = ReadEnergyTable(&message, &system);
  q5::win32::ResetAllocationFailures();
  // 0xFFFE reports the allocation failure, and the table loaded before is gone as well.
  EXPECT_EQ(result, 0xFFFEu);
  EXPECT_EQ(TextOf(message), u"Error allocating memory");
  EXPECT_EQ(AtomicArray, nullptr);
  EXPECT_EQ(EnergyTable_TotalEntries(), 0u);
  VariantClear(&message);
  VariantClear(&system);
}

TEST(EnergyTableGetters, ArgumentsOutsideTheTableAnswerZeroOrEmpty) {
  // Nothing has been loaded in this process yet, so the getter answers an empty text.
  EXPECT_EQ(TakeText(EnergyTable_Abrev(1)), u"") << "no table loaded";
  CurrentFolder folder;
  ASSERT_EQ(LoadTable(folder, "1,\"Fe\",\"Iron\",0,6.4,100\n"), 0u);
  for (auto [z, line] : {std::pair{0u, 0u}, std::pair{2u, 0u}, std::pair{1u, 18u}, std::pair{0xFFFFFFFFu, 0u}}) {
    EXPECT_EQ(EnergyTable_dblEnergy(z, line), 0.0);
    EXPECT_EQ(EnergyTable_dblIntensity(z, line), 0.0);
    EXPECT_EQ(EnergyTable_iStart(z, line), 0);
    EXPECT_EQ(EnergyTable_iCenter(z, line), 0);
  }
  EXPECT_EQ(TakeText(EnergyTable_Abrev(0)), u"");
  EXPECT_EQ(TakeText(EnergyTable_Desc(2)), u"");
  EXPECT_EQ(EnergyTablePointer(), AtomicArray);
}

// A caller's table of `entries` entries with a guard entry behind it.
struct CallerTable {
  explicit CallerTable(std::size_t entries) : storage(entries + 1) {
    // Every byte, the guard entry included, is filled with the 0xA5 pattern, so bytes the reader
    // never writes keep it.
    std::memset(static_cast<void*>(storage.data()), 0xA5, storage.size() * sizeof(AtomicEntry));
  }
  ~CallerTable() {
    // The texts written into a caller's table are the caller's to free.
    for (std::size_t i = 0; i + 1 < storage.size(); ++i) {
      if (storage[i].Symbol.vt == VT_BSTR) VariantClear(&storage[i].Symbol);
      if (storage[i].Name.vt == VT_BSTR) VariantClear(&storage[i].Name);
    }
  }
  bool GuardIntact() const {
    // An unchanged guard shows that nothing was written past the capacity.
    const auto* bytes = reinterpret_cast<const unsigned char*>(&storage.back());
    return std::all_of(bytes, bytes + sizeof(AtomicEntry), [](unsigned char b) { return b == 0xA5; });
  }
  std::vector<AtomicEntry> storage;
};

TEST(ReadEnergy, ParsesIntoTheCallersTableWithinItsCapacity) {
  CurrentFolder folder;
  ASSERT_EQ(LoadTable(folder, "1,H,Hydrogen,0\n2,He,Helium,0\n3,Li,Lithium,0\n"), 0u);
  AtomicEntry* own = AtomicArray;
  folder.write("caller.csv", "atomic#\n1,\"Fe\",\"Iron\",0,6.4,100\n2,\"Co\",\"Cobalt\",0\n3,\"Ni\",\"Nickel\",0\n");
  CallerTable table(3);
  // The caller's table becomes the table in force. Entry 0 is zeroed and rows are kept only up to
  // capacity - 1, so the third row is dropped.
  ASSERT_EQ(ReadEnergy(folder.file("caller.csv").c_str(), table.storage.data(), 3), 0u);
  EXPECT_EQ(AtomicArray, table.storage.data());
  EXPECT_EQ(EnergyTable_TotalEntries(), 2u) << "rows beyond capacity - 1 are dropped";
  EXPECT_TRUE(IsZero(table.storage[0]));
  EXPECT_EQ(TakeText(EnergyTable_Abrev(2)), u"Co");
  EXPECT_DOUBLE_EQ(EnergyTable_dblEnergy(1, 0), 6400.0);
  EXPECT_EQ(EnergyTable_dblEnergy(2, 0), 0.0) << "an entry of a row read is overwritten whole";
  EXPECT_TRUE(table.GuardIntact());

  // A failed read keeps the table in force.
  EXPECT_EQ(ReadEnergy(folder.file("missing.csv").c_str(), table.storage.data(), 3), 3u);
  EXPECT_EQ(AtomicArray, table.storage.data());
  EXPECT_EQ(EnergyTable_TotalEntries(), 2u);
  // Bad arguments change nothing.
  EXPECT_EQ(ReadEnergy(nullptr, table.storage.data(), 3), 87u);
  EXPECT_EQ(ReadEnergy(folder.file("caller.csv").c_str(), nullptr, 3), 87u);
  EXPECT_EQ(ReadEnergy(folder.file("caller.csv").c_str(), table.storage.data(), 0), 87u);
  // Passing the library's own table as the target is refused with the same code as a null
  // argument.
  EXPECT_EQ(ReadEnergy(folder.file("caller.csv").c_str(), own, 4), 87u) << "the library's own table";
  EXPECT_EQ(AtomicArray, table.storage.data());
}

TEST(LoadAtomicTBLPTR, AdoptsACallersTableAndGivesTheOwnTableBack) {
  CurrentFolder folder;
  ASSERT_EQ(LoadTable(folder, "1,H,Hydrogen,0\n2,He,Helium,0\n3,Li,Lithium,0\n"), 0u);
  AtomicEntry* own = EnergyTablePointer();
  // Holds a copy of the own table's BSTR pointer, to show later that adopting another table does
  // not free it.
  const VARIANT copied = own[2].Symbol;  // a shallow copy, as a caller copying the table holds

  CallerTable table(2);
  // Zeroing the two usable entries leaves them without texts, while the guard keeps its pattern.
  std::memset(static_cast<void*>(table.storage.data()), 0, 2 * sizeof(AtomicEntry));
  LoadAtomicTBLPTR(table.storage.data(), 2);
  EXPECT_EQ(AtomicArray, table.storage.data());
  // The count of 3 is cut to capacity - 1, which is 1.
  EXPECT_EQ(EnergyTable_TotalEntries(), 1u) << "the count is cut to capacity - 1";
  EXPECT_EQ(q5::oleaut::View(copied.bstrVal), u"He") << "the replaced table is kept, not freed";

  LoadAtomicTBLPTR(own, 100);
  EXPECT_EQ(AtomicArray, own);
  // Giving the own table back with a capacity of 100 leaves the count at 1; it is not raised back
  // to 3.
  EXPECT_EQ(EnergyTable_TotalEntries(), 1u);
  LoadAtomicTBLPTR(own, 100);  // the table in force again: nothing is freed
  EXPECT_EQ(TakeText(EnergyTable_Abrev(1)), u"H");

  // Parks the table: no table is in force and the count is 0.
  LoadAtomicTBLPTR(nullptr, 0);
  EXPECT_EQ(AtomicArray, nullptr);
  EXPECT_EQ(EnergyTable_TotalEntries(), 0u);
  // The own table, parked again, is freed by the next load (and leak checking sees to the rest).
  ASSERT_EQ(LoadTable(folder, "1,H,Hydrogen,0\n"), 0u);
}

// The table the program ships, found in the program folder.
class ShippedTable : public ::testing::Test {
 protected:
  // emptyCurrentFolder_ exists before SetUp, so the load comes from the program folder.
  void SetUp() override { ASSERT_EQ(ReadEnergyTable(nullptr, nullptr), 0u); }
  CurrentFolder emptyCurrentFolder_;
};

TEST_F(ShippedTable, CoversZ1To98InOrderWithTheKnownLineEnergies) {
  ASSERT_GE(EnergyTable_TotalEntries(), 98u);
  EXPECT_EQ(IsMLines(), 0);
  // Each entry's Z equals its index, so the shipped table can be indexed directly by atomic
  // number.
  for (std::uint32_t z = 1; z <= EnergyTable_TotalEntries(); ++z) EXPECT_EQ(AtomicArray[z].Z, z);
  EXPECT_EQ(TakeText(EnergyTable_Abrev(26)), u"Fe");
  EXPECT_EQ(TakeText(EnergyTable_Desc(47)), u"Silver");
  EXPECT_EQ(TakeText(EnergyTable_Abrev(98)), u"Cf");
  EXPECT_DOUBLE_EQ(EnergyTable_dblEnergy(26, 0), 6403.9);
  EXPECT_DOUBLE_EQ(EnergyTable_dblEnergy(26, 1), 6390.9);
  EXPECT_DOUBLE_EQ(EnergyTable_dblEnergy(29, 2), 8905.3);
  EXPECT_DOUBLE_EQ(EnergyTable_dblEnergy(82, 5), 10551.2);
  EXPECT_DOUBLE_EQ(EnergyTable_dblEnergy(82, 7), 12614.4);
  EXPECT_DOUBLE_EQ(EnergyTable_dblEnergy(47, 0), 22162.9);
  EXPECT_NEAR(EnergyTable_dblIntensity(26, 1), 51.1, 0.1);
  EXPECT_NEAR(EnergyTable_dblIntensity(26, 2), 13.5, 0.1);
  for (std::uint32_t z = 1; z <= 4; ++z) {
    for (std::uint32_t line = 0; line < 18; ++line) EXPECT_EQ(EnergyTable_dblEnergy(z, line), 0.0) << z;
  }
  EXPECT_GT(EnergyTable_dblEnergy(5, 0), 0.0);
  EXPECT_GT(EnergyTable_dblEnergy(5, 1), 0.0);
  for (std::uint32_t line = 2; line < 18; ++line) EXPECT_EQ(EnergyTable_dblEnergy(5, line), 0.0);
}

TEST_F(ShippedTable, StrongestLineOfEverySeriesIs100) {
  // Half-open line ranges for the three series: 0 to 5, 5 to 15 and 15 to 18.
  const std::pair<std::uint32_t, std::uint32_t> series[] = {{0, 5}, {5, 15}, {15, 18}};
  for (std::uint32_t z = 1; z <= EnergyTable_TotalEntries(); ++z) {
    for (auto [first, end] : series) {
      double strongest = 0.0;
      for (std::uint32_t line = first; line < end; ++line) {
        strongest = std::max(strongest, EnergyTable_dblIntensity(z, line));
        // A line has an energy exactly when it has an intensity.
        EXPECT_EQ(EnergyTable_dblEnergy(z, line) > 0.0, EnergyTable_dblIntensity(z, line) > 0.0) << z;
      }
      EXPECT_TRUE(strongest == 0.0 || strongest == 100.0) << "Z " << z << " lines from " << first;
    }
  }
}

TEST_F(ShippedTable, HasEveryLineWithAnEnergyIncludingThoseWithoutComputedIntensity) {
  // Line indices within an entry, matching the ranges checked above.
  constexpr std::uint32_t kKb2 = 3, kLl1 = 14, kMa1 = 15, kMa2 = 16, kMb1 = 17;
  struct Case {
    std::uint32_t z;
    std::uint32_t line;
    double energyEv;
  };
  const Case cases[] = {{11, kLl1, 30.4},   {31, kKb2, 10366.3},                      // Na, Ga
                        {58, kMa1, 883.2},  {58, kMa2, 883.2},   {58, kMb1, 901.2},   // Ce
                        {59, kMa1, 929.0},  {59, kMa2, 929.0},   {59, kMb1, 949.1},   // Pr
                        {60, kMa1, 976.2},  {60, kMa2, 976.2},   {60, kMb1, 998.4},   // Nd
                        {61, kMa1, 1022.9}, {61, kMa2, 1022.9},  {61, kMb1, 1047.5},  // Pm
                        {62, kMa1, 1074.7}, {62, kMa2, 1074.7},  {62, kMb1, 1100.5},  // Sm
                        {64, kMa1, 1185.1}, {64, kMb1, 1217.1}};                      // Gd, computed as ever
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "Z " << c.z << " line " << c.line);
    // Energies must match within 0.01 eV, and each of these lines must carry some intensity.
    EXPECT_NEAR(EnergyTable_dblEnergy(c.z, c.line), c.energyEv, 0.01);
    EXPECT_GT(EnergyTable_dblIntensity(c.z, c.line), 0.0);
  }
  // Their M series keeps the strongest line at 100 and the proportions of the neighbour they share.
  for (std::uint32_t z = 58; z <= 62; ++z) {
    EXPECT_DOUBLE_EQ(EnergyTable_dblIntensity(z, kMa1), 100.0) << z;
    EXPECT_LT(EnergyTable_dblIntensity(z, kMa2), EnergyTable_dblIntensity(z, kMb1)) << z;
  }
  // Elements without an M-alpha-1 energy have no M lines at all.
  for (std::uint32_t z : {26u, 56u, 57u, 63u}) {
    for (std::uint32_t line = kMa1; line <= kMb1; ++line) EXPECT_EQ(EnergyTable_dblEnergy(z, line), 0.0) << z;
  }
}

TEST_F(ShippedTable, FileKeepsToTheLineRules) {
  std::ifstream in(q5::win32::ProgramFolder() + "/" + q5::test::kTableName, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  const std::string text = bytes.str();
  ASSERT_FALSE(text.empty());
  // Reading stops at an empty line, as LongLineIsCutAndTheRestOfItDropped shows, so the shipped
  // file must not contain one.
  EXPECT_EQ(text.find("\n\n"), std::string::npos) << "an empty line would end the file";
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = text.find('\n', start);
    // The length leaves out the newline, and a last line without a newline is measured to the end
    // of the text. 1023 bytes is the most a row can hold before it is cut.
    EXPECT_LE((end == std::string::npos ? text.size() : end) - start, 1023u);
    start = end == std::string::npos ? text.size() : end + 1;
  }
}

}  // namespace
