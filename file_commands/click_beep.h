// The short click the program sounds when a results file has been written and on the
// peak-identification tool bar.
#pragma once

namespace q5::files {

inline constexpr int kClickBeepHz = 1000;
inline constexpr int kClickBeepMs = 10;

// Sounds the click through the sound in force.
void ClickBeep_Play();

}  // namespace q5::files
