// Writes the seed corpus of the calibration reader's fuzz target: one file of each version and a few
// hostile ones. Off by default; to renew the committed seeds run
//   CFZ_SEED_DIR=tests/fuzz/corpus/cfz_reader build/tests/spectrum_library_tests
//     --gtest_also_run_disabled_tests --gtest_filter='CfzFuzzSeeds.*'   (one command line)
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "tests/support/cfz_fixture.h"

namespace q5::test::cfz {
namespace {

void Save(const char* folder, const char* name, const std::vector<std::uint8_t>& bytes) {
  ByteBuilder file;
  file.bytes(bytes);
  file.writeTo(std::string(folder) + "/" + name);
}

TEST(CfzFuzzSeeds, DISABLED_WriteSeeds) {
  const char* folder = std::getenv("CFZ_SEED_DIR");
  ASSERT_NE(folder, nullptr) << "set CFZ_SEED_DIR to the corpus folder";

  Save(folder, "v152.cfz", Build(TwoElements(152)));
  CalibrationFile matrix = TwoElements(152);
  matrix.backScatter = TwoByTwoMatrix();
  Save(folder, "v152_back_scatter.cfz", Build(matrix));
  Save(folder, "v151.cfz", Build(TwoElements(151)));
  CalibrationFile old = TwoElements(150);
  old.backScatter = TwoByTwoMatrix();
  old.blanks = 3;
  Save(folder, "v150_back_scatter_blanks.cfz", Build(old));
  CalibrationFile kinds = TwoElements(101);
  kinds.records[0].line = 1;
  kinds.records[1].line = 2;
  Save(folder, "v101_kinds.cfz", Build(kinds));

  CalibrationFile unknown = TwoElements(152);
  unknown.version = 99;
  Save(folder, "v99.cfz", Build(unknown));
  std::vector<std::uint8_t> cut = Build(TwoElements(152));
  cut.resize(300);
  Save(folder, "v152_cut_in_coefficients.cfz", cut);
  CalibrationFile many = TwoElements(152);
  many.countOverride = 0x8000;
  Save(folder, "count_8000.cfz", Build(many));
  CalibrationFile huge = TwoElements(152);
  huge.backScatter = BackScatter{1, 0x7FFFFFFF, {}};
  Save(folder, "back_scatter_count_huge.cfz", Build(huge));
  CalibrationFile tooLong = TwoElements(150);
  std::vector<std::uint8_t> longText = Build(tooLong);
  longText[20 + 8] = 0xFF;  // first record's text length
  longText[20 + 9] = 0xFF;
  Save(folder, "v150_text_past_end.cfz", longText);
}

}  // namespace
}  // namespace q5::test::cfz
