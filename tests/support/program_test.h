// Tests that start the program: every seam and hook installed by the program's one wiring, as Main
// installs them, before anything of the test's own. The end of the program is an exception
// (ProgramEnded) and the program is named "Q5KORU". A test replaces a seam after this on purpose:
// a ScriptedUi member of its fixture replaces the boxes, the pointer and the sound; a virtual clock
// or pump installed in SetUp replaces the real ones. A test starts the program as Main does with
// app::Program_Start (Main's start values, the window loaded and shown) and lets go of it with
// app::Program_Stop in its TearDown, before what it scripted goes.
#pragma once

#include "app_setup/startup_steps.h"
#include "main_window/startup.h"
#include "main_window/wiring.h"
#include "program/program_name.h"
#include "tests/support/qt_app_test.h"

namespace q5::test {

class ProgramTest : public QtAppTest {
 protected:
  ProgramTest() {
    app::Wiring_Install();
    setup::SetEndHandler([](int code) { throw setup::ProgramEnded{code}; });
    core::SetProgramBaseName("Q5KORU");
  }
  ~ProgramTest() override { setup::SetEndHandler(nullptr); }
};

}  // namespace q5::test
