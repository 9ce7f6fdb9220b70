// The results trailer of instrument files: the alloy and results list texts a caller gets, a
// trailer that ends anywhere, and lengths that claim more than a buffer holds.
#include <string>

#include "tests/spectrum_library/pdz_test_support.h"

namespace q5::test::pdz {
namespace {

// Builds an instrument file of four channels with counts 1 to 4, at format version 21 unless told
// otherwise, and appends the trailer bytes directly behind the counts.
ByteBuilder FileWithTrailer(const std::vector<std::uint8_t>& trailer, std::int16_t version = 21) {
  ByteBuilder file = InstrumentFile(Header(version, 4), Extended(), {1, 2, 3, 4});
  file.bytes(trailer);
  return file;
}

// Three alloys: one with an empty name and 0.001, and one with a non-ASCII name whose value prints
// in exponent form. Two results, then six texts. The rawText field with declared length 4 over
// "SKIP" and the empty text leave no field in kFullResults.
Trailer FullTrailer() {
  Trailer t;
  t.count(3).alloy(u"Fe", 70.5f).alloy(u"", 0.001f).alloy(u"Ni\u00c4", 1234567.0f);
  t.count(2).result(26, u"Fe", 70.5f, 0.125f).result(24, u"Cr", -18.25f, 0.5f);
  t.text(u"Grade 304").rawText(4, {'S', 'K', 'I', 'P'});
  t.text(u"T9").text(u"Ten").text(u"").text(u"T12");
  return t;
}

// A text stored with length 0 adds neither its comma nor a field.
constexpr char16_t kFullAlloys[] = u"3,Fe,70.5,0.001,Ni\u00c4,1.23457e+06";
// Result values print with six decimals, while alloy values use the short form seen above, where
// 1234567 becomes 1.23457e+06.
constexpr char16_t kFullResults[] = u"2,26,Fe,70.500000,0.125000,24,Cr,-18.250000,0.500000,Grade 304,T9,Ten,T12";

// Both versions carry the trailer, and each must give exactly the same two texts.
TEST(PdzTrailer, ListsTheAlloysAndResults) {
  TempDir dir;
  for (std::int16_t version : {21, 23}) {
    SCOPED_TRACE(version);
    ASSERT_EQ(ReadPDZ(WriteFile(dir, FileWithTrailer(FullTrailer().bytes(), version)).c_str()), 0u);
    EXPECT_EQ(TextOf(PDZ_AlloyList), kFullAlloys);
    EXPECT_EQ(TextOf(PDZ_ResultsList), kFullResults);
  }
}

// Cuts the file at every byte from the start of the trailer to its end. Each read must still
// succeed, and each text must be a prefix of the full one, so nothing half-read is ever made up.
TEST(PdzTrailer, EndingAnywhereKeepsWhatWasRead) {
  const std::u16string alloys = kFullAlloys;
  const std::u16string results = kFullResults;
  const ByteBuilder full = FileWithTrailer(FullTrailer().bytes());
  const std::size_t trailerStart = full.size() - FullTrailer().bytes().size();
  TempDir dir;
  // n runs up to and including full.size(), so the uncut file is the last case checked.
  for (std::size_t n = trailerStart; n <= full.size(); ++n) {
    SCOPED_TRACE(n - trailerStart);
    ASSERT_EQ(ReadPDZ(WriteFile(dir, Truncated(full, n)).c_str()), 0u);
    const std::u16string a = TextOf(PDZ_AlloyList);
    const std::u16string r = TextOf(PDZ_ResultsList);
    EXPECT_EQ(alloys.compare(0, a.size(), a), 0) << "alloys " << a.size();
    EXPECT_EQ(results.compare(0, r.size(), r), 0) << "results " << r.size();
    if (n < trailerStart + 9) { EXPECT_TRUE(a.empty()); }
    if (n == full.size()) { EXPECT_EQ(r, results); }
  }
}

// Each case declares one alloy whose text length disagrees with its bytes. Under 0x7FFFFFF0, no
// bytes are left for the value. A declared length of 2000 matches the 1000 characters, so the
// value 2 behind them is still read, yet only 511 characters are kept. Length 5 keeps two whole
// characters. A zero character ends the text at "A".
TEST(PdzTrailer, TextLengthsBeyondTheBufferAreCut) {
  std::vector<std::uint8_t> longText;
  // 1000 'A' characters as UTF-16LE, 2000 bytes in all.
  for (int i = 0; i < 1000; ++i) longText.insert(longText.end(), {'A', 0});
  struct Case {
    const char* name;
    Trailer trailer;
    std::u16string alloys;
  };
  Case cases[] = {
      {"huge length, file ends", Trailer().count(1).rawText(0x7FFFFFF0u, {'A', 0, 'B', 0}), u"1"},
      {"huge length, text longer than the buffer", Trailer().count(1).rawText(0x7FFFFFF0u, longText).value(2.0f),
       u"1," + std::u16string(511, u'A')},
      {"length above the buffer, value behind the text", Trailer().count(1).rawText(2000, longText).value(2.0f),
       u"1," + std::u16string(511, u'A') + u",2"},
      {"odd length", Trailer().count(1).rawText(5, {'A', 0, 'B', 0, 'C'}).value(4.5f), u"1,AB,4.5"},
      {"zero inside the text", Trailer().count(1).rawText(8, {'A', 0, 0, 0, 'C', 0, 'D', 0}).value(1.0f), u"1,A,1"},
  };
  TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(ReadPDZ(WriteFile(dir, FileWithTrailer(c.trailer.bytes())).c_str()), 0u);
    EXPECT_EQ(TextOf(PDZ_AlloyList), c.alloys);
  }
}

// 255 entries of 500 characters far exceed the limit, so both lists are cut to exactly 4095
// characters. The prefixes show that the count and the first entry still lead.
TEST(PdzTrailer, ListTextsStopAt4095Characters) {
  const std::u16string name(500, u'x');
  Trailer t;
  t.count(255);
  for (int i = 0; i < 255; ++i) t.alloy(name, 1.0f);
  t.count(255);
  for (int i = 0; i < 255; ++i) t.result(7, name, 1.0f, 2.0f);
  TempDir dir;
  ASSERT_EQ(ReadPDZ(WriteFile(dir, FileWithTrailer(t.bytes())).c_str()), 0u);
  const std::u16string alloys = TextOf(PDZ_AlloyList);
  const std::u16string results = TextOf(PDZ_ResultsList);
  EXPECT_EQ(alloys.size(), 4095u);
  EXPECT_EQ(alloys.substr(0, 8), u"255,xxxx");
  EXPECT_EQ(results.size(), 4095u);
  EXPECT_EQ(results.substr(0, 10), u"255,7,xxxx");
}

// The texts always follow the file read last. An older file clears them, and so does a later
// instrument file whose trailer is empty.
TEST(PdzTrailer, TextsBelongToTheLastRead) {
  TempDir dir;
  ASSERT_EQ(ReadPDZ(WriteFile(dir, FileWithTrailer(FullTrailer().bytes())).c_str()), 0u);
  ASSERT_EQ(TextOf(PDZ_AlloyList), kFullAlloys);
  // Before version 20 the bytes behind the counts are no trailer.
  ByteBuilder older = OlderFile(Header(19, 4), {1, 2, 3, 4});
  older.bytes(FullTrailer().bytes());
  // The read goes through ReadPDZFile into slot 1, and the lists from the earlier read are still
  // gone.
  ASSERT_EQ(ReadPDZFile(1, WriteFile(dir, older).c_str()), 0u);
  EXPECT_EQ(TextOf(PDZ_AlloyList), u"");
  EXPECT_EQ(TextOf(PDZ_ResultsList), u"");

  ASSERT_EQ(ReadPDZ(WriteFile(dir, FileWithTrailer(FullTrailer().bytes())).c_str()), 0u);
  ASSERT_EQ(ReadPDZ(WriteFile(dir, FileWithTrailer({})).c_str()), 0u);
  EXPECT_EQ(TextOf(PDZ_AlloyList), u"");
  EXPECT_EQ(TextOf(PDZ_ResultsList), u"");
}

}  // namespace
}  // namespace q5::test::pdz
