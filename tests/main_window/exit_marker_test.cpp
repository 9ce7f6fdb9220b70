// The exit marker on the real main window: the program started as Main starts it, its timers in
// virtual time, and a marker put into the program folder by another program.
#include <gtest/gtest.h>

#include <QCoreApplication>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>

#include "app_setup/startup_steps.h"
#include "main_window/qv_pilot.h"
#include "main_window/startup.h"
#include "platform/ui/timer.h"
#include "platform/win32/clock.h"
#include "program/globals.h"
#include "program/program_name.h"
#include "tests/support/program_folder.h"
#include "tests/support/program_test.h"
#include "tests/support/qt_app_test.h"
#include "tests/support/scripted_ui.h"

namespace q5::app {
using namespace q5::core;
namespace {

using setup::ProgramEnded;

namespace fs = std::filesystem;

class ExitMarker : public test::ProgramTest {
 protected:
  void SetUp() override {
    win32::SetClock(&clock);
    timers.emplace(clock);
  }
  void TearDown() override {
    Program_Stop(form);
    timers.reset();
    win32::SetClock(nullptr);
  }

  void Start() { form = Program_Start(""); }

  test::ProgramFolderCopy folder;
  test::ScriptedUi ui;
  win32::VirtualClock clock{std::chrono::system_clock::time_point{} + std::chrono::hours(24 * 365 * 56)};
  std::optional<ui::VirtualTimers> timers;
  std::unique_ptr<QvPilot> form;
};

TEST_F(ExitMarker, TheNextHousekeepingTickDeletesItWritesTheSettingsAndEndsTheProgram) {
  Start();
  const std::string marker = folder.file("Q5KORU.Exit");
  const std::string settings = folder.file("Q5KORU.Mca");
  ASSERT_FALSE(fs::exists(settings));
  gTestTimeSec = 42;
  std::ofstream(marker) << "bye";

  const std::int64_t placed = clock.TickMs();
  std::optional<int> code;
  try {
    while (clock.TickMs() - placed <= 1000 && timers->RunUntilNextTick()) QCoreApplication::processEvents();
  } catch (const ProgramEnded& end) { code = end.code; }

  ASSERT_EQ(code, std::optional<int>(0));
  EXPECT_LE(clock.TickMs() - placed, 1000);
  EXPECT_FALSE(fs::exists(marker));
  ASSERT_TRUE(fs::exists(settings));

  // Started again, the program runs on with what it wrote, and no marker ends it.
  Program_Stop(form);
  gTestTimeSec = 0;
  Start();
  EXPECT_DOUBLE_EQ(gTestTimeSec, 42.0);
  EXPECT_NO_THROW(timers->RunFor(3000));
}

}  // namespace
}  // namespace q5::app
