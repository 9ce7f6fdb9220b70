// Writes the seed corpus of the match-library reader's fuzz target. Off by default; to renew the
// committed seeds run
//   PMZ_SEED_DIR=tests/fuzz/corpus/pmz_reader build/tests/spectrum_library_tests
//     --gtest_also_run_disabled_tests --gtest_filter='PmzFuzzSeeds.*'   (one command line)
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "tests/support/pmz_fixture.h"

namespace q5::test::pmz {
namespace {

// Writes the bytes as folder/name. The folder must already exist.
void Save(const char* folder, const char* name, const ByteBuilder& file) {
  file.writeTo(std::string(folder) + "/" + name);
}

// 100 values following (i * 37) mod 23, times scale. Scales 1, 2 and 3 give references of one
// shape at different heights.
std::vector<float> Shape(float scale) {
  std::vector<float> values(100);
  for (std::size_t i = 0; i < values.size(); ++i) values[i] = scale * static_cast<float>((i * 37) % 23);
  return values;
}

// Each seed aims at one reader path: a good library, a 33-byte name with no terminator, an end
// before the start, a record count far beyond the file, the channels up to 16384, and a file cut
// in half.
TEST(PmzFuzzSeeds, DISABLED_WriteSeeds) {
  const char* folder = std::getenv("PMZ_SEED_DIR");
  ASSERT_NE(folder, nullptr) << "set PMZ_SEED_DIR to the corpus folder";
  Save(folder, "three_records.pmz", Build(ThreeReferences(Shape(1), Shape(2), std::vector<float>(100, 5.0f))));
  MatchFile one = ThreeReferences(Shape(1), Shape(2), Shape(3));
  one.references.resize(1);
  one.references[0].name = std::string(33, 'N');
  Save(folder, "one_record_long_name.pmz", Build(one));
  MatchFile endBeforeStart = ThreeReferences(Shape(1), Shape(2), Shape(3));
  endBeforeStart.start = 200;
  endBeforeStart.end = 101;
  Save(folder, "end_before_start.pmz", Build(endBeforeStart));
  MatchFile tooMany = ThreeReferences(Shape(1), Shape(2), Shape(3));
  // The count is set apart from the three references, so the header claims 65535 records that the
  // file does not hold.
  tooMany.count = 65535;
  Save(folder, "count_beyond_file.pmz", Build(tooMany));
  MatchFile lastChannel;
  lastChannel.start = 16380;
  lastChannel.end = 16384;
  lastChannel.references = {{"Edge", {1, 2, 3, 4, 5}}};
  Save(folder, "last_channels.pmz", Build(lastChannel));
  const ByteBuilder full = Build(ThreeReferences(Shape(1), Shape(2), Shape(3)));
  std::vector<std::uint8_t> half = full.data();
  // Halving the size cuts the file inside a record.
  half.resize(half.size() / 2);
  ByteBuilder cut;
  Save(folder, "truncated.pmz", cut.bytes(half));
}

}  // namespace
}  // namespace q5::test::pmz
