// The program's application object. An error raised while an event is handled (a timer tick, a
// click, a resize) is shown as the program's error box and the event loop goes on: no error of one
// handler ends the program. Its font is the desktop's size in the forms' family (fonts.h).
#pragma once

#include <QApplication>

namespace q5::ui {

class Application : public QApplication {
 public:
  Application(int& argc, char** argv);
  bool notify(QObject* receiver, QEvent* event) override;
};

// The box of an error that reached the event loop: the error's text under the program's title.
void ReportUnhandledError(const char* what);

}  // namespace q5::ui
