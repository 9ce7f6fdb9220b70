#include "file_commands/group_conversion.h"

#include <sys/stat.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <limits>
#include <optional>
#include <string_view>
#include <system_error>
#include <unordered_map>
#include <utility>

#include "file_commands/file_dialog.h"
#include "file_commands/pdz_load.h"
#include "file_commands/pdz_save.h"
#include "file_commands/result_export.h"
#include "platform/ui/dialogs.h"
#include "platform/vbrt/numbers.h"
#include "platform/vbrt/paths.h"
#include "platform/vbrt/rounding.h"
#include "platform/win32/clock.h"
#include "platform/win32/errors.h"
#include "platform/win32/files.h"
#include "platform/win32/text.h"
#include "program/globals.h"
#include "program/library_binder.h"
#include "program/main_form.h"
#include "program/spectrum_utils.h"
#include "spectrum_library/counts.h"
#include "spectrum_library/header_records.h"
#include "spectrum_library/library_info.h"
#include "spectrum_view/overlay.h"
#include "spectrum_view/view_services.h"

namespace q5::files {

namespace {

using ui::ControlKind;
using ui::kClear;
using ui::kTicked;

constexpr char kCmdPdzNameName[] = "Cmd1(0)";
constexpr char kCmdDoneName[] = "Cmd1(2)";
constexpr char kCmdExecuteName[] = "Cmd1(3)";
constexpr char kFolder[] = "Txt(0)";
constexpr char kFileList[] = "fileListPDZ";
constexpr char kFrameCompress[] = "frameCompressExpand";
constexpr char kCompress[] = "OptCompressSpec(0)";
constexpr char kExpand[] = "OptCompressSpec(1)";
constexpr char kLiveTime[] = "ChkRplcDurLive";
constexpr char kOutTxt[] = "chkOutputs(1)";
constexpr char kOutCsv[] = "chkOutputs(2)";
constexpr char kOutPdz[] = "chkOutputs(3)";
constexpr char kFrameFWHM[] = "frameTXTInfo";
constexpr char kFWHM[] = "txtFWHM";
constexpr char kFrameELin[] = "FrameTXTELin";
constexpr char kELin[] = "txtELin";
constexpr char kFrameIgnore[] = "frameIgnore";

// The keep boxes in the order of their flags.
constexpr const char* kKeepBoxes[] = {"checkCmpt_Start", "checkCmpt_End",    "checkInten_Ratio_Mode", "checkLBeta_Line",
                                      "checkGain",       "checkCalibration", "checkSystemFlags",      "checkInstName"};
constexpr int kKeepBoxCount = static_cast<int>(std::size(kKeepBoxes));
constexpr int kKeepCalibration = 5;

// The sample name that leaves the keep frame usable and the keep flags in force after the dialog.
constexpr char kServiceName[] = "HOBLIKSTER";

constexpr std::int16_t kVersion17 = 17;
constexpr std::int16_t kVersion19 = 19;
constexpr std::uint8_t kLiveTimeMark = 0xA5;
constexpr int kMaxChannels = 8192;

constexpr double kELinMin = 0.015;
constexpr double kELinMax = 0.045;

constexpr char kRangeTitle[] = "Invlid range";
constexpr char kELinRangeText[] = "ELin valid ranges is from .015 to .045";
constexpr char kOverwriteTitle[] = "Overwrite PDZ";
constexpr char kOverwriteText[] = "Do you want to overwrite the PDZ files?";
constexpr char kV17Title[] = "Version 17 PDZ File";
constexpr char kV17HvPrompt[] = "HV override setting";
constexpr char kV17CurrentPrompt[] = "Tube current override setting";
constexpr char kV17ErrorTitle[] = "PDZ Version 17 inputs";
constexpr char kV17HvCancelled[] = "HV input cancled";
constexpr char kV17CurrentCancelled[] = "Tube current input cancled";
constexpr char kFinished[] = "PDZ Conversion finished !";
constexpr char kFinishedWithErrors[] = "PDZ Conversion finished with errors !";

// clang-format off
constexpr ui::ControlEntry kControls[] = {
    {.kind = ControlKind::kCommandButton, .name = "Cmd1", .index = kCmdPdzName, .caption = "PDZ Name", .left = 120, .top = 120, .width = 1215, .height = 375},
    {.kind = ControlKind::kTextBox, .name = "Txt", .index = 0, .left = 1440, .top = 150, .width = 5520, .height = 315},
    {.kind = ControlKind::kListBox, .name = kFileList, .left = 120, .top = 600, .width = 1215, .height = 315, .visible = false},
    {.kind = ControlKind::kFrame, .name = kFrameCompress, .left = 120, .top = 600, .width = 6840, .height = 735, .visible = false},
    {.kind = ControlKind::kOptionButton, .name = "OptCompressSpec", .index = 0, .caption = "Compress 2048 channel spectrum to 1024 channels", .parent = kFrameCompress, .left = 120, .top = 150, .width = 6480, .height = 255},
    {.kind = ControlKind::kOptionButton, .name = "OptCompressSpec", .index = 1, .caption = "Expand 1024 channel spectrum to 2048 channels", .parent = kFrameCompress, .left = 120, .top = 420, .width = 6480, .height = 255},
    {.kind = ControlKind::kCheckBox, .name = kLiveTime, .caption = "Replace duration with livetime (adjust spectrum accordingly)", .left = 120, .top = 1440, .width = 6840, .height = 285, .visible = false},
    {.kind = ControlKind::kCheckBox, .name = "chkOutputs", .index = kOutputTxt, .caption = "Output TXT (Orvix)", .left = 120, .top = 1830, .width = 2280, .height = 285, .visible = false},
    {.kind = ControlKind::kCheckBox, .name = "chkOutputs", .index = kOutputCsv, .caption = "Output CSV", .left = 120, .top = 2160, .width = 2280, .height = 285, .visible = false},
    {.kind = ControlKind::kCheckBox, .name = "chkOutputs", .index = kOutputPdz, .caption = "Output PDZ", .left = 120, .top = 2490, .width = 2280, .height = 285, .visible = false},
    {.kind = ControlKind::kFrame, .name = kFrameFWHM, .left = 2520, .top = 1770, .width = 2040, .height = 555, .visible = false},
    {.kind = ControlKind::kLabel, .name = "lblFWHM", .caption = "FWHM", .parent = kFrameFWHM, .left = 120, .top = 210, .width = 660, .height = 255},
    {.kind = ControlKind::kTextBox, .name = kFWHM, .parent = kFrameFWHM, .left = 840, .top = 165, .width = 1080, .height = 315},
    {.kind = ControlKind::kFrame, .name = kFrameELin, .left = 4680, .top = 1770, .width = 2280, .height = 555, .visible = false},
    {.kind = ControlKind::kLabel, .name = "lblELin", .caption = "ELin", .parent = kFrameELin, .left = 120, .top = 210, .width = 660, .height = 255},
    {.kind = ControlKind::kTextBox, .name = kELin, .parent = kFrameELin, .left = 840, .top = 165, .width = 1320, .height = 315},
    {.kind = ControlKind::kFrame, .name = kFrameIgnore, .caption = "Keep Modify PDZ settings", .left = 120, .top = 2940, .width = 6840, .height = 1215, .enabled = false},
    {.kind = ControlKind::kCheckBox, .name = "checkCmpt_Start", .caption = "Compton Start", .parent = kFrameIgnore, .left = 120, .top = 300, .width = 1560, .height = 285},
    {.kind = ControlKind::kCheckBox, .name = "checkCmpt_End", .caption = "Compton End", .parent = kFrameIgnore, .left = 1740, .top = 300, .width = 1560, .height = 285},
    {.kind = ControlKind::kCheckBox, .name = "checkInten_Ratio_Mode", .caption = "Intensity Ratio", .parent = kFrameIgnore, .left = 3360, .top = 300, .width = 1560, .height = 285},
    {.kind = ControlKind::kCheckBox, .name = "checkLBeta_Line", .caption = "LBeta Line", .parent = kFrameIgnore, .left = 4980, .top = 300, .width = 1740, .height = 285},
    {.kind = ControlKind::kCheckBox, .name = "checkGain", .caption = "Gain Shift", .parent = kFrameIgnore, .left = 120, .top = 750, .width = 1560, .height = 285},
    {.kind = ControlKind::kCheckBox, .name = "checkCalibration", .caption = "Calibration", .parent = kFrameIgnore, .left = 1740, .top = 750, .width = 1560, .height = 285},
    {.kind = ControlKind::kCheckBox, .name = "checkSystemFlags", .caption = "Adjust Flags", .parent = kFrameIgnore, .left = 3360, .top = 750, .width = 1560, .height = 285},
    {.kind = ControlKind::kCheckBox, .name = "checkInstName", .caption = "Instrument Name", .parent = kFrameIgnore, .left = 4980, .top = 750, .width = 1740, .height = 285},
    {.kind = ControlKind::kCommandButton, .name = "Cmd1", .index = kCmdExecute, .caption = "E&xecute PDZ", .left = 3960, .top = 4560, .width = 1455, .height = 495, .visible = false},
    {.kind = ControlKind::kCommandButton, .name = "Cmd1", .index = kCmdDone, .caption = "&Done", .left = 5520, .top = 4560, .width = 1440, .height = 495},
};
// clang-format on

// The run in progress and what waits for its end.
bool gRunInProgress = false;
std::vector<std::function<void()>> gAfterRun;

char UpperAscii(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

bool EqualIgnoringCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return UpperAscii(x) == UpperAscii(y); });
}

bool LessIgnoringCase(const std::string& a, const std::string& b) {
  const auto folded = std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    return static_cast<unsigned char>(UpperAscii(x)) < static_cast<unsigned char>(UpperAscii(y));
  });
  if (folded) return true;
  if (EqualIgnoringCase(a, b)) return a < b;
  return false;
}

bool IsServiceName(const std::string& name) { return EqualIgnoringCase(name, kServiceName); }

// A single-precision number typed into an input box: the whole text (blanks around it aside) must
// be a finite number a float holds.
std::optional<float> SingleOfText(const std::string& text) {
  const auto first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return std::nullopt;
  const auto last = text.find_last_not_of(" \t");
  const char* begin = text.data() + first;
  const char* end = text.data() + last + 1;
  if (*begin == '+') ++begin;
  double value = 0.0;
  const auto [ptr, ec] = std::from_chars(begin, end, value, std::chars_format::general);
  if (ec != std::errc() || ptr != end || !std::isfinite(value)) return std::nullopt;
  if (std::fabs(value) > double{std::numeric_limits<float>::max()}) return std::nullopt;
  return static_cast<float>(value);
}

// A double as a float field holds it, without leaving the float's range.
float ToSingle(double value) {
  if (std::isnan(value)) return std::numeric_limits<float>::quiet_NaN();
  constexpr double kMax = std::numeric_limits<float>::max();
  if (value > kMax) return std::numeric_limits<float>::infinity();
  if (value < -kMax) return -std::numeric_limits<float>::infinity();
  return static_cast<float>(value);
}

// A count scaled and rounded (halves to even), kept within the 32-bit count range.
std::uint32_t ScaledCount(std::uint32_t count, double factor) {
  const double scaled = vbrt::RoundHalfEven(static_cast<double>(count) * factor);
  if (!(scaled > 0.0)) return 0;
  if (scaled >= 4294967295.0) return 0xFFFFFFFFu;
  return static_cast<std::uint32_t>(scaled);
}

// The kept fields of `from` copied into `to` for each keep flag set, as a load keeps them.
void KeptFields_Copy(const PDZ_Header& from, PDZ_Header& to) {
  const auto& keep = core::gConvertOptions;
  if (keep[0]) to.Compton_Start = from.Compton_Start;
  if (keep[1]) to.Compton_End = from.Compton_End;
  if (keep[2]) to.IntensityRatioMode = from.IntensityRatioMode;
  if (keep[3]) to.LBetaMask = from.LBetaMask;
  if (keep[4]) {
    to.GainMode = from.GainMode;
    to.GainFactor = from.GainFactor;
    to.ZeroIntercept = from.ZeroIntercept;
  }
  if (keep[kKeepCalibration]) {
    to.eVCh = from.eVCh;
    to.StarteV = from.StarteV;
    to.ChannelStart = from.ChannelStart;
  }
  if (keep[6]) to.SystemFlags = from.SystemFlags;
  if (keep[7]) std::memcpy(to.InstName, from.InstName, sizeof to.InstName);
}

// The run's hold: the run in progress for its lifetime.
class RunHold {
 public:
  RunHold() { gRunInProgress = true; }
  ~RunHold() { gRunInProgress = false; }
  RunHold(const RunHold&) = delete;
  RunHold& operator=(const RunHold&) = delete;
};

// Spectrum A is the current slot for the run (loads and saves act on the current slot, everything
// else on slot A); the slot in force before comes back at its end.
class SlotAForRun {
 public:
  SlotAForRun() : slot_(core::gSpecIndex) {
    if (core::MainForm* form = core::CurrentMainForm()) overlayIndex_ = form->OverlayListIndex();
    if (slot_ != 0) Select(0, 0);
  }
  ~SlotAForRun() {
    if (slot_ != 0) Select(slot_, overlayIndex_);
  }
  SlotAForRun(const SlotAForRun&) = delete;
  SlotAForRun& operator=(const SlotAForRun&) = delete;

 private:
  static void Select(std::int16_t slot, std::int16_t overlayIndex) {
    core::MainForm* form = core::CurrentMainForm();
    if (form == nullptr) {
      core::gSpecIndex = slot;
      return;
    }
    form->SetOverlayListIndex(overlayIndex);
    view::comboboxOverLay_Click();
    core::gSpecIndex = slot;
  }

  std::int16_t slot_;
  std::int16_t overlayIndex_ = 0;
};

}  // namespace

// The names in the run's folder, listed once per run, each under its name folded to lower case.
// An output name that is not there yet would otherwise cost a look at every file of the folder,
// file after file. The names the run writes join the listing as they are written.
class FolderNames {
 public:
  explicit FolderNames(const std::string& folder) : folder_(Folder(folder)) {
    std::error_code error;
    std::filesystem::directory_iterator it(
        folder_.empty() ? std::filesystem::path(".") : std::filesystem::path(folder_), error);
    for (const std::filesystem::directory_iterator end; !error && it != end; it.increment(error)) {
      Add(it->path().filename().string());
    }
  }

  // As vbrt::ResolveFileIgnoringCase answers, from the listing: the path as given when it is a
  // regular file, else a listed name of the folder equal to its name ignoring case that is one
  // (in the order listed), else the path as given. A path outside the folder is looked up afresh.
  std::string Resolve(const std::string& path) const {
    const vbrt::PathParts parts = vbrt::SplitPath(path);
    if (parts.folder != folder_ || parts.name.empty()) return vbrt::ResolveFileIgnoringCase(path);
    const auto found = names_.find(Folded(parts.name));
    // No name of the folder matches: the name as given, which new files take.
    if (found == names_.end()) return path;
    if (IsRegularFile(path)) return path;
    for (const std::string& name : found->second) {
      std::string candidate = vbrt::JoinPath(folder_, name);
      if (IsRegularFile(candidate)) return candidate;
    }
    return path;
  }

  // A file the run has written (or tried to write: a name without a file behind it is passed over).
  void Written(const std::string& path) {
    const vbrt::PathParts parts = vbrt::SplitPath(path);
    if (parts.folder == folder_) Add(parts.name);
  }

 private:
  // The folder as vbrt::SplitPath gives it for a path in it.
  static std::string Folder(const std::string& folder) { return vbrt::SplitPath(vbrt::JoinPath(folder, "x")).folder; }
  static std::string Folded(std::string_view name) {
    std::string folded(name);
    for (char& c : folded) {
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return folded;
  }
  static bool IsRegularFile(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
  }
  void Add(const std::string& name) {
    std::vector<std::string>& same = names_[Folded(name)];
    if (std::find(same.begin(), same.end(), name) == same.end()) same.push_back(name);
  }

  std::string folder_;
  std::unordered_map<std::string, std::vector<std::string>> names_;
};

std::span<const ui::ControlEntry> PPDCnvtControls() { return kControls; }

std::vector<std::string> PdzFileList(const std::string& folder) {
  namespace fs = std::filesystem;
  std::vector<std::string> names;
  std::error_code error;
  fs::directory_iterator it(folder.empty() ? fs::path(".") : fs::path(folder), error);
  const fs::directory_iterator end;
  for (; !error && it != end; it.increment(error)) {
    const std::string name = it->path().filename().string();
    if (name.size() < 4 || name.front() == '.') continue;
    if (!EqualIgnoringCase(std::string_view(name).substr(name.size() - 4), ".pdz")) continue;
    std::error_code kindError;
    if (!it->is_regular_file(kindError)) continue;
    names.push_back(name);
  }
  std::sort(names.begin(), names.end(), LessIgnoringCase);
  return names;
}

int PdzFile_InstrumentMode(const std::string& path) {
  // The header follows the file's two-byte marker in every layout; version 17 keeps its version
  // there too.
  constexpr std::uint64_t kMarkerBytes = 2;
  std::uint32_t error = 0;
  win32::File file = win32::File::OpenRead(path, error);
  if (!file.IsOpen()) return -1;
  std::int16_t version = 0;
  if (file.ReadAt(kMarkerBytes + offsetof(PDZ_Header, FormatVersion), &version, sizeof version) != 0) return -1;
  if (version == kVersion17) return 1;
  if (version == 18 || version == kVersion19) return 0;
  if (version < kVersion19) return -1;
  std::int16_t channels = 0;
  if (file.ReadAt(kMarkerBytes + offsetof(PDZ_Header, NumChannels), &channels, sizeof channels) != 0) return -1;
  if (channels < 0 || channels > kMaxChannels) return -1;
  return channels == 2048 ? 1 : 0;
}

bool ConversionRun_InProgress() { return gRunInProgress; }

bool ConversionRun_DeferShutDown(std::function<void()> action) {
  if (!gRunInProgress) return false;
  gAfterRun.push_back(std::move(action));
  return true;
}

PPDCnvt::PPDCnvt(ui::FormControls& controls, PPDCnvtWindow& window) : controls_(controls), window_(window) {
  controls_.SetHandler(kCmdPdzNameName, [this] { Cmd1_Click(kCmdPdzName); });
  controls_.SetHandler(kCmdDoneName, [this] { Cmd1_Click(kCmdDone); });
  controls_.SetHandler(kCmdExecuteName, [this] { Cmd1_Click(kCmdExecute); });
  for (int index : {kOutputTxt, kOutputCsv, kOutputPdz}) {
    controls_.SetHandler(ui::ControlName("chkOutputs", index), [this, index] { chkOutputs_Click(index); });
  }
  void (PPDCnvt::*const keepHandlers[])() = {
      &PPDCnvt::checkCmpt_Start_Click,  &PPDCnvt::checkCmpt_End_Click, &PPDCnvt::checkInten_Ratio_Mode_Click,
      &PPDCnvt::checkLBeta_Line_Click,  &PPDCnvt::checkGain_Click,     &PPDCnvt::checkCalibration_Click,
      &PPDCnvt::checkSystemFlags_Click, &PPDCnvt::checkInstName_Click};
  for (int flag = 0; flag < kKeepBoxCount; ++flag) {
    controls_.SetHandler(kKeepBoxes[flag], [this, handler = keepHandlers[flag]] { (this->*handler)(); });
  }
}

PPDCnvt::~PPDCnvt() {
  // A dialog that goes without its unload still gives the main window its layout back.
  if (loaded_) core::gConvertBusy = false;
}

void PPDCnvt::Form_Load() {
  loaded_ = true;
  core::gConvertBusy = true;
  mSavedFileName = core::gFileName;
  if (IsServiceName(core::gSampleName)) controls_.SetEnabled(kFrameIgnore, true);
  core::gConvertOptions.fill(false);
  if (core::gPDZHeader[0].FormatVersion == kVersion17) controls_.SetEnabled("checkCalibration", false);
  for (int flag = 0; flag < kKeepBoxCount; ++flag) {
    controls_.SetValue(kKeepBoxes[flag], core::gConvertOptions[static_cast<std::size_t>(flag)] ? kTicked : kClear);
  }
}

void PPDCnvt::Form_Unload() {
  if (!IsServiceName(core::gSampleName)) core::gConvertOptions.fill(false);
  core::gFileName = mSavedFileName;
  core::FilePath_Split();
  core::gConvertBusy = false;
  loaded_ = false;
}

void PPDCnvt::Cmd1_Click(int index) {
  if (gRunInProgress) return;
  switch (index) {
    case kCmdPdzName: FolderPick(); break;
    case kCmdDone: window_.Close(); break;
    case kCmdExecute: {
      Run();
      // What waited for the run (a shut-down) runs now, its code no longer on the stack.
      std::vector<std::function<void()>> waiting = std::exchange(gAfterRun, {});
      for (const std::function<void()>& action : waiting) {
        if (action) action();
      }
      break;
    }
    default: break;
  }
}

void PPDCnvt::FolderPick() {
  if (FileDialog_Show(kFileDialogOpen, kFilterPdz) == 1 || core::gFileName.empty()) return;
  core::FilePath_Split();
  // The mode from the file's own header: the spectra in memory, the mode and the dual flag stay.
  int mode = PdzFile_InstrumentMode(core::gFileName);
  if (mode < 0) mode = Q5_QUARNEX(Q5Mode_Get)() != 0 ? 1 : 0;
  controls_.SetText(kFWHM, mode != 0 ? core::kFWHMInstrument : core::kFWHMOther);
  controls_.SetText(kFolder, core::gDataFolder);
  listFolder_ = core::gDataFolder;
  files_ = PdzFileList(listFolder_);
  controls_.SetEnabled(kFrameIgnore, true);
  controls_.SetVisible(kLiveTime, true);
  controls_.SetVisible(kFrameCompress, true);
  for (const char* box : {kOutTxt, kOutCsv, kOutPdz}) controls_.SetVisible(box, true);
  controls_.SetValue(kCompress, kClear);
  controls_.SetValue(kExpand, kClear);
}

void PPDCnvt::chkOutputs_Click(int index) {
  const bool txt = controls_.Value(kOutTxt) == kTicked;
  controls_.SetVisible(kFrameFWHM, txt);
  controls_.SetVisible(kFrameELin, txt);
  if (index == kOutputPdz && controls_.Value(kOutPdz) == kTicked) {
    const int answer = ui::CurrentDialogs().MsgBox(kOverwriteText, ui::kVbYesNo, kOverwriteTitle);
    mPdzOutputExt = answer == ui::kVbYes ? "PDZ" : "xPDZ";
    controls_.SetCaption(kOutPdz, "Output " + mPdzOutputExt);
  }
  const bool any = txt || controls_.Value(kOutCsv) == kTicked || controls_.Value(kOutPdz) == kTicked;
  controls_.SetVisible(kCmdExecuteName, any);
}

void PPDCnvt::KeepFlag_Set(int flag, const char* box) {
  core::gConvertOptions[static_cast<std::size_t>(flag)] = controls_.Value(box) == kTicked;
}

void PPDCnvt::checkCmpt_Start_Click() { KeepFlag_Set(0, kKeepBoxes[0]); }
void PPDCnvt::checkCmpt_End_Click() { KeepFlag_Set(1, kKeepBoxes[1]); }
void PPDCnvt::checkInten_Ratio_Mode_Click() { KeepFlag_Set(2, kKeepBoxes[2]); }
void PPDCnvt::checkLBeta_Line_Click() { KeepFlag_Set(3, kKeepBoxes[3]); }
void PPDCnvt::checkGain_Click() { KeepFlag_Set(4, kKeepBoxes[4]); }
void PPDCnvt::checkCalibration_Click() { KeepFlag_Set(5, kKeepBoxes[5]); }
void PPDCnvt::checkSystemFlags_Click() { KeepFlag_Set(6, kKeepBoxes[6]); }
void PPDCnvt::checkInstName_Click() { KeepFlag_Set(7, kKeepBoxes[7]); }

bool PPDCnvt::FwhmValid() {
  // The rounded value stays a double: "1e10" must not overflow a conversion.
  const double n = vbrt::RoundHalfEven(vbrt::Val(controls_.Text(kFWHM)));
  if (n != 0.0 && n >= core::kFWHMMin && n <= core::kFWHMMax) return true;
  ui::CurrentDialogs().MsgBox(core::kFWHMRangeText, ui::kVbCritical | ui::kVbOkOnly, kRangeTitle);
  return false;
}

bool PPDCnvt::ELinValid() {
  const double x = vbrt::Val(controls_.Text(kELin));
  if (x == 0.0 || (x >= kELinMin && x <= kELinMax)) return true;
  ui::CurrentDialogs().MsgBox(kELinRangeText, ui::kVbCritical | ui::kVbOkOnly, kRangeTitle);
  return false;
}

void PPDCnvt::txtFWHM_Validate(bool& cancel) {
  if (!FwhmValid()) cancel = true;
}

void PPDCnvt::txtELin_Validate(bool& cancel) {
  if (!ELinValid()) cancel = true;
}

void PPDCnvt::Run() {
  // Enter presses "E&xecute PDZ" without leaving a box, so the boxes are checked here as well.
  if (!FwhmValid()) {
    if (controls_.Visible(kFrameFWHM)) window_.SetFocus(kFWHM);
    return;
  }
  if (!ELinValid()) {
    if (controls_.Visible(kFrameELin)) window_.SetFocus(kELin);
    return;
  }
  core::gFWHM = vbrt::SaturatingCast<std::int32_t>(vbrt::RoundHalfEven(vbrt::Val(controls_.Text(kFWHM))));
  const std::string elin = controls_.Text(kELin);
  core::gELin = elin.empty() ? 0.0 : vbrt::Val(elin);

  const int windowState = window_.MainWindowState();
  overrideAccepted_ = false;
  failures_ = 0;
  firstFailure_.clear();

  const RunHold hold;
  bool completed = true;
  {
    const SlotAForRun slotA;
    // Every file is loaded and refreshed, but drawn only as often as anybody can see it; the last
    // one is drawn at the end, before spectrum B comes back.
    const view::PacedRedraw paced(view::kPacedRedrawMs);
    // The kept fields come from spectrum A as the run found it, not from the file before.
    const PDZ_Header keptFrom = core::gPDZHeader[0];
    FolderNames names(listFolder_);
    for (std::size_t i = 0; i < files_.size(); ++i) {
      if (!RunFile(vbrt::JoinPath(listFolder_, files_[i]), keptFrom, names)) {
        completed = false;
        break;
      }
      win32::DoEvents();
    }
  }
  if (!completed) return;

  window_.SetFocus(kCmdDoneName);
  window_.SetMainWindowState(windowState);
  if (failures_ == 0) {
    ui::CurrentDialogs().MsgBox(kFinished, ui::kVbOkOnly);
  } else {
    ui::CurrentDialogs().MsgBox(
        std::string(kFinishedWithErrors) + "\r\n" + std::to_string(failures_) + "\r\n" + firstFailure_,
        ui::kVbCritical | ui::kVbOkOnly);
  }
}

bool PPDCnvt::RunFile(const std::string& path, const PDZ_Header& keptFrom, FolderNames& names) {
  core::gFileName = path;
  PDZ_Header& header = core::gPDZHeader[0];
  const PDZ_Header before = header;
  KeptFields_Copy(keptFrom, header);
  LoadPdzFile();
  if (!core::gPdzLoaded) {
    // The load has told the user. The header goes back to the one before the kept fields were put
    // into it, so that a failed file leaves no header of mixed origin.
    header = before;
    Q5_QUARNEX(PDZ_Header_Update)(0, &header);
    return true;
  }

  if (header.FormatVersion == kVersion17 && !Version17_Override()) return false;

  if (controls_.Value(kCompress) == kTicked) {
    Q5_QUARNEX(CompressSpectrum)(0, &header);
  } else if (controls_.Value(kExpand) == kTicked) {
    Q5_QUARNEX(ExpandSpectrum)(0, &header);
  }

  if (controls_.Value(kLiveTime) == kTicked && header.ConversionMarks[0] != kLiveTimeMark) LiveTime_Replace();

  const std::string stem = core::gFileName.substr(0, core::gFileName.rfind('.') + 1);
  if (controls_.Value(kOutPdz) == kTicked) {
    // Never overwriting without the user's answer.
    const std::string ext = mPdzOutputExt.empty() ? std::string("xPDZ") : mPdzOutputExt;
    core::gFileName = names.Resolve(stem + ext);
    const std::string target = core::gFileName;
    Output_Count(PdzSave(0, 1), target);
    names.Written(target);
  }
  if (controls_.Value(kOutTxt) == kTicked) {
    core::gFileName = names.Resolve(stem + "TXT");
    const std::string target = core::gFileName;
    Output_Count(TextSpectrum_Save(target), target);
    names.Written(target);
  }
  if (controls_.Value(kOutCsv) == kTicked) {
    core::gFileName = names.Resolve(stem + "CSV");
    const std::string target = core::gFileName;
    Output_Count(Csv_SaveResults_Resolved(), target);
    names.Written(target);
  }
  return true;
}

bool PPDCnvt::Version17_Override() {
  ui::Dialogs& dialogs = ui::CurrentDialogs();
  if (!overrideAccepted_) {
    const std::string kv = dialogs.InputBox(kV17HvPrompt, kV17Title, "40");
    if (kv.empty()) {
      dialogs.MsgBox(kV17HvCancelled, ui::kVbCritical | ui::kVbOkOnly, kV17ErrorTitle);
      return false;
    }
    const std::string ua = dialogs.InputBox(kV17CurrentPrompt, kV17Title, "10");
    if (ua.empty()) {
      dialogs.MsgBox(kV17CurrentCancelled, ui::kVbCritical | ui::kVbOkOnly, kV17ErrorTitle);
      return false;
    }
    // An answer that is no number counts as one not above 0: asked again at the next such file.
    const std::optional<float> highVoltage = SingleOfText(kv);
    const std::optional<float> current = SingleOfText(ua);
    if (!highVoltage || !current || !(*highVoltage > 0.0f) || !(*current > 0.0f)) return true;
    overrideAccepted_ = true;
    overrideKv_ = *highVoltage;
    overrideUa_ = *current;
  }
  PDZ_Header& header = core::gPDZHeader[0];
  header.Tube.HVADC = overrideKv_;
  header.Tube.CurADC = overrideUa_;
  Q5_QUARNEX(PDZ_Header_Update)(0, &header);
  Q5_QUARNEX(PDZSpec_CopytoUpper)(0, 0);
  Q5_QUARNEX(PDZ_Header_Read)(0, &header);
  return true;
}

void PPDCnvt::LiveTime_Replace() {
  PDZ_Header& header = core::gPDZHeader[0];
  Q5_QUARNEX(PDZ_ExtendedHeader_Read)(0, &core::gExtHeader);
  PDZ_ExtendedHeader ext = core::gExtHeader;
  const double countsFactor = static_cast<double>(ext.RawCounts_Accum) / static_cast<double>(ext.ValidCounts_Accum);
  double factor = countsFactor;
  if (header.FormatVersion > kVersion19) {
    if (ext.AccumLiveTime == 0.0f) {
      ext.AccumLiveTime = ToSingle(header.DurationSec);
      ext.DurationTime = ToSingle(header.DurationSec);
    } else {
      factor = double{ext.DurationTime} / double{ext.AccumLiveTime};
      ext.AccumLiveTime = ext.DurationTime;
    }
  }
  // Without a usable factor (no valid counts, no live time) the spectrum stays as it was, unmarked.
  if (!std::isfinite(factor) || !(factor > 0.0)) return;
  if (header.FormatVersion > kVersion19) {
    core::gExtHeader = ext;
    Q5_QUARNEX(PDZ_ExtendedHeader_Update)(0, &core::gExtHeader);
  }
  header.ConversionMarks[0] = kLiveTimeMark;
  Q5_QUARNEX(PDZ_Header_Update)(0, &header);
  const int channels = std::clamp<int>(header.NumChannels, 0, kMaxChannels);
  for (int c = 1; c <= channels; ++c) {
    const auto channel = static_cast<std::uint32_t>(c);
    const auto count = static_cast<std::uint32_t>(Q5_QUARNEX(PDZSpec)(0, channel));
    Q5_QUARNEX(PDZSpec_Set)(0, channel, ScaledCount(count, factor));
  }
}

void PPDCnvt::Output_Count(std::int32_t error, const std::string& path) {
  if (error == 0) return;
  if (failures_++ == 0) firstFailure_ = path + "\r\n" + win32::SystemErrorText(static_cast<std::uint32_t>(error));
}

}  // namespace q5::files
