// The order file through the program's own read: any bytes as Q5KORU.Config in a program folder of
// the run, read by RemoteCommand_Read with the program connected to a port that answers nothing (every
// port number opens onto a silent line). Whatever the file holds, the read ends, the file is gone
// afterwards, the settings it leaves keep their ranges, and no measurement stands armed without the
// automatic trigger that starts its runs.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <span>
#include <string>

#include "acquisition/acquisition_state.h"
#include "acquisition/remote_command.h"
#include "acquisition/stop.h"
#include "app_setup/settings_file.h"
#include "instrument_link/port_module.h"
#include "platform/win32/files.h"
#include "program/globals.h"
#include "program/library_binder.h"
#include "tests/fuzz/fuzz_checks.h"
#include "tests/fuzz/program_ground.h"
#include "tests/support/scratch_folder.h"

namespace {

namespace fs = std::filesystem;
using namespace q5::core;
namespace acq = q5::acq;
namespace link = q5::link;

constexpr q5::fuzz::Rules kRules("order file");
// Every wait of the read and of its disconnect and connect is bounded; together well under this.
constexpr std::int64_t kReadBoundMs = 120000;

struct Run {
  q5::fuzz::ProgramGround ground{1, 255};
  q5::test::ScratchFolder folder;
  Run() {
    // The libraries are bound from the build's program folder; the run's own folder then takes its
    // place, so the order lies where the program looks for it.
    for (const Library library : {Library::Quarnex, Library::ZELQ5Parser, Library::Drevik}) {
      if (!LibraryAvailable(library)) kRules.Fail("libraries");
    }
    ::setenv("Q5KORU_HOME", folder.File("").c_str(), 1);
  }
};

void Reset(Run& run) {
  Globals_InitDefaults();
  acq::Form_Reset();
  acq::CurrentHooks() = {};
  q5::setup::Header_InitDefaults();
  // The settings as a start without a settings file leaves them.
  q5::setup::Settings_Defaults();
  // No sequence armed (the start values hold only at the program's start).
  gSeqAutoStart = gSeqMode = gSeqTriggerHold = gTrigToSave = gTestRunning = gMultipleRuns = false;
  gAutoTrigger = gNoSeqSuffix = false;
  gRunNumber = 0;
  link::gCommType = link::kCommSerial;
  link::gCommError = false;
  link::gCommErrorText.clear();
  run.ground.form.Connection_ShowState(false);
  run.ground.form.Buttons_SetIdle(true);
  run.ground.form.stopAction = [] { acq::cmdStop_Click(); };
  link::Comm_Create();
  gCommPort = 1;
  gSampleName = "Sample";
  gDataFolder = run.folder.File("");
  run.ground.backend.Use(std::make_shared<q5::fuzz::ScriptedLine>(std::span<const std::uint8_t>()));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static Run run;
  Reset(run);
  const std::string path = run.folder.Write("Q5KORU.Config", data, size);

  const std::int64_t start = run.ground.clock.TickMs();
  acq::RemoteCommand_Read(path);
  kRules.Require(run.ground.clock.TickMs() - start <= kReadBoundMs, "the read waited beyond its bound");
  kRules.Require(!fs::exists(path), "the order file is still there");
  kRules.Require(gCommPort >= 1 && gCommPort <= 255, "port");
  kRules.Require(gTestTimeSec >= 1 && gTestTimeSec <= 9999, "test time");
  kRules.Require(gSeqNumber >= 0 && gSeqNumber <= 9998, "sequence number");
  kRules.Require(gAutoSaveCSV <= 1 && gAutoSavePDZ <= 1 && gAutoSaveTXT <= 1, "autosave");
  kRules.Require(!gSeqAutoStart || gAutoTrigger, "armed without the automatic trigger");
  if (gSeqAutoStart) {
    kRules.Require(!gSampleName.empty() && gSampleName.find('/') == std::string::npos, "sample name");
    kRules.Require(!gDataFolder.empty() && gDataFolder.front() == '/' && gDataFolder.back() == '/', "data folder");
    kRules.Require(q5::win32::DirectoryExists(gDataFolder), "data folder exists");
  }

  if (gAcquiring) acq::cmdStop_Click();
  link::gDPP.reset();
  link::gXRay.reset();
  link::gComm.reset();
  run.ground.backend.Use(nullptr);
  return 0;
}
