// The simulated tube controller's memory in a file, so that what the program writes to the controller
// survives a restart of the program (the real controller keeps it in its EEPROM).
//
// The file is text: a first line "Q5KORU simulated tube controller memory 1", then one line per item,
// "<name> <value> <value> ...", values in decimal. Items not in the file keep their values.
#pragma once

#include <string>

#include "simulator/tube_controller.h"

namespace q5::sim {

// Reads the file over `into`. False, with `into` unchanged, when the file is missing, is not such a
// file, or holds an unknown item, a wrong count of values or a value out of its range.
bool LoadTubeMemory(const std::string& path, TubeState& into);

// Writes the memory items of `state` through a temporary file renamed over `path`; False (the old
// file untouched) when the file cannot be written.
bool SaveTubeMemory(const std::string& path, const TubeState& state);

}  // namespace q5::sim
