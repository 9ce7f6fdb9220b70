// The alloy library: reading the grade table and ranking the grades of the main element by how far
// the calculated chemistry lies outside their ranges.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "platform/oleaut/oleaut.h"
#include "spectrum_library/calibration.h"
#include "spectrum_library/calibration_file.h"
#include "spectrum_library/chemistry.h"
#include "spectrum_library/energy_table.h"
#include "spectrum_library/header_records.h"
#include "spectrum_library/match_library.h"
#include "spectrum_library/window_counts.h"
#include "tests/support/pmz_fixture.h"
#include "tests/support/synthetic_spectrum.h"
#include "tests/support/temp_dir.h"

namespace q5::test::pmz {
namespace {

// Spectrum A of 2048 channels at 20 eV per channel with one peak at Fe Ka1 (6403.9 eV: channel
// 320.2, count position 319.2), so that the main element is iron.
void SpectrumWithIronPeak() {
  ASSERT_EQ(ReadEnergyTable(nullptr, nullptr), 0u);
  PDZ_Header header{};
  header.NumChannels = 2048;
  header.eVCh = 20.0;
  PDZ_Header_Update(0, &header);
  Calc_Peak();
  StoreCounts(0, GaussianSpectrum(2048, {{319.2, 1000.0}}));
  ASSERT_EQ(MaxPeak_AtomicNumber_KLine(0), 26u);
}

// A calibration whose equations are constants, so the chemistry gives exactly these concentrations.
void Chemistry(const std::vector<std::pair<std::int16_t, double>>& elements) {
  const auto n = static_cast<std::uint32_t>(elements.size());
  ASSERT_NE(Update_LocalBS(n, -1), nullptr);
  std::vector<ElementLine> lines;
  for (std::uint32_t k = 0; k < n; ++k) {
    const std::uint32_t code = static_cast<std::uint16_t>(elements[k].first);
    double coefficients[49] = {};
    coefficients[2 * n] = elements[k].second;
    Update_LocalElemCoef(k, &code, "TIME", coefficients);
    lines.push_back({elements[k].first, 0});
  }
  std::vector<double> out(n);
  CalcWindowCounts(static_cast<std::int16_t>(n), lines.data(), out.data());
  ASSERT_EQ(CalcChemistry(0, out.data()), n);
  for (std::uint32_t k = 0; k < n; ++k) ASSERT_EQ(out[k], elements[k].second);
}

struct Row {
  double value;
  std::u16string text;
  bool operator==(const Row&) const = default;
};

void PrintTo(const Row& row, std::ostream* os) {
  *os << "{" << row.value << ", \"" << std::string(row.text.begin(), row.text.end()) << "\"}";
}

std::vector<Row> Rows(void (*match)(VARIANT*)) {
  VARIANT out;
  VariantInit(&out);
  q5::oleaut::AssignText(&out, u"replaced");
  match(&out);
  std::vector<Row> rows;
  EXPECT_EQ(out.vt, VT_ARRAY | VT_VARIANT);
  if (out.vt != (VT_ARRAY | VT_VARIANT)) return rows;
  EXPECT_EQ(SafeArrayGetDim(out.parray), 2u);
  std::int32_t rowsUpper = -1, columnsUpper = -1;
  SafeArrayGetUBound(out.parray, 1, &rowsUpper);
  SafeArrayGetUBound(out.parray, 2, &columnsUpper);
  EXPECT_EQ(rowsUpper, 2);
  EXPECT_EQ(columnsUpper, 1);
  for (std::int32_t i = 0; i <= rowsUpper; ++i) {
    VARIANT value, text;
    VariantInit(&value);
    VariantInit(&text);
    const std::int32_t valueAt[2] = {i, 0};
    const std::int32_t textAt[2] = {i, 1};
    SafeArrayGetElement(out.parray, valueAt, &value);
    SafeArrayGetElement(out.parray, textAt, &text);
    EXPECT_EQ(value.vt, VT_R8);
    EXPECT_EQ(text.vt, VT_BSTR);
    rows.push_back({value.dblVal, std::u16string(q5::oleaut::View(text.bstrVal))});
    VariantClear(&value);
    VariantClear(&text);
  }
  VariantClear(&out);
  return rows;
}

std::uint32_t Load(const TempDir& dir, const std::string& text) {
  const std::string path = dir.file("alloys.csv");
  std::ofstream(path, std::ios::binary) << text;
  return ReadAlloyLib(path.c_str());
}

using R = std::vector<std::pair<std::string, std::string>>;

// Columns in an order unrelated to atomic numbers: Ni, Cr, Fe, Mo.
const std::vector<std::string> kColumns = {"Ni", "CrKa1", "Fe", "Mo"};

TEST(AlloyMatch, RanksTheGradesOfTheMainElementByDistance) {
  TempDir dir;
  SpectrumWithIronPeak();
  Chemistry({{26, 70.0}, {24, 18.0}, {28, 9.0}});
  const std::string file =
      AlloyFile(kColumns, {
                              // Ni 9 in 8-10.5, Cr 18 in 18-20, Fe 70 in 66-74: 0.
                              {"Fe", "Austenitic", "304", "", "1", {{"8", "10.5"}, {"18", "20"}, {"66", "74"}}},
                              // Ni below 10 by 1; Mo is no element of the calibration: 1.
                              {"", "", "316", "", "0", {{"10", "14"}, {"16", "18"}, {"62", "72"}, {"2", "3"}}},
                              // No grade name: the line fills no record (it would score 0.25 and rank second).
                              {"Fe", "", "", "", "", {{"9.5", "10"}, {"18", "20"}, {"66", "74"}}},
                              // 10^2 + 6^2 + 16^2 = 392.
                              {"", "", "310", "", "", {{"19", "22"}, {"24", "26"}, {"48", "54"}}},
                              {"Ni", "", "Inconel 600", "", "", {{"72", "80"}, {"14", "17"}, {"6", "10"}}},
                              // Carries the group of the line above: nickel.
                              {"", "", "Alloy 625", "", "", {{"58", "63"}, {"20", "23"}, {"0", "5"}}},
                              // 8.5^2 + 6.3^2 + 15^2 = 72.25 + 39.69 + 225 = 336.94.
                              {"Fe", "", "409", "", "", {{"0", "0.5"}, {"10.5", "11.7"}, {"85", "90"}}},
                          });
  ASSERT_EQ(Load(dir, file), 0u);
  const std::vector<Row> rows = Rows(ChemistryMatch);
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0], (Row{0.0, u"304"}));
  EXPECT_EQ(rows[1], (Row{1.0, u"316"}));
  EXPECT_EQ(rows[2].text, u"409");
  EXPECT_NEAR(rows[2].value, 336.94, 1e-9);
}

TEST(AlloyMatch, FewerGradesThanRowsRepeatTheFirstGradeName) {
  TempDir dir;
  SpectrumWithIronPeak();
  Chemistry({{26, 70.0}, {24, 18.0}, {28, 9.0}});
  const R inside = {{"8", "10.5"}, {"18", "20"}, {"66", "74"}};
  ASSERT_EQ(Load(dir, AlloyFile(kColumns, {{"Ni", "", "Inconel 600", "", "", inside},
                                           {"Fe", "", "304", "", "", inside},
                                           {"Fe", "", "304L", "", "", inside}})),
            0u);
  EXPECT_EQ(Rows(ChemistryMatch), (std::vector<Row>{{0.0, u"304"}, {0.0, u"304L"}, {0.0, u"Inconel 600"}}))
      << "equal scores keep file order";
}

// Without a main element (no table: no peak can be named) no grade matches, not even the zeroed
// records that lines without grades leave behind.
TEST(AlloyMatch, NoMainElementMatchesNoGrade) {
  TempDir dir;
  ASSERT_EQ(Load(dir, AlloyFile(kColumns, {{"Fe", "", "304", "", "", {}}})), 0u);
  EXPECT_EQ(Rows(ChemistryMatch), (std::vector<Row>{{0.0, u"304"}, {0.0, u"304"}, {0.0, u"304"}}));

  ASSERT_EQ(Load(dir, ""), 0u);
  EXPECT_EQ(Rows(ChemistryMatch), (std::vector<Row>{{0.0, u""}, {0.0, u""}, {0.0, u""}})) << "empty library";
}

TEST(AlloyMatch, AutoPeakNamesTheMainElementAndTwoNeighbours) {
  EXPECT_EQ(Rows(ChemistryMatch_AutoPeak), (std::vector<Row>{{0.0, u""}, {3.0, u""}, {6.0, u""}}))
      << "no table: no element";
  SpectrumWithIronPeak();
  EXPECT_EQ(Rows(ChemistryMatch_AutoPeak), (std::vector<Row>{{26.0, u"Fe"}, {29.0, u"Cu"}, {32.0, u"Ge"}}));
}

TEST(AlloyRead, MissingFilesAndExtraFields) {
  TempDir dir;
  EXPECT_EQ(ReadAlloyLib(dir.file("missing.csv").c_str()), 3u);
  std::filesystem::create_directory(dir.file("folder.csv"));
  EXPECT_EQ(ReadAlloyLib(dir.file("folder.csv").c_str()), 3u);
  EXPECT_EQ(ReadAlloyLib(nullptr), 3u);

  // A grade line with more than 31 pairs and a heading with more columns: the rest is ignored.
  SpectrumWithIronPeak();
  Chemistry({{26, 70.0}});
  std::vector<std::string> columns(31, "Cu");
  columns[30] = "Fe";
  std::string file = AlloyHeading(columns);
  file.insert(file.size() - 1, ",Fe,max,Fe,max");
  file += "units\nsource\n";
  R ranges(31, {"0", "100"});
  ranges[30] = {"60", "65"};
  AlloyGrade grade{"Fe", "", "Extra", "", "", ranges};
  std::string line = AlloyLine(grade);
  line.insert(line.size() - 1, ",0,1,0,1");
  file += line;
  ASSERT_EQ(Load(dir, file), 0u);
  EXPECT_EQ(Rows(ChemistryMatch)[0], (Row{25.0, u"Extra"})) << "Fe 70 above 65: 5^2";
}

}  // namespace
}  // namespace q5::test::pmz
