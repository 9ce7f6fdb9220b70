// Remote-command reader: any bytes as Q5KORU.Config. Reading never fails or hangs; every setting it
// changes ends within the range the program and the settings file allow; a path is taken only as a
// place that exists; and the bytes read in pieces of any size give the same settings as read whole.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "acquisition/remote_command.h"
#include "app_setup/settings_file.h"
#include "platform/win32/files.h"
#include "program/globals.h"
#include "tests/fuzz/fuzz_checks.h"

namespace {

namespace core = q5::core;
namespace setup = q5::setup;

// Every range and equality check in this target goes through this one rule set, named for the
// target.
constexpr q5::fuzz::Rules kRules("remote command");

// A snapshot of every global the remote command may change, plus whether it armed. The defaulted
// equality lets the whole read and the piecewise read be compared field by field. A global the
// reader starts to touch must be added here and in Capture, or a difference in it goes unseen.
struct State {
  bool armed = false;
  std::int16_t port = 0;
  double testTime = 0;
  std::int32_t seqNumber = 0;
  bool noSeqSuffix = false, autoTrigger = false;
  std::uint8_t csv = 0, pdz = 0, txt = 0;
  std::string fileName, dataFolder, sampleName;
  std::array<std::string, 2> soundFile;
  std::array<std::int16_t, 2> soundDisabled{};
  bool operator==(const State&) const = default;
};

// Puts each captured global at a known start before each read. The "unchanged" strings let
// CheckRanges tell an untouched path or sound from one the command set, so these values must stay
// in step with the checks there.
void Reset() {
  core::gCommPort = 1;
  core::gTestTimeSec = 180;
  core::gSeqNumber = 50;
  core::gNoSeqSuffix = false;
  core::gAutoTrigger = false;
  core::gAutoSaveCSV = core::gAutoSavePDZ = core::gAutoSaveTXT = 0;
  core::gFileName = "unchanged";
  core::gDataFolder = "unchanged/";
  core::gSampleName = "unchanged";
  core::gSoundFile = {"unchanged", "unchanged"};
  core::gSoundDisabled = {0, 0};
}

// Fills State in its member order, so this initializer must follow any reordering of its fields.
// armed comes from the caller because it is the reader's result, not a global.
State Capture(bool armed) {
  // clang-format off
  return State{armed,           core::gCommPort,   core::gTestTimeSec,  core::gSeqNumber,
               core::gNoSeqSuffix, core::gAutoTrigger, core::gAutoSaveCSV, core::gAutoSavePDZ,
               core::gAutoSaveTXT, core::gFileName,  core::gDataFolder,  core::gSampleName,
               core::gSoundFile,   core::gSoundDisabled};
  // clang-format on
}

// True if any byte is below space or is DEL. The cast to unsigned char keeps bytes 0x80 and up
// from comparing as negative and being counted as control characters.
bool HasControl(const std::string& text) {
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) return true;
  }
  return false;
}

void CheckRanges(const State& s) {
  kRules.Require(s.port >= 1 && s.port <= 255, "port");
  kRules.Require(s.testTime >= 1 && s.testTime <= 9999, "test time");
  kRules.Require(s.seqNumber == 50 || (s.seqNumber >= 0 && s.seqNumber <= 9998), "sequence number");
  kRules.Require(s.csv <= 1 && s.pdz <= 1 && s.txt <= 1, "autosave");
  // A changed file name means the command took a sample path. The name must then be the data
  // folder and sample name joined with ".PDZ", each part must fit its settings field, and the
  // folder must be bounded by slashes and exist. For example, folder "/d/" and name "s" give
  // "/d/s.PDZ".
  if (s.fileName != "unchanged") {
    kRules.Require(s.dataFolder.size() < setup::kSettingsDataFolderField, "data folder length");
    kRules.Require(s.sampleName.size() < setup::kSettingsSampleNameField, "sample name length");
    kRules.Require(!s.sampleName.empty() && s.sampleName.find('/') == std::string::npos, "sample name");
    kRules.Require(s.dataFolder.front() == '/' && s.dataFolder.back() == '/', "data folder form");
    kRules.Require(!HasControl(s.dataFolder) && !HasControl(s.sampleName), "control characters");
    kRules.Require(s.fileName == s.dataFolder + s.sampleName + ".PDZ", "file name");
    kRules.Require(q5::win32::DirectoryExists(s.dataFolder), "data folder exists");
  } else {
    // Without a file name, the folder and sample name must stay untouched too: the reader may not
    // set them on their own.
    kRules.Require(s.dataFolder == "unchanged/" && s.sampleName == "unchanged", "split without a file name");
  }
  // Each of the two sound slots takes only 0 or -1 as its switch. A sound path that was taken must
  // fit its field and leave its slot switched on.
  for (std::size_t i = 0; i < 2; ++i) {
    kRules.Require(s.soundDisabled[i] == 0 || s.soundDisabled[i] == -1, "sound switch");
    if (s.soundFile[i] != "unchanged") {
      kRules.Require(s.soundFile[i].size() < setup::kSettingsSoundFileField, "sound path length");
      kRules.Require(s.soundDisabled[i] == 0, "sound taken but off");
    }
  }
}

}  // namespace

// Reads the input twice from the same start: once whole through RemoteCommand_Apply, once fed to a
// RemoteCommandReader in equal pieces. Both runs must leave identical globals and armed state.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);

  Reset();
  const State whole = Capture(q5::acq::RemoteCommand_Apply(text));
  CheckRanges(whole);

  // The file arrives from the disk in pieces; where they break must not matter.
  Reset();
  // The piece size is 1 to 13 bytes, chosen from the first byte so the corpus itself varies the
  // split. For example, a first byte of 27 gives 1 + 27 % 13 = 2, and a 5-byte input is fed as 2,
  // 2, 1. An empty input uses 1, and the loop then feeds nothing.
  const std::size_t piece = size == 0 ? 1 : 1 + data[0] % 13;
  q5::acq::RemoteCommandReader reader;
  // substr clamps the last piece to what remains, so every byte is fed exactly once even when size
  // is not a multiple of piece.
  for (std::size_t at = 0; at < size; at += piece) reader.Feed(text.substr(at, piece));
  reader.Finish();
  // The whole read was already range-checked, so equality here covers the piecewise run without a
  // CheckRanges of its own.
  kRules.Require(Capture(reader.Armed()) == whole, "pieces read differently");
  return 0;
}
