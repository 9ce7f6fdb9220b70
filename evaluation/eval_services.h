// What the evaluation and calibration offer the rest of the program.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace q5::eval {

// Loads the experimental evaluation's libraries; 0 when the evaluation is ready.
std::int16_t QUM_Init();
// The experimental evaluation of spectrum A, run by the status-bar update while the option word of
// the current slot's header is set.
void QUM_Evaluate();
// Keeps the current slot's Compton window inside the energy range of its channels.
void Compton_Range_Check();

// An input box: prompt, title and default answer; answers the text typed, "" for Cancel. The main
// window installs the platform's box; without one every question is answered with Cancel.
using InputBoxHandler =
    std::function<std::string(std::string_view prompt, std::string_view title, std::string_view defaultAnswer)>;
// Installs the handler in force and answers the one it replaces; an empty handler removes it.
InputBoxHandler SetInputBoxHandler(InputBoxHandler handler);

// The view's procedures the evaluation calls at the end of a run, after it changed the calibration:
// the display scale, then (after the zoom span was reset and the library's windows recalculated)
// the zoom start; and the refresh after a change, which the evaluation's option forms run when
// their choices change what the view shows. The program installs the view's own; an empty entry
// is skipped.
struct EvaluationViewHooks {
  std::function<void()> DisplayScale_Recalc;
  std::function<void()> SpecZoom_CalcStart;
  std::function<void()> Spectrum_AfterChange;
};
// Installs the hooks in force and answers the ones they replace.
EvaluationViewHooks SetEvaluationViewHooks(EvaluationViewHooks hooks);
// The hooks in force.
const EvaluationViewHooks& EvaluationView();

}  // namespace q5::eval
