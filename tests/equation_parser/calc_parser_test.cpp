// Equations evaluated against a hand-made spectrum A, in both builds: values and return codes.
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/equation_parser/parser_fixture.h"

namespace q5::test {
namespace {

enum class Kind { kValue, kError, kEmpty };

struct Case {
  const char* equation;
  Kind kind;
  double zel;   // value in ZELQ5Parser
  double vran;  // value in VranParser (differs only where TIME is read)
  std::uint32_t code;
};

constexpr Case V(const char* equation, double value, std::uint32_t code = 0) {
  return {equation, Kind::kValue, value, value, code};
}
constexpr Case Timed(const char* equation, double zel, double vran) { return {equation, Kind::kValue, zel, vran, 0}; }
constexpr Case Error(const char* equation, std::uint32_t code = 0) { return {equation, Kind::kError, 0, 0, code}; }
constexpr Case Empty(const char* equation, std::uint32_t code) { return {equation, Kind::kEmpty, 0, 0, code}; }

// FeKa1 1000, CrKa1 320, COMPTON 6, live time 3 s, duration 7 s (parser_fixture.h).
const Case kCases[] = {
    // Precedence and association.
    V("2*3+4", 10),
    V("2-3*4+5", -5),
    V("8/2/2", 2),
    V("2*(3+4)", 14),
    V("[2+3]*4", 20),
    // Integer arithmetic on integer texts, six decimals otherwise.
    V("7/2", 3),
    V("7.0/2", 3.5),
    V("1/3", 0),
    V("1.0/3", 0.333333),
    V("2/3*3", 0),
    V("1,5+1", 2),  // "1,5" is an integer text that reads as 1
    V("1.5e2+1", 151),
    // Integer results beyond 32 bits keep their value.
    V("100000*100000", 1e10),
    V("2147483647+1", 2147483648.0),
    V("0-2147483647-1", -2147483648.0),
    // Minus: only the leading one negates.
    V("-5", -5),
    V("-5-3", -8),
    V("-2+3", 1),
    V("-2*FeKa1", -2000),
    V("-(2+3)", -5),
    V("X = -5", -5),
    V("Fe = -5", -5),  // an element name before "=" goes to the queue, but the minus still leads
    V("Cr = -2*FeKa1+10", -1990),
    Error("2*-3"),
    Error("3-(-2)"),
    Error("10+(-2)"),
    Error("(-5)"),
    Error("5-"),
    Error("SQRT-4"),
    // Functions.
    V("SQRT(16)", 4),
    V("SQRT[4]", 2),
    V("ABS(0-7.5)", 7.5),
    V("SIN(x)", 0),
    V("COS(0)", 1),
    V("EXP(1)", 2.718282),
    V("TAN(1)", 1.557408),
    V("POW((2),(10))", 1024),
    V("POW((2);(0.5))", 1.414214),
    Error("POW(2,(10))"),  // the 2 is not an argument of its own
    Error("SQRT()"),
    // Divisors near zero.
    V("1/0", 100000000, 4),
    V("30/0", 3e9, 4),
    V("1.0/0.000000001", 100000000, 4),
    V("1/0.00000001", 100000000, 0),
    Error("2*-3+1/0", 4),
    // Non-finite values.
    Error("EXP(1000)"),
    Error("SQRT(0-4)"),
    Error("POW((0),(0-1))"),
    Error("1e999"),
    Error("1e999*0"),
    // Spectrum terms.
    V("FeKa1", kFeKa1Counts),
    V("feka1", kFeKa1Counts),
    V("Fe", kFeKa1Counts),
    V("CrKa1+FeKa1", 1320),
    V("(1.5+2)*FeKa1", 3500),
    V("Fe = 2*FeKa1", 2000),
    V("FeKa1+CrKa1+1.25*COMPTON", 1327.5),
    V("COMPTON", 6),
    Timed("FeKa1/TIME", 333.333333, 142.857143),
    Timed("TIME", 3, 7),
    V("H+1", 1),    // a line the table does not hold counts 0
    V("FeKa3", 0),  // no line name: literal text
    V("C Ka1", 0),  // the blank ends the token: "Ka1" is literal text, on top of the stack
    V("ROI+1", 1),  // no calibration loaded
    V("EV((6330),(6410))", 400),
    V("EV((1000),(2000))", 600),
    V("EV((50000),(6330))", 970),  // an energy beyond 40000 eV counts as 0
    V("EV(1000,2000)", 1000),
    V("EV((7))", 7),
    // Text that is no number, quotes, separators.
    V("abc", 0),
    V("\"1+2\"", 0),
    V("1,2", 1),
    Error("2 * FeKa1"),
    Empty("2)", 1),
    Empty("(1),(2)", 1),
    Empty("2,", 1),
    Empty("BSFeKa1", 5),
    V("(2", 2),
    V("BS(3)", 3),
    // Nothing left to answer.
    Error(""),
    Error("   "),
    Error("()"),
    Error("EV"),
    Error("x ="),
};

void Check(CalcParserFn calc, bool vran) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string(vran ? "VranParser: " : "ZELQ5Parser: ") + c.equation);
    const Answer answer = Evaluate(calc, Widen(c.equation));
    EXPECT_EQ(answer.code, c.code);
    switch (c.kind) {
      case Kind::kValue:
        ASSERT_EQ(answer.type, VT_R8);
        EXPECT_EQ(answer.value, vran ? c.vran : c.zel);
        break;
      case Kind::kError:
        ASSERT_EQ(answer.type, VT_BSTR);
        EXPECT_EQ(answer.text, u"ERROR");
        break;
      case Kind::kEmpty: EXPECT_EQ(answer.type, VT_EMPTY); break;
    }
  }
}

TEST(CalcParser, EquationTableInZelq5Parser) {
  LoadSpectrumA();
  Check(&CalcParser, false);
}

TEST(CalcParser, EquationTableInVranParser) {
  LoadSpectrumA();
  VranParser vran;
  ASSERT_TRUE(vran.loaded()) << dlerror();
  Check(vran.calc(), true);
}

TEST(CalcParser, VersionTextOfEachBuild) {
  VARIANT text;
  VariantInit(&text);
  Version_ZELParser(&text);
  ASSERT_EQ(text.vt, VT_BSTR);
  EXPECT_EQ(oleaut::View(text.bstrVal), u"ZELQ5Parser.DLL\tVersion:1, 0, 0, 4");

  VranParser vran;
  ASSERT_TRUE(vran.loaded()) << dlerror();
  vran.version()(&text);  // the old text is freed and replaced
  ASSERT_EQ(text.vt, VT_BSTR);
  EXPECT_EQ(oleaut::View(text.bstrVal), u"VranParser.DLL\tVersion:1, 0, 0, 3");
  VariantClear(&text);
  Version_ZELParser(nullptr);
}

// A value that "%f" writes with hundreds of digits travels through the text stack intact.
TEST(CalcParser, HugeValuesKeepTheirMagnitude) {
  const Answer answer = Evaluate(&CalcParser, u"POW((10),(300))*10");
  ASSERT_EQ(answer.type, VT_R8);
  EXPECT_NEAR(answer.value / 1e301, 1.0, 1e-12);
  const Answer integer = Evaluate(&CalcParser, Widen(std::string(250, '1') + "*1"));
  ASSERT_EQ(integer.type, VT_R8);
  EXPECT_NEAR(integer.value / 1.1111111111111111e249, 1.0, 1e-12);
}

}  // namespace
}  // namespace q5::test
