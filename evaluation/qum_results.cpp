// The results of a fit: width check, sharpened spectrum, intensity table.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>

#include "evaluation/eval_text.h"
#include "evaluation/qum.h"
#include "evaluation/qum_tables.h"
#include "platform/vbrt/rounding.h"
#include "platform/win32/text.h"
#include "program/globals.h"
#include "program/library_binder.h"
#include "program/main_form.h"
#include "spectrum_library/counts.h"

namespace q5::eval {

using namespace q5::core;

namespace {

constexpr int kOptionNoBckgnd = 3;
constexpr int kOptionNoLines = 4;
constexpr int kOptionAutoRR = 7;
// FWHM = 2.31 sigma, the factor the library's widths are stored with.
constexpr double kFwhmPerSigma = 2.31;
constexpr double kTwoPi = 6.2832;
// "Auto RR" adopts a resolution only strictly inside this window (sigma in eV).
constexpr double kAutoRRLowest = 65.0;
constexpr double kAutoRRHighest = 150.0;
// The sharpened shapes cover these offsets around an entry's centre channel.
constexpr int kSharpFirst = -29;
constexpr int kSharpLast = 34;

// A count or index from a table that a failed or interrupted load may have left anywhere.
int Bounded(int value, int highest) { return std::clamp(value, 0, highest); }

// The highest working position the run may touch: 2N, and never past the working spectrum.
std::int64_t LastPosition(int numChannels) {
  const std::int64_t last = 2 * static_cast<std::int64_t>(numChannels);
  return std::min<std::int64_t>(last, static_cast<std::int64_t>(gEvalSpec.size()) - 1);
}

// The nearest channel of a real channel position, when it is a working position.
bool WorkingPosition(double channel, std::int64_t last, std::int64_t& position) {
  if (!std::isfinite(channel)) return false;
  const double rounded = vbrt::RoundHalfEven(channel);
  if (rounded < 0.0 || rounded > static_cast<double>(last)) return false;
  position = static_cast<std::int64_t>(rounded);
  return true;
}

// Adds area x layer 2 of a shape row around the centre channel; positions off the working spectrum
// are left out.
void DrawSharpened(const ShapeRow& row, double area, double centre, std::int64_t last) {
  if (!std::isfinite(centre)) return;
  const double c = vbrt::RoundHalfEven(centre);
  for (int k = kSharpFirst; k <= kSharpLast; ++k) {
    const double at = c + k;
    if (at < 0.0 || at > static_cast<double>(last)) continue;
    gEvalSpec[static_cast<std::size_t>(at)] += area * ShapeAt(row, 2, k);
  }
}

// The linked entry a composite partner's pair points at, or 0 when it lies outside the tables.
int LinkedEntry(double stored, int numLinked, int numMax) {
  if (!std::isfinite(stored)) return 0;
  const double n = vbrt::RoundHalfEven(stored);
  if (n < 1.0 || n > static_cast<double>(numLinked) || numMax + n > kMaxRows) return 0;
  return static_cast<int>(n);
}

// Fmt of the intensity table: a number that is not finite has no text and shows as "?".
std::string TableNumber(double value, int decimals) {
  return std::isfinite(value) ? EvalNumText(value, decimals) : std::string("?");
}

std::string ShownName(const std::string& ansi) { return win32::Utf16ToUtf8(win32::AnsiToUtf16(ansi)); }

// Steps 1 to 5: the curvature the residual keeps at the main lines tells how far the model's width
// is off; "Auto RR" takes the corrected width for the next run.
void WidthCheck(const PDZ_Header& header, int numMain, std::int64_t last) {
  const double eVCh = header.eVCh;
  const double q = 3.62 * gEvalFano / eVCh;
  const double c0v = (gEvalSigma5894 / eVCh) * (gEvalSigma5894 / eVCh) - q * 5894.0 / eVCh + 9.0;
  double sumC = 0.0;
  double sumW = 0.0;
  for (int i = 1; i <= numMain; ++i) {
    const double area = gEvalMeas[static_cast<std::size_t>(i)][2];
    const double x = gEvalLineGroupA[static_cast<std::size_t>(i)][0][0] / eVCh;
    const double var = q * x + c0v;
    // A model without a positive variance has no width to compare with.
    if (!(var > 0.0)) continue;
    std::int64_t c = 0;
    if (!WorkingPosition(x + header.ChannelStart, last, c)) continue;
    if (c - 3 < 0 || c + 3 > last) continue;
    const auto S = [](std::int64_t p) { return gEvalSpec[static_cast<std::size_t>(p)]; };
    const double curv = (S(c - 3) + S(c + 3) - 2.0 * S(c)) / 9.0;
    sumC = sumC + curv * var * var * std::sqrt(kTwoPi * var) * area;
    sumW = sumW + area * area;
  }
  if (sumW < 1.0) sumW = 1.0;
  const double dV = sumC / sumW;
  const double r2 = gEvalSigma5894 * gEvalSigma5894 + eVCh * eVCh * dV;
  // Without a width there is nothing to say: the texts stay as the caller set them. (A width that
  // is not a number must not pass for the zero of a non-positive r2.)
  if (std::isnan(r2) || !std::isfinite(gEvalSigma5894)) return;
  const double s = r2 > 0.0 ? std::sqrt(r2) : 0.0;
  if (!std::isfinite(s)) return;

  gStatusSigmaErrText = "Err:" + EvalNumText((s - gEvalSigma5894) * kFwhmPerSigma, 5);
  if (QUM_OptionIsSet(kOptionAutoRR) && sumW > gEvalP4Sq && s > kAutoRRLowest && s < kAutoRRHighest) {
    gEvalSigma5894 = s;
    gStatusRRText = "RR:" + EvalNumText(s * kFwhmPerSigma, 1) + "eV";
  } else {
    gStatusRRText = "RR-Off:" + EvalNumText(gEvalSigma5894 * kFwhmPerSigma, 1) + "eV";
  }
}

// Step 7: the raw counts of slot A in the library's energy window, at least 1.
double RawWindowTotal(const PDZ_Header& header) {
  double lo = vbrt::RoundHalfEven(gEvalP9 / header.eVCh + header.ChannelStart);
  double hi = vbrt::RoundHalfEven(gEvalP10 / header.eVCh + header.ChannelStart);
  if (hi > header.NumChannels) hi = header.NumChannels;
  if (lo < 1.0) lo = 1.0;
  double total = 0.0;
  if (lo <= hi) {
    const auto first = static_cast<std::uint32_t>(lo);
    const auto lastChannel = static_cast<std::uint32_t>(hi);
    for (std::uint32_t ch = first; ch <= lastChannel; ++ch) total += Q5_QUARNEX(PDZSpec)(0, ch);
  }
  if (total < 1.0) total = 1.0;
  return total;
}

// Step 9: every fitted entry drawn back with its sharpened shape. Partners are reached only through
// their main entry, so partners numbered above the main entries are never drawn.
void DrawFittedLines(const PDZ_Header& header, int numMax, int numLinked, std::int64_t last) {
  const double eVCh = header.eVCh;
  const double zero = header.ChannelStart;
  for (int i = 1; i <= numMax; ++i) {
    const auto row = static_cast<std::size_t>(i);
    const double mainArea = gEvalMeas[row][2];
    if (mainArea > 0.0 && std::isfinite(mainArea)) {
      DrawSharpened(gEvalShapeKernel1[row], mainArea, gEvalLineGroupA[row][0][0] / eVCh + zero, last);
    }
    const double ratio = gEvalMeas[row][0];
    if (ratio > 0.0) {
      const double partnerArea = gEvalMeas[row][4];
      if (partnerArea > 0.0 && std::isfinite(partnerArea)) {
        DrawSharpened(gEvalShapeKernel2[row], partnerArea, gEvalLineGroupB[row][0][0] / eVCh + zero, last);
      }
    } else if (ratio < 0.0) {
      for (int m = 1; m <= kMaxPairs; ++m) {
        const auto& pair = gEvalLineGroupB[row][static_cast<std::size_t>(m)];
        if (pair[1] == 0.0) break;
        const int n = LinkedEntry(pair[0], numLinked, numMax);
        if (n == 0) continue;
        const auto linkedRow = static_cast<std::size_t>(numMax + n);
        const double linkedArea = gEvalMeas[linkedRow][4];
        if (linkedArea > 0.0 && std::isfinite(linkedArea)) {
          DrawSharpened(gEvalShapeKernel2[linkedRow], linkedArea,
                        gEvalLineGroupC[static_cast<std::size_t>(n)][0][0] / eVCh + zero, last);
        }
      }
    }
  }
}

}  // namespace

void QUM_Results() {
  PDZ_Header& header = gPDZHeader[0];
  // Every position below is a channel of the calibration: without a gain there is none, and the
  // status texts keep their "?".
  if (!(header.eVCh > 0.0) || !std::isfinite(header.eVCh)) return;
  header.ChannelStart = header.StarteV / header.eVCh + 0.5;

  const int numMain = Bounded(gEvalNumGroupA, kMaxEntries);
  const int numMax = Bounded(gEvalNumGroupMax, kMaxEntries);
  const int numLinked = Bounded(gEvalNumGroupC, kMaxEntries);
  const int rows = numMax + numLinked;
  const std::int64_t last = LastPosition(header.NumChannels);

  WidthCheck(header, numMain, last);

  if (QUM_OptionIsSet(kOptionNoBckgnd)) {
    for (std::int64_t ch = 1; ch <= header.NumChannels && ch <= last; ++ch) {
      gEvalSpec[static_cast<std::size_t>(ch)] = 0.0;
    }
  }

  const double total = RawWindowTotal(header);
  double sumI = 0.0;
  for (int r = 1; r <= rows; ++r) {
    sumI += gEvalMeas[static_cast<std::size_t>(r)][2] + gEvalMeas[static_cast<std::size_t>(r)][4];
  }
  gEvalMatchScale = gEvalP11 == 1 ? total : sumI;
  // At least 1, and a divisor that is not a number counts as 1 as well.
  if (!(gEvalMatchScale >= 1.0)) gEvalMatchScale = 1.0;

  if (!QUM_OptionIsSet(kOptionNoLines)) DrawFittedLines(header, numMax, numLinked, last);

  std::string text;
  for (int r = 1; r <= rows; ++r) {
    const auto row = static_cast<std::size_t>(r);
    text += ShownName(gEvalLineName[row]);
    text += ' ';
    text += TableNumber(100.0 * gEvalMeas[row][2] / gEvalMatchScale, 3);
    text += ' ';
    text += TableNumber(100.0 * gEvalMeas[row][4] / gEvalMatchScale, 3);
    text += "\r\n";
  }
  text += "TRatio ";
  text += TableNumber(sumI / total, 3);

  if (MainForm* form = CurrentMainForm()) {
    form->SetListBoxText("IntList", text);
    form->SetMenuVisible("M1Intensities", true);
  }

  if (gEvalP13Flag) QUM_MatchSamples();
}

}  // namespace q5::eval
