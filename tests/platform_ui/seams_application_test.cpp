#include "platform/ui/application.h"

#include <gtest/gtest.h>

#include <QTimer>

#include <stdexcept>

#include "platform/ui/timer.h"
#include "tests/support/scripted_ui.h"

namespace q5::ui {
namespace {

// A handler's error is shown and the loop goes on to the next event.
TEST(SeamsApplication, ErrorOfAHandlerIsShownAndTheLoopGoesOn) {
  int argc = 1;
  char name[] = "q5test";
  char* argv[] = {name, nullptr};
  Application application(argc, argv);
  test::ScriptedUi ui;
  ui.dialogs().ExpectMsgBox("Invalid property value", kVbOk).WithFlags(kVbCritical);

  bool laterEventRan = false;
  QTimer::singleShot(0, [] { throw std::invalid_argument("Invalid property value"); });
  QTimer::singleShot(5, [&] {
    laterEventRan = true;
    QApplication::quit();
  });
  QTimer::singleShot(5000, [] { QApplication::quit(); });  // a guard
  QApplication::exec();
  EXPECT_TRUE(laterEventRan);
}

}  // namespace
}  // namespace q5::ui
