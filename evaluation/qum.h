// The procedures of the experimental evaluation of slot A. QUM_Init and QUM_Evaluate, which the rest
// of the program calls, are in eval_services.h; these are the steps between them.
#pragma once

#include <cstdint>

namespace q5::eval {

// --- libraries (qum_libraries.cpp) --------------------------------------------------------------
// ZELQrt7.INI from the program folder: 0 loaded, -1 missing or unreadable, or holding a value no
// result can be computed from (its box shown, naming that value; the evaluation then stays inert
// until a library loads).
std::int16_t QUM_LoadLineLibrary();
// SAMPLES.INI, only while parameter 13 asks for it: 0 loaded or not wanted, -1 missing or unreadable.
std::int16_t QUM_LoadSampleLibrary();
// Switch n (1..7) of the option word of the program's slot-A header.
bool QUM_OptionIsSet(std::int16_t n);

// --- line shapes (qum_shapes.cpp) ---------------------------------------------------------------
// After a load: the smoothing kernel, cleared shape and result tables, the partner ratios.
void QUM_BuildKernels();
// At the start of each fit: the three layers of every entry from the current calibration.
void QUM_BuildLineShapes();

// --- fit steps (qum_fit.cpp) --------------------------------------------------------------------
void QUM_FitMainLinked();  // code 1
void QUM_FitMain();        // code 2
void QUM_FitSecond();      // any other code

// --- results and matching (qum_results.cpp, qum_match.cpp) ------------------------------------
void QUM_Results();
void QUM_MatchSamples();

}  // namespace q5::eval
