#include "file_commands/file_dialog.h"

#include <memory>
#include <string>
#include <utility>

#include "instrument_link/pic_version_filters.h"
#include "instrument_link/port_module.h"
#include "platform/win32/system.h"
#include "program/globals.h"
#include "program/spectrum_utils.h"

namespace q5::files {

namespace {

FileDialogHandler& FileDialogSeam() {
  static FileDialogHandler handler;
  return handler;
}

// The one common dialog keeps its filter and flags from one use to the next.
struct CommonDialogState {
  std::string filter;
  std::uint32_t flags = 0;
};
CommonDialogState& CommonDialog() {
  static CommonDialogState state;
  return state;
}

const char* FilterOfCode(std::int32_t code) {
  switch (code) {
    case kFilterTubeScript: return "ZEL Tube Script (*.csv)|*.csv";
    case kFilterSpectrumCsv: return "Spectrum (*.csv)|*.csv";
    case kFilterAlloyLib: return "AlloyLib (*.csv)|*.csv";
    case kFilterPdz: return "PDZ data (*.pdz)|*.pdz";
    case kFilterPdzOrCsv: return "PDZ data (*.pdz)|*.pdz|Spectrum (*.csv)|*.csv";
    case kFilterMatchStds: return "Match Stds (*.pmz)|*.pmz";
    case kFilterCoeff: return "Coeff data (*.CFZ;*.SRZ;*.PMZ)|*.CFZ;*.SRZ;*.PMZ";
    default: return nullptr;
  }
}

// The DPP sends its packets while RTS is high: a serial link that is open holds the stream while a
// modal dialog keeps the packet poll from reading it.
std::shared_ptr<link::CorvanComm> StreamPort() {
  if (!link::gDPP || !link::gDPP->OpenPort() || core::gCommType != link::kCommSerial) return nullptr;
  return link::gDPP->Port();
}

}  // namespace

FileDialogHandler SetFileDialogHandler(FileDialogHandler handler) {
  return std::exchange(FileDialogSeam(), std::move(handler));
}

std::int16_t FileDialog_Show(std::int32_t mode, std::int32_t code) {
  // Only a stream this call paused is resumed, and only on the port it paused: a link connected
  // while the dialog was open (the housekeeping timer runs meanwhile) keeps the RTS its connect set.
  const std::shared_ptr<link::CorvanComm> paused = StreamPort();
  const bool savedRts = paused && paused->RTSEnable();
  if (paused) paused->RTSEnable(false);
  const auto restoreRts = [&paused, savedRts] {
    if (paused && StreamPort() == paused) paused->RTSEnable(savedRts);
  };

  if (core::gDataFolder.empty()) core::gDataFolder = win32::ProgramFolder();
  CommonDialogState& dialog = CommonDialog();
  if (const char* filter = FilterOfCode(code)) dialog.filter = filter;

  FileDialogAsk ask;
  ask.filter = dialog.filter;
  ask.filterIndex = 1;
  ask.initialDir = core::gDataFolder;
  std::string chosen;
  const bool shown = mode == kFileDialogOpen || mode == kFileDialogSave;
  if (mode == kFileDialogOpen) {
    dialog.flags = kFileMustExist;
    ask.title = "Read File";
  } else if (mode == kFileDialogSave) {
    ask.save = true;
    ask.title = "Save File";
  }
  // A save names a new file as well: the last open's must-exist flag does not carry over to it.
  ask.flags = ask.save ? dialog.flags & ~kFileMustExist : dialog.flags;
  if (shown && FileDialogSeam()) {
    // The stream must come back even when the dialog fails.
    try {
      chosen = FileDialogSeam()(ask);
    } catch (...) {
      restoreRts();
      throw;
    }
  }

  const std::int16_t result = chosen.empty() ? 1 : 0;
  if (result == 0) {
    core::gFileName = chosen;
    if (code == kFilterPdz) core::FilePath_Split();
  }

  restoreRts();
  return result;
}

}  // namespace q5::files
