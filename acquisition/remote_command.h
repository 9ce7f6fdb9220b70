// The remote-command file Q5KORU.Config, through which another program orders a measurement.
#pragma once

#include <string>

namespace q5::acq {

// Disconnects, applies the file's lines, deletes it and, when it armed a measurement, connects again
// and arms an automatic sequence.
void RemoteCommand_Read(const std::string& path);

}  // namespace q5::acq
