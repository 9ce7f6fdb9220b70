// The sample matching: the nearest samples of the sample library.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <string>

#include "evaluation/eval_text.h"
#include "evaluation/qum.h"
#include "evaluation/qum_tables.h"
#include "platform/vbrt/rounding.h"
#include "platform/win32/text.h"
#include "program/globals.h"
#include "program/main_form.h"

namespace q5::eval {

using namespace q5::core;

namespace {

// A distance no sample reaches: the search starts from it, and a listed sample gets it so that it
// is not listed again.
constexpr double kFarAway = 1000.0;
constexpr int kListedSamples = 10;

// The pair count of a sample, within the table whatever a failed load left there.
int PairCount(std::size_t sample) {
  const double n = vbrt::RoundHalfEven(gEvalSampleLib[sample][0][0]);
  if (!(n > 0.0)) return 0;
  return n > kMaxSamplePairs ? kMaxSamplePairs : static_cast<int>(n);
}

// One chi-square term of a measured fraction against the sample's fraction a. A variance that is not
// positive (fractions above 1 from a library whose normalisation did not run) gives no term.
double Term(double measured, double sum, double a) {
  const double variance = a * (1.0 - a) + gEvalVarFloor;
  if (!(variance > 0.0)) return 0.0;
  const double diff = measured / sum - a;
  return diff * diff / variance;
}

// The distance of the measured amplitudes to sample s, normalised over the positions it gives.
double Distance(std::size_t s) {
  const auto& sample = gEvalSampleLib[s];
  const int n = PairCount(s);
  double sum = 0.0;
  for (int k = 1; k <= n; ++k) {
    const auto& measured = gEvalMeas[static_cast<std::size_t>(k)];
    const auto& pair = sample[static_cast<std::size_t>(k)];
    if (pair[0] >= 0.0) sum += measured[2];
    if (pair[1] >= 0.0) sum += measured[4];
  }
  if (sum < 1.0) sum = 1.0;
  double d = 0.0;
  for (int k = 1; k <= n; ++k) {
    const auto& measured = gEvalMeas[static_cast<std::size_t>(k)];
    const auto& pair = sample[static_cast<std::size_t>(k)];
    if (pair[0] >= 0.0) d += Term(measured[2], sum, pair[0]);
    if (pair[1] >= 0.0) d += Term(measured[4], sum, pair[1]);
  }
  return d;
}

// The first sample with the smallest distance below kFarAway (ties keep the lower index), or sample
// 1 at kFarAway when none is below it.
std::size_t Nearest(const std::array<double, kMaxSamples + 1>& distance, int count, double& best) {
  best = kFarAway;
  std::size_t index = 1;
  for (int s = 1; s <= count; ++s) {
    if (distance[static_cast<std::size_t>(s)] < best) {
      best = distance[static_cast<std::size_t>(s)];
      index = static_cast<std::size_t>(s);
    }
  }
  return index;
}

std::string ShownName(const std::string& ansi) { return win32::Utf16ToUtf8(win32::AnsiToUtf16(ansi)); }

}  // namespace

void QUM_MatchSamples() {
  const int count = std::clamp<int>(gEvalNumSamples, 0, kMaxSamples);
  std::array<double, kMaxSamples + 1> distance{};
  for (int s = 1; s <= count; ++s) distance[static_cast<std::size_t>(s)] = Distance(static_cast<std::size_t>(s));

  double best = kFarAway;
  const std::size_t index = Nearest(distance, count, best);
  const double separation = gEvalSampleLib[index][0][1];
  if (best < separation) gStatusSampleName = ShownName(gEvalSampleName[index]);
  // A negative separation from the file has no root: "MD:" keeps the caller's text.
  if (separation >= 0.0 && std::isfinite(separation)) {
    gStatusSignatureText = "MD:" + EvalNumText(std::sqrt(separation), 5);
  }
  gStatusMinScoreText = "D:" + EvalNumText(std::sqrt(best), 5);

  MainForm* form = CurrentMainForm();
  if (form == nullptr || !form->ListBoxVisible("SampleList")) return;
  std::string text;
  const int listed = std::min(count, kListedSamples);
  for (int line = 0; line < listed; ++line) {
    double nearest = kFarAway;
    const std::size_t s = Nearest(distance, count, nearest);
    text += ShownName(gEvalSampleName[s]);
    text += ' ';
    text += EvalNumText(std::sqrt(nearest), 5);
    text += "\r\n";
    distance[s] = kFarAway;
  }
  form->SetListBoxText("SampleList", text);
}

}  // namespace q5::eval
