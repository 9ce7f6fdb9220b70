// The X-ray tube controller object: the program's model of the tube controller and of the two
// auxiliary boards behind it (board 3: back-scatter; board 4: trigger, vacuum and handshake), with
// one member per controller command. It owns no port: the connect code hands it the shared port
// object, which the DPP channel uses too.
//
// Every command goes through Communicate (tube frames, with resends) or Communicate_WGoodRead
// (board register reads, accepted on the letter "b"); both live in tube_protocol.cpp. Stored values
// change only when the controller acknowledged the read or write; getters of tables return the stored
// values in any case, so callers look at gCommOK to learn whether they are fresh.
//
// Values the callers see are half the controller's when Times2 is set (firmware major 5 or more):
// calibration reads halve, calibration writes double.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "instrument_link/corvan_comm.h"
#include "instrument_link/tube_protocol.h"

namespace q5::link {

// The last tube or board exchange was acknowledged; count of tube exchanges that were not.
extern bool gCommOK;
extern std::int32_t gCommErrCount;

// Two-byte failure results of Communicate.
inline constexpr std::uint8_t kCommFail = 0x99;
inline constexpr std::uint8_t kCommFailNoPort = 0x99;  // also the result of a call expecting nothing
inline constexpr std::uint8_t kCommFailTooFew = 0xFF;
inline constexpr std::uint8_t kCommFailNoAck = 0x60;

class XRayZEL {
 public:
  using Table = std::array<std::uint8_t, kTubeSettings>;
  using Calibration = std::array<float, kTubeSettings>;

  // Holds the shared port without owning its open handle: letting the object go never closes it.
  XRayZEL() = default;
  XRayZEL(const XRayZEL&) = delete;
  XRayZEL& operator=(const XRayZEL&) = delete;

  // --- exchanges (tube_protocol.cpp) ------------------------------------------------------------
  // One tube or board exchange: the reply as received (at least iExpectedBytes long), or a two-byte
  // failure {0x99, 0x99} (no port, or nothing expected), {0x99, 0xFF} (too few bytes after five
  // sends), {0x99, 0x60} (never acknowledged after five sends); empty when another exchange of this
  // object is in progress (a caller nested inside it through the event pump).
  std::vector<std::uint8_t> Communicate(std::span<const std::uint8_t> btCommand, std::int16_t iExpectedBytes);
  // A board register exchange: up to three writes, each followed by 12, 24, 36 ms; the first reply
  // whose byte 1 is "b", else two zero bytes.
  std::vector<std::uint8_t> Communicate_WGoodRead(std::span<const std::uint8_t> btCommand);

  // --- port ---------------------------------------------------------------------------------------
  void Port(const std::shared_ptr<CorvanComm>& port);
  const std::shared_ptr<CorvanComm>& Port() const { return port_; }
  std::int16_t CommPort();
  void CommPort(std::int16_t newPort);
  std::string PortSettings() const;
  // Sets the port's settings, then sleeps 100 ms.
  void PortSettings(const std::string& newSettings);
  bool PortOpen() const;
  // Opens (and probes for the controller) or closes the port.
  void PortOpen(bool open);

  // --- identity, mode, pulse ----------------------------------------------------------------------
  bool ReadEPROM();
  std::string DACVersion() const;
  std::uint8_t DACVersion_Major() const { return major_; }
  std::uint8_t Mode() const { return mode_; }
  void Mode(std::uint8_t newMode);
  bool SetPulsePeriod(std::uint8_t newLength, std::uint8_t newPeriod, std::int16_t newFilterDAC);
  std::uint8_t PulseLength() const { return pulseLength_; }
  std::uint8_t PulsePeriod() const { return pulsePeriod_; }
  bool PowerToggle() const { return powerToggle_; }
  void PowerToggle(bool on);
  bool HVPS() const { return hvSupplyOn_; }
  bool ReadToggles();
  void SendStart();
  bool Times2() const { return times2_; }
  void Times2(bool value) { times2_ = value; }

  // --- setting tables -----------------------------------------------------------------------------
  Table High_VoltageSettings();
  void High_VoltageSettings(const Table& hvSettings);
  Table CurrentSettings();
  void CurrentSettings(const Table& newCurSettings);
  Table Filters();
  void Filters(const Table& settings);
  Table PulseLen();
  void PulseLen(const Table& settings);
  Calibration HVADC();
  void HVADC(const Calibration& hvadcSettings);
  // iToggle receives the seven resolution flags (1: hundredths).
  Calibration CurADC(Table& iToggle);
  // The flags are taken into the object before the frame is sent.
  void CurADC(const Table& iToggle, const Calibration& curSettings);
  float CalcCURADC(bool toggle, std::int16_t index) const;
  std::array<std::uint8_t, kFilterSpecBytes> FilterSpecs();
  void FilterSpecs(std::span<const std::uint8_t> settings);
  std::array<std::uint8_t, kFilterParams> FiltParms();

  // --- active setting and actual readings ---------------------------------------------------------
  bool SetActVoltCur(std::uint8_t newVolt, std::uint8_t newCur);
  std::uint8_t ActiveVolt() const { return activeVolt_; }
  void ActiveVolt(std::uint8_t value) { activeVolt_ = value; }
  std::uint8_t ActiveCur() const { return activeCur_; }
  void ActiveCur(std::uint8_t value) { activeCur_ = value; }
  std::uint8_t ActiveFlt() const { return activeFilter_; }
  std::uint8_t FltError() const { return filterError_; }
  void FilterSet(std::int16_t iFilter);
  bool UpdateActual(bool bExtended);
  float ActualVoltage() const { return actual_.voltageKv; }
  float ActualCurrent() const { return actual_.currentUa; }
  float ActualTemp() const { return actual_.temperature; }
  std::uint8_t ActPulseLength() const { return actual_.pulseLength; }
  std::int16_t ActualInputCurrent() const { return actual_.inputCurrent; }
  std::int16_t FilamentCur() const { return actual_.filamentCurrent; }
  std::int16_t ActualDACVolt() const { return actual_.voltageDac; }
  std::int16_t ActualDACCur() const { return actual_.currentDac; }
  std::int16_t ActualFlux() const { return actual_.flux; }
  std::int16_t ActualINCur() const { return actual_.extInputCurrent; }
  std::int16_t Anode() const { return actual_.anode; }
  std::int16_t Cathode() const { return actual_.cathode; }
  std::int16_t IRLED() const { return actual_.irLed; }
  float ActualINVolt() const;

  // --- boards, trigger, vacuum --------------------------------------------------------------------
  bool BackScatter();
  void BackScatter(bool on);
  bool HandShake();
  void HandShake(bool on);
  void HandShake_Sync();
  void ReadUBVersion();
  bool GetTriggerState(bool& bLogical, bool& bPhysical);
  std::int32_t VacuumRead();
  void Trigger_Disable();
  bool ToggleAutoTrigger(bool bState);
  void Trigger_Flop(bool bState);

  // --- filter wheel and light pipe ----------------------------------------------------------------
  void WheelPipe_Read();
  void WheelPipe_Send();
  std::int16_t LightPipeSensorDAC() const { return wheel_.lightPipeDac; }
  void LightPipeSensorDAC(std::int16_t value) { wheel_.lightPipeDac = value; }
  std::int16_t FilterSensorDAC() const { return wheel_.filterDac; }
  void FilterSensorDAC(std::int16_t value) { wheel_.filterDac = value; }
  std::uint8_t IncidentAngle() const { return wheel_.incidentAngle; }
  void IncidentAngle(std::uint8_t value) { wheel_.incidentAngle = value; }
  std::uint8_t TakeOffAngle() const { return wheel_.takeOffAngle; }
  void TakeOffAngle(std::uint8_t value) { wheel_.takeOffAngle = value; }
  std::uint8_t AnodeMaterial() const { return wheel_.anodeMaterial; }
  void AnodeMaterial(std::uint8_t value) { wheel_.anodeMaterial = value; }
  std::int16_t BerylliumWindow() const { return wheel_.berylliumWindow; }
  void BerylliumWindow(std::int16_t value) { wheel_.berylliumWindow = value; }

 private:
  // The controller's calibration words are 12 bits wide from firmware 7 on, 10 bits before.
  std::uint8_t valueMask() const { return major_ >= 7 ? 0x0F : 0x03; }
  float Calc_ValueFromBytes(std::uint8_t hi, std::uint8_t lo, bool bToggle) const;
  static void Add_CheckSum(std::uint8_t& sum, std::int16_t value);
  // A write frame: ":", "2", the command, the data and, when asked, the checksum of the data bytes
  // before `unsummedTail` trailing zero bytes.
  static std::vector<std::uint8_t> WriteFrame(std::uint8_t command, std::span<const std::uint8_t> data, bool checksum,
                                              std::size_t unsummedTail = 0);
  bool readTable(std::uint8_t command, Table& into);
  bool writeTable(std::uint8_t command, const Table& values);
  // A board register read through Communicate_WGoodRead: the value when the board answered.
  std::optional<std::uint8_t> boardRead(std::span<const std::uint8_t> frame);
  void sendTrigger(bool on);
  void waitForFlopSpacing();

  std::shared_ptr<CorvanComm> port_;
  std::int16_t portNumber_ = 0;
  bool exchangeBusy_ = false;

  std::uint8_t major_ = 0;
  std::uint8_t minor_ = 0;
  std::uint8_t revision_ = 0;
  std::uint8_t mode_ = 0;
  std::uint8_t pulseLength_ = 0;
  std::uint8_t pulsePeriod_ = 0;
  std::uint8_t activeVolt_ = 0;
  std::uint8_t activeCur_ = 0;
  std::uint8_t activeFilter_ = 0;
  std::uint8_t filterError_ = 0;
  bool times2_ = false;
  bool powerToggle_ = false;
  bool hvSupplyOn_ = false;

  Table hvSettings_{};
  Table curSettings_{};
  Table filters_{};
  Table pulseLengths_{};
  Calibration hvCalibration_{};
  Calibration curCalibration_{};
  Table resolutionFlags_{};
  std::array<std::uint8_t, 2 * kTubeSettings> rawCurrent_{};
  std::array<std::uint8_t, kFilterSpecBytes> filterSpecs_{};
  std::array<std::uint8_t, kFilterParams> filterParams_{};
  ActualReadings actual_;
  WheelPipeBlock wheel_;
  std::optional<std::int64_t> lastFlopMs_;
};

}  // namespace q5::link
