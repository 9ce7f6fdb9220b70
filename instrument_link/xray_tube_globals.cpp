/*
 * Storage for the tube globals, value-initialized until loaded.
 */
#include "instrument_link/xray_tube_globals.h"

namespace q5::link {

XRayTubeSettings gXRayTube{};
bool gXRayADCValid = false;
FilterTable gFilterSpecs{};

}  // namespace q5::link
