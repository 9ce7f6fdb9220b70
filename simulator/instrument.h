// The simulated instrument on one serial line: what the far end of the port does. It runs on the
// injectable clock: every call first brings it up to the clock's time, so it works the same in
// virtual time (tests) and in real time (demos).
//
// DPP side:
//   registers   ":14 a" answers "value b" after the latency; ":11 a v" and ":12 a v" store; 0xF4 and
//               0xF5 hold the PIC firmware major and minor; bit 7 of 0x23 is the trigger output
//   share mode  ":16 v" stores v
//   trigger     ":15 v 00" (or the text ":15128" / ":150") sets the trigger output (v = 0x80 on)
//   stream      while RTS is high one packet every period, each sent as one burst at the line rate;
//               a packet in progress when RTS drops is finished, no further one starts
//   CTS         level:  CTS = trigger held or output
//               latch:  pulling the trigger sets the output, releasing it does not; CTS = output
//               toggle: each ":15" frame flips the output whatever its value; CTS = held or output
//               A change reaches CTS after the CTS delay. With held=yes the trigger is held from
//               power-on, and CTS is raised from the start.
//   hands       repull: a pull of the latch a while after each open of the port; pullafter: a pull a
//               while after each run start (RTS rising with the trigger not pulled); pullfile: a pull
//               whenever a given file appears (taken away with the pull). With a latch the hand pulls
//               and lets go; with level or toggle it holds the trigger until RTS next falls.
//   faults      stopafter: silent after n packets, RTS raised or not; goneafter: unplugged when
//               packet n + 1 would start; badpacket/badevery: every k-th packet damaged
//   accounting  what the intact packets carried, per channel, summed and of the latest one, so a
//               test can hold a saved spectrum against what was sent
// Tube controller (":2") and boards (":3", ":4"): see tube_controller.h. Their replies start after the
// latency and take their wire time at the line rate in force; the fault option damages them. With a
// memory file the controller's memory is read at creation and written after every acknowledged write.
//
// Line modes (sim_options.h): in strict mode each device acts only on frames sent at line settings it
// listens at; the others are traced as ignored. Bytes still on their way to the PC when the PC changes
// its line settings then arrive garbled.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "platform/comm/serial_device.h"
#include "simulator/sim_options.h"
#include "simulator/spectrum_source.h"
#include "simulator/tube_controller.h"

namespace q5::sim {

enum class Direction { kToInstrument, kFromInstrument };
enum class Addressee { kDpp, kTube, kBoard3, kBoard4, kUnknown };

// One frame on the line, with the line settings in force when it passed.
struct TraceEntry {
  std::int64_t timeMs = 0;
  Direction direction = Direction::kToInstrument;
  Addressee addressee = Addressee::kUnknown;
  std::vector<std::uint8_t> bytes;
  comm::LineSettings settings;
  bool complete = true;  // false: the write ended inside the frame
  bool ignored = false;  // strict line mode: the addressee does not listen at these settings
};

class Instrument {
 public:
  // The table may be null (background-only spectra).
  Instrument(const SimOptions& options, const EnergyLines* table);

  // --- the line, as the port's backend drives it ---------------------------------------------
  void advanceTo(std::int64_t nowMs);
  // A change of the PC's line settings; in strict mode it garbles what is on its way (everything not
  // yet delivered, so the caller delivers what has arrived first).
  void setLineSettings(const comm::LineSettings& settings);
  const comm::LineSettings& lineSettings() const { return settings_; }
  // Bytes the PC sent; they reach the instrument at nowMs.
  void receive(std::span<const std::uint8_t> bytes, std::int64_t nowMs);
  // Moves every byte that has arrived by nowMs to the end of `into`.
  void deliver(std::int64_t nowMs, std::vector<std::uint8_t>& into);
  void setRts(bool high, std::int64_t nowMs);
  void setDtr(bool high) { dtr_ = high; }
  bool cts(std::int64_t nowMs);

  // --- the test's and the demo's hands on the instrument -------------------------------------
  void setTriggerHeld(bool held, std::int64_t nowMs);
  bool triggerHeld() const { return held_; }
  bool rts() const { return rts_; }
  bool dtr() const { return dtr_; }
  std::uint8_t registerValue(std::uint8_t address) const { return registers_[address]; }
  void setRegister(std::uint8_t address, std::uint8_t value) { registers_[address] = value; }
  std::optional<std::uint8_t> shareMode() const { return shareMode_; }
  // Every packet put on the line, damaged ones included.
  int packetsSent() const { return packetsSent_; }
  int packetsDamaged() const { return packetsDamaged_; }
  // Per channel, the sum of the counts the intact packets on the line carried (as carried: cumulative
  // in that counts mode, saturated in 2-byte channels, only the channels the length holds), and the
  // counts of the latest intact packet. Both empty until the first intact packet.
  const std::vector<std::uint64_t>& sentCountsSum() const { return sentSum_; }
  const std::vector<std::uint32_t>& latestSentCounts() const { return latestSent_; }
  // Starts the sum afresh, e.g. after the packet the program drops at each start.
  void clearSentCounts() { sentSum_.clear(); }
  const SimOptions& options() const { return options_; }
  const SpectrumSource& spectrum() const { return spectrum_; }
  TubeController& tube() { return tube_; }
  AuxBoards& boards() { return boards_; }
  // Damages the replies of `frames` tube and board frames (0: of every frame), starting with the
  // `from`-th frame from now (1: the next one).
  void setReplyFault(ReplyFault fault, int frames, int from = 1);
  // The cable is pulled (or put back): while unplugged every call of the port's device fails and the
  // port cannot be opened, as with a USB adapter that has gone.
  // Packets due while it was pulled are lost, whenever the port is next asked.
  void setUnplugged(bool unplugged) {
    if (unplugged_ && !unplugged) streamLost_ = true;
    unplugged_ = unplugged;
  }
  bool unplugged() const { return unplugged_; }
  // Whether the addressee acts on a frame sent at these settings.
  bool listens(Addressee addressee, const comm::LineSettings& settings) const;
  // The frames of the line, newest last (at most 10,000 of them and about 4 MB); empty while the
  // trace is not kept (SetTraceKept).
  const std::deque<TraceEntry>& trace() const { return trace_; }
  void clearTrace() {
    trace_.clear();
    traceBytes_ = 0;
  }

  // One user at a time, as a serial port. The claim is the port's open (the repull hand's pull is
  // due repull ms after it) and the release its close (a repull or pullafter pull not yet due is
  // dropped with it).
  bool claim(std::int64_t nowMs);
  void release() {
    claimed_ = false;
    repullAtMs_.reset();
    pullAfterAtMs_.reset();
  }
  bool claimed() const { return claimed_; }

 private:
  struct Transmission {
    double startMs;
    double msPerByte;
    std::vector<std::uint8_t> bytes;
    std::size_t delivered = 0;
  };
  struct OutputChange {
    std::int64_t atMs;
    bool output;
  };

  // False when the line's backlog is full and the bytes are lost.
  bool send(std::vector<std::uint8_t> bytes, double notBeforeMs, Addressee addressee);
  void sendPacket(std::int64_t atMs);
  void damagePacket(std::vector<std::uint8_t>& packet);
  void accountSent(const std::vector<std::uint32_t>& counts);
  void handleDppFrame(std::span<const std::uint8_t> frame, std::int64_t nowMs);
  void handleBusFrame(Addressee addressee, std::span<const std::uint8_t> frame, std::int64_t nowMs);
  ReplyFault takeFault();
  void setOutput(bool output, std::int64_t nowMs);
  bool outputAt(std::int64_t nowMs);
  // Whether the trigger counts as pulled for the DPP now: the latch set, or (level, toggle) the
  // output set or the trigger held.
  bool triggerPulled() const;
  // An operator's hand pulls the trigger at atMs (hands in sim_options.h).
  void handPull(std::int64_t atMs);
  void addTrace(TraceEntry entry);

  SimOptions options_;
  SpectrumSource spectrum_;
  comm::LineSettings settings_;
  std::uint8_t registers_[256] = {};
  std::optional<std::uint8_t> shareMode_;
  bool rts_ = false;
  bool dtr_ = false;
  bool held_ = false;
  bool output_ = false;  // the output as CTS shows it now
  std::deque<OutputChange> outputChanges_;
  bool claimed_ = false;
  std::optional<std::int64_t> repullAtMs_;
  std::optional<std::int64_t> pullAfterAtMs_;
  bool handHolds_ = false;  // level, toggle: the hand holds the trigger until RTS falls
  TubeController tube_;
  AuxBoards boards_;
  ReplyFault fault_ = ReplyFault::kNone;
  int faultFramesLeft_ = -1;  // -1: no limit
  int faultSkip_ = 0;         // frames answered as usual before the fault starts
  bool unplugged_ = false;
  bool streamLost_ = false;  // put back: the packets due by the next call never reach the line

  std::int64_t nextPacketMs_ = 0;
  int packetsSent_ = 0;
  int packetsThisRun_ = 0;
  std::vector<std::uint64_t> cumulative_;
  int packetsDamaged_ = 0;
  int goneAfterPackets_ = 0;  // 0: done, or never
  std::mt19937_64 garbage_;
  std::vector<std::uint64_t> sentSum_;
  std::vector<std::uint32_t> latestSent_;

  std::deque<Transmission> wire_;
  double wireFreeMs_ = 0.0;
  std::deque<TraceEntry> trace_;
  std::size_t traceBytes_ = 0;
  bool traceKept_ = true;
};

// Whether instruments made from now on keep the trace of their frames. Kept by default, for the
// tests that assert the exchange; a program that never reads it switches it off, so that a long run
// does not hold megabytes of past frames.
void SetTraceKept(bool kept);

}  // namespace q5::sim
