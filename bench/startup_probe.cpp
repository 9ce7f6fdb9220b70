// A probe preloaded into a process of the toolkit (LD_PRELOAD) for startup_process_bench. It writes
// one byte to the file descriptor named by Q5_STARTUP_PROBE_FD when the application object is made
// ('A') and when the first window is shown (exposed on the screen: 'S'), and ends the process at
// the shown window at once, so that nothing after it (a settings file, the shut-down) counts or
// happens.
#include <unistd.h>

#include <QCoreApplication>
#include <QEvent>
#include <QWindow>
#include <cstdlib>

namespace {

void Tell(char what) {
  if (const char* fd = std::getenv("Q5_STARTUP_PROBE_FD")) {
    [[maybe_unused]] const ssize_t written = ::write(std::atoi(fd), &what, 1);
  }
}

class ShownProbe : public QObject {
 public:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Expose) {
      const auto* window = qobject_cast<QWindow*>(watched);
      if (window != nullptr && window->isExposed()) {
        Tell('S');
        ::_exit(0);
      }
    }
    return false;
  }
};

void InstallProbe() {
  Tell('A');
  QCoreApplication::instance()->installEventFilter(new ShownProbe());
}

}  // namespace

Q_COREAPP_STARTUP_FUNCTION(InstallProbe)
