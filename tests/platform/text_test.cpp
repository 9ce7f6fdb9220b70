// Windows-1252 and UTF-8 conversions of UTF-16 text.
#include "platform/win32/text.h"

#include <gtest/gtest.h>

#include <string>

namespace q5::win32 {
namespace {

// The characters of bytes 0x80 to 0x9F, as the code page defines them.
constexpr char16_t kCp1252High[32] = {
    u'€',   0x0081, u'‚', u'ƒ', u'„', u'…', u'†', u'‡', u'ˆ', u'‰', u'Š', u'‹', u'Œ', 0x008D, u'Ž', 0x008F,
    0x0090, u'‘',   u'’', u'“', u'”', u'•', u'–', u'—', u'˜', u'™', u'š', u'›', u'œ', 0x009D, u'ž', u'Ÿ',
};

TEST(Ansi, EveryByteHasItsCharacterAndComesBack) {
  std::string all;
  for (int b = 0; b < 256; ++b) all.push_back(static_cast<char>(b));
  const std::u16string wide = AnsiToUtf16(all);
  ASSERT_EQ(wide.size(), 256u);
  for (int b = 0; b < 256; ++b) {
    const char16_t expected = b >= 0x80 && b <= 0x9F ? kCp1252High[b - 0x80] : static_cast<char16_t>(b);
    EXPECT_EQ(static_cast<int>(wide[b]), static_cast<int>(expected)) << "byte " << b;
  }
  EXPECT_EQ(Utf16ToAnsi(wide), all);
}

TEST(Ansi, CharactersOutsideTheCodePageBecomeQuestionMarks) {
  const struct {
    std::u16string text;
    std::string bytes;
  } kCases[] = {
      {u"Fe K\u03b1", "Fe K?"},               // Greek alpha
      {u"\u0100\u20ad\u0080\u009f", "????"},  // near misses of the table, and unused C1 controls
      {u"a\U0001F600b", "a?b"},               // one character, one mark
      {std::u16string(u"x") + char16_t(0xD800) + u"y" + char16_t(0xDC00), "x?y?"},  // lone halves
      {u"\u00e9\u20ac\u2122", "\xe9\x80\x99"},
      {u"", ""},
  };
  for (const auto& c : kCases) { EXPECT_EQ(Utf16ToAnsi(c.text), c.bytes); }
}

TEST(Utf8, DecodesAndReplacesEachBrokenSequenceOnce) {
  const struct {
    std::string bytes;
    std::u16string text;
  } kCases[] = {
      {"plain", u"plain"},
      {"\xc3\xa9t\xc3\xa9", u"\u00e9t\u00e9"},
      {"\xe2\x82\xac", u"\u20ac"},
      {"\xf0\x9f\x98\x80", u"\U0001F600"},
      {"\xf4\x8f\xbf\xbf", u"\U0010FFFF"},
      {"\xe2\x82"
       "A",
       u"\ufffdA"},  // cut short: one mark, the next character kept
      {"\xe2", u"\ufffd"},
      {"\x80\xbf", u"\ufffd\ufffd"},                      // stray continuation bytes
      {"\xc0\xaf", u"\ufffd\ufffd"},                      // overlong
      {"\xe0\x80\xaf", u"\ufffd\ufffd\ufffd"},            // overlong
      {"\xed\xa0\x80", u"\ufffd\ufffd\ufffd"},            // an encoded surrogate
      {"\xf4\x90\x80\x80", u"\ufffd\ufffd\ufffd\ufffd"},  // beyond U+10FFFF
      {"\xff"
       "a\xfe",
       u"\ufffda\ufffd"},
      {std::string("a\0b", 3), std::u16string(u"a\0b", 3)},
  };
  for (const auto& c : kCases) { EXPECT_EQ(Utf8ToUtf16(c.bytes), c.text) << testing::PrintToString(c.bytes); }
}

TEST(Utf8, EncodesAndReplacesLoneSurrogates) {
  EXPECT_EQ(Utf16ToUtf8(u"\u00e9\u20ac\U0001F600z"), "\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80z");
  EXPECT_EQ(Utf16ToUtf8(std::u16string(1, char16_t(0xD83D)) + u"x"), "\xef\xbf\xbdx");
  EXPECT_EQ(Utf16ToUtf8(std::u16string(1, char16_t(0xDE00))), "\xef\xbf\xbd");
  // Every character of the BMP outside the surrogates survives the round trip.
  std::u16string bmp;
  for (char32_t c = 1; c < 0x10000; ++c) {
    if (c < 0xD800 || c > 0xDFFF) bmp.push_back(static_cast<char16_t>(c));
  }
  EXPECT_EQ(Utf8ToUtf16(Utf16ToUtf8(bmp)), bmp);
}

}  // namespace
}  // namespace q5::win32
