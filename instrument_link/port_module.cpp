/*
 * Holds the program-wide link state and the serial-port helpers. Comm_Create builds the single
 * port object gComm and resets the error flags. Comm_DrainInput clears stale bytes before an
 * exchange. Comm_ShowError turns an error number into gCommErrorText and shows a box through the
 * message-box seam. The box appears only once a seam has been installed with SetMessageBoxSeam;
 * until then an error only sets gCommError. BaudItemCaption and TubeLineSettings map the checked
 * baud index to the line settings the tube listens at.
 */
#include "instrument_link/port_module.h"

#include <atomic>

#include "instrument_link/message_box_seam.h"
#include "platform/win32/clock.h"

namespace q5::link {

std::shared_ptr<CorvanComm> gComm;
std::int16_t gMotorolaFormat = 0;
bool gCommError = false;
std::string gCommErrorText;
bool gSilentCommErrors = false;
bool gDPPOpenState = false;
std::int16_t gSavedMousePointer = kVbDefaultPointer;
std::int16_t gCommType = 0;
std::int16_t gBaudIndex = 0;

namespace {

// Atomic so that a seam installed from one thread is read whole by Comm_ShowError on another; the
// module only stores the pointer and never deletes it.
std::atomic<MessageBoxSeam*> gSeam{nullptr};

constexpr std::int32_t kOutBufferBytes = 2048;
constexpr std::int16_t kInputModeBinary = 1;

constexpr std::int64_t kDrainQuietMs = 20;
constexpr std::int64_t kDrainLongestMs = 250;
constexpr std::uint32_t kDrainStepMs = 5;
// Enough reads to empty a full input queue twice over; a port that keeps sending cannot hold the
// drain longer than that.
constexpr int kDrainMaxReads = 16;

constexpr const char* kBaudItems[] = {"19200", "38400", "57600", "115200"};

}  // namespace

void SetMessageBoxSeam(MessageBoxSeam* seam) { gSeam.store(seam); }
MessageBoxSeam* CurrentMessageBoxSeam() { return gSeam.load(); }

std::string BaudItemCaption(std::int16_t index) {
  // Example: index 3 gives "115200"; -1 or 4 gives an empty string, which TubeLineSettings then
  // treats as 9600.
  if (index < 0 || index >= static_cast<std::int16_t>(std::size(kBaudItems))) return {};
  return kBaudItems[index];
}

std::string TubeLineSettings() { return BaudItemCaption(gBaudIndex) == "115200" ? "115200,N,8,1" : "9600,N,8,1"; }

void Comm_Create() {
  gComm = std::make_shared<CorvanComm>();
  gComm->DTREnable(true);
  gComm->RTSEnable(false);
  gComm->Handshaking(0);
  gComm->OutBufferSize(kOutBufferBytes);
  gComm->ParityReplace("");
  gComm->NullDiscard(false);
  gComm->InputLen(0);
  gComm->InputMode(kInputModeBinary);
  // A new port starts flagged open, with no error pending and error boxes enabled again, whatever
  // the previous connection left.
  gDPPOpenState = true;
  gCommError = false;
  gSilentCommErrors = false;
}

void Comm_DrainInput(CorvanComm& port) {
  win32::Clock& clock = win32::CurrentClock();
  const std::int64_t start = clock.TickMs();
  std::int64_t lastChange = start;
  std::int32_t lastCount = 0;
  // Waits until the queue count has stayed unchanged for 20 ms or 250 ms have passed since the
  // start; example: bytes still arriving at 200 ms keep the loop going to 250 ms, and the reads
  // below then take what is queued.
  do {
    std::int32_t count = port.InBufferCount();
    if (count != lastCount) {
      lastCount = port.InBufferCount();
      lastChange = clock.TickMs();
    }
    clock.Sleep(kDrainStepMs);
  } while (clock.TickMs() - lastChange < kDrainQuietMs && clock.TickMs() - start <= kDrainLongestMs);

  if (port.PortOpen()) {
    // One read takes at most 8192 bytes; a larger queue would leave old bytes in front of the reply.
    for (int reads = 0; reads < kDrainMaxReads; ++reads) {
      if (port.CommRead().empty()) break;
    }
  }
  port.InBufferCount(0);
  port.OutBufferCount(0);
  clock.Sleep(kDrainStepMs);
}

void Comm_ShowError(std::int16_t& port, std::int32_t errorNumber) {
  // With silent errors the failure is not recorded at all: gCommError is cleared rather than set.
  if (gSilentCommErrors) {
    gCommError = false;
    return;
  }
  switch (errorNumber) {
    case kErrNoTube: gCommErrorText = "No tube found, Closing the Port"; break;
    case kErrBadTubeResponse: gCommErrorText = "Invalid response from the tube, Closing the Port"; break;
    case kErrInvalidPort: gCommErrorText = "Comm port number " + std::to_string(port) + " is invalid"; break;
    case kErrPortAlreadyOpen: gCommErrorText = "Comm port number " + std::to_string(port) + " is already open"; break;
    default: break;
  }
  // Error number 0 shows no box but still sets gCommError below.
  if (errorNumber != 0) {
    if (MessageBoxSeam* seam = CurrentMessageBoxSeam()) {
      // The pointer goes to the default for the box and then to gSavedMousePointer, so that value
      // must hold the pointer wanted afterwards.
      seam->setMousePointer(kVbDefaultPointer);
      seam->showMessage(gCommErrorText, kVbOkOnly, "Port error");
      seam->setMousePointer(gSavedMousePointer);
    }
  }
  gCommError = true;
}

bool XRay_ADCPairValid(const XRayTubeSettings& tube) { return tube.HVADC > 0 && tube.CurADC > 0; }

}  // namespace q5::link
