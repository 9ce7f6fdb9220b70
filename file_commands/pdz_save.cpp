#include "file_commands/pdz_save.h"

#include <sys/stat.h>

#include "instrument_link/port_module.h"
#include "platform/win32/errors.h"
#include "program/globals.h"
#include "program/library_binder.h"
#include "program/main_form.h"
#include "program/spectrum_utils.h"
#include "spectrum_library/header_records.h"
#include "spectrum_library/library_info.h"
#include "spectrum_library/pdz_file.h"
#include "spectrum_library/text_spectrum.h"
#include "spectrum_view/view_services.h"

namespace q5::files {

namespace {

constexpr std::int16_t kHourglass = 11;
constexpr std::int32_t kInvalidParameter = 87;  // the library's answer for a slot it does not have

// Identity of the file at a path, to tell whether a writer that reports nothing replaced it.
struct FileIdentity {
  bool exists = false;
  dev_t device = 0;
  ino_t inode = 0;
};
FileIdentity IdentityOf(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return {};
  return {true, info.st_dev, info.st_ino};
}

void SetPointer(std::int16_t pointer) {
  if (core::MainForm* form = core::CurrentMainForm()) form->SetMousePointer(pointer);
}

// The pointer goes back whatever way the save ends (a missing library throws).
class HourglassWhileSaving {
 public:
  HourglassWhileSaving() { SetPointer(kHourglass); }
  ~HourglassWhileSaving() { SetPointer(core::gSavedMousePointer); }
  HourglassWhileSaving(const HourglassWhileSaving&) = delete;
  HourglassWhileSaving& operator=(const HourglassWhileSaving&) = delete;
};

// Puts the tube record in force into the slot's header in the library and takes the library's
// header back into the program's entry. The library's own save works on spectrum A only; spectrum B
// gets the same through its slot, so B's header never becomes A's.
void TubeRecord_Store(std::uint32_t slot, PDZ_Header& entry) {
  if (slot == 0) {
    Q5_QUARNEX(PDZXRayTube_Save)(&entry, &core::gXRayTube);
  } else {
    Q5_QUARNEX(PDZXRayTube_Load)(slot, &core::gXRayTube);
    Q5_QUARNEX(PDZ_Header_Read)(slot, &entry);
  }
}

// In instrument mode the header carries the layers of the tube's filter. Filters are numbered 1 to
// the table's size; any other number has no row and leaves the layers as they are.
void FilterLayers_Store(PDZ_Header& entry) {
  const int row = int{core::gXRayTube.Filter} - 1;
  if (row < 0 || row >= link::kFilterCount) return;
  for (int i = 0; i < link::kLayersPerFilter; ++i) entry.FilterLayers[i] = core::gFilterSpecs[row][i];
}

}  // namespace

std::int32_t PdzSave(std::int16_t slot, std::uint8_t bytSaveFlag) {
  const HourglassWhileSaving hourglass;
  if (slot < 0 || slot > 1) return bytSaveFlag != 0 ? kInvalidParameter : 0;
  const auto librarySlot = static_cast<std::uint32_t>(slot);
  PDZ_Header& entry = core::gPDZHeader[librarySlot];

  if (core::gXRayADCValid) {
    TubeRecord_Store(librarySlot, entry);
    if (Q5_QUARNEX(Q5Mode_Get)() != 0) FilterLayers_Store(entry);
    view::TubeLabel_Update();
  }

  entry.TubeUpdateFlag = link::XRay_ADCPairValid(entry.Tube) ? core::gUpdateXRayTube : 0;
  entry.TubeUpdateFlagSaved = entry.TubeUpdateFlag;

  if (bytSaveFlag == 0) return 0;
  const auto result = static_cast<std::int32_t>(Q5_QUARNEX(WritePDZFile)(librarySlot, &entry, core::gFileName.c_str()));
  // The spectrum takes the file's name only when the file is there.
  if (result == 0) {
    core::FilePath_Split();
    core::gSlotName[0] = core::gSampleName;
    view::SpectrumName_Show();
  }
  return result;
}

std::int32_t TextSpectrum_SaveBy(const std::string& path, const std::function<void(const std::string&)>& write) {
  const FileIdentity before = IdentityOf(path);
  win32::SetLastError(win32::kErrorSuccess);
  write(path);
  const std::uint32_t code = win32::GetLastError();
  if (code != win32::kErrorSuccess) return static_cast<std::int32_t>(code);
  // Its time stamps decide nothing: an older file of the name may carry any stamp (a share whose
  // clock runs ahead).
  const FileIdentity after = IdentityOf(path);
  const bool replaced =
      after.exists && (!before.exists || after.inode != before.inode || after.device != before.device);
  return replaced ? 0 : static_cast<std::int32_t>(win32::kErrorIoDevice);
}

std::int32_t TextSpectrum_Save(const std::string& path) {
  return TextSpectrum_SaveBy(path, [](const std::string& target) {
    Q5_QUARNEX(ORVIX_TXT_Save)(core::gFWHM, core::gELin, target.c_str());
  });
}

}  // namespace q5::files
