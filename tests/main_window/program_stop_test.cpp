// The end a test or bench gives the program (Program_Stop): whatever the program was left in, the
// instrument is let go, every window unloads and the main window goes.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <optional>
#include <ostream>
#include <string>

#include "app_setup/startup_steps.h"
#include "evaluation/forms/ed_optn.h"
#include "instrument_link/port_module.h"
#include "main_window/qv_pilot.h"
#include "main_window/startup.h"
#include "platform/comm/comm_api.h"
#include "platform/ui/form.h"
#include "platform/ui/timer.h"
#include "platform/win32/clock.h"
#include "program/globals.h"
#include "simulator/sim_device.h"
#include "spectrum_view/forms/ed_ptbl.h"
#include "tests/instrument_link/link_fixture.h"
#include "tests/support/program_folder.h"
#include "tests/support/program_test.h"
#include "tests/support/scripted_ui.h"

namespace q5::app {
using namespace q5::core;
namespace {

// The three states a test or bench can leave the program in before Program_Stop runs;
// kNeverStarted leaves form empty.
enum class LeftIn { kConnectedWithAWindow, kAfterCloseShutDown, kNeverStarted };

struct StopCase {
  const char* name;
  LeftIn state;
};

// Lets gtest print a case by its name instead of its bytes.
void PrintTo(const StopCase& c, std::ostream* os) { *os << c.name; }

class ProgramStop : public test::ProgramTest, public testing::WithParamInterface<StopCase> {
 protected:
  // The clock is set before the timers are built on it, and the simulated instrument on port 1 is
  // the one the test later checks for a claim.
  void SetUp() override {
    win32::SetClock(&clock);
    timers.emplace(clock);
    test::UseSimulator("held=yes", 1);
    folder.emplace();
  }
  // Stops the program even when an assertion ended the test early; the timers go before the clock
  // they were built on is cleared.
  void TearDown() override {
    Program_Stop(form);
    timers.reset();
    win32::SetClock(nullptr);
    ::unsetenv("Q5KORU_COM1");
  }

  std::optional<test::ProgramFolderCopy> folder;
  test::ScriptedUi ui;
  win32::VirtualClock clock{std::chrono::system_clock::time_point{} + std::chrono::hours(24 * 365 * 56)};
  std::optional<ui::VirtualTimers> timers;
  std::unique_ptr<QvPilot> form;
};

TEST_P(ProgramStop, LetsGoOfTheInstrumentAndUnloadsEveryWindow) {
  // Taken before the run, so the check at the end counts only closes this case caused; a port
  // closed twice raises it.
  const std::uint64_t unknownCloses = comm::UnknownHandleCloses();
  if (GetParam().state != LeftIn::kNeverStarted) {
    form = Program_Start("");
    // Clicking the not-connected image is how the user connects; gConnected must be set before the
    // windows are loaded.
    form->imgNotConnected->click();
    ASSERT_TRUE(gConnected);
    // A panel inside the main window, and a window of its own, loaded hidden.
    form->CmdPTbl->click();
    ASSERT_TRUE(viewforms::EdPTblForm().IsLoaded());
    ASSERT_EQ(evalforms::EdOptnForm().Get().parentWidget(), nullptr);
  }
  // CloseShutDown ends by throwing ProgramEnded, so the stop below must cope with what a shutdown
  // already tore down.
  if (GetParam().state == LeftIn::kAfterCloseShutDown) {
    bool openError = false;
    EXPECT_THROW(CloseShutDown(*form, openError), setup::ProgramEnded);
  }

  Program_Stop(form);

  EXPECT_EQ(form, nullptr);
  EXPECT_FALSE(gConnected);
  EXPECT_FALSE(gPortOpen);
  EXPECT_EQ(link::gComm, nullptr);
  EXPECT_EQ(link::gXRay, nullptr);
  EXPECT_EQ(link::gDPP, nullptr);
  EXPECT_TRUE(ui::FormRegistry::Instance().Loaded().empty());
  EXPECT_EQ(comm::UnknownHandleCloses(), unknownCloses) << "a port closed twice";
  // The simulated instrument outlives the program; unclaimed means the link let it go.
  const std::shared_ptr<sim::Instrument> instrument = sim::InstrumentOnPort(1);
  ASSERT_NE(instrument, nullptr);
  EXPECT_FALSE(instrument->claimed());
}

// Each instance is named by its case name, so a failure reads as the state it was left in.
INSTANTIATE_TEST_SUITE_P(States, ProgramStop,
                         testing::Values(StopCase{"ConnectedWithAWindow", LeftIn::kConnectedWithAWindow},
                                         StopCase{"AfterCloseShutDown", LeftIn::kAfterCloseShutDown},
                                         StopCase{"NeverStarted", LeftIn::kNeverStarted}),
                         [](const testing::TestParamInfo<StopCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace q5::app
