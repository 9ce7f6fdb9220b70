// Spectrum-match libraries: reading PMZ files, the ranking by r^2 against spectrum A, and bad files
// that must leave no library behind.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/oleaut/oleaut.h"
#include "platform/win32/alloc.h"
#include "spectrum_library/counts.h"
#include "spectrum_library/match_library.h"
#include "tests/support/pmz_fixture.h"
#include "tests/support/temp_dir.h"

namespace q5::test::pmz {
namespace {

// Spectrum A's counts of channels first, first + 1, ...
void SetSpectrumA(std::uint32_t first, const std::vector<std::uint32_t>& counts) {
  for (std::size_t i = 0; i < counts.size(); ++i) PDZSpec_Set(0, first + static_cast<std::uint32_t>(i), counts[i]);
}

std::vector<std::u16string> Match(std::int32_t n) {
  VARIANT out;
  VariantInit(&out);
  SAFEARRAY* array = Calculate_Match(n, &out);
  std::vector<std::u16string> texts;
  EXPECT_EQ(out.vt, VT_ARRAY | VT_VARIANT);
  EXPECT_EQ(out.parray, array);
  if (array != nullptr) {
    std::int32_t lower = -1;
    SafeArrayGetLBound(array, 1, &lower);
    EXPECT_EQ(lower, 0);
    const auto* items = static_cast<const VARIANT*>(array->pvData);
    for (std::uint32_t k = 0; k < array->rgsabound[0].cElements; ++k) {
      EXPECT_EQ(items[k].vt, VT_BSTR);
      texts.emplace_back(q5::oleaut::View(items[k].bstrVal));
    }
  }
  VariantClear(&out);
  return texts;
}

std::uint32_t ReadLibrary(const TempDir& dir, const ByteBuilder& file) {
  const std::string path = dir.file("refs.pmz");
  file.writeTo(path);
  return ReadPMZ(path.c_str());
}

using Texts = std::vector<std::u16string>;
const Texts kNoLibrary = {u"No calibration available, "};

// Four channels 101 to 104 keep the sums small enough to follow by hand. With x = 1, 2, 3, 4:
//   flat 5, 5, 5, 5       Syy - Sy^2/m = 0: r^2 0 (not 0/0)
//   double 2, 4, 6, 8     r^2 = (60 - 10 x 20/4)^2 / ((120 - 400/4)(30 - 100/4)) = 100/100 = 1
//   shuffled 1, 3, 2, 4   r^2 = (29 - 25)^2 / ((30 - 25)(30 - 25)) = 16/25 = 0.64
//   reversed 4, 3, 2, 1   r = -1, so r^2 = 1 as well
MatchFile FourByHand() {
  MatchFile f;
  f.start = 101;
  f.end = 104;
  f.references = {
      {"Flat", {5, 5, 5, 5}}, {"Double", {2, 4, 6, 8}}, {"Shuffled", {1, 3, 2, 4}}, {"Reversed", {4, 3, 2, 1}}};
  return f;
}

TEST(PmzMatch, RanksReferencesByRSquared) {
  TempDir dir;
  SetSpectrumA(101, {1, 2, 3, 4});
  ASSERT_EQ(ReadLibrary(dir, Build(FourByHand())), 0u);
  // Equal scores keep file order; only three places are ranked, the rest are " , ".
  EXPECT_EQ(Match(5), (Texts{u"Double, 1.0000", u"Reversed, 1.0000", u"Shuffled, 0.6400", u" , ", u" , "}));
  EXPECT_EQ(Match(1), (Texts{u"Double, 1.0000"})) << "every match starts from fresh scores";
  EXPECT_EQ(Match(0), Texts{});
  EXPECT_EQ(Match(-4), Texts{});
}

// Three references over channels 101 to 200 of a 1024-channel spectrum: one identical to spectrum A
// there, one three times it, one flat.
TEST(PmzMatch, IdenticalAndScaledReferencesScoreOne) {
  TempDir dir;
  std::vector<std::uint32_t> counts(100);
  std::vector<float> same(100), triple(100);
  for (std::size_t i = 0; i < 100; ++i) {
    counts[i] = static_cast<std::uint32_t>(50 + (i * 37) % 23 * 10);
    same[i] = static_cast<float>(counts[i]);
    triple[i] = 3.0f * same[i];
  }
  SetSpectrumA(101, counts);
  SetSpectrumA(1, {100000});  // outside the range: no part of the match
  MatchFile f = ThreeReferences(std::vector<float>(100, 7.0f), triple, same);
  ASSERT_EQ(ReadLibrary(dir, Build(f)), 0u);
  // The flat reference correlates with nothing, so the last place repeats the pick before it.
  EXPECT_EQ(Match(3), (Texts{u"Ref B, 1.0000", u"Ref C, 1.0000", u"Ref C, 0.0000"}));
}

TEST(PmzMatch, RepeatsThePreviousPickWhenNoScoreIsLeft) {
  TempDir dir;
  MatchFile f = FourByHand();
  f.references = {f.references[0], f.references[1]};  // flat, double
  SetSpectrumA(101, {1, 2, 3, 4});
  ASSERT_EQ(ReadLibrary(dir, Build(f)), 0u);
  EXPECT_EQ(Match(3), (Texts{u"Double, 1.0000", u"Double, 0.0000", u" , "}));

  // A flat spectrum A correlates with nothing: record 0 is picked, and never "nan".
  SetSpectrumA(101, {0, 0, 0, 0});
  EXPECT_EQ(Match(2), (Texts{u"Flat, 0.0000", u"Flat, 0.0000"}));
}

TEST(PmzMatch, OneRecordLibraryAndLargeCounts) {
  TempDir dir;
  MatchFile f;
  f.start = 101;
  f.end = 104;
  f.references = {{"Shuffled", {1, 3, 2, 4}}};
  // Counts beyond 2^23 keep their true values: 9001000, 9003000, 9002000, 9004000 follow the
  // reference's shape exactly.
  SetSpectrumA(101, {9001000, 9003000, 9002000, 9004000});
  ASSERT_EQ(ReadLibrary(dir, Build(f)), 0u);
  EXPECT_EQ(Match(2), (Texts{u"Shuffled, 1.0000", u" , "}));
}

TEST(PmzMatch, ReferenceNamesUseAll33Bytes) {
  TempDir dir;
  MatchFile f = FourByHand();
  f.references[1].name = std::string(33, 'N');  // no terminator inside the field
  f.references[1].name[0] = '\xC5';             // Windows-1252 A-ring
  SetSpectrumA(101, {1, 2, 3, 4});
  ASSERT_EQ(ReadLibrary(dir, Build(f)), 0u);
  EXPECT_EQ(Match(1)[0], u"\u00C5" + std::u16string(32, u'N') + u", 1.0000");
}

TEST(PmzMatch, WithoutALibraryAnswersOneText) {
  EXPECT_EQ(Match(3), kNoLibrary);
  EXPECT_EQ(Calculate_Match(3, nullptr), nullptr);
}

// Every bad file answers its error and leaves no library in force, not even the one loaded before.
TEST(PmzRead, BadFilesLeaveNoLibrary) {
  TempDir dir;
  const ByteBuilder good = Build(FourByHand());
  auto cut = [&](std::size_t size) {
    ByteBuilder b;
    std::vector<std::uint8_t> bytes = good.data();
    bytes.resize(size);
    return b.bytes(bytes);
  };
  auto withHeader = [&](std::uint16_t count, std::uint16_t s, std::uint16_t e) {
    ByteBuilder b = good;
    return b.putU16At(2, count).putU16At(8, s).putU16At(10, e);
  };
  struct Case {
    const char* what;
    ByteBuilder file;
    std::uint32_t answer;
  };
  const Case cases[] = {
      {"empty file", cut(0), 38},
      {"cut inside the header", cut(10), 38},
      {"cut inside the last record", cut(good.size() - 1), 38},
      {"more records than the file holds", withHeader(5, 101, 104), 38},
      {"count far beyond the file", withHeader(65535, 101, 104), 38},
      {"start channel 0", withHeader(4, 0, 3), 13},
      {"end before start", withHeader(4, 104, 101), 13},
      {"end beyond the slot", withHeader(4, 16382, 16385), 13},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(ReadLibrary(dir, good), 0u);
    EXPECT_EQ(ReadLibrary(dir, c.file), c.answer);
    EXPECT_EQ(Match(3), kNoLibrary);
  }

  ASSERT_EQ(ReadLibrary(dir, good), 0u);
  EXPECT_EQ(ReadPMZ(dir.file("missing.pmz").c_str()), 3u);
  EXPECT_EQ(Match(3), kNoLibrary);
  std::filesystem::create_directory(dir.file("folder.pmz"));
  EXPECT_EQ(ReadPMZ(dir.file("folder.pmz").c_str()), 3u) << "a folder is no file";
  EXPECT_EQ(ReadPMZ(nullptr), 3u);
  EXPECT_EQ(ReadPMZ(""), 3u);
}

TEST(PmzRead, NoMemoryForTheRecords) {
  TempDir dir;
  Build(FourByHand()).writeTo(dir.file("refs.pmz"));
  q5::win32::FailAllocationsAfter(0);
  const std::uint32_t answer = ReadPMZ(dir.file("refs.pmz").c_str());
  q5::win32::ResetAllocationFailures();
  EXPECT_EQ(answer, 0xFFFEu);
  EXPECT_EQ(Match(3), kNoLibrary);
}

// The path may be ANSI or UTF-16. A text whose second byte is zero is read as its first character
// alone: a one-character ANSI path ends there, and nothing behind it may be read.
TEST(PmzRead, PathGuessReadsNothingPastAOneCharacterText) {
  TempDir dir;
  const std::filesystem::path previous = std::filesystem::current_path();
  std::filesystem::current_path(dir.path());
  Build(FourByHand()).writeTo(dir.file("L"));

  const auto exact = std::make_unique<char[]>(2);  // exactly "L" and its terminator
  exact[0] = 'L';
  exact[1] = '\0';
  EXPECT_EQ(ReadPMZ(exact.get()), 0u);
  EXPECT_EQ(ReadPMZ(u"L"), 0u);
  EXPECT_EQ(ReadPMZ(u"Lx.pmz"), 0u) << "a UTF-16 text is read as its first character";
  EXPECT_EQ(ReadPMZ("Lx.pmz"), 3u);
  std::filesystem::current_path(previous);
}

}  // namespace
}  // namespace q5::test::pmz
