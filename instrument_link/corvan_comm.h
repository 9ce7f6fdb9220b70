// The serial-port class: the vocabulary of a serial communications control (CommPort, Settings,
// PortOpen, RTSEnable, CTSHolding, InBufferCount, ...) on the Win32 serial calls of platform/comm.
// Serial data travel as text of one character per byte (std::string holding the bytes as they are).
//
// No member throws. Every failing call is recorded in the object's last-error record (code, step text
// such as "CommOpen (SetCommTimeouts)", system message) and shows in the member's result; a success
// never clears the record. Reads, writes and InBufferCount let pending window events run (DoEvents),
// so other code, other port calls included, may run in the middle of an exchange.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/comm/comm_api.h"

namespace q5::link {

// Line settings "9600,N,8,1" to the device-control text "baud=9600 parity=N data=8 stop=1"; parts
// beyond the fourth are ignored, "" stays "".
std::string Settings_To_DCB(std::string_view settings);

class CorvanComm {
 public:
  // The largest amount one CommRead takes; the rest stays queued.
  static constexpr std::uint32_t kReadChunkBytes = 8192;

  CorvanComm() = default;
  ~CorvanComm();
  CorvanComm(const CorvanComm&) = delete;
  CorvanComm& operator=(const CorvanComm&) = delete;

  // The error flags of the port, cleared by reading them; 0 when they cannot be read.
  std::int32_t CommEvent();

  void CommPort(std::int16_t port) { commPort_ = port; }
  std::int16_t CommPort() const { return commPort_; }

  // The trigger line: False while PortOpen is False or when the line cannot be read.
  bool CTSHolding();

  // Stored only.
  void Handshaking(std::int16_t value) { handshaking_ = value; }
  void ParityReplace(const std::string& value) { parityReplace_ = value; }
  void NullDiscard(bool value) { nullDiscard_ = value; }
  void InputLen(std::int16_t value) { inputLen_ = value; }
  void InputMode(std::int16_t value) { inputMode_ = value; }
  void OutBufferCount(std::int32_t value) { outBufferCount_ = value; }
  std::int32_t OutBufferCount() const { return outBufferCount_; }
  void InBufferCount(std::int32_t value) { storedInBufferCount_ = value; }
  void RThreshold(std::int16_t value) { rThreshold_ = value; }
  std::int16_t RThreshold() const { return rThreshold_; }

  // Store the size and pass both sizes to the port at once (errors ignored).
  void OutBufferSize(std::int32_t size);
  void InBufferSize(std::int32_t size);

  // True only while the port is really open: an attempt to open that fails leaves False (with the
  // failure in the last-error record).
  bool PortOpen() const { return portOpen_; }
  // True opens COM CommPort with Settings; False closes it.
  void PortOpen(bool open);
  // Opens when not open and answers whether the port is open.
  bool PortOpenEx();

  bool RTSEnable() const { return rtsEnable_; }
  // Store the value and drive the line at once (recorded failure while the port is closed).
  void RTSEnable(bool value);
  void DTREnable(bool value);
  bool DTREnable() const { return dtrEnable_; }

  // Stores the text; while the port is open it is applied at once. The failing step is recorded as
  // "CommOpen (GetCommState|BuildCommDCB|SetCommState)".
  void Settings(const std::string& settings);
  const std::string& Settings() const { return settings_; }

  // The system's text for a Win32 code, cut at its first NUL and trimmed of blanks.
  std::string GetSystemMessage(std::int32_t code) const;

  // Opens the device named strPort ("\\.\COM<n>") and configures it from the device-control text.
  // 0 on success, -1 when a port is already open, else the Win32 code of the failing step. A failure
  // after the device was opened closes it again.
  std::int32_t CommOpen(std::int16_t portId, const std::string& strPort, const std::string& strSettings);
  std::int32_t CommSet(std::int16_t portId, const std::string& strSettings);
  std::int32_t CommClose(std::int16_t portId);
  std::int32_t CommFlush(std::int16_t portId);
  // Everything queued for input, at most kReadChunkBytes; "" on any failure.
  std::string CommRead();
  // The number of bytes written (fewer when the write timed out), or -1 when the write failed.
  std::int32_t CommWrite(const std::string& data);
  // blnState = (modem status And intLine) <> 0; 0 or the error code.
  std::int32_t CommGetLine(std::int16_t portId, std::int16_t intLine, bool& blnState);
  // "Error (<code>): <step> - <message>" of the last failure; returns its code (0: none so far).
  std::int32_t CommGetError(std::string& strMessage) const;
  // Bytes waiting in the input queue; -1 when the port cannot be asked (nothing recorded).
  std::int32_t InBufferCount();
  // Whether the open port still answers the system's calls: its input queue can be asked, as for
  // InBufferCount. A device whose modem lines cannot be read (a pseudo-terminal, some USB adapters)
  // still answers. Lets no window events run; nothing is recorded.
  bool PortAnswers();
  // Whether COM n can be opened now (a trial open, closed at once). Nothing is recorded.
  bool COMAvailable(std::int16_t comNum);

 private:
  std::int32_t SetCommError(std::string_view step);
  std::int32_t SetCommErrorEx(std::string_view step);
  void record(std::int32_t code, std::string_view step, std::string message);
  // Records a fault trapped inside a member and answers its code.
  std::int32_t recordFault(std::string_view member);
  bool CommSetLine(std::int16_t line, bool state);
  bool CommGetCTS();
  // Bytes waiting in the input queue, -1 when the port cannot be asked; lets no events run.
  std::int32_t queuedInput();
  std::int32_t applySettings(const std::string& deviceControl, std::string_view member);
  void setupQueues();
  std::string deviceName() const;

  struct ErrorRecord {
    std::int32_t code = 0;
    std::string step;
    std::string message;
  };

  ErrorRecord lastError_;
  comm::Handle handle_ = comm::kInvalidHandleValue;
  bool handleOpen_ = false;
  comm::Dcb dcb_;
  std::string settings_;
  std::int16_t commPort_ = 1;
  bool rtsEnable_ = false;
  bool dtrEnable_ = false;
  std::int16_t handshaking_ = 0;
  std::int32_t outBufferSize_ = 0;
  std::int32_t inBufferSize_ = 0;
  std::int32_t outBufferCount_ = 0;
  std::int32_t storedInBufferCount_ = 0;
  std::string parityReplace_;
  bool nullDiscard_ = false;
  std::int16_t inputLen_ = 0;
  std::int16_t inputMode_ = 0;
  bool portOpen_ = false;
  std::int16_t rThreshold_ = 0;
};

}  // namespace q5::link
