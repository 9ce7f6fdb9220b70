// Every way the program ends, connected to the simulated instrument where it can be: the window's
// close, File > Exit, the exit marker and the start-up error. The port's one owner closes the handle
// once: afterwards the device is free, no handle is left, and no close found its handle gone.
#include <gtest/gtest.h>

#include <QAction>
#include <QCoreApplication>
#include <QToolButton>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "acquisition/housekeeping.h"
#include "app_setup/startup_steps.h"
#include "instrument_link/pic_version_filters.h"
#include "instrument_link/port_module.h"
#include "main_window/qv_pilot.h"
#include "main_window/startup.h"
#include "platform/comm/comm_api.h"
#include "platform/ui/scripted_dialogs.h"
#include "platform/ui/timer.h"
#include "platform/win32/clock.h"
#include "program/globals.h"
#include "program/program_name.h"
#include "simulator/sim_device.h"
#include "tests/instrument_link/link_fixture.h"
#include "tests/support/program_folder.h"
#include "tests/support/program_test.h"
#include "tests/support/qt_app_test.h"
#include "tests/support/scripted_ui.h"

namespace q5::app {
using namespace q5::core;
namespace {

using setup::ProgramEnded;

namespace fs = std::filesystem;

enum class ExitPath { kWindowClose, kFileExit, kExitMarker, kStartupError };

struct ExitCase {
  const char* name;
  ExitPath path;
};

class ExitPaths : public test::ProgramTest, public testing::WithParamInterface<ExitCase> {
 protected:
  void SetUp() override {
    win32::SetClock(&clock);
    timers.emplace(clock);
    test::UseSimulator("held=yes", 1);
    if (GetParam().path == ExitPath::kStartupError) {
      folder.emplace(std::set<std::string>{"ZELParam.ini"});
    } else {
      folder.emplace();
    }
  }
  void TearDown() override {
    Program_Stop(form);
    timers.reset();
    win32::SetClock(nullptr);
    ::unsetenv("Q5KORU_COM1");
  }

  // What Main does up to the shown window.
  void Start() { form = Program_Start(""); }

  std::optional<test::ProgramFolderCopy> folder;
  test::ScriptedUi ui;
  win32::VirtualClock clock{std::chrono::system_clock::time_point{} + std::chrono::hours(24 * 365 * 56)};
  std::optional<ui::VirtualTimers> timers;
  std::unique_ptr<QvPilot> form;
};

TEST_P(ExitPaths, TheEndClosesThePortOnceAndLeavesTheDeviceFree) {
  const ExitPath path = GetParam().path;
  const std::uint64_t unknownCloses = comm::UnknownHandleCloses();
  std::optional<int> code;
  try {
    if (path == ExitPath::kStartupError) {
      ui.dialogs().ExpectMsgBox(ui::TextMatch::Any(), ui::kVbOk).WithTitle("Startup error");
      Start();
    } else {
      Start();
      form->imgNotConnected->click();
      ASSERT_TRUE(gConnected);
      ASSERT_TRUE(link::gComm && link::gComm->PortOpen());
      // A copy of the link objects outlives the end, as a handler's would.
      const std::shared_ptr<link::DPPData> heldDpp = link::gDPP;
      const std::shared_ptr<link::XRayZEL> heldTube = link::gXRay;
      try {
        switch (path) {
          case ExitPath::kWindowClose: form->close(); break;
          case ExitPath::kFileExit: form->Menus().Action("MnExit")->trigger(); break;
          case ExitPath::kExitMarker:
            std::ofstream(folder->file("Q5KORU.Exit")) << "bye";
            acq::CpsTime1_Timer();
            break;
          case ExitPath::kStartupError: break;
        }
      } catch (const ProgramEnded& end) {
        code = end.code;
        EXPECT_TRUE(heldDpp != nullptr && heldTube != nullptr);
      }
    }
  } catch (const ProgramEnded& end) { code = end.code; }

  ASSERT_TRUE(code.has_value()) << GetParam().name;
  EXPECT_EQ(comm::UnknownHandleCloses(), unknownCloses) << "a port closed twice";
  EXPECT_EQ(link::gComm, nullptr);
  EXPECT_EQ(link::gDPP, nullptr);
  EXPECT_EQ(link::gXRay, nullptr);
  // The device is free: nobody holds the simulated instrument, and the port opens again.
  const std::shared_ptr<sim::Instrument> instrument = sim::InstrumentOnPort(1);
  ASSERT_NE(instrument, nullptr);
  EXPECT_FALSE(instrument->claimed());
  const comm::Handle again =
      comm::CreateFileA("\\\\.\\COM1", comm::kGenericRead | comm::kGenericWrite, 0, comm::kOpenExisting, 0);
  EXPECT_NE(again, comm::kInvalidHandleValue);
  EXPECT_TRUE(comm::CloseHandle(again));
}

INSTANTIATE_TEST_SUITE_P(Paths, ExitPaths,
                         testing::Values(ExitCase{"WindowClose", ExitPath::kWindowClose},
                                         ExitCase{"FileExit", ExitPath::kFileExit},
                                         ExitCase{"ExitMarker", ExitPath::kExitMarker},
                                         ExitCase{"StartupError", ExitPath::kStartupError}),
                         [](const testing::TestParamInfo<ExitCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace q5::app
