// The display options without their window: the texts the options dialog shows, how it reads its
// boxes back, what it opens with, and what OK stores (the display colours and the element-name font,
// grid, flood fill, maximum peak height and the library's line-window width). The dialog in
// spectrum_view/forms only moves these values in and out of its controls.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "program/globals.h"

namespace q5::view {

// The colour slot whose font the dialog edits: the element names.
inline constexpr int kElementNameSlot = 3;
// The colour slot of the cursor line.
inline constexpr int kCursorLineSlot = 2;
inline constexpr int kGridOptions = 4;  // 0 none, 1 horizontal, 2 vertical, 3 both

// The limits OK keeps the maximum peak height within (fraction of the plot height).
inline constexpr float kPeakHeightMin = 0.5f;
inline constexpr float kPeakHeightMax = 1.5f;
// The limits of a font size, and the size of a size text without a number.
inline constexpr std::int16_t kFontSizeMin = 4;
inline constexpr std::int16_t kFontSizeMax = 72;
inline constexpr std::int16_t kFontSizeDefault = 9;
// The name under which the program runs without the window-width box.
inline constexpr char kNoWindowWidthProgram[] = "KORU32";

// The maximum peak height as a percentage rounded half up, after one blank as a number shows
// without a sign (0.9 -> " 90", 1.255 -> " 126"; a negative one shows its "-"). A height that is not
// a finite number shows "".
std::string DisplayOptions_PeakHeightText(float fraction);
// The fraction stored from the peak-height box: its number (read leniently, no number giving 0) / 100,
// kept within 0.5 to 1.5 ("45" -> 0.5, "200" -> 1.5, "abc" -> 0.5).
float DisplayOptions_PeakHeightFromText(std::string_view text);

// The library's window-width percent as a plain number ("100", "85").
std::string DisplayOptions_WindowWidthText(double percent);
// The percent handed to the library from the window-width box: its number rounded half to even,
// held at the 32-bit limits (the library itself takes 100 for anything outside 1 to 100).
std::int32_t DisplayOptions_WindowWidthFromText(std::string_view text);
// The window-width label and box show unless the program was started as exactly "KORU32".
bool DisplayOptions_WindowWidthShown(const std::string& programName);

// The grid option and colour slot the dialog opens with: the stored one, or 0 ("None", the first
// slot) when the dialog has no option for it.
std::int16_t DisplayOptions_GridShown(std::int16_t gridMode);
std::int16_t DisplayOptions_ColorSlotShown(std::int16_t colorSlot);

// The font size as the font box shows it after the font dialog: the number without needless digits
// ("12", "10.5"); "" for a size that is not a finite number.
std::string DisplayOptions_FontSizeText(double points);
// The size the font box gives the font dialog: its number kept within 4 to 72 points; a text
// without a number gives 9.
double DisplayOptions_FontPointsFromText(std::string_view text);
// The size stored from the font box: the same, rounded half to even.
std::int16_t DisplayOptions_FontSizeFromText(std::string_view text);
// The bold flag as the font box shows it, "True" or "False", and read back: bold exactly when the
// text is "True" in any letter case.
std::string DisplayOptions_BoldText(bool bold);
bool DisplayOptions_BoldFromText(std::string_view text);

// Everything the dialog shows and edits, as its controls hold it.
struct DisplayOptionsValues {
  bool windowWidthShown = true;
  std::int16_t gridOption = 0;
  std::int16_t colorSlot = 0;
  bool floodFill = false;
  std::string peakHeightText;
  std::string windowWidthText;
  std::array<std::int32_t, core::kDisplayItems> colors{};
  std::string fontName;
  std::string fontSizeText;
  std::string fontBoldText;
};

// What the dialog opens with, from the program-wide display settings and the library's window
// width; the element-name font is the font of colour slot 3.
DisplayOptionsValues DisplayOptions_Load(const std::string& programName);
// OK: grid and remembered colour slot, maximum peak height, the nine colours (24 bits each), the
// element-name font, flood fill; then the library's window width (its line windows are recalculated
// with it) and the redraw of the spectrum view. The window-width text is used also when its box is
// hidden.
void DisplayOptions_Apply(const DisplayOptionsValues& values);
// The main window's cursor line takes colour slot 2.
void CursorLine_ShowColorSlot();

}  // namespace q5::view
