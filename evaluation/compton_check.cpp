// The Compton window kept inside the energy range of the current slot's channels.
#include <cctype>
#include <cmath>
#include <string>
#include <utility>

#include "evaluation/eval_services.h"
#include "platform/vbrt/numbers.h"
#include "program/globals.h"

namespace q5::eval {

using namespace q5::app;

namespace {

InputBoxHandler& InputBox() {
  static InputBoxHandler handler;
  return handler;
}

// True when the text, blanks skipped, starts with a decimal number.
bool HasLeadingNumber(std::string_view text) {
  std::size_t at = text.find_first_not_of(' ');
  if (at == std::string_view::npos) return false;
  if (text[at] == '+' || text[at] == '-') ++at;
  if (at < text.size() && text[at] == '.') ++at;
  return at < text.size() && std::isdigit(static_cast<unsigned char>(text[at])) != 0;
}

// One end of the Compton window: kept while it lies within the spectrum's energy range, otherwise
// replaced by what the user answers or, for an empty answer, by the fallback.
double ComptonEnd_Check(double value, double range, double fallback, const char* prompt) {
  const char* title = "Compton not within the instrument range";
  while (!(value <= range)) {
    std::string answer;
    if (InputBox()) answer = InputBox()(prompt, title, vbrt::ShortestText(value / 1000.0));
    if (answer.empty()) return fallback;
    // A text that is no number is asked for again rather than stored.
    if (!HasLeadingNumber(answer)) continue;
    value = vbrt::Val(answer) * 1000.0;
    // The fallback is taken as it is: when the range itself is 0 or less no answer can fit, and
    // asking again would never end.
    if (!(value > 0.0)) return fallback;
  }
  return value;
}

}  // namespace

InputBoxHandler SetInputBoxHandler(InputBoxHandler handler) { return std::exchange(InputBox(), std::move(handler)); }

void Compton_Range_Check() {
  PDZ_Header& record = gPDZHeader[gSpecIndex == 1 ? 1 : 0];
  const double range = record.NumChannels * record.eVCh;
  record.Compton_Start = ComptonEnd_Check(record.Compton_Start, range, range / 2.25,
                                          "Compton (Kev) lower range is greater then the number of channels");
  record.Compton_End = ComptonEnd_Check(record.Compton_End, range, range / 1.75,
                                        "Compton (Kev) upper range is greater then the number of channels");
}

}  // namespace q5::eval
