// Writes the seed corpus of the alloy-library reader's fuzz target. Off by default; to renew the
// committed seeds run
//   ALLOY_SEED_DIR=tests/fuzz/corpus/alloy_reader build/tests/spectrum_library_tests
//     --gtest_also_run_disabled_tests --gtest_filter='AlloyFuzzSeeds.*'   (one command line)
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "tests/support/pmz_fixture.h"

namespace q5::test::pmz {
namespace {

void Save(const char* folder, const char* name, const std::string& text) {
  // Binary mode writes the text byte for byte, without newline translation; a folder that does not
  // exist leaves the write failing silently.
  std::ofstream(std::string(folder) + "/" + name, std::ios::binary) << text;
}

TEST(AlloyFuzzSeeds, DISABLED_WriteSeeds) {
  const char* folder = std::getenv("ALLOY_SEED_DIR");
  // Without the folder the test stops here before writing any file.
  ASSERT_NE(folder, nullptr) << "set ALLOY_SEED_DIR to the corpus folder";
  const std::vector<std::string> columns = {"Ni", "CrKa1", "Fe", "Mo", "Cu", "Mn"};
  Save(folder, "stainless.csv",
       AlloyFile(columns, {{"Fe", "Austenitic", "304", "", "1", {{"8", "10.5"}, {"18", "20"}, {"66", "74"}}},
                           {"", "", "316", "", "0", {{"10", "14"}, {"16", "18"}, {"62", "72"}, {"2", "3"}}},
                           {"Fe", "", "", "", "", {{"9.5", "10"}}},
                           {"Ni", "", "Inconel 600", "", "", {{"72", "80"}, {"14", "17"}}},
                           {"", "", "Alloy 625", "", "", {{"58", "63"}}}}));
  // Forty columns and a grade line with forty pairs go past the 31 pairs the library test shows
  // the reader using.
  std::string extra = AlloyFile(std::vector<std::string>(40, "Cu"), {});
  extra += AlloyLine({"Cu", "", "C101", "", "1", std::vector<std::pair<std::string, std::string>>(40, {"99", "100"})});
  Save(folder, "extra_pairs.csv", extra);
  // Only the heading and two lines after it, with no grade lines.
  Save(folder, "headings_only.csv", AlloyHeading({"Fe"}) + "a\nb\n");
  // One field 1500 characters long.
  Save(folder, "long_line.csv", AlloyHeading({"Fe"}) + "a\nb\nFe,,x,y,Long," + std::string(1500, 'x') + ",1,60,65\n");
  // Range values as nan, inf, hex and a number beyond the double range.
  Save(folder, "numbers.csv", AlloyHeading({"Fe"}) + "a\nb\nFe,,x,y,N,,1,nan,inf\nFe,,x,y,M,,1,0x10,1e999\n");
}

}  // namespace
}  // namespace q5::test::pmz
