#include "acquisition/packet_poll.h"

namespace q5::acq {

PacketCounters& Packets() {
  static PacketCounters counters;
  return counters;
}

void cmdStart_Click() {}
void SyncTimer_Timer() {}

}  // namespace q5::acq
