#include "acquisition/housekeeping.h"

#include <sys/stat.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

#include "acquisition/acquisition_state.h"
#include "acquisition/order_in_force.h"
#include "acquisition/order_notice.h"
#include "acquisition/order_watch.h"
#include "acquisition/packet_poll.h"
#include "acquisition/stop.h"
#include "app_setup/startup_steps.h"
#include "instrument_link/corvan_comm.h"
#include "instrument_link/pic_version_filters.h"
#include "instrument_link/port_module.h"
#include "instrument_link/xray_zel.h"
#include "platform/ui/dialogs.h"
#include "platform/vbrt/format.h"
#include "platform/vbrt/paths.h"
#include "platform/win32/clock.h"
#include "platform/win32/errors.h"
#include "platform/win32/files.h"
#include "platform/win32/system.h"
#include "platform/win32/text.h"
#include "program/globals.h"
#include "program/main_form.h"
#include "program/version.h"

namespace q5::acq {
namespace {

constexpr int kToggleTries = 10;
constexpr std::uint32_t kToggleRetryMs = 10;
// An exit marker found beside an order file that may be taken waits this long at most for its read.
constexpr std::int64_t kExitWaitsForOrderMs = 5000;

// The failure last put into gCommErrorText for an exit marker that could not be deleted.
std::string gExitFailure;
// The notice that told it (0: none), and the notice that stood when it came.
std::uint64_t gExitNotice = 0;
std::string gExitNoticeBefore;
// The tick at which the exit marker was first found waiting for an order's read.
std::optional<std::int64_t> gExitWaitingSinceMs;
// The tube object that could not take back the trigger, held since: while it stays held each tick
// makes one try instead of a round of them, for a round holds the link for about two seconds and an
// order written meanwhile would wait behind it. One try still finds the trigger let go.
std::weak_ptr<link::XRayZEL> gTakeBackRefusedBy;

bool TriggerHeld() {
  const std::shared_ptr<link::CorvanComm> port = link::gComm;
  return port && port->CTSHolding();
}

// A connection-menu choice waits for its reconnect.
void ConnectionChange(core::MainForm* form) {
  FormState& state = Form();
  if (state.mConnectionChangeDone) return;
  state.mConnectionChangeDone = true;
  if ((core::gPortOpen || link::gCommType == link::kCommBluetooth) && form != nullptr) {
    form->SetTimerEnabled("timerOpenPort", true);
  }
}

// The notice that said the trigger stays held, while it may still stand (0: none).
std::uint64_t gHeldNotice = 0;

// Once nothing waits on a trigger held for good any more (it was let go, the sequence was disarmed,
// the order ended), its sentence is taken back, unless another notice has taken its place.
void HeldNotice_TakeBack() {
  if (gHeldNotice == 0 || Order_TriggerHeldForGood()) return;
  Notice_TakeBack(std::exchange(gHeldNotice, 0));
}

// The trigger is not held (or no sequence is armed): the next hold gets a whole round of tries.
void TriggerFree() {
  gTakeBackRefusedBy.reset();
  Order_Change({OrderEvent::Kind::kTriggerFree, {}});
}

// An automatic sequence starts its next run once the tube controller has taken the trigger back. A
// run already under way (started from the window) is not interrupted by trigger frames, which would
// land among its packets.
void AutoSequenceStart() {
  if (!core::gSeqAutoStart) {
    gTakeBackRefusedBy.reset();
    const std::string ended = Order_Change({OrderEvent::Kind::kSequenceDisarmed, {}});
    if (!ended.empty()) Notice_Show(ended);
    return;
  }
  if (core::gTrigStarted != 0 || Form().mTriggerRunActive || core::gAcquiring) return;
  if (!TriggerHeld()) {
    TriggerFree();
    return;
  }
  // Held here: the exchanges let window events run, and a disconnect among them releases only the
  // program's reference.
  const std::shared_ptr<link::XRayZEL> tube = link::gXRay;
  if (!tube) return;
  // A trigger already found held for good does not keep a newer order waiting: the order goes first.
  const bool refusedBefore = gTakeBackRefusedBy.lock() == tube;
  if (refusedBefore && Order_FileWaiting()) return;
  // The tries are a link exchange: no Start, order or other trigger start may come in between.
  const LinkOperation operation;
  const int tries = refusedBefore ? 1 : kToggleTries;
  bool taken = false;
  for (int attempt = 1; attempt <= tries; ++attempt) {
    taken = tube->ToggleAutoTrigger(false);
    if (link::gXRay != tube) return;
    if (taken) break;
    if (!TriggerHeld()) {
      TriggerFree();
      return;
    }
    // A pause for the controller that lets no window events run, so no other handler changes the
    // run flags between the tries.
    if (attempt < tries) win32::Sleep(kToggleRetryMs);
  }
  if (!taken) {
    // A trigger that stays held (a level trigger) cannot be taken back, and the ordered run would wait
    // for ever without a word.
    if (TriggerHeld()) {
      gTakeBackRefusedBy = tube;
      if (const std::string text = Order_Change({OrderEvent::Kind::kTriggerHeldForGood, {}}); !text.empty()) {
        link::gCommErrorText = text;
        Notice_Show(text);
        gHeldNotice = Notice_Shown();
      }
    } else {
      TriggerFree();
    }
    return;
  }
  TriggerFree();
  Form().mTriggerRunActive = true;
  core::gTrigStarted = 1;
  cmdStart_Click();
}

// A trigger-held sequence: one pull of the trigger, one run, which ends when the trigger is let go.
void TriggerHeldSequence() {
  if (!core::gSeqTriggerHold) return;
  if ((TriggerHeld() || core::gPCTrigger) && core::gTrigRunState == 0) {
    // The start steps the number again.
    core::gSeqNumber -= 1;
    cmdStart_Click();
  }
  if (!TriggerHeld()) {
    if (core::gTrigRunState == 1) {
      core::gTestDone = true;
      cmdStop_Click();
    }
    core::gTrigRunState = 0;
  }
}

// Windows refuses to delete a read-only file unless forced; here a file without any write permission
// stands for one.
std::uint32_t DeleteUnforced(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) == 0 && (info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) {
    return win32::kErrorAccessDenied;
  }
  return win32::DeleteFile(path);
}

// The exit marker of the program folder, found whatever its case.
std::optional<std::string> ExitMarker_Find() {
  return vbrt::FindFileIgnoringCase(win32::ProgramFolder(), std::string(core::kProgramTitle) + ".Exit");
}

}  // namespace

void UnattendedBoxes_Install() {
  ui::SetBoxYield({.due = [] { return LinkOperationInProgress() && (OrderFile_Waiting() || ExitMarker_Waiting()); },
                   .yielded =
                       [](const std::string& title, const std::string& prompt) {
                         Notice_Show(title + ": " + prompt +
                                     " (the box was closed unanswered for the order or exit marker that came)");
                       }});
}

bool ExitMarker_Waiting() { return ExitMarker_Find().has_value(); }

bool Start_Offered() { return !LinkOperationInProgress() && Order_StartOffered(); }

std::string HousekeepingCaption(const win32::SYSTEMTIME& now, int revision) {
  const vbrt::DateTime when{now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute, now.wSecond};
  std::string caption = std::string(core::kProgramTitle) + " - " +
                        win32::Utf16ToUtf8(vbrt::Format(when, u"dd-mmm-yyyy")) + " " +
                        win32::Utf16ToUtf8(vbrt::Format(when, u"hh\\:nn\\:ss"));
  if (core::IsBetaRevision(revision)) caption += " BETA";
  return caption;
}

void ExitMarker_Watch() {
  const std::optional<std::string> marker = ExitMarker_Find();
  if (!marker) {
    gExitFailure.clear();
    gExitWaitingSinceMs.reset();
    return;
  }
  // An order file found with it is read first (it may be still settling), for a while at most.
  if (Order_FileWaiting() && Order_MayTakeNewer() == NewerOrder::kTakeNow) {
    const std::int64_t nowMs = win32::CurrentClock().TickMs();
    if (!gExitWaitingSinceMs) gExitWaitingSinceMs = nowMs;
    if (nowMs - *gExitWaitingSinceMs < kExitWaitsForOrderMs) return;
  }
  gExitWaitingSinceMs.reset();
  // A marker left in place would end every later start at its first tick, before anyone could
  // remove it: without the delete there is no shut-down.
  const std::uint32_t error = DeleteUnforced(*marker);
  if (error != 0) {
    const std::string failure = FileFailure_Text(*marker, error);
    if (failure != gExitFailure) {
      gExitFailure = failure;
      link::gCommErrorText = failure;
      // An order's or a run's notice stands until the next order or run, also one shown in this tick
      // (an order read just before): the marker's sentence comes after it, in place of its own
      // earlier one.
      if (Notice_Shown() != gExitNotice) gExitNoticeBefore = Notice_Text();
      Notice_Show(
          Notice_Sentences({gExitNoticeBefore, "The exit marker is ignored: it cannot be deleted (" + failure + ")."}));
      gExitNotice = Notice_Shown();
    }
    return;
  }
  gExitFailure.clear();
  if (const auto& closeShutDown = CurrentHooks().closeShutDown) {
    // Nobody stands behind the marker: a run it cuts is not saved as the ordered one.
    struct Unattended {
      Unattended() { Stop_SetUnattended(true); }
      ~Unattended() { Stop_SetUnattended(false); }
      Unattended(const Unattended&) = delete;
      Unattended& operator=(const Unattended&) = delete;
    } unattended;
    closeShutDown();
  }
}

namespace {

// A look at the program folder is already kept for the end of the link exchange in progress.
bool gFolderLookKept = false;

// What the tick looks for in the program folder while no link exchange is under way.
void Folder_Look() {
  OrderFile_Watch();
  ExitMarker_Watch();
}

// A tick inside a link exchange's waits leaves the order and the exit marker alone; during a run the
// poll's exchanges fill most of every second, so the next tick could land inside one too, and the
// marker would wait for the run's end. What lies in the folder is looked at from the window's loop
// as soon as the exchange has ended, once however many ticks land inside it.
void FolderLook_AfterLink() {
  if (gFolderLookKept || !ui::InsideUnattendedWait()) return;
  if (!OrderFile_Waiting() && !ExitMarker_Waiting()) return;
  const std::function<void(std::function<void()>)>& fromWindowLoop = CurrentHooks().fromWindowLoop;
  if (!fromWindowLoop) return;
  gFolderLookKept = true;
  fromWindowLoop([] {
    gFolderLookKept = false;
    if (!LinkOperationInProgress()) Folder_Look();
  });
}

}  // namespace

void CpsTime1_Timer() {
  core::MainForm* form = core::CurrentMainForm();
  ConnectionChange(form);
  if (form != nullptr) form->SetCaption(HousekeepingCaption(win32::LocalNow(), core::VersionRevision()));
  if (!LinkOperationInProgress()) {
    // Whether an order waits, before the trigger's look spends the link on a trigger held for good.
    OrderFile_Look();
    AutoSequenceStart();
    HeldNotice_TakeBack();
    TriggerHeldSequence();
  }
  if (form != nullptr) form->SetToolTip("imgNotConnected", link::gCommErrorText);
  if (!LinkOperationInProgress()) {
    Folder_Look();
  } else {
    FolderLook_AfterLink();
  }
}

}  // namespace q5::acq
