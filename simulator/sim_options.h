// Options of the simulated instrument, as given after "sim:" in Q5KORU_COM<n>: comma-separated
// key=value items, e.g. "trigger=latch,layout=standard,period=500".
//
//   trigger   level (default) | latch | toggle     how CTS follows the trigger (see instrument.h)
//   layout    instrument (default) | standard | motorola   the packet layout; sets channels, bpc, adv
//   channels  N (1..16384)          bpc  2 | 4          adv  0..4 (advanced-header bytes)
//   length    bytes per packet, overriding the layout's own (e.g. 2100, 2110)
//   type      packet type word (default 515)
//   counts    increment (default) | cumulative    per-packet counts or counts since RTS rose
//   period    ms between packets (default 1000)
//   latency   ms before a register reply starts (default 2)
//   ctsdelay  ms between a trigger change and CTS (default 5)
//   pic       PIC firmware major.minor in registers 0xF4/0xF5 (default 9.5)
//   sample    element symbols joined by "+" (default Fe+Cu+Zn)
//   anode     tube anode symbol whose lines scatter into the spectrum (default Rh)
//   ev        eV per channel (default 20)
//   ambient   the raw ambient-temperature reading of the packets' status, 0..65535 (default 250)
//   rate      counts per second in the whole spectrum (default 20000)
//   seed      seed of the counting noise (default 1)
//   tubefw    the tube controller's firmware byte in its EPROM block (default 7; 37 and up carry the
//             major number in the low nibble)
//   vacuum    board 4's vacuum reading 0..65535 (default 1234)
//   fault     none (default) | silent | nak | short | corrupt: what happens to the tube's and the
//             boards' replies (no reply; 0x15 for the first byte; the first half only; every byte
//             garbled). Silent and nak frames are not acted on.
//   faults    how many frames the fault hits (default 0: all from the first one hit on)
//   faultfrom the tube or board frame, counted from 1, that the fault hits first (default 1); the
//             frames before it are answered as usual
//   memory    a file that keeps the tube controller's memory (presets, calibrations, pulse block,
//             filter table, active setting) across restarts of the program: read when the instrument
//             is made, rewritten after every acknowledged write (through a temporary file and a
//             rename). A missing or unreadable file leaves the controller at its defaults.
//   lines     lenient (default) | strict. Lenient devices take frames at any line settings. Strict
//             ones ignore a frame sent with line settings they do not listen at (no action, no reply;
//             the trace marks the frame ignored), and bytes on their way to the PC when it changes its
//             line settings arrive garbled.
//   tuberates the rates the tube controller and the boards listen at in strict mode, joined by "+"
//             (default 9600+115200; always N,8,1)
//   dpprates  the rates the DPP listens at in strict mode (default 9600+19200+38400+57600+115200;
//             N or E, 8, 1)
//   stopafter the DPP falls silent after this many packets (counted from the instrument's making)
//             while RTS stays raised; everything else still answers (default 0: never)
//   goneafter the device is gone once this many packets have been sent, at the time the next one
//             would start: every call of the port fails and it cannot be opened, as when the cable
//             is pulled (default 0: never)
//   badpacket none (default) | short | random | type | length: what is wrong with every badevery-th
//             packet (the first half only; random bytes, never starting with the packet type; the
//             type word one higher; two bytes longer). Damaged packets still count as sent packets
//             but add nothing to the sent counts (instrument.h)
//   badevery  k: the k-th, 2k-th, ... packet is damaged (default 1: every packet)
//   held      no (default) | yes: the trigger is held from power-on (CTS raised from the start; in
//             latch mode the output is set as well)
//   repull    ms (1..60000): an operator's hand that pulls the latching trigger this long after each
//             open of the port (trigger=latch only; default 0: no hand). A remote order reconnects
//             before its run, so each order gets one pull, and the stop of its run clears the latch
//             again. A close before the pull is due cancels it.
//   pullafter ms (1..600000): an operator's hand that pulls the trigger this long after the program
//             asks for a run's stream, i.e. after RTS rises from low to high with the trigger not
//             pulled: one pull per run start, in any trigger mode. A rise of RTS while the trigger is
//             pulled (the run goes at once) asks for none, so the rise that follows the hand's own
//             pull asks for no second one; a rise while a pull is on its way (a run stopped and
//             started again) moves that pull to this start. A close of the port before the pull is
//             due cancels it; a lowering of RTS does not (a window run lowers RTS while it waits).
//   pullfile  an absolute path in an existing folder: an operator's hand that pulls the trigger when
//             a file of that name appears. The simulator looks for it whenever it is asked for line
//             state or data, and removes it when it takes it: each appearance is one pull. A file
//             that cannot be removed is not taken (so one appearance never pulls twice).
//   A pull of pullafter or pullfile acts as the trigger mode makes it: with trigger=latch the hand
//   pulls and lets go, and the latch keeps the pull until the program takes it back; with level or
//   toggle the hand holds the trigger until RTS next falls (the program ends the run's stream). A
//   hand's pull while the trigger is held already changes nothing. repull (latch only), pullafter
//   and pullfile may be given together: each hand acts on its own event, and a pull still latched
//   at a run start leaves the pullafter hand out of that run.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace q5::sim {

enum class TriggerMode { kLevel, kLatch, kToggle };
enum class PacketLayout { kInstrument, kStandard, kMotorola };
enum class CountsMode { kIncrement, kCumulative };
enum class ReplyFault { kNone, kSilent, kNak, kShort, kCorrupt };
enum class LineMode { kLenient, kStrict };
enum class PacketFault { kNone, kShort, kRandom, kType, kLength };

struct SimOptions {
  TriggerMode trigger = TriggerMode::kLevel;
  PacketLayout layout = PacketLayout::kInstrument;
  int channels = 2048;
  int bytesPerChannel = 2;
  int advancedHeader = 4;
  int packetLength = 0;  // 0: the layout's own length
  std::uint32_t packetType = 515;
  CountsMode counts = CountsMode::kIncrement;
  int periodMs = 1000;
  int latencyMs = 2;
  int ctsDelayMs = 5;
  std::uint8_t picMajor = 9;
  std::uint8_t picMinor = 5;
  std::vector<std::string> sample = {"Fe", "Cu", "Zn"};
  std::string anode = "Rh";
  double evPerChannel = 20.0;
  std::uint16_t ambientTemp = 250;
  double countRate = 20000.0;
  std::uint64_t seed = 1;
  std::uint8_t tubeFirmware = 7;
  std::uint16_t vacuum = 1234;
  ReplyFault fault = ReplyFault::kNone;
  int faultFrames = 0;     // 0: every frame
  int faultFrom = 1;       // the first frame hit, counted from 1
  std::string memoryFile;  // empty: the controller forgets at the end of the process
  LineMode lines = LineMode::kLenient;
  std::vector<std::uint32_t> tubeRates = {9600, 115200};
  std::vector<std::uint32_t> dppRates = {9600, 19200, 38400, 57600, 115200};
  int stopAfterPackets = 0;  // 0: the stream goes on
  int goneAfterPackets = 0;  // 0: the device stays
  PacketFault packetFault = PacketFault::kNone;
  int packetFaultEvery = 1;
  bool heldAtPowerOn = false;
  int repullMs = 0;      // 0: no hand pulls the trigger after an open
  int pullAfterMs = 0;   // 0: no hand pulls the trigger after a run start
  std::string pullFile;  // empty: no hand pulls the trigger on a file's appearance

  // Options of a layout with that layout's defaults: instrument 2048 x 2 bytes, advanced header 4;
  // standard 1024 x 2, 4; Motorola 256 x 4, 0.
  static SimOptions ForLayout(PacketLayout layout);
  // The packet length this configuration sends.
  int packetBytes() const;
};

// Reads an option text; nullopt with a message naming the first bad item.
std::optional<SimOptions> ParseSimOptions(std::string_view text, std::string& error);

}  // namespace q5::sim
