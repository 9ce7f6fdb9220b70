// What the evaluation and calibration offer the rest of the program.
#pragma once

#include <cstdint>

namespace q5::eval {

// Loads the experimental evaluation's libraries; 0 when the evaluation is ready.
std::int16_t QUM_Init();
// Keeps the current slot's Compton window inside the energy range of its channels.
void Compton_Range_Check();

}  // namespace q5::eval
