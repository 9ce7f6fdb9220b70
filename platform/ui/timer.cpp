#include "platform/ui/timer.h"

#include <functional>
#include <stdexcept>

namespace q5::ui {

VbTimer::VbTimer(const std::string& name, int intervalMs, bool enabled, QObject* parent) : QObject(parent) {
  setObjectName(QString::fromStdString(name));
  qtimer_.setTimerType(Qt::CoarseTimer);
  connect(&qtimer_, &QTimer::timeout, this, &VbTimer::Tick);
  SetInterval(intervalMs);
  SetEnabled(enabled);
}

void VbTimer::SetInterval(int intervalMs) {
  if (intervalMs < 0 || intervalMs > kMaxIntervalMs) {
    throw std::invalid_argument("Invalid property value: " + objectName().toStdString() + ".Interval = " +
                                std::to_string(intervalMs));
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
  if (enabled_ && interval_ > 0) {
    qtimer_.start(interval_);
  } else {
    qtimer_.stop();
  }
}

void VbTimer::Tick() {
  // A copy runs: the handler may replace or clear itself.
  const std::function<void()> handler = handler_;
  if (handler) handler();
}

}  // namespace q5::ui
