// The equation parser's inside: tokens, the operator table, and one parser object that turns an
// equation text into postfix order (names of spectrum quantities looked up as they are read) and
// evaluates that queue with every value carried as text.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace equation_parser {

// Error codes of one evaluation, as CalcParser answers them.
inline constexpr std::int32_t kNoError = 0;
inline constexpr std::int32_t kErrorUnbalanced = 1;       // closing bracket or separator without '('
inline constexpr std::int32_t kErrorDivisorReplaced = 4;  // a divisor near 0 was replaced
inline constexpr std::int32_t kErrorBackScatterLine = 5;  // a back-scatter line without a value

enum OperatorCode : std::int32_t {
  kOpenBracket = 40,
  kCloseBracket = 41,
  kAdd = 50,
  kSubtract = 51,
  kMultiply = 52,
  kDivide = 53,
  kSine = 60,
  kCosine = 61,
  kTangent = 62,
  kSquareRoot = 63,
  kAbsolute = 64,
  kPower = 65,
  kExponential = 66,
  kEnergyRange = 70,
  kTimeTerm = 80,
  kComptonTerm = 81,
  kRoiTerm = 82,
  kBackScatter = 83,
};

struct OperatorInfo {
  std::string_view name;
  std::int32_t code;
  std::int32_t precedence;
  std::int32_t arity;  // carried, not used by the evaluation
  bool function;       // named functions, EV, ROI and BS
};

// Matched in this order, exactly and case-sensitively. Square brackets are parentheses under other
// names. TIME, COMPTON and ROI are read as values while scanning and never become operators.
inline constexpr std::array<OperatorInfo, 20> kOperatorTable{{
    {"+", kAdd, 10, 2, false},          {"-", kSubtract, 10, 2, false},      {"*", kMultiply, 20, 2, false},
    {"/", kDivide, 20, 2, false},       {"(", kOpenBracket, 100, 1, false},  {")", kCloseBracket, 100, 1, false},
    {"[", kOpenBracket, 100, 1, false}, {"]", kCloseBracket, 100, 1, false}, {"SIN", kSine, 30, 1, true},
    {"COS", kCosine, 30, 1, true},      {"TAN", kTangent, 30, 1, true},      {"SQRT", kSquareRoot, 30, 1, true},
    {"ABS", kAbsolute, 30, 1, true},    {"POW", kPower, 30, 2, true},        {"EXP", kExponential, 30, 1, true},
    {"EV", kEnergyRange, 30, 2, true},  {"TIME", kTimeTerm, 10, 1, false},   {"COMPTON", kComptonTerm, 10, 1, false},
    {"ROI", kRoiTerm, 10, 1, true},     {"BS", kBackScatter, 10, 1, true},
}};

// The characters that end a token: the four operators, both kinds of brackets and the blank.
inline constexpr std::string_view kDelimiters = "+-*/()[] ";

// How a '-' is to be taken. Only the minus that opens the expression negates; a minus anywhere else
// where an operand should stand ('2*-3', '3-(-2)') cannot be evaluated as binary arithmetic and
// fails rather than giving a number that was not meant.
enum class MinusRole : std::uint8_t {
  kBinary,
  kLeading,
  kMisplaced,
};

struct Token {
  enum class Kind : std::uint8_t { kOperator, kValue };
  Kind kind = Kind::kValue;
  // Operators.
  const OperatorInfo* op = nullptr;
  MinusRole minus = MinusRole::kBinary;
  // Values: a literal's characters as written, or a looked-up value written with "%f".
  std::string text;
  // A looked-up value that is not finite (a live time read from a damaged file, a caller's value):
  // its text would read back as 0, so it fails the evaluation instead.
  bool notFinite = false;
};

// What one evaluation leaves: the success flag and, when it succeeded, the result text.
struct Evaluation {
  bool success = false;
  std::string result;
};

class EquationParser {
 public:
  // Scans the equation text into the postfix queue (the old queue goes first). `values` is the
  // caller's array read by back-scatter lines and ROI (may be null: ROI then counts 0 and a
  // back-scatter line has no value). Answers true when scanning got through; the error code is
  // kErrorUnbalanced after a failed scan and may be kErrorBackScatterLine after one that got through.
  bool ToRpn(std::string_view text, const double* values);

  // Evaluates the queue. The error code becomes kErrorDivisorReplaced when a divisor was replaced.
  // Fails when an operator or function lacks values, a '-' stands where an operand should be, a
  // value is not finite, or nothing is left on the value stack.
  Evaluation Evaluate();

  std::int32_t error() const { return error_; }

 private:
  // Where the scan stands for telling a leading minus from the others.
  enum class Previous : std::uint8_t { kNothing, kOperand, kOperator };

  void AppendValue(std::string text);
  void AppendLookedUp(double value);
  void MoveTopToQueue();
  bool PushOperator(const OperatorInfo& op, std::string_view pendingText);
  bool Separate(std::string_view pendingText);
  MinusRole RoleOfMinus(std::string_view pendingText) const;
  void FailScan();

  std::vector<Token> stack_;
  std::vector<Token> queue_;
  std::int32_t error_ = kNoError;
  const double* values_ = nullptr;
  Previous previous_ = Previous::kNothing;
};

}  // namespace equation_parser
