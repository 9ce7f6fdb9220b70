#include "platform/ui/application.h"

#include <cstdio>
#include <exception>
#include <string>

#include "platform/ui/dialogs.h"

namespace q5::ui {

Application::Application(int& argc, char** argv) : QApplication(argc, argv) {}

bool Application::notify(QObject* receiver, QEvent* event) {
  try {
    return QApplication::notify(receiver, event);
  } catch (const std::exception& error) { ReportUnhandledError(error.what()); } catch (...) {
    ReportUnhandledError("Unexpected error");
  }
  return false;
}

void ReportUnhandledError(const char* what) {
  // A box whose own events fail again is not shown a second time.
  static bool reporting = false;
  const std::string text = what != nullptr ? what : "Unexpected error";
  if (reporting) {
    std::fprintf(stderr, "%s\n", text.c_str());
    return;
  }
  reporting = true;
  try {
    CurrentDialogs().MsgBox(text, kVbCritical);
  } catch (...) { std::fprintf(stderr, "%s\n", text.c_str()); }
  reporting = false;
}

}  // namespace q5::ui
