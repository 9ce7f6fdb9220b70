// Writes the seed corpus of the PDZ reader's fuzz target: one small file of each layout, a few
// hostile ones, and files of the largest channel count in every version and layout the reader takes. Off by default; to
// renew the committed seeds run
//   PDZ_SEED_DIR=tests/fuzz/corpus/pdz_reader build/tests/spectrum_library_tests
//     --gtest_also_run_disabled_tests --gtest_filter='PdzFuzzSeeds.*'   (one command line)
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

#include "tests/support/pdz_fixture.h"

#include <gtest/gtest.h>

namespace q5::test::pdz {
namespace {

// The folder comes straight from PDZ_SEED_DIR and is joined to the name with a single slash, so
// each seed lands directly in that folder under the given name.
void Save(const char* folder, const char* name, const ByteBuilder& file) {
  file.writeTo(std::string(folder) + "/" + name);
}

// The DISABLED_ prefix makes googletest skip this test unless it runs with
// --gtest_also_run_disabled_tests, so ordinary test runs never rewrite the corpus.
TEST(PdzFuzzSeeds, DISABLED_WriteSeeds) {
  const char* folder = std::getenv("PDZ_SEED_DIR");
  // ASSERT_NE ends the test here when the variable is unset, so no seed is written to a path built
  // from a null folder.
  ASSERT_NE(folder, nullptr) << "set PDZ_SEED_DIR to the corpus folder";
  // One trailer with two alloys, one result and six texts, appended to the dual, version 21 and
  // full dual seeds so that each of them reaches the trailer parsing.
  const Trailer trailer = Trailer()
                              .count(2)
                              .alloy(u"Fe", 70.5f)
                              .alloy(u"Cr", 18.25f)
                              .count(1)
                              .result(26, u"Fe", 70.5f, 0.1f)
                              .text(u"304")
                              .text(u"skip")
                              .text(u"a")
                              .text(u"b")
                              .text(u"c")
                              .text(u"d");

  Save(folder, "v23_single.pdz", InstrumentFile(Header(23, 16), Extended(), Counts(16, 1)));
  // Extended(1) and Extended(2), with counts of 1 and 100, keep the two spectra of the dual file
  // apart byte for byte.
  ByteBuilder dual = InstrumentFile(Header(23, 16), Extended(1), Counts(16, 1), 2);
  AppendDualBlock(dual, Extended(2), Record(tube::kSize), Record(12), Counts(16, 100));
  dual.bytes(trailer.bytes());
  Save(folder, "v23_dual_trailer.pdz", dual);
  ByteBuilder v21 = InstrumentFile(Header(21, 16), Extended(), Counts(16, 3));
  v21.bytes(trailer.bytes());
  Save(folder, "v21_trailer.pdz", v21);
  Record v20Extended = Extended();
  // In version 20 a zero packet time makes the reader take the extended header's counts and times
  // from the header instead, as the reader test for version 20 shows.
  v20Extended.u32(ext::kPacketTimeMs, 0);
  Save(folder, "v20_no_packet_time.pdz", InstrumentFile(Header(20, 16), v20Extended, Counts(16, 4)));
  Save(folder, "v19.pdz", OlderFile(Header(19, 16), Counts(16, 5)));
  Save(folder, "v18.pdz", OlderFile(Header(18, 16), Counts(16, 6), 226));
  Version17 v17;
  v17.startKeV = 0.01;
  v17.numChannels = 16;
  std::vector<double> v17Counts(16, 2.0);
  // Channel 6 gives the version 17 calibration a strongest peak, and the NaN in channel 7 takes
  // the path that mends unrepresentable counts to 0.
  v17Counts[6] = 500.0;
  v17Counts[7] = std::numeric_limits<double>::quiet_NaN();
  Save(folder, "v17.pdz", Version17File(v17, v17Counts));
  // The reader refuses version 16, so this seed covers the refusal path.
  Save(folder, "v16.pdz", OlderFile(Header(16, 4), Counts(4, 1)));
  // 9000 channels exceed what the reader takes (it answers 13), so four counts are enough.
  Save(folder, "channels_9000.pdz", InstrumentFile(Header(23, 9000), Extended(), Counts(4, 1)));
  ByteBuilder hugeText = InstrumentFile(Header(22, 4), Extended(), Counts(4, 1));
  // A text length of 0x7FFFFFF0 is far beyond the file's end, which drives the trailer reader into
  // its length checks.
  hugeText.bytes(Trailer().count(1).rawText(0x7FFFFFF0u, {'A', 0, 'B', 0}).bytes());
  Save(folder, "trailer_huge_length.pdz", hugeText);
  Record nanStart = Header(23, 4);
  nanStart.f64(hdr::kChannelStart, std::numeric_limits<double>::quiet_NaN());
  Save(folder, "channel_start_nan.pdz", InstrumentFile(nanStart, Extended(), Counts(4, 1)));

  // Full size: 8192 channels, where a reader's sizes and the line windows reach their limits.
  constexpr std::int16_t kFull = 8192;
  // The full-size seeds use a different fill value for each layout, so no two of them are
  // identical files.
  Save(folder, "full_v23.pdz", InstrumentFile(Header(23, kFull), Extended(), Counts(kFull, 11)));
  ByteBuilder fullDual = InstrumentFile(Header(23, kFull), Extended(1), Counts(kFull, 12), 2);
  AppendDualBlock(fullDual, Extended(2), Record(tube::kSize), Record(12), Counts(kFull, 13));
  fullDual.bytes(trailer.bytes());
  Save(folder, "full_v23_dual.pdz", fullDual);
  // Versions 22, 21 and 20 use the instrument layout too; each is filled with its own version
  // number.
  for (const std::int16_t version : {22, 21, 20}) {
    Save(folder, ("full_v" + std::to_string(version) + ".pdz").c_str(),
         InstrumentFile(Header(version, kFull), Extended(), Counts(kFull, static_cast<std::uint32_t>(version))));
  }
  Save(folder, "full_v19.pdz", OlderFile(Header(19, kFull), Counts(kFull, 19)));
  Save(folder, "full_v18.pdz", OlderFile(Header(18, kFull), Counts(kFull, 18), 226));
  Version17 fullV17;
  fullV17.startKeV = 0.01;
  fullV17.numChannels = kFull;
  std::vector<double> fullV17Counts(kFull, 3.0);
  // Channels 300 to 339 at 800 form the strongest peak for the version 17 calibration over a flat
  // floor of 3.
  for (std::size_t i = 300; i < 340; ++i) fullV17Counts[i] = 800.0;
  Save(folder, "full_v17.pdz", Version17File(fullV17, fullV17Counts));
}

}  // namespace
}  // namespace q5::test::pdz
