#include "acquisition/packet_poll.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "acquisition/acquisition_state.h"
#include "acquisition/connect.h"
#include "acquisition/order_in_force.h"
#include "acquisition/order_notice.h"
#include "acquisition/seq_runs.h"
#include "acquisition/stop.h"
#include "file_commands/result_export.h"
#include "instrument_link/dpp_data.h"
#include "instrument_link/pic_version_filters.h"
#include "instrument_link/port_module.h"
#include "instrument_link/xray_zel.h"
#include "platform/comm/port_resolver.h"
#include "platform/comm/serial_device.h"
#include "platform/ui/dialogs.h"
#include "platform/vbrt/format.h"
#include "platform/win32/clock.h"
#include "platform/win32/errors.h"
#include "platform/win32/text.h"
#include "program/globals.h"
#include "program/library_binder.h"
#include "program/main_form.h"
#include "program/spectrum_utils.h"
#include "spectrum_library/counts.h"
#include "spectrum_library/header_records.h"
#include "spectrum_library/library_info.h"
#include "spectrum_view/overlay.h"
#include "spectrum_view/view_services.h"
#include "spectrum_view/view_text.h"

namespace q5::acq {

namespace {

using namespace q5::core;

constexpr const char* kSyncTimer = "SyncTimer";
constexpr const char* kHousekeepingTimer = "CpsTime1";
constexpr int kPacketPollMs = 440;
constexpr int kUsbPollMs = 100;
constexpr int kHousekeepingMs = 1000;
// The packet wait: two input counts this far apart must agree, in at most this many passes.
constexpr std::uint32_t kPacketWaitMs = 110;
constexpr int kPacketWaitMaxPasses = 101;
// A DPP that sends nothing for as long as the packet wait may last, while RTS asks it to send, is
// taken for gone quiet.
constexpr std::int64_t kSilenceLimitMs = std::int64_t{kPacketWaitMaxPasses} * kPacketWaitMs;

// The two lengths a packet of any layout may also have (with its header further in).
constexpr std::int32_t kAlternativeLengthA = 2100;
constexpr std::int32_t kAlternativeLengthB = 2110;

constexpr const char* kStreamKeptRaisedBaud = "57600";
constexpr const char* kVacuumBaud = "115200";
constexpr std::uint32_t kLargestSlotChannels = 8192;

constexpr const char* kSilentText = "No valid response was received from the instrument.";
constexpr const char* kSilentTitle = "The instrument could not be found";
constexpr const char* kPortErrorTitle = "Port error";
constexpr const char* kWaitingForTriggerText = "The run is waiting for the trigger: pull it to measure, or press Stop.";

// The poll's own clock for its silence limits: the time in which it could look at the input. A look
// that comes later than a look's normal span after the one before (a box's loop run inside the
// packet wait, a late tick on a busy machine) adds only that span: the time the poll was held up is
// not silence, whatever the instrument sent meanwhile waits in the queue.
constexpr std::int64_t kLookSpanMs = 1000;
struct LookingClock {
  std::int64_t lookedMs = 0;
  std::int64_t lastLookMs = 0;
  bool started = false;

  // Notes a look now and answers the time looked so far.
  std::int64_t Look() {
    const std::int64_t now = win32::CurrentClock().TickMs();
    if (started) lookedMs += std::clamp<std::int64_t>(now - lastLookMs, 0, kLookSpanMs);
    started = true;
    lastLookMs = now;
    return lookedMs;
  }
};
LookingClock gLooking;

// When the poll last saw input, or last found RTS lowered (nothing is due then), in looked time.
std::int64_t gQuietSinceMs = 0;
// When the run started or last received a packet it could take (in looked time), and what it refused
// since then: the length of the last input refused (0: none), and whether that input never came
// whole. A run that receives no spectrum for the silence limit ends, whether RTS is lowered (the
// trigger not held), the packets do not fit the header in force, or nothing came.
std::int64_t gSpectrumSinceMs = 0;
// The waiting-for-the-trigger notice this poll showed (Notice_Shown), 0 when none stands of it.
std::uint64_t gWaitingNotice = 0;
struct Refused {
  std::int64_t bytes = 0;
  bool incomplete = false;
};
Refused gRefused;

// The link objects as the tick found them. Every port call may run window events, and a handler
// among them may disconnect; the tick holds its own references so nothing it calls is released
// under it, and ends quietly once the program's objects are no longer these.
struct HeldLink {
  std::shared_ptr<link::CorvanComm> comm = link::gComm;
  std::shared_ptr<link::DPPData> dpp = link::gDPP;
  std::shared_ptr<link::XRayZEL> xray = link::gXRay;

  bool still() const { return link::gComm == comm && link::gDPP == dpp && link::gXRay == xray; }
};

// A double as the single-precision field takes it: a finite value beyond the field's range stays at
// its limit (the plain conversion would be undefined).
float ToSingle(double value) {
  constexpr double kLargest = std::numeric_limits<float>::max();
  if (std::isfinite(value)) value = std::clamp(value, -kLargest, kLargest);
  return static_cast<float>(value);
}

std::string CheckedBaudCaption() { return link::BaudItemCaption(gBaudIndex); }

std::string FourDigits(std::int32_t number) { return win32::Utf16ToUtf8(vbrt::Format(number, u"0000")); }
std::string ThreeDigits(std::int32_t number) { return win32::Utf16ToUtf8(vbrt::Format(number, u"000")); }

// The text a failed port call leaves for the user: the port's record of its last failure, or for a
// failed input count (which records nothing) the system's text for its code.
// The system's texts end in a line break, which a box or tool tip does not want.
std::string Trimmed(std::string text) {
  while (!text.empty() && (text.back() == '\r' || text.back() == '\n' || text.back() == ' ')) text.pop_back();
  return text;
}
std::string ReadFailureText(const link::CorvanComm& comm) {
  std::string text;
  comm.CommGetError(text);
  return Trimmed(text);
}
std::string CountFailureText(const link::CorvanComm& comm, std::uint32_t code) {
  return Trimmed("Error (" + std::to_string(code) + "): InBufferCount - " +
                 comm.GetSystemMessage(static_cast<std::int32_t>(code)));
}

// A fault's text names a timed run (or one a trigger saves) by its name; any other is the measurement.
bool RunTimed() { return gTestRunning || gTrigToSave; }
std::string RunSubject() { return RunTimed() ? "The run " + gRunName : std::string("The measurement"); }

// What a run ended by a link fault leaves behind, told before the stop changes the run's state: how
// long it measured and the files of its autosave, none of which the failed run writes.
std::string FaultedRunText() {
  const double seconds = static_cast<double>(Q5_QUARNEX(PDZDurationTime)(0));
  const bool timed = RunTimed();
  std::string text = RunSubject() + " stopped after " + view::NumText(seconds, 1) + " seconds.";
  std::vector<std::string> unsaved;
  if (timed && gAutoSave != 0) {
    const struct {
      std::uint8_t on;
      const char* extension;
    } kinds[] = {{gAutoSavePDZ, ".pdz"}, {gAutoSaveTXT, ".txt"}, {gAutoSaveCSV, ".csv"}};
    for (const auto& kind : kinds) {
      if (kind.on == 1) unsaved.push_back(gDataFolder + gRunName + kind.extension);
    }
  }
  if (unsaved.empty()) return text + " Nothing was saved.";
  text += " Not saved:";
  for (const std::string& path : unsaved) text += "\n" + path;
  return text;
}

// Both faults end the run as a failed one: not saved, no result line, no next run.
void Fault_Silent() {
  const std::string run = FaultedRunText();
  cmdStop_Fault();
  // A further silence box needs a further silence.
  gQuietSinceMs = gLooking.Look();
  link::gCommErrorText = kSilentTitle;
  // The notice stays after the box has gone.
  Notice_Show(std::string(kSilentText) + " " + run);
  ui::CurrentDialogs().MsgBox(std::string(kSilentText) + "\n\n" + run, ui::kVbOkOnly, kSilentTitle);
}

// The box names the device as well: the port's text speaks of COM numbers only.
void Fault_PortFailed(const std::string& text, int port) {
  const std::string run = FaultedRunText();
  cmdStop_Fault();
  link::gCommErrorText = text;
  // The notice stays after the box has gone.
  Notice_Show(std::string(kPortErrorTitle) + ": " + text + " " + run);
  ui::CurrentDialogs().MsgBox(text + "\nDevice: " + comm::PortDeviceText(port), ui::kVbOkOnly, kPortErrorTitle);
  imgConnected_Click();
}

// The 4-byte counts of one packet into slot 0 by the library's own rule (add or store by the slot's
// AccumulationMode, wrapping at 32 bits, for the channels both the slot and the packet hold), then
// the upper copy. The library's packet update with no counts makes exactly the refresh it makes
// after counts of its own.
void Counts_Add32(const std::vector<std::uint32_t>& counts) {
  PDZ_Header header{};
  Q5_QUARNEX(PDZ_Header_Read)(0, &header);
  const auto slotChannels =
      static_cast<std::uint32_t>(std::clamp<std::int32_t>(header.NumChannels, 0, kLargestSlotChannels));
  const std::uint32_t n = std::min<std::uint32_t>(slotChannels, static_cast<std::uint32_t>(counts.size()));
  const bool add = header.AccumulationMode != 0;
  auto* const read = Q5_QUARNEX(PDZSpec);
  auto* const store = Q5_QUARNEX(PDZSpec_Set);
  for (std::uint32_t channel = 1; channel <= n; ++channel) {
    std::uint32_t value = counts[channel - 1];
    if (add) value += static_cast<std::uint32_t>(read(0, channel));
    store(0, channel, value);
  }
  const std::uint16_t none = 0;
  Q5_QUARNEX(PDZSpec_Update)(0, &none, 0);
}

void Counts_Add16(const std::vector<std::uint32_t>& counts) {
  // The decoder gives 2-byte channels as their 16-bit values.
  std::vector<std::uint16_t> narrow(counts.size());
  std::transform(counts.begin(), counts.end(), narrow.begin(),
                 [](std::uint32_t value) { return static_cast<std::uint16_t>(value); });
  Q5_QUARNEX(PDZSpec_Update)(0, narrow.data(), static_cast<std::uint32_t>(narrow.size()));
}

// Record 0 to the library after a packet. While the two-peak calibration is open, the calibration it
// is making in the program's record (eV per channel, start energy and channel) reaches the library
// only through the dialog's "Save": the library keeps its own values of those three fields.
void Record0_Push() {
  if (!gEnergyCalOpen) {
    Q5_QUARNEX(PDZ_Header_Update)(0, &gPDZHeader[0]);
    return;
  }
  PDZ_Header library{};
  Q5_QUARNEX(PDZ_Header_Read)(0, &library);
  PDZ_Header pushed = gPDZHeader[0];
  pushed.eVCh = library.eVCh;
  pushed.StarteV = library.StarteV;
  pushed.ChannelStart = library.ChannelStart;
  Q5_QUARNEX(PDZ_Header_Update)(0, &pushed);
}

void StandardFields_Apply(const link::DppPacket& packet) {
  Q5_QUARNEX(PDZ_ExtendedHeader_Read)(0, &gExtHeader);
  gExtHeader.DetectorTemp = packet.detectorTemp;
  gExtHeader.AmbientTemp = packet.ambientTemp;
  gExtHeader.RawCounts = packet.rawCounts;
  gExtHeader.RawCounts_Accum += packet.rawCounts;
  gExtHeader.ValidCounts = packet.validCounts;
  gExtHeader.ValidCounts_Accum += packet.validCounts;
  // The real time comes in 10 ms units; a value whose milliseconds do not fit the field keeps the
  // field at its limit, while the duration takes the whole time.
  const std::uint64_t ms = std::uint64_t{packet.realTime10Ms} * 10;
  gExtHeader.PacketTimeMs = static_cast<std::uint32_t>(std::min<std::uint64_t>(ms, UINT32_MAX));
  gExtHeader.DurationTime = ToSingle(double{gExtHeader.DurationTime} + static_cast<double>(ms) / 1000.0);
  Q5_QUARNEX(PDZ_ExtendedHeader_Update)(0, &gExtHeader);
  Record0_Push();
}

// Slot A becomes the current slot, as choosing "A" in the overlay selector makes it.
void SlotA_MakeCurrent() {
  if (gSpecIndex == 0) return;
  MainForm* form = CurrentMainForm();
  if (form != nullptr) form->SetOverlayListIndex(0);
  gSpecIndex = 0;
  view::comboboxOverLay_Click();
}

enum class Tick { kGoOn, kToEnd, kQuit };

// The packets a queue of `queued` bytes holds back to back when the poll could not take them one by
// one (a late tick): two or more whole packets of `expected` bytes and nothing else, or, in a full
// queue, the start of one more that the port had no room for. 0 when it holds no such run.
std::int32_t QueuedPackets(std::int32_t queued, std::int32_t expected) {
  if (expected <= 0 || queued / 2 < expected) return 0;
  const bool full = static_cast<std::size_t>(queued) >= comm::kInputQueueBytes;
  if (queued % expected != 0 && !full) return 0;
  return queued / expected;
}

// Steps 4 to 7 of a tick: waits for a whole packet and reads it into `bytes`, or the whole packets of
// the layout in force a late tick finds queued, each `packetBytes` long. kToEnd when no packet is
// taken this tick; kQuit when the link objects are no longer the program's: the tick then makes no
// further port call.
Tick Packet_Read(HeldLink& held, std::vector<std::uint8_t>& bytes, std::size_t& packetBytes,
                 link::DppPacketLayout& layout) {
  win32::Clock& clock = win32::CurrentClock();
  if (!held.comm->RTSEnable()) gQuietSinceMs = gLooking.Look();

  std::int32_t count = held.comm->InBufferCount();
  if (!held.still()) return Tick::kQuit;
  if (count < 0) {
    Fault_PortFailed(CountFailureText(*held.comm, win32::GetLastError()), held.comm->CommPort());
    return Tick::kToEnd;
  }
  const std::int64_t looked = gLooking.Look();
  if (count == 0) {
    if (held.comm->RTSEnable() && gAcquiring && looked - gQuietSinceMs >= kSilenceLimitMs) Fault_Silent();
    return Tick::kToEnd;
  }
  gQuietSinceMs = looked;

  MainForm* form = CurrentMainForm();
  if (gCommType == link::kCommBluetooth && form != nullptr && form->ControlVisible("cmdStart")) {
    held.comm->CommRead();
    return held.still() ? Tick::kToEnd : Tick::kQuit;
  }

  std::int32_t last = 0;
  std::int32_t now = count;
  int passes = 0;
  do {
    last = now;
    clock.Sleep(kPacketWaitMs);
    ++passes;
    now = held.comm->InBufferCount();
    if (!held.still()) return Tick::kQuit;
    if (now < 0) {
      Fault_PortFailed(CountFailureText(*held.comm, win32::GetLastError()), held.comm->CommPort());
      return Tick::kToEnd;
    }
    gLooking.Look();
  } while (last != now && passes < kPacketWaitMaxPasses);
  if (now > 0) gQuietSinceMs = gLooking.Look();

  layout = PacketLayout_Current();
  const std::int32_t expected = layout.expectedBytes();
  const bool known = expected > 0 && (last == expected || last == kAlternativeLengthA || last == kAlternativeLengthB);
  const std::int32_t packets = known ? 1 : QueuedPackets(last, expected);
  // A stop that ran inside the wait has ended the run (and emptied the input): what is queued now
  // belongs to no run. A queue still growing when the wait gave up holds no whole packet.
  if (!gAcquiring || last != now || packets == 0) {
    if (gAcquiring) {
      ++(last != now ? Packets().incomplete : Packets().wrongLength);
      gRefused = {last, last != now};
    }
    link::Comm_DrainInput(*held.comm);
    return held.still() ? Tick::kToEnd : Tick::kQuit;
  }

  // One read takes at most 8192 bytes: read on until the packet is held.
  bytes.clear();
  bytes.reserve(static_cast<std::size_t>(last));
  while (bytes.size() < static_cast<std::size_t>(last)) {
    const std::string chunk = held.dpp->Data();
    if (!held.still()) return Tick::kQuit;
    if (chunk.empty()) {
      // Nothing came although the count promised it: the port failed, or something emptied the
      // input in the meantime and the rest of the packet is gone.
      const std::int32_t left = held.comm->InBufferCount();
      if (!held.still()) return Tick::kQuit;
      if (left < 0) {
        Fault_PortFailed(ReadFailureText(*held.comm), held.comm->CommPort());
        return Tick::kToEnd;
      }
      ++Packets().incomplete;
      gRefused = {last, true};
      link::Comm_DrainInput(*held.comm);
      return held.still() ? Tick::kToEnd : Tick::kQuit;
    }
    bytes.insert(bytes.end(), chunk.begin(), chunk.end());
  }
  // A read may have taken the beginning of the next packet as well; that packet is lost either way.
  bytes.resize(static_cast<std::size_t>(last));
  packetBytes = packets == 1 ? bytes.size() : static_cast<std::size_t>(expected);
  // The start of a packet that a full queue had no room for.
  if (bytes.size() % packetBytes != 0) ++Packets().incomplete;
  bytes.resize(static_cast<std::size_t>(packets) * packetBytes);
  return Tick::kGoOn;
}

// Why a run received no spectrum, for the notice that ends it.
std::string NoSpectrumCause(const link::CorvanComm& comm) {
  if (gRefused.incomplete) return "the instrument's input never came as whole packets";
  if (gRefused.bytes > 0) {
    const link::DppPacketLayout layout = PacketLayout_Current();
    const std::int32_t expected = layout.expectedBytes();
    if (gRefused.bytes == expected) return "every packet the instrument sent was damaged";
    return "the instrument sends packets of " + std::to_string(gRefused.bytes) +
           " bytes, which do not fit the spectrum header in force (" + std::to_string(layout.channels) +
           " channels of " + std::to_string(layout.bytesPerChannel) + " bytes" +
           (layout.instrumentMode ? ", instrument mode" : "") + ": " + std::to_string(expected) + " bytes a packet)";
  }
  if (!comm.RTSEnable()) return "the trigger is not held, and the instrument sends only while it is";
  return "the instrument sent nothing";
}

// A run that has received no spectrum for the silence limit ends as a failed one (nothing saved, no
// next run) and says why: a run of an automatic sequence (nobody is there to notice it waiting), and
// any run while the stream should flow (RTS raised) or brings only input that does not fit.
void NoSpectrum_End(const HeldLink& held) {
  if (!gAcquiring || !held.still()) return;
  // A run from the window whose trigger is simply not held waits for the operator's pull, however
  // long: a person is there, and the notice says what it waits for.
  if (!gSeqAutoStart && gRefused.bytes == 0 && !held.comm->RTSEnable()) {
    if (Notice_Text().empty()) {
      Notice_Show(kWaitingForTriggerText);
      gWaitingNotice = Notice_Shown();
    }
    // Its wait for a spectrum begins with the pull.
    gSpectrumSinceMs = gLooking.Look();
    return;
  }
  const bool nothingYet = Form().mPacketCount <= 0;
  if (!nothingYet && gRefused.bytes == 0 && !gSeqAutoStart) return;
  if (gLooking.Look() - gSpectrumSinceMs < kSilenceLimitMs) return;
  const std::string text = RunSubject() + " received no spectrum for " + view::NumText(kSilenceLimitMs / 1000.0, 1) +
                           " seconds: " + NoSpectrumCause(*held.comm) + ". It was stopped; nothing was saved.";
  cmdStop_Fault();
  Notice_Show(text);
}

// Whether the test's time is used up by the packets taken.
bool TestTime_UsedUp() {
  return gTestRunning && gTestTimeSec - static_cast<double>(Q5_QUARNEX(PDZDurationTime)(0)) <= 0;
}

// After a tick's packets: the remaining time (its end stops the test, which may start the next run
// at once), then the live spectrum and the result table.
void Packet_Show() {
  MainForm* form = CurrentMainForm();
  if (gTestRunning) {
    const double remaining = gTestTimeSec - static_cast<double>(Q5_QUARNEX(PDZDurationTime)(0));
    if (remaining > 0) {
      gDurationText = "RSec:" + view::NumText(remaining, 2);
    } else {
      gTestDone = true;
      if (form != nullptr) form->cmdStop_Click();
    }
  }
  if (ChannelAxisShown()) {
    DisplaySpectrum_Copy();
    if (form != nullptr) form->ReDrawSpct();
    DurationText_Update();
    view::StatusBars_Update();
  } else {
    view::Spectrum_AfterChange();
  }
  if (gResultTableOpen) {
    if (const auto& load = CurrentHooks().resultTableLoad) load();
  }
}

enum class PacketsTaken { kNone, kSome, kLinkGone };

// Steps 8 to 10 for each packet read: refused, dropped as the first of the run, or taken into slot 0.
// The packets after the one that used up the test's time are left out.
PacketsTaken Packets_Take(const HeldLink& held, const std::vector<std::uint8_t>& bytes, std::size_t packetBytes,
                          const link::DppPacketLayout& layout) {
  PacketsTaken result = PacketsTaken::kNone;
  for (std::size_t at = 0; at + packetBytes <= bytes.size() && packetBytes > 0; at += packetBytes) {
    const std::vector<std::uint8_t> one(bytes.begin() + static_cast<std::ptrdiff_t>(at),
                                        bytes.begin() + static_cast<std::ptrdiff_t>(at + packetBytes));
    link::DppPacketError error = link::DppPacketError::kNone;
    const std::optional<link::DppPacket> packet = link::DecodeDppPacket(one, layout, error);
    if (!packet) {
      gRefused = {static_cast<std::int64_t>(one.size()), false};
      PacketCounters& counters = Packets();
      if (error == link::DppPacketError::kWrongType) ++counters.wrongType;
      if (error == link::DppPacketError::kTooShort) ++counters.tooShort;
      if (error == link::DppPacketError::kWrongLength || error == link::DppPacketError::kBadLayout) {
        ++counters.wrongLength;
      }
      continue;
    }
    // A packet came: the run no longer waits for the trigger.
    Notice_TakeBack(gWaitingNotice);
    gWaitingNotice = 0;
    if (Form().mPacketCount++ < 0) {
      ++Packets().firstDropped;
      gSpectrumSinceMs = gLooking.Look();
      gRefused = {};
      continue;
    }
    const bool vacuumHere = CheckedBaudCaption() == kVacuumBaud && gCommType != link::kCommBluetooth && held.xray;
    std::function<bool(std::int32_t&)> readVacuum;
    if (vacuumHere) {
      readVacuum = [&held](std::int32_t& vacuum) {
        vacuum = held.xray->VacuumRead();
        return held.still();
      };
    }
    if (!Packet_Accumulate(*packet, layout, readVacuum)) return PacketsTaken::kLinkGone;
    ++Packets().taken;
    gSpectrumSinceMs = gLooking.Look();
    gRefused = {};
    result = PacketsTaken::kSome;
    if (TestTime_UsedUp()) break;
  }
  return result;
}

// Step 14 and the stopped branch.
void Tick_End(HeldLink& held) {
  MainForm* form = CurrentMainForm();
  if (form == nullptr) return;
  form->SetTimerInterval(kSyncTimer, gCommType == link::kCommUsb ? kUsbPollMs : kPacketPollMs);
  if (form->ControlVisible("cmdStart") && gCommType == link::kCommBluetooth) form->SetTimerEnabled(kSyncTimer, true);
  if (form->CmdStopVisible()) {
    form->SetTimerEnabled(kSyncTimer, true);
    if ((gCommType == link::kCommSerial || gCommType == link::kCommBluetooth) && held.comm != nullptr && held.still()) {
      // RTS follows the trigger line, except at 57600 baud, where the DPP keeps sending.
      held.comm->RTSEnable(held.comm->CTSHolding() || CheckedBaudCaption() == kStreamKeptRaisedBaud);
    }
    return;
  }
  if (!gResultLines.empty()) files::ResultLines_Export();
  if (!gSeqMode) gSampleName = gRunName;
}

}  // namespace

PacketCounters& Packets() {
  static PacketCounters counters;
  return counters;
}

link::DppPacketLayout PacketLayout_Current() {
  link::DppPacketLayout layout;
  const PDZ_Header& header = gPDZHeader[0];
  layout.channels = header.NumChannels;
  layout.bytesPerChannel = header.BytesPerChannel;
  layout.advancedHeaderBytes = header.AdvancedHeaderBytes;
  layout.motorola = gMotorolaFormat != 0;
  layout.instrumentMode = Q5_QUARNEX(Q5Mode_Get)() != 0;
  return layout;
}

bool Packet_Accumulate(const link::DppPacket& packet, const link::DppPacketLayout& layout,
                       const std::function<bool(std::int32_t& vacuum)>& readVacuum) {
  if (packet.hasDuration) {
    // The Motorola duration stays in the program's copy: the library's duration does not move.
    gExtHeader.DurationTime = ToSingle(packet.duration);
  } else if (packet.hasStatus) {
    PDZ_ExtendedHeader record{};
    static_assert(sizeof(record) == link::kStatusRecordBytes);
    std::memcpy(&record, packet.status.data(), sizeof record);
    // The packet reads the library's record back into the program's; a calibration being made keeps
    // its three fields.
    const PDZ_Header before = gPDZHeader[0];
    Q5_QUARNEX(PDZ_ExtendedHeader_LoadPacket)(0, &gPDZHeader[0], &record, 0);
    if (gEnergyCalOpen) {
      gPDZHeader[0].eVCh = before.eVCh;
      gPDZHeader[0].StarteV = before.StarteV;
      gPDZHeader[0].ChannelStart = before.ChannelStart;
    }
    if (readVacuum) {
      std::int32_t vacuum = 0;
      if (!readVacuum(vacuum)) return false;
      gPDZHeader[0].Vacuum = vacuum;
    }
    Record0_Push();
  } else if (packet.hasStandardFields) {
    StandardFields_Apply(packet);
  } else {
    Record0_Push();
  }

  // A duration that is not a number is no more valid than a negative one.
  if (!(Q5_QUARNEX(PDZDurationTime)(0) >= 0.0f)) return true;
  if (layout.bytesPerChannel == 4) {
    Counts_Add32(packet.counts);
  } else {
    Counts_Add16(packet.counts);
  }
  return true;
}

void cmdStart_Click() {
  MainForm* form = CurrentMainForm();
  LinkOperation operation;
  if (form != nullptr) form->SetTimerInterval(kHousekeepingTimer, kHousekeepingMs);
  if (!gSeqAutoStart) {
    gAutoTrigger = false;
    gNoSeqSuffix = false;
  }
  if (gAutoTrigger) {
    if (auto xray = link::gXRay) xray->Trigger_Flop(true);
  }
  if (gPCTrigger && gRunNumber <= 1) {
    if (auto xray = link::gXRay) xray->Trigger_Flop(true);
  }
  if (gCommType == link::kCommUsb && form != nullptr) form->SetTimerInterval(kSyncTimer, kUsbPollMs);

  gAcquiring = true;
  // What the last order or run left to say is over once the next run starts.
  Notice_Clear();
  Q5_QUARNEX(ClearDualPDZFlag)();
  if (gDualPDZ) {
    ResizeMem(gDisplaySpectrum2);
    gDisplayMax2 = 0;
    Q5_QUARNEX(PDZ_Empty)(1);
    Q5_QUARNEX(PDZ_ExtendedHeader_Empty)(1);
  }
  // The packets go into slot A whatever slot shows; the slot they go into is the one cleared.
  SlotA_MakeCurrent();
  if (gPDZHeader[0].AccumulationMode == 0) {
    view::CurrentSpectrum_Clear();
  } else {
    view::CmdClear_Click();
  }
  Form().mPacketCount = -1;

  if (gTestRunning || gTrigToSave) {
    if (form != nullptr) form->SetControlEnabled("CmdClear", false);
    gTestDone = false;
    if (gSeqAutoStart) {
      Order_RunStarted();
      SeqSound_Play(0);
      gRunName = gSampleName;
      if (!gNoSeqSuffix) {
        gSeqNumber += 1;
        gRunName = gSampleName + "-" + FourDigits(gSeqNumber);
      }
    } else if (gSeqTriggerHold && gTrigRunState == 0) {
      SeqSound_Play(0);
      IncrSeq();
      gRunName = gSampleName + "-" + FourDigits(gSeqNumber);
      gTrigRunState = 1;
    } else if (gMultipleRuns) {
      gRunName = gSampleName + "-" + ThreeDigits(gRunNumber);
    } else {
      gRunName = gSampleName;
    }
  }
  gSlotName[0] = gRunName;
  view::SpectrumName_Show();

  if (gCommType == link::kCommSerial || gCommType == link::kCommBluetooth) {
    const std::shared_ptr<link::DPPData> dpp = link::gDPP;
    const std::shared_ptr<link::CorvanComm> comm = link::gComm;
    if (dpp && comm && dpp->OpenPort()) {
      dpp->Settings(CheckedBaudCaption() + (gEvenParity != 0 ? ",E,8,1" : ",N,8,1"));
      link::Comm_DrainInput(*comm);
      comm->RTSEnable(true);
      gQuietSinceMs = gLooking.Look();
      gSpectrumSinceMs = gQuietSinceMs;
      gRefused = {};
      if (form != nullptr) {
        form->SetTimerInterval(kSyncTimer, kPacketPollMs);
        form->SetTimerEnabled(kSyncTimer, true);
      }
    }
  }

  if (form != nullptr) form->Buttons_SetIdle(false);
  gStatusLineText.clear();
  gStatusSignatureText.clear();
  gStatusRunTimeText.clear();
  gStatusRRText.clear();
  gStatusSigmaErrText.clear();
  gStatusMinScoreText.clear();
  if (form != nullptr) {
    form->SetFormEnabled(true);
    form->SetMousePointer(gSavedMousePointer);
  }
}

void SyncTimer_Timer() {
  MainForm* form = CurrentMainForm();
  if (form != nullptr) form->SetTimerEnabled(kSyncTimer, false);
  LinkOperation operation;
  HeldLink held;

  if (gCommType != link::kCommUsb && held.comm != nullptr && held.dpp != nullptr) {
    std::vector<std::uint8_t> bytes;
    std::size_t packetBytes = 0;
    link::DppPacketLayout layout;
    const Tick read = Packet_Read(held, bytes, packetBytes, layout);
    if (read == Tick::kGoOn) {
      const PacketsTaken taken = Packets_Take(held, bytes, packetBytes, layout);
      if (taken == PacketsTaken::kSome) Packet_Show();
    }
    if (read != Tick::kQuit) NoSpectrum_End(held);
  }
  Tick_End(held);
}

}  // namespace q5::acq
