// The Compton window kept inside the energy range of the current slot's channels.
#include <cmath>
#include <string>
#include <utility>

#include "evaluation/eval_services.h"
#include "platform/vbrt/numbers.h"
#include "program/globals.h"

namespace q5::eval {

using namespace q5::core;

namespace {

constexpr const char* kTitle = "Compton not within the instrument range";
constexpr const char* kLowerPrompt = "Compton (Kev) lower range is greater then the number of channels";
constexpr const char* kUpperPrompt = "Compton (Kev) upper range is greater then the number of channels";
// A user who keeps answering with values out of range (or with no number) is not asked forever:
// after this many questions the end takes its default.
constexpr int kMaxQuestions = 10;

InputBoxHandler& InputBox() {
  static InputBoxHandler handler;
  return handler;
}

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// True when the text starts with a decimal number as Val reads one (blanks skipped wherever they
// stand): an optional sign, then a digit, or a point and a digit.
bool HasLeadingNumber(std::string_view text) {
  std::size_t at = 0;
  const auto skip = [&] {
    while (at < text.size() && IsBlank(text[at])) ++at;
  };
  skip();
  if (at < text.size() && (text[at] == '+' || text[at] == '-')) {
    ++at;
    skip();
  }
  if (at < text.size() && text[at] == '.') {
    ++at;
    skip();
  }
  return at < text.size() && text[at] >= '0' && text[at] <= '9';
}

// One end of the Compton window: kept while it lies within the spectrum's energy range, otherwise
// replaced by what the user answers. An empty answer (also Cancel) or one of 0 or less takes the
// fallback, which lies within the range as long as the range is not negative; a text without a
// number is asked again with the same default.
double ComptonEnd_Check(double value, double range, double fallback, const char* prompt) {
  int asked = 0;
  while (!(value <= range)) {
    if (asked == kMaxQuestions) return fallback;
    ++asked;
    std::string answer;
    if (InputBox()) answer = InputBox()(prompt, kTitle, vbrt::ShortestText(value / 1000.0));
    if (answer.empty()) return fallback;
    if (!HasLeadingNumber(answer)) continue;
    value = vbrt::Val(answer) * 1000.0;
    if (!(value > 0.0)) value = fallback;
  }
  return value;
}

}  // namespace

InputBoxHandler SetInputBoxHandler(InputBoxHandler handler) { return std::exchange(InputBox(), std::move(handler)); }

void Compton_Range_Check() {
  PDZ_Header& record = gPDZHeader[gSpecIndex == 1 ? 1 : 0];
  const double range = record.NumChannels * record.eVCh;
  // A calibration with its peaks swapped stores a negative eV per channel: no window can lie inside
  // such a range, and the defaults would lie outside it as well. The window stays as it is.
  if (!std::isfinite(range) || range < 0.0) return;
  record.Compton_Start = ComptonEnd_Check(record.Compton_Start, range, range / 2.25, kLowerPrompt);
  record.Compton_End = ComptonEnd_Check(record.Compton_End, range, range / 1.75, kUpperPrompt);
}

}  // namespace q5::eval
