// The zoom, gain, pan and cursor rules of the spectrum view, free of any control: they change the
// view variables (gZoomSpan, gChanPerPixel, gFirstChan, gCursorChan, gCursorX, gVertGain) and ask
// the main window to redraw through q5::core::CurrentMainForm(), or tell their caller what to show
// again.
//
// Zoom Z means 4 / Z display positions per pixel column; it stays within gZoomMin .. 64. A rule
// never leaves a view variable that is not a finite number: a step that would make one keeps the
// value it had.
#pragma once

#include <cmath>
#include <limits>
#include <optional>

namespace q5::view {

// A value as the 32-bit float view variables hold it, when it is a finite number that fits one.
inline std::optional<float> FiniteFloat(double value) {
  if (!std::isfinite(value) || std::fabs(value) > std::numeric_limits<float>::max()) return std::nullopt;
  return static_cast<float>(value);
}

inline constexpr float kZoomMax = 64.0f;
// The gain the gain images keep to, and the wider range of a drag on the picture.
inline constexpr float kGainImageMin = 0.1f;
inline constexpr float kGainImageMax = 256.0f;
inline constexpr float kGainDragMin = 0.001f;
inline constexpr float kGainDragMax = 51200.0f;

// What the caller shows again after a rule changed the view.
enum class ViewChange {
  kNone,             // nothing that shows changed
  kRedraw,           // the picture (ReDrawSpct)
  kCursorAndRedraw,  // the cursor line and readout (SpecCursor_Update), then the picture
};

// gChanPerPixel from gZoomSpan, then gFirstChan so that the cursor stands at 1/2.2 of the width
// (unless a zoom drag fixed the first position), moved left where that would pass the last display
// position, never below 0.
void SpecZoom_CalcStart();
// The whole range: zoom gZoomMin, gain 1, cursor at position 51, then the redraw.
void View_Home();
// View_Home without the redraw.
void View_HomeSet();
// Zoom doubled (at most 64) about the cursor; no redraw.
void View_Expand();
// Zoom halved (at least gZoomMin; the cursor position stays once it reaches gZoomMin). The caller
// runs SpecZoom_CalcStart and redraws.
void Zoom_Out();
// gTickStep (the rounding step of scale labels and grid lines, in display positions) from
// gChanPerPixel: 400, 200, 100, 50, 20 or 10 as the spacing narrows; 50 from 8 positions a pixel on.
void AxisTick_Step();
// The view after the picture changed its width: zoom gZoomMin from position 0, gain 1; the cursor
// keeps its position. No redraw.
void View_FullWidth();

// The gain images: gain doubled (at most 256) or halved (at least 0.1). True when the picture has
// to be redrawn, which is not the case once the gain hit its limit.
bool VertGain_Up();
bool VertGain_Down();

// The arrow keys: the cursor one pixel column left (while it stands right of column 1) or right
// (while left of the picture's width). True when it moved; the caller updates the cursor readout.
bool CursorX_Left();
bool CursorX_Right();

// The tracking rule of the spectrum picture for the pointer at (x, y) with the left-button press
// at (downX, downY), all in the picture's scale. Only above the base line (downY and y above 0):
// on the release (gSpecMouseDown clear) the cursor goes to x; during a drag the gain follows
// y / downY (per call, within 0.001 .. 51200), and the view pans when it does not start at 0,
// else zooms by the sideways distance. Clears gZoomCentreSet first; a zoom sets it.
ViewChange SpecTrack_Rule(float x, float y, float downX, float downY);

// The zoom of a press at downX and a release at upX on the scale strip (strip scale 0 ..
// gPicWidth): the cursor and zoom follow the marked stretch, then SpecZoom_CalcStart. False, with
// the view unchanged, when the rule's divisor is 0 or a value would not be a finite number (a
// press and release at the strip's left edge).
bool ScaleStrip_Zoom(float downX, float upX);

}  // namespace q5::view
