// Starting a measurement and the packet poll: each tick takes one spectrum packet of the DPP from the
// port, hands its header and counts to the library and refreshes the live spectrum.
//
// A packet is the whole input queue once the queue has stopped growing (two counts 110 ms apart
// agree). Its layout and expected length come from header record 0, the slot the packets go into,
// with the Motorola setting and the library's instrument mode. The queue is read in as many reads as
// it takes, so a packet longer than one read arrives whole; one that cannot be completed is refused
// and the input drained. A queue of two or more whole packets of that length, back to back (a tick
// that came late: a busy machine, a box's loop run inside the wait), is taken packet by packet up
// to the one that ends the test's time; the start of one more that a full queue had no room for is
// dropped as incomplete. The first packet after every start is dropped: it holds counts from before
// the start.
//
// The silence limits below count the time in which the poll could look at the input: between two of
// its looks (each input count) at most a second counts, so a tick held up by a box or a busy
// machine is not taken for a silent instrument.
//
// Three faults end a run without saving it as finished and without starting a next run: the DPP
// silent for as long as the packet wait's own limit while RTS is raised (a box; the connection
// stays), a port whose input count or read fails (the port's error text in a box; the program
// disconnects), and a run that receives no spectrum for that limit in any other way: nothing taken
// since its start (RTS lowered because the trigger is not held, in every trigger mode), only input
// refused since its last packet (a layout that does not fit the header in force), or, in an automatic
// sequence, nothing since its last packet. The last says why in the standing notice, with no box, so
// an unattended run never waits for a person. The check follows each tick's packet, so the run ends
// within the limit and one tick (a tick's own packet wait included). The spectrum collected so far
// stays in slot A.
#pragma once

#include <cstdint>
#include <functional>

#include "instrument_link/dpp_packet.h"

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
  std::int64_t incomplete = 0;   // never whole: still growing when the wait gave up, or its rest
                                 // never came (the input drained)
};
PacketCounters& Packets();

// The layout header record 0 gives packets now: its channel count, bytes per channel and advanced
// header bytes, with gMotorolaFormat and the library's instrument mode.
link::DppPacketLayout PacketLayout_Current();

// Slot 0 takes one decoded packet: the header by its layout (the status record accumulated by the
// library, the standard fields, or the Motorola duration into gExtHeader), then the counts unless
// the library's duration is negative: 2-byte channels through the library's packet update, 4-byte
// channels added or stored (by AccumulationMode, wrapping at 32 bits) one by one, then the same
// refresh of the upper copy. `vacuum`, when given, is asked for the vacuum reading of an
// instrument-mode packet; answering false means the link has gone and nothing more is done.
// Answers false in that case only.
bool Packet_Accumulate(const link::DppPacket& packet, const link::DppPacketLayout& layout,
                       const std::function<bool(std::int32_t& vacuum)>& readVacuum = {});

}  // namespace q5::acq
