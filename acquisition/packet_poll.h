// Starting a measurement and the packet poll: each tick takes one spectrum packet of the DPP from the
// port, hands its header and counts to the library and refreshes the live spectrum.
#pragma once

#include <cstdint>

namespace q5::acq {

// The Start button (also the next run of a series, the trigger starts and the timed-run menu).
void cmdStart_Click();
// One tick of SyncTimer.
void SyncTimer_Timer();

// What the poll did with the packets it saw since the counters were last reset: packets taken into
// the spectrum, first packets dropped after a start, and packets refused by reason.
struct PacketCounters {
  std::int64_t taken = 0;
  std::int64_t firstDropped = 0;
  std::int64_t wrongLength = 0;  // no layout has its length (the input drained)
  std::int64_t wrongType = 0;    // the type word is not 515
  std::int64_t tooShort = 0;     // too short for its header and counts
  std::int64_t incomplete = 0;   // the rest of the packet never came (the input drained)
};
PacketCounters& Packets();

}  // namespace q5::acq
