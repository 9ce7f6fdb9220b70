// The parser's number texts against the C library's own, in the C locale and with a comma locale in
// force.
#include "equation_parser/internal/number_text.h"

#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <string>

#include <gtest/gtest.h>

#include "tests/equation_parser/parser_fixture.h"
#include "tests/support/german_locale.h"

namespace equation_parser {
namespace {

std::string Printf(const char* format, double value) {
  char buffer[512];
  std::snprintf(buffer, sizeof buffer, format, value);
  return buffer;
}

TEST(NumberText, FixedTextIsPrintfInTheCLocale) {
  std::setlocale(LC_ALL, "C");
  const double kEdges[] = {0.0,
                           -0.0,
                           0.5e-6,  // halfway below the last decimal: ties go to even on the binary value
                           1.5e-6,
                           2.5e-6,
                           -0.0000004,
                           0.1234565,
                           999999.9999995,
                           2147483648.0,
                           1e15 + 0.3,
                           std::numeric_limits<double>::max(),
                           std::numeric_limits<double>::denorm_min(),
                           -std::numeric_limits<double>::max(),
                           std::numeric_limits<double>::infinity(),
                           -std::numeric_limits<double>::infinity(),
                           std::numeric_limits<double>::quiet_NaN()};
  for (double value : kEdges) EXPECT_EQ(FormatFixed(value), Printf("%f", value)) << value;

  // Random bit patterns cover every magnitude; random decimals cover the rounding of six places.
  std::mt19937_64 random(20261216);
  for (int i = 0; i < 20000; ++i) {
    std::uint64_t bits = random();
    double value;
    std::memcpy(&value, &bits, sizeof value);
    if (std::isnan(value)) continue;
    ASSERT_EQ(FormatFixed(value), Printf("%f", value)) << bits;
    const double decimal = static_cast<double>(static_cast<std::int64_t>(random() % 2000000000) - 1000000000) / 1e7;
    ASSERT_EQ(FormatFixed(decimal), Printf("%f", decimal));
  }
}

TEST(NumberText, IntegerTextIsPrintf) {
  const std::int32_t kValues[] = {0, 1, -1, 42, -2147483647 - 1, 2147483647, 100000000};
  for (std::int32_t value : kValues) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%d", value);
    EXPECT_EQ(FormatInteger(value), buffer);
  }
}

TEST(NumberText, ReadsTheLeadingDecimalNumber) {
  struct Case {
    const char* text;
    double value;
  };
  // clang-format off
  const Case kCases[] = {
      {"12.5", 12.5},       {"  -3", -3},          {"\t+4.25", 4.25},       {"1,5", 1},
      {"abc", 0},           {"", 0},               {"-", 0},                {".", 0},
      {"5.", 5},            {".5", 0.5},           {"-.5e1", -5},           {"1e", 1},
      {"1e+", 1},           {"2E3x", 2000},        {"1.5.3", 1.5},          {"--5", 0},
      {"inf", 0},           {"nan", 0},            {"0x10", 0},             {"\"1", 0},
      {"1e-999", 0},        {"1000.000000", 1000}, {"0.333333", 0.333333},  {"007", 7},
      {"1e99999999999999999999", std::numeric_limits<double>::infinity()},
      {"-1e400", -std::numeric_limits<double>::infinity()},
      {"0.000000000000000000000000000000000000000000001e400", std::numeric_limits<double>::infinity()},
      {"12345e-400", 0},
  };
  // clang-format on
  for (const Case& c : kCases) EXPECT_EQ(ReadDecimal(c.text), c.value) << c.text;

  // Whatever the decimal text, the value is strtod's (which reads it the same in the C locale).
  std::setlocale(LC_ALL, "C");
  std::mt19937 random(7);
  for (int i = 0; i < 5000; ++i) {
    const std::string text = std::to_string(random() % 100000) + "." + std::to_string(random()) + "e" +
                             std::to_string(static_cast<int>(random() % 700) - 350);
    ASSERT_EQ(ReadDecimal(text), std::strtod(text.c_str(), nullptr)) << text;
  }
}

TEST(NumberText, IntegerTexts) {
  EXPECT_TRUE(IsIntegerText(""));
  EXPECT_TRUE(IsIntegerText("123"));
  EXPECT_TRUE(IsIntegerText("-1,5 +"));
  EXPECT_FALSE(IsIntegerText("1.0"));
  EXPECT_FALSE(IsIntegerText("1000.000000"));
  EXPECT_FALSE(IsIntegerText("1e5"));
  EXPECT_FALSE(IsIntegerText("x"));
}

// The program's toolkit puts the user's locale in force; a comma locale changes no value.
TEST(NumberText, ProcessLocaleChangesNothing) {
  const std::string locales = q5::test::GermanLocaleFolder();
  if (locales.empty()) GTEST_SKIP() << "cannot build a German locale here";
  ::setenv("LOCPATH", locales.c_str(), 1);
  if (std::setlocale(LC_ALL, "de_DE.UTF-8") == nullptr) GTEST_SKIP() << "German locale not usable";
  ASSERT_EQ(Printf("%.1f", 1.5), "1,5");  // the locale is really in force

  EXPECT_EQ(FormatFixed(0.5), "0.500000");
  EXPECT_EQ(ReadDecimal("0.5"), 0.5);
  q5::test::LoadSpectrumA();
  const q5::test::Answer answer = q5::test::Evaluate(&CalcParser, u"FeKa1/TIME+0.5");
  ASSERT_EQ(answer.type, VT_R8);
  EXPECT_EQ(answer.value, 333.833333);
  std::setlocale(LC_ALL, "C");
}

}  // namespace
}  // namespace equation_parser
