#include "acquisition/connect.h"

#include <cmath>
#include <memory>
#include <string>

#include "acquisition/acquisition_state.h"
#include "instrument_link/dpp_data.h"
#include "instrument_link/pic_version_filters.h"
#include "instrument_link/port_module.h"
#include "instrument_link/xray_zel.h"
#include "instrument_setup/tube_data_load.h"
#include "platform/comm/port_resolver.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/mouse_pointer.h"
#include "platform/vbrt/numbers.h"
#include "platform/vbrt/rounding.h"
#include "platform/win32/clock.h"
#include "program/globals.h"
#include "program/main_form.h"
#include "spectrum_view/view_services.h"

namespace q5::acq {

namespace {

// The connection menu's items are ordered differently from the connection types: item 1 is USB and
// item 2 Bluetooth.
constexpr std::int16_t kSerialItem = 0;
constexpr std::int16_t kUsbItem = 1;
constexpr std::int16_t kBluetoothItem = 2;

constexpr int kLowestPort = 1;
constexpr int kHighestPort = 255;
// Drains of the input after an open (the open itself makes the first), each at most 250 ms.
constexpr int kQuietLineDrains = 4;

// The DPP is opened at the stream's fastest rate; the tube load then puts the port at the tube's.
constexpr const char* kDppLineSettings = "115200,N,8,1";

constexpr const char* kNotFoundTitle = "The instrument could not be found";
constexpr const char* kNoResponseText = "No valid response was received from the instrument.";

// What the last connect's box said, on one line.
std::string gConnectFailure;

// The device the port resolved to and why it did not open, so the user knows what to mend.
std::string PortFailureDetail(int port) {
  const std::string failure = comm::PortOpenFailure(port);
  return failure.empty() ? comm::PortDeviceText(port) : failure;
}

void SetPointer(core::MainForm* form, std::int16_t pointer) {
  if (form != nullptr) form->SetMousePointer(pointer);
}

void SetWindowEnabled(core::MainForm* form, bool enabled) {
  if (form != nullptr) form->SetFormEnabled(enabled);
}

// Step 4 of the connect: the window shows the connection, whether or not the tube answered.
void ShowConnected(core::MainForm* form) {
  view::TubeLabel_Update();
  if (form == nullptr) return;
  form->Connection_ShowState(true);
  form->Menus_EnableAcquisition(true);
  // A Bluetooth link is polled while idle.
  if (link::gCommType == link::kCommBluetooth && core::gPortOpen) form->SetTimerEnabled("SyncTimer", true);
}

// The port number typed into the prompt: the number at the start of the answer with "." as the
// decimal sign, rounded half to even. Anything that is not a number reads as 0.
double PortAnswer(const std::string& answer) { return vbrt::RoundHalfEven(vbrt::Val(answer)); }

}  // namespace

void UpdateCommNumber() {
  if (core::gCommPort == 0) return;
  core::MainForm* form = core::CurrentMainForm();
  if (form != nullptr) {
    form->SetMenuCaption("MnComm(0)", "COMM " + std::to_string(core::gCommPort));
    form->SetMenuChecked("MnComm(0)", link::gCommType == link::kCommSerial);
    form->SetMenuChecked("MnComm(2)", link::gCommType == link::kCommBluetooth);
    form->SetMenuChecked("MnComm(1)", link::gCommType == link::kCommUsb);
  }

  if (link::gCommType == link::kCommSerial || (link::gCommType == link::kCommBluetooth && core::gPortOpen)) {
    link::gCommErrorText.clear();
    link::gSilentCommErrors = false;
    const std::shared_ptr<link::CorvanComm> port = link::gComm;
    core::gPortOpen = port && port->PortOpen();
    if (core::gPortOpen) {
      // Already open: the menus keep the state they were given when it was opened.
      link::gCommError = false;
      return;
    }
    if (port) {
      // The port object only stores the number: the open below is what finds out whether it exists.
      port->CommPort(core::gCommPort);
      core::gPortResult = 0;
      link::gCommError = false;

      const auto dpp = std::make_shared<link::DPPData>();
      link::gDPP = dpp;
      dpp->Port(port);
      if (link::gCommType == link::kCommSerial) port->Settings(kDppLineSettings);
      dpp->OpenPort(true);
      // The open lets window events run; a disconnect among them has released what this made.
      if (link::gDPP != dpp) return;
      core::gPortOpen = dpp->OpenPort();
      if (core::gPortOpen) {
        // A packet the instrument had begun before the last disconnect may still be arriving (one
        // takes up to about 370 ms at 115200 baud, longer than one drain may wait): the tube is not
        // addressed before the line has been quiet.
        for (int drain = 1; drain < kQuietLineDrains && port->InBufferCount() > 0; ++drain) {
          link::Comm_DrainInput(*port);
        }
        if (link::gDPP != dpp) return;
        link::gXRay = std::make_shared<link::XRayZEL>();
      } else {
        link::gDPP.reset();
      }
    }
  }

  if (form != nullptr) {
    form->SetMenuEnabled("MTube", link::gCommType != link::kCommUsb);
    form->SetMenuEnabled("MsBaudRate", link::gCommType == link::kCommSerial);
  }
}

void imgNotConnected_Click() {
  const LinkOperation operation;
  core::MainForm* form = core::CurrentMainForm();
  SetPointer(form, ui::kVbHourglass);
  win32::DoEvents();

  for (bool again = true; again;) {
    again = false;
    gConnectFailure.clear();
    Form().mConnectionChangeDone = true;
    SetWindowEnabled(form, false);
    if (!core::gPortOpen) UpdateCommNumber();
    if (form != nullptr) form->SetToolTip("imgConnected", "");

    // Held for the whole attempt: the tube load lets window events run, and a disconnect among
    // them releases the program's references, not this one.
    const std::shared_ptr<link::DPPData> dpp = link::gDPP;
    bool portFailed = false;
    if (link::gCommType == link::kCommSerial && link::gMotorolaFormat == 0) {
      link::gSilentCommErrors = false;
      if (dpp && link::gXRay) core::gConnected = instr::Check_Load_Tube_Data();
      // A disconnect ran in the middle of the load: it has already shown the window not connected.
      if (link::gDPP != dpp) break;
      if (!dpp || !dpp->OpenPort()) {
        const std::string title = "Comm port " + std::to_string(core::gCommPort) + " error";
        const std::string detail = PortFailureDetail(core::gCommPort);
        gConnectFailure = title + ": " + detail;
        ui::CurrentDialogs().MsgBox(title + "\n" + detail, ui::kVbCritical | ui::kVbOkOnly, "INVALID PORT NUMBER");
        if (dpp) dpp->OpenPort(false);
        portFailed = true;
      }
    }
    if (!portFailed) ShowConnected(form);

    if (dpp && link::gDPP == dpp && dpp->OpenPort() && !core::gConnected) {
      link::gCommErrorText = kNotFoundTitle;
      gConnectFailure = std::string(kNotFoundTitle) + ": " + kNoResponseText;
      const int answer = ui::CurrentDialogs().MsgBox(kNoResponseText, ui::kVbAbortRetryIgnore, kNotFoundTitle);
      if (answer == ui::kVbRetry) {
        again = true;
        continue;
      }
      if (answer == ui::kVbAbort) imgConnected_Click();
      SetPointer(form, link::gSavedMousePointer);
    }
  }

  SetWindowEnabled(form, true);
  SetPointer(form, link::gSavedMousePointer);
}

const std::string& ConnectFailure_Text() { return gConnectFailure; }

void imgConnected_Click() {
  const LinkOperation operation;
  core::MainForm* form = core::CurrentMainForm();
  SetWindowEnabled(form, false);
  SetPointer(form, ui::kVbHourglass);
  if (form != nullptr && form->CmdStopVisible()) form->cmdStop_Click();

  core::gPCTrigger = false;
  if (form != nullptr) form->Connection_ShowState(false);
  core::gConnected = false;

  if (link::gCommType == link::kCommSerial) {
    link::gSilentCommErrors = true;
    if (const std::shared_ptr<link::DPPData> dpp = link::gDPP) {
      if (link::gMotorolaFormat == 0) link::DPP_GetPICVersion(0);
      // Failures of the close are recorded by the port object and go no further.
      dpp->OpenPort(false);
    }
    core::gPortOpen = false;
  }

  if (form != nullptr) form->Menus_EnableAcquisition(false);
  link::gXRay.reset();
  link::gDPP.reset();
  SetWindowEnabled(form, true);
  SetPointer(form, link::gSavedMousePointer);
}

void MnComm_Click(std::int16_t index) {
  Form().mPrevCommType = link::gCommType;
  imgConnected_Click();

  switch (index) {
    case kSerialItem: {
      link::gCommType = link::kCommSerial;
      const std::int16_t proposed =
          core::gCommPort < kLowestPort ? static_cast<std::int16_t>(kLowestPort) : core::gCommPort;
      for (;;) {
        const double answer = PortAnswer(ui::CurrentDialogs().InputBox(
            "Enter a comm port number", "User defined Comm Port", std::to_string(proposed)));
        if (answer == 0) {
          link::gCommType = static_cast<std::int16_t>(Form().mPrevCommType);
          core::gCommPort = proposed;
          UpdateCommNumber();
          break;
        }
        // Also catches numbers far beyond a port number's type and the non-finite ones.
        if (!(answer >= kLowestPort && answer <= kHighestPort)) continue;
        core::gCommPort = static_cast<std::int16_t>(answer);
        UpdateCommNumber();
        if (!link::gCommError) break;
      }
      break;
    }
    case kUsbItem:
      link::gCommType = link::kCommUsb;
      UpdateCommNumber();
      break;
    case kBluetoothItem: link::gCommType = link::kCommBluetooth; break;
    default: break;
  }
  // The housekeeping tick makes the connect that follows a change of connection.
  Form().mConnectionChangeDone = false;
}

void timerOpenPort_Timer() {
  if (core::MainForm* form = core::CurrentMainForm()) form->SetTimerEnabled("timerOpenPort", false);
  imgNotConnected_Click();
}

}  // namespace q5::acq
