// Arguments and equation texts a caller should not pass: each gets its answer, and no text makes the
// library read or write outside its buffers (the sanitizer build checks that).
#include <cstdint>
#include <random>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "tests/equation_parser/parser_fixture.h"

namespace q5::test {
namespace {

constexpr std::uint32_t kInvalidParameter = 87;

TEST(ParserBadInput, ArgumentsThatAreNoEquation) {
  VARIANT result;
  VariantInit(&result);
  Equation text(u"1+1");
  EXPECT_EQ(CalcParser(nullptr, nullptr, &result), kInvalidParameter);
  EXPECT_EQ(result.vt, VT_EMPTY);
  EXPECT_EQ(CalcParser(text.get(), nullptr, nullptr), kInvalidParameter);

  // A number is no text; the result the caller held is freed all the same.
  VARIANT number;
  VariantInit(&number);
  number.vt = VT_I4;
  number.lVal = 5;
  result.vt = VT_BSTR;
  result.bstrVal = oleaut::MakeBstr(u"old");
  EXPECT_EQ(CalcParser(&number, nullptr, &result), kInvalidParameter);
  EXPECT_EQ(result.vt, VT_EMPTY);

  // A result holding a locked array cannot be cleared: it is left as it was.
  result.vt = VT_ARRAY | VT_R8;
  result.parray = SafeArrayCreateVector(VT_R8, 0, 2);
  SafeArrayLock(result.parray);
  EXPECT_EQ(CalcParser(text.get(), nullptr, &result), kInvalidParameter);
  EXPECT_EQ(result.vt, VT_ARRAY | VT_R8);
  SafeArrayUnlock(result.parray);
  VariantClear(&result);

  // A null BSTR is an empty text.
  VARIANT empty;
  VariantInit(&empty);
  empty.vt = VT_BSTR;
  const Answer nothing = [&] {
    VARIANT out;
    VariantInit(&out);
    Answer answer;
    answer.code = CalcParser(&empty, nullptr, &out);
    answer.type = out.vt;
    VariantClear(&out);
    return answer;
  }();
  EXPECT_EQ(nothing.code, 0u);
  EXPECT_EQ(nothing.type, VT_BSTR);
}

TEST(ParserBadInput, OneVariantAsEquationAndResult) {
  VARIANT both;
  VariantInit(&both);
  both.vt = VT_BSTR;
  both.bstrVal = oleaut::MakeBstr(u"6*7");
  EXPECT_EQ(CalcParser(&both, nullptr, &both), 0u);
  ASSERT_EQ(both.vt, VT_R8);
  EXPECT_EQ(both.dblVal, 42.0);
}

TEST(ParserBadInput, TextBytesThatAreNoEquationCharacters) {
  LoadSpectrumA();
  struct Case {
    std::u16string equation;
    double value;
  };
  const Case kCases[] = {
      {std::u16string(u"2*3\0+4", 6), 6},  // the text ends at NUL
      {std::u16string(u"\0"
                      u"5",
                      2),
       -1},               // nothing before the NUL
      {u"2*\u00e93", 6},  // bytes from 0x80 on are skipped like blanks
      {u"2*\t3", 6},
      {u"\u4e00+1", 1},                                      // no code-page byte: '?' is literal text
      {u"Fe\u00e9Ka1", 0},                                   // inside a token such a byte stays
      {u"FeKa1" + std::u16string(300, u'x'), kFeKa1Counts},  // a long token is read whole
  };
  for (const Case& c : kCases) {
    const Answer answer = Evaluate(&CalcParser, c.equation);
    EXPECT_EQ(answer.code, 0u);
    if (c.value < 0) {
      EXPECT_EQ(answer.text, u"ERROR");
      continue;
    }
    ASSERT_EQ(answer.type, VT_R8) << answer.code;
    EXPECT_EQ(answer.value, c.value);
  }
}

TEST(ParserBadInput, LongAndDeepEquations) {
  std::u16string sum = u"1";
  for (int i = 0; i < 50000; ++i) sum += u"+1";
  EXPECT_EQ(Evaluate(&CalcParser, sum).value, 50001.0);

  const std::u16string deep = std::u16string(50000, u'(') + u"7" + std::u16string(50000, u')');
  EXPECT_EQ(Evaluate(&CalcParser, deep).value, 7.0);
  EXPECT_EQ(Evaluate(&CalcParser, deep + u")").code, 1u);
  EXPECT_EQ(Evaluate(&CalcParser, std::u16string(50000, u'(') + u"7").value, 7.0);

  // An unclosed quote takes every following character one by one.
  std::u16string quoted = u"\"a";
  quoted += std::u16string(50000, u'+');
  EXPECT_EQ(Evaluate(&CalcParser, quoted).value, 0.0);
}

// Random texts built from the equation's own vocabulary reach every path of the scanner and the
// evaluation; each answers a code the interface knows.
TEST(ParserBadInput, RandomEquationsAnswerKnownCodes) {
  LoadSpectrumA();
  // clang-format off
  const std::u16string_view kPieces[] = {
      u"+",  u"-",     u"*",     u"/",   u"(",    u")",    u"[",    u"]",    u" ",    u"=",   u",",
      u";",  u"\"",    u"\\",    u"1",   u"0",    u"2.5",  u"1e308", u"7,5", u"SIN",  u"COS", u"TAN",
      u"SQRT", u"ABS", u"POW",   u"EXP", u"EV",   u"TIME", u"COMPTON", u"ROI", u"BS", u"BSFe", u"FeKa1",
      u"C",  u"Pb M",  u"x",     u"\u00ff", u"\t", u"99999999999"};
  // clang-format on
  std::mt19937 random(5);
  for (int i = 0; i < 20000; ++i) {
    std::u16string equation;
    const int length = static_cast<int>(random() % 12);
    for (int k = 0; k < length; ++k) equation += kPieces[random() % std::size(kPieces)];
    const Answer answer = Evaluate(&CalcParser, equation);
    ASSERT_TRUE(answer.code == 0 || answer.code == 1 || answer.code == 4 || answer.code == 5) << answer.code;
    if (answer.code == 1 || answer.code == 5) {
      ASSERT_EQ(answer.type, VT_EMPTY);
    } else {
      ASSERT_TRUE(answer.type == VT_R8 || (answer.type == VT_BSTR && answer.text == u"ERROR"));
    }
  }
}

}  // namespace
}  // namespace q5::test
