// The zoom, gain, pan and cursor rules of the spectrum view, free of any control: they change the
// view variables (gZoomSpan, gChanPerPixel, gFirstChan, gCursorChan, gCursorX, gVertGain) and ask
// the main window to redraw through q5::app::CurrentMainForm().
#pragma once

namespace q5::view {

// Zoom span, cursor position and first visible position recomputed from gZoomSpan and gCursorChan.
void SpecZoom_CalcStart();
// The whole range: zoom gZoomMin, gain 1, cursor at position 51, then the redraw.
void View_Home();

}  // namespace q5::view
