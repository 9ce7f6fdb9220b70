// A timer control: Interval in milliseconds and Enabled, as the forms set them. An interval of 0
// means the timer is off even while Enabled is True (a Qt timer of 0 ms would fire whenever the
// event loop is idle). Tests call Tick() instead of waiting.
#pragma once

#include <QObject>
#include <QTimer>

#include <functional>
#include <string>

namespace q5::ui {

class VbTimer : public QObject {
  Q_OBJECT

 public:
  static constexpr int kMaxIntervalMs = 65535;

  explicit VbTimer(const std::string& name, int intervalMs = 0, bool enabled = false,
                   QObject* parent = nullptr);

  int Interval() const { return interval_; }
  // A new interval starts the count again. Outside 0 .. kMaxIntervalMs: std::invalid_argument, and
  // the timer keeps its interval.
  void SetInterval(int intervalMs);

  bool Enabled() const { return enabled_; }
  // Switching on starts a full interval; setting the value it already has changes nothing.
  void SetEnabled(bool enabled);

  // The timer counts: enabled with a non-zero interval.
  bool Running() const { return qtimer_.isActive(); }

  void SetHandler(std::function<void()> handler) { handler_ = std::move(handler); }
  // One tick: runs the handler (nothing without one).
  void Tick();

 private:
  void Apply();

  QTimer qtimer_;
  int interval_ = 0;
  bool enabled_ = false;
  std::function<void()> handler_;
};

}  // namespace q5::ui
