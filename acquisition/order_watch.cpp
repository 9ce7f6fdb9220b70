#include "acquisition/order_watch.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>

#include "acquisition/order_in_force.h"
#include "acquisition/order_notice.h"
#include "acquisition/remote_command.h"
#include "instrument_link/port_module.h"
#include "platform/vbrt/paths.h"
#include "platform/win32/clock.h"
#include "platform/win32/errors.h"
#include "platform/win32/system.h"
#include "program/version.h"

namespace q5::acq {
namespace {

// A file whose last change is this old (or, when its time lies ahead of the clock, that has held still
// for this long since it was first seen) is no longer being written.
constexpr std::int64_t kSettledMs = 1200;

// What the watch saw of the file at the previous tick: which file (its device and inode) and how far
// it had been written.
struct Stat {
  std::string path;
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::int64_t size = 0;
  std::int64_t mtimeSec = 0;
  std::int64_t mtimeNsec = 0;
  bool operator==(const Stat&) const = default;
};
struct Seen {
  Stat stat;
  std::int64_t sinceMs = 0;  // the tick at which the watch first saw it so
};
std::optional<Seen> gSeen;
// The failure last put into gCommErrorText for a file that could not be claimed.
std::string gClaimFailure;
// A remote command is being handled (its connect may show boxes, under which ticks run).
bool gBusy = false;

class BusyScope {
 public:
  BusyScope() { gBusy = true; }
  ~BusyScope() { gBusy = false; }
  BusyScope(const BusyScope&) = delete;
  BusyScope& operator=(const BusyScope&) = delete;
};

std::string ConfigName() { return std::string(core::kProgramTitle) + ".Config"; }

}  // namespace

bool OrderFile_Waiting() { return vbrt::FindFileIgnoringCase(win32::ProgramFolder(), ConfigName()).has_value(); }

std::string OrderFile_ClaimedPath(const std::string& folder) {
  return vbrt::JoinPath(folder, "." + ConfigName() + "." + std::to_string(::getpid()) + ".claimed");
}

namespace {

// The file under the watched name as it is now, told to the order's state; empty when there is none.
std::optional<Stat> Look() {
  const std::optional<std::string> found = vbrt::FindFileIgnoringCase(win32::ProgramFolder(), ConfigName());
  struct stat info {};
  if (!found || ::stat(found->c_str(), &info) != 0) {
    gSeen.reset();
    gClaimFailure.clear();
    Order_Change({OrderEvent::Kind::kFileGone, {}});
    return std::nullopt;
  }
  const Stat now{*found,
                 static_cast<std::uint64_t>(info.st_dev),
                 static_cast<std::uint64_t>(info.st_ino),
                 static_cast<std::int64_t>(info.st_size),
                 static_cast<std::int64_t>(info.st_mtim.tv_sec),
                 static_cast<std::int64_t>(info.st_mtim.tv_nsec)};
  // Another file under the name before the one seen was read: that one will never be read.
  if (gSeen && (gSeen->stat.device != now.device || gSeen->stat.inode != now.inode)) {
    Order_Change({OrderEvent::Kind::kFileReplaced, *found});
  }
  if (!gSeen || gSeen->stat != now) gSeen = Seen{now, win32::CurrentClock().TickMs()};
  Order_Change({OrderEvent::Kind::kFileSeen, {}});
  return now;
}

}  // namespace

void OrderFile_Look() {
  if (!gBusy) Look();
}

void OrderFile_Watch() {
  if (gBusy) return;
  const std::optional<Stat> seen = Look();
  if (!seen) return;
  const Stat& now = *seen;
  const std::string folder = win32::ProgramFolder();
  win32::Clock& clock = win32::CurrentClock();
  // An order never cuts a run, nor takes the place of an ordered run whose trigger has been pulled:
  // it waits until that run has ended (and saved), and says so meanwhile.
  if (const NewerOrder answer = Order_MayTakeNewer(); answer != NewerOrder::kTakeNow) {
    Order_Change({OrderEvent::Kind::kFileWaits, {}, {}, answer});
    return;
  }
  // A file still being written is not read: its last change must be old enough. Where its time lies
  // ahead of the clock (another machine's clock), it must have held still that long here.
  const std::int64_t ageMs =
      std::chrono::duration_cast<std::chrono::milliseconds>(
          clock.Now().time_since_epoch() - std::chrono::seconds(now.mtimeSec) - std::chrono::nanoseconds(now.mtimeNsec))
          .count();
  const bool settled = ageMs >= 0 ? ageMs >= kSettledMs : clock.TickMs() - gSeen->sinceMs >= kSettledMs;
  if (!settled) return;

  const std::string claimed = OrderFile_ClaimedPath(folder);
  if (::rename(now.path.c_str(), claimed.c_str()) != 0) {
    const int cause = errno;
    if (cause == ENOENT) {
      // Taken away between the look and the rename: nothing to act on.
      gSeen.reset();
      return;
    }
    const std::string failure = FileFailure_Text(now.path, win32::ErrorFromErrno(cause));
    if (failure != gClaimFailure) {
      gClaimFailure = failure;
      link::gCommErrorText = failure;
      Notice_Show(failure);
    }
    return;
  }
  gSeen.reset();
  gClaimFailure.clear();
  Order_Change({OrderEvent::Kind::kFileClaimed, {}});

  const BusyScope busy;
  RemoteCommand_Read(claimed);
}

}  // namespace q5::acq
