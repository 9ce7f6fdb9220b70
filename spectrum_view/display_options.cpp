/*
 * Moves the display settings between the program-wide globals and the texts and choices the
 * options dialog shows. Load builds a DisplayOptionsValues from the globals and the library's
 * window width; Apply writes the edited values back through the same text conversions and hands
 * the window width to the library. The main form is redrawn only after every value is stored, so
 * the redraw already uses the new settings.
 */
#include "spectrum_view/display_options.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "platform/vbrt/numbers.h"
#include "platform/vbrt/rounding.h"
#include "program/library_binder.h"
#include "program/main_form.h"
#include "spectrum_library/calibration.h"

namespace q5::view {

using namespace q5::core;

namespace {

// A stored bold flag is -1 for true and 0 for false.
constexpr std::int16_t kVbTrue = -1;

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Whether lenient reading finds a number at all: with the blanks taken out, an optional sign and
// then a digit, or a point and a digit. ("0" has a number; "abc" and "-" have none.)
bool HasLeadingNumber(std::string_view text) {
  // Blanks are dropped first, so " - 5" packs to "-5" and still counts as a number.
  std::string packed;
  for (char c : text) {
    if (!IsBlank(c)) packed.push_back(c);
  }
  std::size_t i = 0;
  if (i < packed.size() && (packed[i] == '+' || packed[i] == '-')) ++i;
  if (i < packed.size() && IsDigit(packed[i])) return true;
  // The i + 1 check keeps the digit test inside the text, so "-." has no number.
  return i + 1 < packed.size() && packed[i] == '.' && IsDigit(packed[i + 1]);
}

}  // namespace

std::string DisplayOptions_PeakHeightText(float fraction) {
  // A fraction that is not finite gives a percent that is not finite, and the empty text below.
  const double percent = vbrt::Int(static_cast<double>(fraction) * 100.0 + 0.5);
  if (!std::isfinite(percent)) return {};
  // A number turned into text without a format keeps the room of its sign: a blank when positive.
  const std::string digits = vbrt::ShortestText(percent);
  return percent < 0.0 ? digits : " " + digits;
}

float DisplayOptions_PeakHeightFromText(std::string_view text) {
  // Text without a number reads as 0, which the clamp below raises to 0.5.
  const double fraction = vbrt::Val(text) / 100.0;
  return static_cast<float>(
      std::clamp(fraction, static_cast<double>(kPeakHeightMin), static_cast<double>(kPeakHeightMax)));
}

std::string DisplayOptions_WindowWidthText(double percent) { return vbrt::ShortestText(percent); }

std::int32_t DisplayOptions_WindowWidthFromText(std::string_view text) {
  // Saturating keeps a huge entry such as "1e20" at the 32-bit maximum instead of overflowing the
  // cast.
  return vbrt::SaturatingCast<std::int32_t>(vbrt::RoundHalfEven(vbrt::Val(text)));
}

bool DisplayOptions_WindowWidthShown(const std::string& programName) { return programName != kNoWindowWidthProgram; }

std::int16_t DisplayOptions_GridShown(std::int16_t gridMode) {
  // Any mode outside 0 to 3 opens as 0.
  return gridMode >= 0 && gridMode < kGridOptions ? gridMode : 0;
}

std::int16_t DisplayOptions_ColorSlotShown(std::int16_t colorSlot) {
  return colorSlot >= 0 && colorSlot < kDisplayItems ? colorSlot : 0;
}

std::string DisplayOptions_FontSizeText(double points) {
  if (!std::isfinite(points)) return {};
  return vbrt::ShortestText(points);
}

double DisplayOptions_FontPointsFromText(std::string_view text) {
  // The check comes before Val, so a text without a number gives 9 rather than 0 clamped up to 4.
  if (!HasLeadingNumber(text)) return kFontSizeDefault;
  return std::clamp(vbrt::Val(text), static_cast<double>(kFontSizeMin), static_cast<double>(kFontSizeMax));
}

std::int16_t DisplayOptions_FontSizeFromText(std::string_view text) {
  // Within the limits the rounded size stays within them too.
  return static_cast<std::int16_t>(vbrt::RoundHalfEven(DisplayOptions_FontPointsFromText(text)));
}

std::string DisplayOptions_BoldText(bool bold) { return bold ? "True" : "False"; }

bool DisplayOptions_BoldFromText(std::string_view text) {
  constexpr std::string_view kTrue = "true";
  // The size check comes first, so std::equal never reads past "true"; only the entered text is
  // lowered before the comparison.
  return text.size() == kTrue.size() && std::equal(text.begin(), text.end(), kTrue.begin(), [](char a, char b) {
           return std::tolower(static_cast<unsigned char>(a)) == b;
         });
}

DisplayOptionsValues DisplayOptions_Load(const std::string& programName) {
  DisplayOptionsValues v;
  v.windowWidthShown = DisplayOptions_WindowWidthShown(programName);
  v.gridOption = DisplayOptions_GridShown(gGridMode);
  v.colorSlot = DisplayOptions_ColorSlotShown(gColorSlot);
  v.floodFill = gPlotStyle;
  v.peakHeightText = DisplayOptions_PeakHeightText(gMaxPeakHeight);
  v.windowWidthText = DisplayOptions_WindowWidthText(Q5_QUARNEX(WindowWidthPercent_Get)());
  v.colors = gDisplayColors;
  // Only the element-name slot's font is edited; the other slots keep theirs.
  const DisplayFont& font = gDisplayFonts[kElementNameSlot];
  v.fontName = font.Name;
  // The size is stored as a whole number, so the box opens with an integer text.
  v.fontSizeText = std::to_string(font.Size);
  v.fontBoldText = DisplayOptions_BoldText(font.Bold != 0);
  return v;
}

void DisplayOptions_Apply(const DisplayOptionsValues& values) {
  gGridMode = DisplayOptions_GridShown(values.gridOption);
  gColorSlot = DisplayOptions_ColorSlotShown(values.colorSlot);
  gMaxPeakHeight = DisplayOptions_PeakHeightFromText(values.peakHeightText);
  // The settings file keeps 24 bits of a colour; the view draws with what the file gives back.
  for (int i = 0; i < kDisplayItems; ++i) {
    gDisplayColors[static_cast<std::size_t>(i)] = values.colors[static_cast<std::size_t>(i)] & 0xFFFFFF;
  }
  // A size text is rounded after clamping, and the bold text becomes -1 or 0.
  gDisplayFonts[kElementNameSlot] =
      DisplayFont{values.fontName, DisplayOptions_FontSizeFromText(values.fontSizeText),
                  static_cast<std::int16_t>(DisplayOptions_BoldFromText(values.fontBoldText) ? kVbTrue : 0)};
  gPlotStyle = values.floodFill;
  // The window width is set after the globals and before the redraw, so the redraw draws with the
  // new windows.
  Q5_QUARNEX(WindowWidthPercent_Set)(DisplayOptions_WindowWidthFromText(values.windowWidthText));
  // Without a main form the values are stored but nothing is redrawn.
  if (MainForm* form = CurrentMainForm()) form->EdsSpect();
}

void CursorLine_ShowColorSlot() {
  if (MainForm* form = CurrentMainForm()) form->SetCursorLineColor(gDisplayColors[kCursorLineSlot]);
}

}  // namespace q5::view
