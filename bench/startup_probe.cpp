// A probe preloaded into a process of the toolkit (LD_PRELOAD) for startup_process_bench. It writes
// records of one letter and the monotonic clock's nanoseconds to the file descriptor named by
// Q5_STARTUP_PROBE_FD:
//   'A' the application object is made;
//   'E' the first window is exposed (its first expose event arrives);
//   'S' that window's size then: its width times 65536 plus its height, in place of the clock;
//   'P' the first frame is on the screen: the expose event has been handled (the window's first
//       paint done and flushed) and one pixel of the window has been read back from the display
//       server, which answers only after every earlier request of the process, the frame's
//       included;
//   'C' the processor time the process (all its threads) has used by then, in nanoseconds, in place
//       of the clock: unlike the time on the clock it hardly grows with the machine's load;
//   'I' the main thread is idle after that: its event loop has nothing left to run and would wait
//       (no record when it is still busy after kIdleBoundMs).
// The process ends after the last record, so that nothing later (a settings file, the shut-down)
// counts or happens.
#include <dlfcn.h>
#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>
#include <QTimer>
#include <QWindow>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

constexpr int kIdleBoundMs = 2000;

void TellValue(char what, std::int64_t value) {
  const char* fd = std::getenv("Q5_STARTUP_PROBE_FD");
  if (fd == nullptr) return;
  char record[1 + sizeof value];
  record[0] = what;
  std::memcpy(record + 1, &value, sizeof value);
  [[maybe_unused]] const ssize_t written = ::write(std::atoi(fd), record, sizeof record);
}

void Tell(char what) {
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  TellValue(what, static_cast<std::int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec);
}

[[noreturn]] void TellAndEnd(char what) {
  Tell(what);
  ::_exit(0);
}

// The event loop is idle when a source below every source of the toolkit's own gets its turn. The
// toolkit's loop on this system is GLib's; its functions are looked up in the process, so the
// probe needs no library of its own. Without GLib a zero timer stands in: it runs once the events
// already queued have run.
using GSourceFunc = int (*)(void*);
using GIdleAddFull = unsigned (*)(int, GSourceFunc, void*, void (*)(void*));
constexpr int kBelowEveryToolkitSource = 400;  // G_PRIORITY_LOW is 300

void WhenIdle() {
  QTimer::singleShot(kIdleBoundMs, [] { ::_exit(0); });
  const QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance();
  auto idleAdd = reinterpret_cast<GIdleAddFull>(::dlsym(RTLD_DEFAULT, "g_idle_add_full"));
  if (dispatcher != nullptr && dispatcher->inherits("QEventDispatcherGlib") && idleAdd != nullptr) {
    idleAdd(
        kBelowEveryToolkitSource, [](void*) -> int { TellAndEnd('I'); }, nullptr, nullptr);
  } else {
    QTimer::singleShot(0, [] { TellAndEnd('I'); });
  }
}

class FirstFrameProbe : public QObject {
 public:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (handling_ || done_ || event->type() != QEvent::Expose) return false;
    auto* window = qobject_cast<QWindow*>(watched);
    if (window == nullptr || !window->isExposed()) return false;
    done_ = true;
    Tell('E');
    TellValue('S', std::int64_t{window->width()} * 65536 + window->height());
    // The window handles its expose now (its first paint and the flush of the frame), not after
    // this filter, so that the time after it is known.
    handling_ = true;
    QCoreApplication::sendEvent(watched, event);
    handling_ = false;
    if (QScreen* screen = window->screen()) screen->grabWindow(window->winId(), 0, 0, 1, 1);
    Tell('P');
    timespec used{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &used);
    TellValue('C', static_cast<std::int64_t>(used.tv_sec) * 1000000000 + used.tv_nsec);
    WhenIdle();
    return true;
  }

 private:
  bool handling_ = false;
  bool done_ = false;
};

void InstallProbe() {
  // Not handed on to the processes the toolkit starts (a session bus), which could outlive it.
  if (const char* fd = std::getenv("Q5_STARTUP_PROBE_FD")) ::fcntl(std::atoi(fd), F_SETFD, FD_CLOEXEC);
  Tell('A');
  QCoreApplication::instance()->installEventFilter(new FirstFrameProbe());
}

}  // namespace

Q_COREAPP_STARTUP_FUNCTION(InstallProbe)
