// Evaluation of the postfix queue. Every value travels as text: operands are read back as decimal
// numbers, and results are written with "%f", or with "%d" when integer arithmetic was asked for by
// two integer texts.
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "equation_parser/internal/equation.h"
#include "equation_parser/internal/number_text.h"
#include "equation_parser/internal/spectrum_terms.h"

namespace equation_parser {

namespace {

// A divisor strictly between -kSmallestDivisor and kSmallestDivisor becomes kSmallestDivisor.
constexpr double kSmallestDivisor = 1e-8;

// Integer-mode results that "%d" cannot hold are written with "%f" instead.
constexpr double kIntMin = static_cast<double>(std::numeric_limits<std::int32_t>::min());
constexpr double kIntMax = static_cast<double>(std::numeric_limits<std::int32_t>::max());

struct Operand {
  double value = 0.0;
  bool integer = false;
};

class ValueStack {
 public:
  std::size_t size() const { return texts_.size(); }
  void Clear() { texts_.clear(); }
  void Push(std::string text) { texts_.push_back(std::move(text)); }
  Operand Pop() {
    Operand operand{ReadDecimal(texts_.back()), IsIntegerText(texts_.back())};
    texts_.pop_back();
    return operand;
  }
  const std::string& Top() const { return texts_.back(); }

 private:
  std::vector<std::string> texts_;
};

double Arithmetic(std::int32_t code, double a, double b) {
  switch (code) {
    case kAdd: return a + b;
    case kSubtract: return a - b;
    case kMultiply: return a * b;
    default: return a / b;
  }
}

double Function(std::int32_t code, double x) {
  switch (code) {
    case kSine: return std::sin(x);
    case kCosine: return std::cos(x);
    case kTangent: return std::tan(x);
    case kSquareRoot: return std::sqrt(x);
    case kAbsolute: return std::fabs(x);
    default: return std::exp(x);
  }
}

}  // namespace

Evaluation EquationParser::Evaluate() {
  ValueStack stack;
  bool success = true;

  // A failure leaves the stack empty and the evaluation goes on, so that a divisor replaced later
  // still shows in the error code.
  const auto fail = [&] {
    success = false;
    stack.Clear();
  };
  // Values that are not finite (an overflowing product, the root of a negative number, a literal
  // beyond the double range) would be written as "inf" or "nan" and read back as 0: they fail.
  const auto push = [&](double value, bool integerMode) {
    if (!std::isfinite(value)) {
      fail();
      return;
    }
    if (integerMode) {
      const double whole = std::trunc(value);
      if (whole >= kIntMin && whole <= kIntMax) {
        stack.Push(FormatInteger(static_cast<std::int32_t>(whole)));
      } else {
        stack.Push(FormatFixed(whole));
      }
      return;
    }
    stack.Push(FormatFixed(value));
  };
  const auto pop = [&](Operand& operand) {
    operand = stack.Pop();
    if (std::isfinite(operand.value)) return true;
    fail();
    return false;
  };

  for (Token& token : queue_) {
    if (token.kind == Token::Kind::kValue) {
      if (token.notFinite) {
        fail();
      } else {
        stack.Push(token.text);
      }
      continue;
    }
    const std::int32_t code = token.op->code;
    switch (code) {
      case kAdd:
      case kSubtract:
      case kMultiply:
      case kDivide: {
        if (code == kSubtract && token.minus == MinusRole::kMisplaced) {
          fail();
          break;
        }
        // A leading minus negates the value it leads (the top): below it can only lie the value of
        // a left-hand side element name, which the result never reads.
        if (code == kSubtract && token.minus == MinusRole::kLeading && stack.size() >= 1) {
          Operand x;
          if (pop(x)) push(-x.value, x.integer);
          break;
        }
        if (stack.size() < 2) {
          fail();
          break;
        }
        Operand b;
        Operand a;
        if (!pop(b) || !pop(a)) break;
        if (code == kDivide && b.value > -kSmallestDivisor && b.value < kSmallestDivisor) {
          b.value = kSmallestDivisor;
          error_ = kErrorDivisorReplaced;
        }
        push(Arithmetic(code, a.value, b.value), a.integer && b.integer);
        break;
      }
      case kSine:
      case kCosine:
      case kTangent:
      case kSquareRoot:
      case kAbsolute:
      case kExponential: {
        Operand x;
        if (stack.size() < 1) {
          fail();
        } else if (pop(x)) {
          push(Function(code, x.value), false);
        }
        break;
      }
      case kPower: {
        Operand y;
        Operand x;
        if (stack.size() < 2) {
          fail();
        } else if (pop(y) && pop(x)) {
          push(std::pow(x.value, y.value), false);
        }
        break;
      }
      case kEnergyRange: {
        // Without two energies EV is passed over and the values stay.
        if (stack.size() < 2) break;
        Operand b;
        Operand a;
        if (pop(b) && pop(a)) push(EnergyRangeCounts(a.value, b.value), false);
        break;
      }
      default:
        // Brackets left by an unclosed '(' and a bare BS.
        break;
    }
  }

  Evaluation evaluation;
  if (!success || stack.size() == 0) return evaluation;
  // The value on top is the result; values below it are discarded.
  if (!std::isfinite(ReadDecimal(stack.Top()))) return evaluation;
  evaluation.success = true;
  evaluation.result = stack.Top();
  return evaluation;
}

}  // namespace equation_parser
