#include "spectrum_view/zoom.h"

#include <algorithm>
#include <cmath>

#include "program/globals.h"
#include "program/library_binder.h"
#include "program/main_form.h"
#include "program/spectrum_utils.h"
#include "spectrum_library/header_records.h"
#include "spectrum_library/library_info.h"
#include "spectrum_view/view_services.h"
#include "spectrum_view/view_text.h"

namespace q5::view {

using namespace q5::app;

void SpecZoom_CalcStart() {
  if (gZoomSpan != 0.0f) gChanPerPixel = static_cast<float>(4.0 / gZoomSpan);
  const double halfSpan = double{gPicWidth} * gChanPerPixel / 2.2;
  if (!gZoomCentreSet) gFirstChan = static_cast<float>(gCursorChan - halfSpan);
  const double right = gCursorChan + halfSpan;
  if (right > gNumChannels - 1.0) gFirstChan = static_cast<float>(gFirstChan - right + gNumChannels - 1.0);
  if (gFirstChan < 0.0f) gFirstChan = 0.0f;
}

void View_Home() {
  gZoomSpan = gZoomMin;
  gVertGain = 1.0f;
  gCursorChan = 51.0f;
  SpecZoom_CalcStart();
  if (MainForm* form = CurrentMainForm()) form->ReDrawSpct();
}

}  // namespace q5::view
