// Connecting and disconnecting the instrument: the connection type, port number and baud rate, the
// two connection images' clicks and the one-shot connect timer.
#pragma once

#include <cstdint>
#include <string>

namespace q5::acq {

// Refreshes the connection menus and, for a serial connection, makes sure the port object is open on
// gCommPort with gDPP and gXRay made on it. Nothing at all while gCommPort is 0.
void UpdateCommNumber();
// The not-connected image: connect, with the Abort/Retry/Ignore box when the tube does not answer.
void imgNotConnected_Click();
// Why the last connect left the instrument unconnected, as its box told it on one line ("" when the
// box did not show): for those who must say so after the box has gone.
const std::string& ConnectFailure_Text();
// The connected image: disconnect (a running test is stopped first).
void imgConnected_Click();
// The connection menu: item 0 serial (asks for the port number), 1 USB, 2 Bluetooth.
void MnComm_Click(std::int16_t index);
// The one-shot connect timer.
void timerOpenPort_Timer();

}  // namespace q5::acq
