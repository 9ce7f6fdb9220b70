// Scanning an equation text into postfix order with an operator stack. Names of spectrum quantities
// (element lines, back-scatter lines, TIME, COMPTON, ROI) are looked up while the text is read and
// enter the queue as numbers written with "%f"; anything else that is no operator stays literal text.
#include <cmath>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "equation_parser/internal/equation.h"
#include "equation_parser/internal/number_text.h"
#include "equation_parser/internal/spectrum_terms.h"

namespace equation_parser {

namespace {

constexpr std::string_view kBackScatterPrefix = "BS";
constexpr char kQuote = '"';
constexpr char kEscape = '\\';
constexpr char kAssignment = '=';

// Bytes skipped between tokens: control characters and the blank, every byte from 0x80 on (taken
// as signed they are negative), and '='.
bool IsSkipped(char c) { return static_cast<signed char>(c) <= 0x20 || c == kAssignment; }

bool IsSeparator(char c) { return c == ';' || c == ','; }

// Characters before the next delimiter; a delimiter at the position is a token of its own.
std::size_t TokenLength(std::string_view text, std::size_t pos) {
  const std::size_t end = text.find_first_of(kDelimiters, pos);
  if (end == pos) return 1;
  return (end == std::string_view::npos ? text.size() : end) - pos;
}

// The operator of that exact name, if any.
const OperatorInfo* FindOperator(std::string_view token) {
  for (const OperatorInfo& op : kOperatorTable) {
    if (op.name == token) return &op;
  }
  return nullptr;
}

bool IsOpening(const Token& token) { return token.op != nullptr && token.op->code == kOpenBracket; }

// Counts the unescaped double quotes of the pending text as the scan moves on, so that the test
// "inside a quoted stretch" costs nothing per character however long the stretch gets.
class QuoteCounter {
 public:
  void Restart(std::size_t start) {
    start_ = start;
    counted_ = start;
    quotes_ = 0;
  }
  // True when the pending text up to pos holds exactly one quote that no backslash precedes (a
  // quote at the very start of the pending text counts).
  bool Inside(std::string_view text, std::size_t pos) {
    for (; counted_ < pos; ++counted_) {
      if (text[counted_] == kQuote && (counted_ == start_ || text[counted_ - 1] != kEscape)) ++quotes_;
    }
    return quotes_ == 1;
  }

 private:
  std::size_t start_ = 0;
  std::size_t counted_ = 0;
  std::size_t quotes_ = 0;
};

}  // namespace

void EquationParser::AppendValue(std::string text) {
  Token token;
  token.kind = Token::Kind::kValue;
  token.text = std::move(text);
  queue_.push_back(std::move(token));
}

void EquationParser::AppendLookedUp(double value) {
  AppendValue(FormatFixed(value));
  queue_.back().notFinite = !std::isfinite(value);
  previous_ = Previous::kOperand;
}

void EquationParser::MoveTopToQueue() {
  queue_.push_back(std::move(stack_.back()));
  stack_.pop_back();
}

void EquationParser::FailScan() {
  error_ = kErrorUnbalanced;
  stack_.clear();
}

MinusRole EquationParser::RoleOfMinus(std::string_view pendingText) const {
  // Literal text before the minus is its left operand.
  if (!pendingText.empty()) return MinusRole::kBinary;
  switch (previous_) {
    case Previous::kNothing: return MinusRole::kLeading;
    case Previous::kOperand: return MinusRole::kBinary;
    case Previous::kOperator: break;
  }
  return MinusRole::kMisplaced;
}

bool EquationParser::PushOperator(const OperatorInfo& op, std::string_view pendingText) {
  Token token;
  token.kind = Token::Kind::kOperator;
  token.op = &op;
  if (op.code == kSubtract) token.minus = RoleOfMinus(pendingText);
  if (!pendingText.empty()) AppendValue(std::string(pendingText));

  // Operators of equal precedence associate to the left.
  while (!stack_.empty() && !IsOpening(stack_.back()) && op.precedence <= stack_.back().op->precedence) {
    MoveTopToQueue();
  }
  if (op.code != kCloseBracket) {
    stack_.push_back(std::move(token));
    previous_ = Previous::kOperator;
    return true;
  }

  // A closing bracket empties the stack down to its opening one, which goes with it, and hands a
  // function waiting for the bracket on to the queue.
  while (!stack_.empty() && !IsOpening(stack_.back())) MoveTopToQueue();
  if (stack_.empty()) {
    FailScan();
    return false;
  }
  stack_.pop_back();
  if (!stack_.empty() && stack_.back().op->function) MoveTopToQueue();
  previous_ = Previous::kOperand;
  return true;
}

bool EquationParser::Separate(std::string_view pendingText) {
  if (!pendingText.empty()) AppendValue(std::string(pendingText));
  if (stack_.empty()) {
    FailScan();
    return false;
  }
  // The opening bracket of the argument list stays.
  while (!stack_.empty() && !IsOpening(stack_.back())) MoveTopToQueue();
  if (stack_.empty()) {
    FailScan();
    return false;
  }
  previous_ = Previous::kOperator;
  return true;
}

bool EquationParser::ToRpn(std::string_view text, const double* values) {
  queue_.clear();
  stack_.clear();
  error_ = kNoError;
  values_ = values;
  previous_ = Previous::kNothing;

  std::size_t pos = 0;
  std::size_t pending = 0;  // start of the literal text not yet appended
  QuoteCounter quotes;
  quotes.Restart(pending);
  const auto restartPending = [&](std::size_t at) {
    pending = at;
    quotes.Restart(at);
  };

  while (pos < text.size()) {
    // Skipping drops the text collected since the last operator: a left-hand side 'Fe =', and a
    // literal that a blank separates from its operator.
    if (IsSkipped(text[pos])) {
      // After the '=' of a left-hand side the expression starts afresh: a minus there leads it, even
      // when the left-hand side was an element name that went to the queue as a value.
      if (text[pos] == kAssignment) previous_ = Previous::kNothing;
      restartPending(++pos);
      continue;
    }
    // A quoted stretch is never split at operators.
    if (quotes.Inside(text, pos)) {
      ++pos;
      continue;
    }

    const std::size_t length = TokenLength(text, pos);
    const std::string_view token = text.substr(pos, length);
    const std::size_t next = pos + length;
    const std::string_view pendingText = text.substr(pending, pos - pending);

    if (const OperatorInfo* op = FindOperator(token)) {
      std::optional<double> value;
      if (op->code == kTimeTerm) value = TimeTerm();
      if (op->code == kComptonTerm) value = ComptonTerm();
      if (op->code == kRoiTerm) value = RoiTerm(values_);
      if (value) {
        AppendLookedUp(*value);
      } else if (!PushOperator(*op, pendingText)) {
        return false;
      }
      pos = next;
      restartPending(pos);
      continue;
    }

    const std::string word(token);
    std::optional<double> value;
    if (token.starts_with(kBackScatterPrefix)) {
      value = BackScatterTerm(word.substr(kBackScatterPrefix.size()), values_);
      if (!value) error_ = kErrorBackScatterLine;
    } else {
      value = ElementLineTerm(word);
    }
    if (value) {
      AppendLookedUp(*value);
      pos = next;
      restartPending(pos);
      continue;
    }

    // Literal text stays pending, unless it ends an argument.
    if (IsSeparator(token.back())) {
      if (!Separate(pendingText)) return false;
      pos = next;
      restartPending(pos);
      continue;
    }
    pos = next;
  }

  if (pos > pending) AppendValue(std::string(text.substr(pending, pos - pending)));
  // Unclosed opening brackets go too; the evaluation passes over them.
  while (!stack_.empty()) MoveTopToQueue();
  return true;
}

}  // namespace equation_parser
