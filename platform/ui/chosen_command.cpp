#include "platform/ui/chosen_command.h"

#include <QCoreApplication>
#include <QTimer>

#include <utility>

#include "platform/ui/dialogs.h"

namespace q5::ui {

void RunChosenCommand(std::function<void()> command, std::function<bool()> stillWanted) {
  if (!ChosenCommandWaits()) {
    command();
    return;
  }
  // The work's end runs inside its caller (a timer's handler, a port call's loop): the command
  // runs from the loop that called it, once that handler has returned.
  AfterUnattendedWork([command = std::move(command), stillWanted = std::move(stillWanted)] {
    QTimer::singleShot(0, QCoreApplication::instance(), [command, stillWanted] {
      if (stillWanted && !stillWanted()) return;
      RunChosenCommand(command, stillWanted);
    });
  });
}

}  // namespace q5::ui
