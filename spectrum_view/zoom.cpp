#include "spectrum_view/zoom.h"

#include <algorithm>
#include <cmath>

#include "program/globals.h"
#include "program/main_form.h"

namespace q5::view {

using namespace q5::core;

namespace {

// The cursor stands at 1/2.2 of the picture's width from the left (about 45 %).
constexpr double kCursorShare = 2.2;

// Stores value into target when it is a finite number; a rule step that would make a view
// variable infinite or not a number keeps the one it had.
void SetFinite(float& target, double value) {
  if (const auto narrow = FiniteFloat(value)) target = *narrow;
}

// The cursor's display position from its pixel column in the view as it stands.
void CursorChan_FromPixel() { SetFinite(gCursorChan, gFirstChan + gChanPerPixel * gCursorX); }

float ZoomWithinLimits(float zoom) {
  if (zoom > kZoomMax) zoom = kZoomMax;
  if (zoom < gZoomMin) zoom = gZoomMin;
  return zoom;
}

}  // namespace

void SpecZoom_CalcStart() {
  if (gZoomSpan != 0.0f) {
    const float perPixel = 4.0f / gZoomSpan;
    if (std::isfinite(perPixel) && perPixel > 0.0f) gChanPerPixel = perPixel;
  }
  const double halfSpan = double{gPicWidth} * gChanPerPixel / kCursorShare;
  if (!gZoomCentreSet) SetFinite(gFirstChan, gCursorChan - halfSpan);
  const double right = gCursorChan + halfSpan;
  if (right > gNumChannels - 1.0) SetFinite(gFirstChan, gFirstChan - right + gNumChannels - 1.0);
  if (!(gFirstChan >= 0.0f)) gFirstChan = 0.0f;
}

void View_HomeSet() {
  gZoomSpan = gZoomMin;
  gVertGain = 1.0f;
  gCursorChan = 51.0f;
  SpecZoom_CalcStart();
}

void View_Home() {
  View_HomeSet();
  if (MainForm* form = CurrentMainForm()) form->ReDrawSpct();
}

void View_Expand() {
  gZoomSpan = std::min(2.0f * gZoomSpan, kZoomMax);
  // The cursor's position with the spacing before the zoom.
  CursorChan_FromPixel();
  SpecZoom_CalcStart();
}

void Zoom_Out() {
  gZoomSpan = gZoomSpan / 2.0f;
  if (gZoomSpan < gZoomMin) {
    gZoomSpan = gZoomMin;
  } else {
    CursorChan_FromPixel();
  }
}

void AxisTick_Step() {
  // Each test overrides the one before, so 8 positions a pixel and more fall back to the start value.
  const float c = gChanPerPixel;
  gTickStep = 50;
  if (c < 8.0f) gTickStep = 400;
  if (c < 4.0f) gTickStep = 200;
  if (c < 2.0f) gTickStep = 100;
  if (c < 1.0f) gTickStep = 50;
  if (c < 0.5f) gTickStep = 20;
  if (c < 0.2f) gTickStep = 10;
}

void View_FullWidth() {
  gZoomSpan = gZoomMin;
  gVertGain = 1.0f;
  if (gZoomSpan != 0.0f) {
    const float perPixel = 4.0f / gZoomSpan;
    if (std::isfinite(perPixel) && perPixel > 0.0f) gChanPerPixel = perPixel;
  }
  // At zoom gZoomMin the width spans the whole energy range exactly when it starts at 0.
  gFirstChan = 0.0f;
}

bool VertGain_Up() {
  gVertGain = gVertGain * 2.0f;
  if (gVertGain > kGainImageMax) {
    gVertGain = kGainImageMax;
    return false;
  }
  return true;
}

bool VertGain_Down() {
  gVertGain = gVertGain / 2.0f;
  if (gVertGain < kGainImageMin) {
    gVertGain = kGainImageMin;
    return false;
  }
  return true;
}

bool CursorX_Left() {
  if (!(gCursorX > 1.0f)) return false;
  gCursorX = gCursorX - 1.0f;
  return true;
}

bool CursorX_Right() {
  if (!(gCursorX < gPicWidth)) return false;
  gCursorX = gCursorX + 1.0f;
  return true;
}

ViewChange SpecTrack_Rule(float x, float y, float downX, float downY) {
  gZoomCentreSet = false;
  // Only a press and a pointer above the base line count.
  if (!(downY > 0.0f && y > 0.0f)) return ViewChange::kNone;

  if (!gSpecMouseDown) {
    // The release of a click places the cursor.
    SetFinite(gCursorX, x);
    return ViewChange::kCursorAndRedraw;
  }

  // A drag, measured from the press point each time: every move multiplies the gain again.
  const float gain = gVertGain * y / downY;
  if (!std::isnan(gain)) gVertGain = std::clamp(gain, kGainDragMin, kGainDragMax);

  if (gFirstChan > 0.0f) {
    // A view that does not start at position 0 pans.
    float d = (downX - x) / gZoomSpan;
    if (!std::isfinite(d)) d = 0.0f;  // no zoom yet: nothing to pan by
    float first = gFirstChan;
    SetFinite(first, first + d * gChanPerPixel / kCursorShare);
    gFirstChan = std::max(first, 0.0f);
    SetFinite(gCursorChan, gFirstChan + (gPicWidth + d) * gChanPerPixel / kCursorShare);
    SpecZoom_CalcStart();
    return ViewChange::kRedraw;
  }

  if (x <= 0.0f) return ViewChange::kNone;
  // A view from position 0 zooms by the sideways distance and keeps its first position.
  const auto zoom = FiniteFloat(gZoomSpan + (x - downX) / (double{gPicWidth} * gChanPerPixel * kCursorShare));
  if (zoom) gZoomSpan = ZoomWithinLimits(*zoom);
  gZoomCentreSet = true;
  SpecZoom_CalcStart();
  return ViewChange::kRedraw;
}

bool ScaleStrip_Zoom(float downX, float upX) {
  const float lo = std::min(downX, upX);
  const float hi = std::max(downX, upX);
  const float w = hi - lo;
  const float cursorChan = lo * gChanPerPixel + w;
  const float cursorX = (hi * gChanPerPixel + w + cursorChan) / 2.0f;
  // A press and release at the strip's left edge (hi = 0) mark no stretch: no zoom is defined.
  const double divisor = cursorX * kCursorShare * hi;
  if (divisor == 0.0 || !std::isfinite(divisor)) return false;
  const auto zoom = FiniteFloat(10.0 * cursorChan * lo / divisor);
  if (!zoom) return false;
  const float limited = ZoomWithinLimits(*zoom);
  const auto chan = FiniteFloat(cursorChan + (double{gPicWidth} * 4.0 / limited) / kCursorShare);
  if (!chan) return false;
  gCursorX = cursorX;
  gZoomSpan = limited;
  gCursorChan = *chan;
  SpecZoom_CalcStart();
  return true;
}

}  // namespace q5::view
