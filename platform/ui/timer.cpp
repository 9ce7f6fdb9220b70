#include "platform/ui/timer.h"

#include <QPointer>

#include <algorithm>
#include <chrono>
#include <functional>
#include <limits>
#include <stdexcept>
#include <vector>

#include "platform/win32/clock.h"

namespace q5::ui {

namespace {

// Every timer alive, in the order they were made, so that virtual time can find and switch them.
std::vector<VbTimer*>& AllTimers() {
  static std::vector<VbTimer*> timers;
  return timers;
}

// The clock of the VirtualTimers in force; null while the timers run on Qt's clock.
win32::VirtualClock* gVirtualClock = nullptr;
std::uint64_t gArmCount = 0;

}  // namespace

VbTimer::VbTimer(const std::string& name, int intervalMs, bool enabled, QObject* parent) : QObject(parent) {
  setObjectName(QString::fromStdString(name));
  qtimer_.setTimerType(Qt::CoarseTimer);
  connect(&qtimer_, &QTimer::timeout, this, &VbTimer::Tick);
  SetInterval(intervalMs);
  SetEnabled(enabled);
  AllTimers().push_back(this);
}

VbTimer::~VbTimer() { std::erase(AllTimers(), this); }

void VbTimer::SetInterval(int intervalMs) {
  if (intervalMs < 0 || intervalMs > kMaxIntervalMs) {
    throw std::invalid_argument("Invalid property value: " + objectName().toStdString() +
                                ".Interval = " + std::to_string(intervalMs));
  }
  interval_ = intervalMs;
  Apply();
}

void VbTimer::SetEnabled(bool enabled) {
  if (enabled == enabled_) return;
  enabled_ = enabled;
  Apply();
}

void VbTimer::Apply() {
  if (!Running()) {
    qtimer_.stop();
    return;
  }
  armedOrder_ = ++gArmCount;
  if (gVirtualClock != nullptr) {
    qtimer_.stop();
    dueMs_ = gVirtualClock->TickMs() + interval_;
  } else {
    qtimer_.start(interval_);
  }
}

void VbTimer::Tick() {
  // A copy runs: the handler may replace or clear itself, or delete the timer.
  const std::function<void()> handler = handler_;
  if (!handler) return;
  struct Done {
    QPointer<VbTimer> timer;
    ~Done() {
      if (timer) timer->ticking_ = false;
    }
  } done{this};
  ticking_ = true;
  handler();
}

VirtualTimers::VirtualTimers(win32::VirtualClock& clock) : clock_(clock), previous_(win32::CurrentClock()) {
  if (gVirtualClock != nullptr) throw std::logic_error("The timers already run in virtual time");
  win32::SetClock(&clock_);
  gVirtualClock = &clock_;
  for (VbTimer* timer : AllTimers()) timer->Apply();
}

VirtualTimers::~VirtualTimers() {
  gVirtualClock = nullptr;
  win32::SetClock(&previous_);
  for (VbTimer* timer : AllTimers()) timer->Apply();
}

VbTimer* VirtualTimers::NextDue(std::optional<std::int64_t> limit) const {
  VbTimer* next = nullptr;
  for (VbTimer* timer : AllTimers()) {
    if (!timer->Running() || timer->ticking_) continue;
    if (limit && timer->dueMs_ > *limit) continue;
    if (next == nullptr || timer->dueMs_ < next->dueMs_ ||
        (timer->dueMs_ == next->dueMs_ && timer->armedOrder_ < next->armedOrder_)) {
      next = timer;
    }
  }
  return next;
}

std::optional<std::int64_t> VirtualTimers::NextDueMs() const {
  const VbTimer* next = NextDue(std::nullopt);
  if (next == nullptr) return std::nullopt;
  return next->dueMs_;
}

void VirtualTimers::TickDue(VbTimer& timer) {
  const std::int64_t now = clock_.TickMs();
  const std::int64_t firedAt = std::max(now, timer.dueMs_);
  if (firedAt > now) clock_.Advance(std::chrono::milliseconds(firedAt - now));
  const std::int64_t due = timer.dueMs_;
  const std::uint64_t order = timer.armedOrder_;
  QPointer<VbTimer> alive(&timer);
  timer.Tick();
  // The handler may have deleted the timer, switched it off, started a new count or ended virtual
  // time; only a timer left counting as it was counts on.
  if (!alive || !alive->Running() || alive->armedOrder_ != order || gVirtualClock != &clock_) return;
  std::int64_t next = due + alive->interval_;
  if (next < firedAt) next = firedAt + alive->interval_;
  alive->dueMs_ = next;
  alive->armedOrder_ = ++gArmCount;
}

int VirtualTimers::AdvanceTo(std::int64_t tickMs) {
  // Each tick moves its timer's due time forward by at least a millisecond, so this ends.
  int ticks = 0;
  while (VbTimer* timer = NextDue(tickMs)) {
    TickDue(*timer);
    ++ticks;
  }
  const std::int64_t now = clock_.TickMs();
  if (tickMs > now) clock_.Advance(std::chrono::milliseconds(tickMs - now));
  return ticks;
}

int VirtualTimers::RunFor(std::int64_t ms) {
  const std::int64_t now = clock_.TickMs();
  const std::int64_t span = std::clamp<std::int64_t>(ms, 0, std::numeric_limits<std::int64_t>::max() - now);
  return AdvanceTo(now + span);
}

bool VirtualTimers::RunUntilNextTick() {
  VbTimer* timer = NextDue(std::nullopt);
  if (timer == nullptr) return false;
  TickDue(*timer);
  return true;
}

}  // namespace q5::ui
