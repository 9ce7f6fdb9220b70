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

}  // namespace q5::eval
