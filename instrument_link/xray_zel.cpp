/*
 * Implements the tube object's port handling and commands on top of Communicate and
 * Communicate_WGoodRead. A tube command builds a frame with ReadFrame or WriteFrame and sends it
 * through Communicate. Commands that cache a value update it only when gCommOK reports an
 * acknowledged reply, so the getters return the last good value after a failure. ReadEPROM sets
 * major_ and times2_, which later reads and writes use to pick masks, scales and commands. Board,
 * trigger and vacuum commands address boards '3' and '4' and the DPP over the same line, and
 * PortOpen probes for the tube each time it leaves the port open.
 */
#include "instrument_link/xray_zel.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <new>

#include "instrument_link/data_convert.h"
#include "instrument_link/message_box_seam.h"
#include "instrument_link/port_module.h"
#include "platform/win32/clock.h"

namespace q5::link {

namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr std::uint32_t kSettingsSettleMs = 100;
constexpr std::uint32_t kOpenSettleMs = 50;
constexpr std::int64_t kOpenQuietLimitMs = 1200;
constexpr int kProbeTries = 3;
constexpr std::uint32_t kProbeWaitMs = 25;
constexpr std::uint32_t kTriggerSettleMs = 25;
constexpr int kTriggerResends = 6;
// Least time between two trigger frames sent by Trigger_Flop.
constexpr std::int64_t kFlopSpacingMs = 1100;

constexpr std::uint8_t kBoard3 = '3';
constexpr std::uint8_t kBoard4 = '4';
constexpr std::uint8_t kBoardRead = '2';
constexpr std::uint8_t kBoardWrite = '1';
constexpr std::uint8_t kBackScatterRegister = 0x04;
constexpr std::uint8_t kBackScatterBit = 0x08;
constexpr std::uint8_t kHandShakeRegister = 0x0A;
constexpr std::uint8_t kHandShakeBit = 0x20;
constexpr std::uint8_t kTriggerStateRegister = 0x21;
constexpr std::uint8_t kVacuumHighRegister = 0x4B;  // "K"
constexpr std::uint8_t kVacuumLowRegister = 0x4A;   // "J"
constexpr std::uint8_t kVacuumHighLimit = 17;       // readings end at 16 x 256 + 255
constexpr std::uint8_t kTriggerDisableRegister = 0x8C;
constexpr std::uint8_t kDppAddress = '1';
constexpr std::uint8_t kDppTriggerFrame = '5';
constexpr std::uint8_t kTriggerOn = 0x80;
constexpr std::uint8_t kPowerOn = 'q';
constexpr std::uint8_t kPowerOff = 'r';
constexpr std::uint8_t kResolutionBit = 0x80;

// Fault numbers handed to Comm_ShowError when PortOpen catches an exception: out of memory, or
// anything else.
constexpr std::int32_t kFaultOutOfMemory = 7;
constexpr std::int32_t kFaultInternal = 51;

// A read command carries no data and no checksum: start byte, tube address, command.
Bytes ReadFrame(std::uint8_t command) { return {kFrameStart, kTubeAddress, command}; }

// A calibration value as the controller's word: rounded to the nearest count, so that a value read
// from the controller goes back as the very word it came from. Out-of-range values are held to the
// two bytes the frame has.
std::uint16_t CalibrationWord(float value, double scale) {
  // Example: 12.35 kV at scale 20 gives 247 (0x00F7); a negative or NaN product gives 0, and
  // anything above 65535 is held at 65535.
  const double w = std::round(static_cast<double>(value) * scale);
  if (!(w > 0)) return 0;
  return static_cast<std::uint16_t>(std::min(w, 65535.0));
}

// One or two uppercase hex digits with no padding: 5 gives "5", 0x1A gives "1A".
std::string HexDigits(std::uint8_t value) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string out;
  if (value >= 16) out += kDigits[value >> 4];
  out += kDigits[value & 0x0F];
  return out;
}

}  // namespace

// --- port ------------------------------------------------------------------------------------------

void XRayZEL::Port(const std::shared_ptr<CorvanComm>& port) {
  // The port number is cached so that error texts can name it; a null port leaves the old number.
  port_ = port;
  if (port_) portNumber_ = port_->CommPort();
}

std::int16_t XRayZEL::CommPort() {
  if (!port_) return 0;
  portNumber_ = port_->CommPort();
  return portNumber_;
}

void XRayZEL::CommPort(std::int16_t newPort) {
  if (!port_) return;
  portNumber_ = newPort;
  port_->CommPort(newPort);
}

std::string XRayZEL::PortSettings() const { return port_ ? port_->Settings() : std::string(); }

void XRayZEL::PortSettings(const std::string& newSettings) {
  if (!port_) return;
  port_->Settings(newSettings);
  // Every settings change costs a 100 ms pause before returning.
  win32::Sleep(kSettingsSettleMs);
}

bool XRayZEL::PortOpen() const { return port_ ? port_->PortOpen() : false; }

void XRayZEL::PortOpen(bool open) {
  if (port_) {
    try {
      win32::Clock& clock = win32::CurrentClock();
      CorvanComm& port = *port_;
      // Only a real change of state opens or closes the port, but the probe below runs whenever
      // the port ends up open, so PortOpen(true) on an open port checks the tube again.
      if (port.PortOpen() != open) {
        const std::int64_t openedAt = clock.TickMs();
        port.PortOpen(open);
        if (port.PortOpen()) {
          // Whatever the instrument sent before we listened is stale.
          clock.Sleep(kOpenSettleMs);
          std::int32_t count = 0;
          // Reads and waits 50 ms at a time until the queue stays empty, giving up 1.2 s after the
          // open began; a device that keeps sending holds the loop to that limit.
          do {
            port.CommRead();
            clock.Sleep(kOpenSettleMs);
            count = port.InBufferCount();
          } while (count != 0 && clock.TickMs() - openedAt < kOpenQuietLimitMs);
        }
      }
      if (port.PortOpen()) {
        Bytes reply;
        bool answered = false;
        // The current-calibration read serves as the probe: any byte within 25 ms counts as an
        // answer, there are up to three tries, and a non-empty queue is drained before each try.
        const std::string probe = Bytes_To_String(ReadFrame(tube::kReadCurCalibration));
        for (int attempt = 0; attempt < kProbeTries && !answered; ++attempt) {
          if (port.InBufferCount() > 0) Comm_DrainInput(port);
          port.CommWrite(probe);
          clock.Sleep(kProbeWaitMs);
          if (port.InBufferCount() > 0) {
            reply = String_To_Bytes(port.CommRead());
            answered = true;
          }
        }
        // No answer, or a first byte other than ACK, shows the error box and closes the port
        // again, so PortOpen() then reads false.
        if (!answered) {
          Comm_ShowError(portNumber_, kErrNoTube);
          port.PortOpen(false);
        } else if (reply.empty() || reply[0] != kTubeAck) {
          Comm_ShowError(portNumber_, kErrBadTubeResponse);
          port.PortOpen(false);
        }
      }
    } catch (...) {
      // Rethrowing inside a nested try lets the fault number follow the exception type: bad_alloc
      // gives 7, anything else 51. The return skips the reset of gCommError.
      std::int32_t fault = kFaultInternal;
      try {
        throw;
      } catch (const std::bad_alloc&) { fault = kFaultOutOfMemory; } catch (...) {
      }
      Comm_ShowError(portNumber_, fault);
      return;
    }
  }
  // A null port also ends here, with gCommError false.
  gCommError = false;
}

// --- identity, mode, pulse -------------------------------------------------------------------------

bool XRayZEL::ReadEPROM() {
  // Needs an acknowledged 17-byte reply; a reply of fewer than 16 bytes is refused by the decoder
  // and leaves every member as it was.
  Bytes reply = Communicate(ReadFrame(tube::kReadEprom), tube::kEpromReplyBytes);
  if (!gCommOK) return false;
  std::optional<EpromBlock> block = DecodeEprom(reply);
  if (!block) return false;
  major_ = block->major;
  minor_ = block->minor;
  revision_ = block->revision;
  mode_ = block->mode;
  // From firmware 8 on the filter sensor DAC is not part of the block.
  if (major_ < 8) wheel_.filterDac = block->filterDac;
  pulseLength_ = block->pulseLength;
  pulsePeriod_ = block->pulsePeriod;
  // From firmware 5 on, readings are halved and written words doubled. This method only ever sets
  // times2_ and never clears it.
  if (major_ >= 5) times2_ = true;
  return true;
}

std::string XRayZEL::DACVersion() const {
  // Example: major 9, minor 0x1A and revision 'b' give " 9. 1A.b"; below firmware 8 only "
  // 7"-style text.
  std::string text = " " + std::to_string(major_);
  if (major_ >= 8) {
    text += ". " + HexDigits(minor_) + ".";
    text += static_cast<char>(revision_);
  }
  return text;
}

void XRayZEL::Mode(std::uint8_t newMode) {
  // The mode is the last of seven data bytes; the rest are 0, and all seven enter the checksum.
  const std::uint8_t data[] = {0, 0, 0, 0, 0, 0, newMode};
  Communicate(WriteFrame(tube::kWriteMode, data, true), tube::kLongWriteReplyBytes);
  if (gCommOK) mode_ = newMode;
}

bool XRayZEL::SetPulsePeriod(std::uint8_t newLength, std::uint8_t newPeriod, std::int16_t newFilterDAC) {
  const auto dac = static_cast<std::uint16_t>(newFilterDAC);
  // The filter DAC goes low byte first in the third and fourth data bytes; example: 0x0123 gives
  // 0x23, 0x01.
  const std::uint8_t data[] = {
      0, 0, static_cast<std::uint8_t>(dac & 0xFF), static_cast<std::uint8_t>(dac >> 8), 0, newLength, newPeriod};
  Communicate(WriteFrame(tube::kWritePulse, data, true), tube::kLongWriteReplyBytes);
  if (!gCommOK) return false;
  pulseLength_ = newLength;
  pulsePeriod_ = newPeriod;
  // Matches ReadEPROM: from firmware 8 on, wheel_.filterDac comes only from WheelPipe_Read.
  if (major_ < 8) wheel_.filterDac = newFilterDAC;
  return true;
}

void XRayZEL::PowerToggle(bool on) {
  // Sends 'q' or 'r' with no checksum; only gCommOK records the outcome.
  const std::uint8_t data[] = {on ? kPowerOn : kPowerOff};
  Communicate(WriteFrame(tube::kWritePowerToggle, data, false), tube::kShortWriteReplyBytes);
}

bool XRayZEL::ReadToggles() {
  Bytes reply = Communicate(ReadFrame(tube::kReadToggles), tube::kTogglesReplyBytes);
  if (!gCommOK) return false;
  auto toggles = DecodeToggles(reply);
  if (!toggles) return false;
  powerToggle_ = toggles->first;
  hvSupplyOn_ = toggles->second;
  return true;
}

void XRayZEL::SendStart() {
  const std::uint8_t data[] = {0};
  Bytes reply = Communicate(WriteFrame(tube::kStart, data, false), tube::kShortWriteReplyBytes);
  // Only ACK counts as accepted; an empty reply from the busy guard and the two-byte failure
  // result both bring up the box.
  if (reply.empty() || reply[0] != kTubeAck) {
    if (MessageBoxSeam* seam = CurrentMessageBoxSeam())
      seam->showMessage("Start Command not Accepted", kVbOkOnly, "Comm Error");
  }
}

// --- setting tables --------------------------------------------------------------------------------

bool XRayZEL::readTable(std::uint8_t command, Table& into) {
  // All four setting tables share this read: 9 bytes are awaited and seven values are taken from
  // reply bytes 1..7. On failure, into keeps its old contents.
  Bytes reply = Communicate(ReadFrame(command), tube::kTableReplyBytes);
  if (!gCommOK) return false;
  auto table = DecodeTable(reply);
  if (!table) return false;
  into = *table;
  return true;
}

bool XRayZEL::writeTable(std::uint8_t command, const Table& values) {
  Communicate(WriteFrame(command, values, true), tube::kLongWriteReplyBytes);
  return gCommOK;
}

XRayZEL::Table XRayZEL::High_VoltageSettings() {
  // Returns the cached table whether or not the read succeeded; gCommOK tells which.
  readTable(tube::kReadHvSettings, hvSettings_);
  return hvSettings_;
}

void XRayZEL::High_VoltageSettings(const Table& hvSettings) {
  if (writeTable(tube::kWriteHvSettings, hvSettings)) hvSettings_ = hvSettings;
}

XRayZEL::Table XRayZEL::CurrentSettings() {
  readTable(tube::kReadCurSettings, curSettings_);
  return curSettings_;
}

void XRayZEL::CurrentSettings(const Table& newCurSettings) {
  if (writeTable(tube::kWriteCurSettings, newCurSettings)) curSettings_ = newCurSettings;
}

XRayZEL::Table XRayZEL::Filters() {
  readTable(tube::kReadFilters, filters_);
  return filters_;
}

void XRayZEL::Filters(const Table& settings) {
  if (writeTable(tube::kWriteFilters, settings)) filters_ = settings;
}

XRayZEL::Table XRayZEL::PulseLen() {
  readTable(tube::kReadPulseLengths, pulseLengths_);
  return pulseLengths_;
}

void XRayZEL::PulseLen(const Table& settings) {
  if (writeTable(tube::kWritePulseLengths, settings)) pulseLengths_ = settings;
}

XRayZEL::Calibration XRayZEL::HVADC() {
  Bytes reply = Communicate(ReadFrame(tube::kReadHvCalibration), tube::kCalibrationReplyBytes);
  if (gCommOK) {
    if (auto values = DecodeHvCalibration(reply, times2_)) hvCalibration_ = *values;
  }
  return hvCalibration_;
}

void XRayZEL::HVADC(const Calibration& hvadcSettings) {
  // Example with times2_: 25.5 kV is sent as word 510 (0x01FE), high byte first.
  const double scale = times2_ ? 20.0 : 10.0;
  std::vector<std::uint8_t> data;
  for (float kv : hvadcSettings) {
    const std::uint16_t w = CalibrationWord(kv, scale);
    data.push_back(static_cast<std::uint8_t>(w >> 8));
    data.push_back(static_cast<std::uint8_t>(w & 0xFF));
  }
  // The trailing 0 is sent but left out of the checksum (unsummedTail 1).
  data.push_back(0);
  Communicate(WriteFrame(tube::kWriteHvCalibration, data, true, 1), tube::kLongWriteReplyBytes);
  if (gCommOK) hvCalibration_ = hvadcSettings;
}

XRayZEL::Calibration XRayZEL::CurADC(Table& iToggle) {
  Bytes reply = Communicate(ReadFrame(tube::kReadCurCalibration), tube::kCalibrationReplyBytes);
  if (gCommOK) {
    if (auto calibration = DecodeCurrentCalibration(reply, major_, times2_)) {
      rawCurrent_ = calibration->raw;
      resolutionFlags_ = calibration->flags;
      curCalibration_ = calibration->values;
    }
  }
  // iToggle receives the resolution flags even when the read failed; it then holds the earlier
  // flags.
  iToggle = resolutionFlags_;
  return curCalibration_;
}

void XRayZEL::CurADC(const Table& iToggle, const Calibration& curSettings) {
  // The flags are stored before sending, so they stay changed even when the write fails.
  for (int i = 0; i < kTubeSettings; ++i) resolutionFlags_[i] = iToggle[i] != 0 ? 1 : 0;
  // Firmware up to 6 keeps 10 bits of the word, later firmware 12.
  const std::uint8_t mask = major_ <= 6 ? 0x03 : 0x0F;
  std::vector<std::uint8_t> data;
  for (int i = 0; i < kTubeSettings; ++i) {
    const bool hundredths = resolutionFlags_[i] != 0;
    // Example: 12.34 at hundredths with times2_ gives word 2468 (0x09A4); the high byte becomes
    // 0x09 | 0x80 = 0x89 at major 7, and 0x01 | 0x80 = 0x81 at major 6.
    const std::uint16_t w = CalibrationWord(curSettings[i], (hundredths ? 100.0 : 10.0) * (times2_ ? 2.0 : 1.0));
    data.push_back(static_cast<std::uint8_t>(((w >> 8) & mask) | (hundredths ? kResolutionBit : 0)));
    data.push_back(static_cast<std::uint8_t>(w & 0xFF));
  }
  data.push_back(0);
  Communicate(WriteFrame(tube::kWriteCurCalibration, data, true, 1), tube::kLongWriteReplyBytes);
  if (gCommOK) curCalibration_ = curSettings;
}

float XRayZEL::CalcCURADC(bool toggle, std::int16_t index) const {
  if (index < 0 || index >= kTubeSettings) return 0;
  // Decodes the raw bytes kept by the last current-calibration read, always halved, with the
  // caller's resolution choice in place of the stored flag; an index outside 0..6 gives 0.
  return Calc_ValueFromBytes(rawCurrent_[2 * index], rawCurrent_[2 * index + 1], toggle) / 2;
}

std::array<std::uint8_t, kFilterSpecBytes> XRayZEL::FilterSpecs() {
  Bytes reply = Communicate(ReadFrame(tube::kReadFilterSpecs), tube::kFilterSpecsReplyBytes);
  if (gCommOK) {
    if (auto block = DecodeFilterSpecs(reply)) filterSpecs_ = *block;
  }
  return filterSpecs_;
}

void XRayZEL::FilterSpecs(std::span<const std::uint8_t> settings) {
  if (settings.size() < kFilterSpecBytes) {
    gCommOK = false;  // a block that is not whole is not sent
    return;
  }
  // Longer input is cut to the 47 bytes of the block.
  settings = settings.first(kFilterSpecBytes);
  Communicate(WriteFrame(tube::kWriteFilterSpecs, settings, true), tube::kLongWriteReplyBytes);
  if (gCommOK) std::copy(settings.begin(), settings.end(), filterSpecs_.begin());
}

std::array<std::uint8_t, kFilterParams> XRayZEL::FiltParms() {
  Bytes reply = Communicate(ReadFrame(tube::kReadFilterParams), tube::kFilterParamsReplyBytes);
  if (gCommOK) {
    if (auto params = DecodeFilterParams(reply)) filterParams_ = *params;
  }
  return filterParams_;
}

// --- active setting and actual readings -----------------------------------------------------------

bool XRayZEL::SetActVoltCur(std::uint8_t newVolt, std::uint8_t newCur) {
  if (newVolt >= kTubeSettings || newCur >= kTubeSettings) {
    gCommOK = false;  // no such setting: nothing sent
    return false;
  }
  // Settings are 0-based in the arguments and 1-based on the wire, current in the high nibble;
  // example: volt 2 and current 4 give 5 x 16 + 3 = 0x53.
  const std::uint8_t data[] = {static_cast<std::uint8_t>((newCur + 1) * 16 + (newVolt + 1))};
  Communicate(WriteFrame(tube::kSelectActive, data, false), tube::kShortWriteReplyBytes);
  if (!gCommOK) return false;
  activeVolt_ = newVolt;
  activeCur_ = newCur;
  return true;
}

void XRayZEL::FilterSet(std::int16_t iFilter) {
  // A filter number outside 1..5 sends nothing and leaves gCommOK as it was.
  if (iFilter < 1 || iFilter > 5) return;
  const std::uint8_t data[] = {static_cast<std::uint8_t>(iFilter)};
  Communicate(WriteFrame(tube::kSelectFilter, data, false), tube::kShortWriteReplyBytes);
}

bool XRayZEL::UpdateActual(bool bExtended) {
  // Extended readings exist from firmware 7 on; earlier controllers always get the short read.
  const bool extended = bExtended && major_ >= 7;
  Bytes reply = Communicate(ReadFrame(extended ? tube::kReadActualExtended : tube::kReadActual),
                            extended ? tube::kActualExtendedReplyBytes : tube::kActualReplyBytes);
  if (!gCommOK) return false;
  ActualContext context{major_, times2_, extended, resolutionFlags_};
  // Decoding into a copy means a reply with an input-current overflow updates only the active
  // setting numbers, and actual_ keeps its old readings.
  ActualReadings readings = actual_;
  const ActualResult result = DecodeActual(reply, context, readings);
  if (result == ActualResult::kTooShort) return false;
  activeVolt_ = readings.activeVolt;
  activeCur_ = readings.activeCur;
  if (result == ActualResult::kInputCurrentOverflow) return false;
  actual_ = readings;
  if (major_ >= 7) {
    activeFilter_ = readings.activeFilter;
    filterError_ = readings.filterError;
  }
  return true;
}

// Example: a raw 1234 reads 12.34 from firmware 7 on and 123.4 below it.
float XRayZEL::ActualINVolt() const { return actual_.inputVoltage / (major_ >= 7 ? 100.0f : 10.0f); }

// --- boards, trigger, vacuum -----------------------------------------------------------------------

std::optional<std::uint8_t> XRayZEL::boardRead(std::span<const std::uint8_t> frame) {
  Bytes reply = Communicate_WGoodRead(frame);
  if (!gCommOK) return std::nullopt;
  // Indexing byte 0 relies on Communicate_WGoodRead setting gCommOK only for a reply of at least
  // two bytes.
  return reply[0];
}

bool XRayZEL::BackScatter() {
  const std::uint8_t frame[] = {kFrameStart, kBoard3, kBoardRead, kBackScatterRegister};
  std::optional<std::uint8_t> value = boardRead(frame);
  return value && (*value & kBackScatterBit) != 0;
}

void XRayZEL::BackScatter(bool on) {
  const std::uint8_t read[] = {kFrameStart, kBoard3, kBoardRead, kBackScatterRegister};
  std::optional<std::uint8_t> value = boardRead(read);
  if (!value) return;
  // Read-modify-write that changes only bit 0x08 of register 4; a failed read sends nothing.
  const auto changed = static_cast<std::uint8_t>(on ? (*value | kBackScatterBit) : (*value & ~kBackScatterBit));
  const std::uint8_t write[] = {kFrameStart, kBoard3, kBoardWrite, kBackScatterRegister, changed};
  // With 0 bytes expected, the wait ends after one 25 ms window, whatever has arrived is read, and
  // no resend follows.
  Communicate(write, 0);
}

bool XRayZEL::HandShake() {
  const std::uint8_t frame[] = {kFrameStart, kBoard4, kBoardRead, kHandShakeRegister};
  std::optional<std::uint8_t> value = boardRead(frame);
  return value && (*value & kHandShakeBit) != 0;
}

void XRayZEL::HandShake(bool on) {
  const std::uint8_t read[] = {kFrameStart, kBoard4, kBoardRead, kHandShakeRegister, 0};
  std::optional<std::uint8_t> value = boardRead(read);
  if (!value) return;
  const auto changed = static_cast<std::uint8_t>(on ? (*value | kHandShakeBit) : (*value & ~kHandShakeBit));
  const std::uint8_t write[] = {kFrameStart, kBoard4, kBoardWrite, kHandShakeRegister, changed};
  // Unlike BackScatter, this write goes through Communicate_WGoodRead, so it waits for a board
  // reply over up to three tries.
  Communicate_WGoodRead(write);
}

void XRayZEL::HandShake_Sync() {
  const std::uint8_t frame[] = {kFrameStart, kBoard3, 'H'};
  Communicate(frame, 0);
}

void XRayZEL::ReadUBVersion() {
  const std::uint8_t frame[] = {kFrameStart, kBoard4, kBoardRead, kHandShakeRegister};
  // Waits for two bytes, but the reply is not kept; only gCommOK and gCommErrCount record the
  // exchange.
  Communicate(frame, 2);
}

bool XRayZEL::GetTriggerState(bool& bLogical, bool& bPhysical) {
  const std::uint8_t frame[] = {kFrameStart, kBoard4, kBoardRead, kTriggerStateRegister};
  std::optional<std::uint8_t> value = boardRead(frame);
  if (!value) return false;
  // Bits 2-3 give the logical state and bits 0-1 the physical one; either bit of a pair set counts
  // as on.
  bLogical = (*value & 0x0C) != 0;
  bPhysical = (*value & 0x03) != 0;
  return true;
}

std::int32_t XRayZEL::VacuumRead() {
  // Communicate_WGoodRead reads without draining first, so stale bytes are cleared here.
  if (port_) Comm_DrainInput(*port_);
  const std::uint8_t high[] = {kFrameStart, kBoard4, kBoardRead, kVacuumHighRegister};
  std::optional<std::uint8_t> hi = boardRead(high);
  // A high byte of 17 or more gives -1, just as a failed read does; example: hi 3 and lo 0x20 give
  // 800.
  if (!hi || *hi >= kVacuumHighLimit) return -1;
  const std::uint8_t low[] = {kFrameStart, kBoard4, kBoardRead, kVacuumLowRegister};
  std::optional<std::uint8_t> lo = boardRead(low);
  if (!lo) return -1;
  return *hi * 256 + *lo;
}

void XRayZEL::Trigger_Disable() {
  const std::uint8_t frame[] = {kFrameStart, kBoard4, kBoardWrite, kTriggerDisableRegister, 0};
  Communicate(frame, 0);
}

void XRayZEL::sendTrigger(bool on) {
  // A frame to the DPP address: value byte 0x80 for on or 0 for off, then a 0.
  const std::uint8_t frame[] = {kFrameStart, kDppAddress, kDppTriggerFrame, on ? kTriggerOn : std::uint8_t{0}, 0};
  Communicate(frame, 0);
}

bool XRayZEL::ToggleAutoTrigger(bool bState) {
  // CTS is read as the state of the trigger output; without a port it reads false.
  auto cts = [this] { return port_ && port_->CTSHolding(); };
  if (cts() == bState) return true;
  sendTrigger(bState);
  win32::Sleep(kTriggerSettleMs);
  bool line = cts();
  // The trigger output flips on every frame whatever its value, so the frames after the first carry
  // the opposite value.
  for (int resends = 0;;) {
    if (line == bState) return true;
    sendTrigger(!bState);
    // Gives up after six follow-up frames, each followed by a 25 ms wait before CTS is read again.
    if (++resends == kTriggerResends) return false;
    win32::Sleep(kTriggerSettleMs);
    line = cts();
  }
}

void XRayZEL::waitForFlopSpacing() {
  // No wait before the first flip this object ever sent.
  if (!lastFlopMs_) return;
  // The steady clock never runs backwards, so a flip sent this very millisecond waits too.
  const std::int64_t since = win32::TickMs() - *lastFlopMs_;
  // Example: a flip sent 300 ms ago means an 800 ms sleep before the next one.
  if (since >= 0 && since < kFlopSpacingMs) win32::Sleep(static_cast<std::uint32_t>(kFlopSpacingMs - since));
}

void XRayZEL::Trigger_Flop(bool bState) {
  auto cts = [this] { return port_ && port_->CTSHolding(); };
  if (cts() == bState) return;
  waitForFlopSpacing();
  const bool noted = cts();
  sendTrigger(bState);
  lastFlopMs_ = win32::TickMs();
  // If CTS has not changed right after the frame, the frame goes out once more, again spaced 1.1 s
  // after the first.
  if (cts() == noted) {
    waitForFlopSpacing();
    sendTrigger(bState);
    lastFlopMs_ = win32::TickMs();
  }
}

// --- filter wheel and light pipe -------------------------------------------------------------------

void XRayZEL::WheelPipe_Read() {
  Bytes reply = Communicate(ReadFrame(tube::kReadWheelPipe), tube::kWheelPipeReplyBytes);
  // The decoder refuses a block without the marker before writing anything, so wheel_ then keeps
  // its old values.
  if (gCommOK) DecodeWheelPipe(reply, wheel_);
}

void XRayZEL::WheelPipe_Send() {
  const auto lp = static_cast<std::uint16_t>(wheel_.lightPipeDac);
  const auto fd = static_cast<std::uint16_t>(wheel_.filterDac);
  const auto be = static_cast<std::uint16_t>(wheel_.berylliumWindow);
  // The write has no marker byte, so the window sits one position earlier than in the read reply.
  const std::uint8_t data[] = {static_cast<std::uint8_t>(lp & 0xFF),
                               static_cast<std::uint8_t>(lp >> 8),
                               static_cast<std::uint8_t>(fd & 0xFF),
                               static_cast<std::uint8_t>(fd >> 8),
                               wheel_.incidentAngle,
                               wheel_.takeOffAngle,
                               wheel_.anodeMaterial,
                               static_cast<std::uint8_t>(be & 0xFF),
                               static_cast<std::uint8_t>(be >> 8),
                               0,
                               0,
                               0,
                               0,
                               0,
                               0};
  // The checksum skips the last data byte (unsummedTail 1), and only one reply byte is awaited.
  Communicate(WriteFrame(tube::kWriteWheelPipe, data, true, 1), tube::kShortWriteReplyBytes);
}

}  // namespace q5::link
