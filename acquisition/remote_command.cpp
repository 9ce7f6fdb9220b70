#include "acquisition/remote_command.h"

namespace q5::acq {

void RemoteCommand_Read(const std::string&) {}

}  // namespace q5::acq
