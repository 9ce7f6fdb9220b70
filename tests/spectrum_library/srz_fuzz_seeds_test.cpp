// Writes the seed corpus of the sort-file reader's fuzz target: a file of each version and a few
// hostile ones. Off by default; to renew the committed seeds run
//   SRZ_SEED_DIR=tests/fuzz/corpus/srz_reader build/tests/spectrum_library_tests
//     --gtest_also_run_disabled_tests --gtest_filter='SrzFuzzSeeds.*'   (one command line)
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "tests/support/srz_fixture.h"

namespace q5::test::srz {
namespace {

void Save(const char* folder, const char* name, const ByteBuilder& file) {
  file.writeTo(std::string(folder) + "/" + name);
}

TEST(SrzFuzzSeeds, DISABLED_WriteSeeds) {
  const char* folder = std::getenv("SRZ_SEED_DIR");
  ASSERT_NE(folder, nullptr) << "set SRZ_SEED_DIR to the corpus folder";
  SortFile v51 = Stainless51();
  v51.backScatter = {1, 2, {26, 24}, {{1.0, 0.1}, {0.2, 1.0}}};
  Save(folder, "v51_backscatter.srz", Build(v51));
  Save(folder, "v50.srz", Build(Stainless50()));
  SortFile v12 = Stainless50();
  v12.version = 12;
  v12.elements = {{26, 1}, {82, 2}, {74, 2}};
  Save(folder, "v12_line_kinds.srz", Build(v12));
  SortFile noTail = Stainless51();
  noTail.withBackScatterPart = false;
  Save(folder, "v51_no_backscatter_part.srz", Build(noTail));
  SortFile huge = Stainless51();
  huge.overrideCounts = true;
  huge.elementCountOverride = 32767;
  huge.gradeCountOverride = 32767;
  Save(folder, "counts_beyond_file.srz", Build(huge));
  SortFile badBase = Stainless51();
  badBase.base = 9;
  Save(folder, "base_outside_list.srz", Build(badBase));
  SortFile hugeBs = Stainless51();
  hugeBs.backScatter = {1, 0x7FFFFFFF, {}, {}};
  Save(folder, "backscatter_count_huge.srz", Build(hugeBs));
  const ByteBuilder full = Build(Stainless51());
  ByteBuilder cut;
  cut.bytes(Truncated(full, full.size() / 2));
  Save(folder, "v51_truncated.srz", cut);
}

}  // namespace
}  // namespace q5::test::srz
