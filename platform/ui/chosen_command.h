// A command a person chose: a menu item or a command button, by the pointer or by keys.
#pragma once

#include <functional>

namespace q5::ui {

// Runs `command` at once, unless it was chosen while events run inside the waits of unattended work
// (ChosenCommandWaits, dialogs.h): nested in the work, a box or form it opened would hold the work
// up until the person answered it, and a late tick could end a run as silent. Then it runs from the
// window's loop (a zero timer) once the work has ended, and only if `stillWanted` (when given)
// still answers true then: the control it came from is still there, shown and enabled. Chosen
// inside the waits of further work by then, it waits again.
void RunChosenCommand(std::function<void()> command, std::function<bool()> stillWanted = {});

}  // namespace q5::ui
