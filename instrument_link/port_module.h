// The port module: the one serial-port object gComm, input draining before an exchange, and the
// port error box; with the program-wide link state these use.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "instrument_link/corvan_comm.h"
#include "spectrum_library/records.h"

namespace q5::link {

// Program-wide state of the instrument link.
extern std::shared_ptr<CorvanComm> gComm;  // the one port object; made by Comm_Create
extern std::int16_t gMotorolaFormat;       // not 0: the DPP sends integers most significant byte first
extern bool gCommError;                    // the last port or tube operation failed
extern std::string gCommErrorText;         // the last port or tube error text
extern bool gSilentCommErrors;             // Comm_ShowError shows no box
extern bool gDPPOpenState;                 // the state last given to DPPData.OpenPort
extern std::int16_t gSavedMousePointer;    // the pointer put back after an error box
// Connection type (kComm*) and the checked baud-rate item (0..3: 19200, 38400, 57600, 115200) of
// the connect code; kept here until the main window holds its own state.
extern std::int16_t gCommType;
extern std::int16_t gBaudIndex;

// The connection types as gCommType and the settings file keep them.
inline constexpr std::int16_t kCommSerial = 0;
inline constexpr std::int16_t kCommBluetooth = 1;
inline constexpr std::int16_t kCommUsb = 2;

// Error numbers Comm_ShowError knows.
inline constexpr std::int32_t kErrNoTube = static_cast<std::int32_t>(0x80040201u);
inline constexpr std::int32_t kErrBadTubeResponse = static_cast<std::int32_t>(0x80040202u);
inline constexpr std::int32_t kErrInvalidPort = 8002;
inline constexpr std::int32_t kErrPortAlreadyOpen = 8005;

// The caption of the checked baud-rate item ("19200", "38400", "57600", "115200"); "" for an index
// outside the list.
std::string BaudItemCaption(std::int16_t index);
// The line settings the tube controller and its boards listen at: "115200,N,8,1" while the checked
// baud item is "115200", else "9600,N,8,1".
std::string TubeLineSettings();

// Makes gComm with DTR on, RTS off, no handshaking, an output queue of 2048 bytes and raw input.
// The port stays closed (the line writes are recorded as failures and their values kept).
void Comm_Create();

// Waits until the input has been quiet for 20 ms (at most 250 ms), then empties it: reads until the
// queue is empty, a bounded number of reads.
void Comm_DrainInput(CorvanComm& port);

// Sets gCommErrorText for the error number and shows it in a box titled "Port error" (not for 0,
// and not while gSilentCommErrors is set). An unknown number shows the previous text again.
void Comm_ShowError(std::int16_t& port, std::int32_t errorNumber);

// Whether a tube record's high voltage and anode current (its first two floats) are both above 0:
// only then do they describe a usable tube setting.
bool XRay_ADCPairValid(const XRayTubeSettings& tube);

}  // namespace q5::link
