// Settings file reader: any bytes as Q5KORU.Mca. The reader never fails and leaves every value in
// its allowed range, both as parsed and once taken into the program; the image the writer makes of
// what was read reads back the same.
#include <unistd.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <span>
#include <string>

#include "app_setup/settings_file.h"
#include "platform/oleaut/oleaut.h"
#include "program/globals.h"
#include "program/library_binder.h"
#include "spectrum_library/energy_table.h"
#include "tests/fuzz/fuzz_checks.h"

namespace {

using q5::setup::SettingsValues;

constexpr std::uint32_t kMaxZ = 98;

constexpr q5::fuzz::Rules kRules("settings value out of range");

void CheckRanges(const SettingsValues& v, std::uint32_t maxZ, std::size_t maxLines) {
  kRules.Require(v.MaxPeakHeight >= 0.5f && v.MaxPeakHeight <= 1.5f, "peak height");
  for (std::int32_t colour : v.DisplayColors) kRules.Require(colour >= 0 && colour <= 0xFFFFFF, "colour");
  for (const q5::core::DisplayFont& font : v.DisplayFonts) {
    kRules.Require(font.Name.find_first_not_of(' ') != std::string::npos, "font name");
    kRules.Require(font.Name.size() <= 122, "font name length");
    kRules.Require(font.Size >= 4 && font.Size <= 72, "font size");
    kRules.Require(font.Bold == 0 || font.Bold == -1, "font bold");
  }
  kRules.Require(v.ProcFlags >= 1 && v.ProcFlags <= 63, "processing bits");
  kRules.Require(v.AutoSaveTXT <= 1 && v.AutoSavePDZ <= 1 && v.AutoSaveCSV <= 1 && v.AutoSave <= 1, "autosave");
  kRules.Require(v.TestTimeSec >= 1.0 && v.TestTimeSec <= 9999.0, "test time");
  kRules.Require(v.DataFolder.size() <= 420, "data folder length");
  kRules.Require(v.DataFolder.empty() || v.DataFolder.back() == '/', "data folder ending");
  kRules.Require(v.ElementLines.size() <= maxLines, "element-line count");
  for (const ElementLine& line : v.ElementLines) {
    kRules.Require(line.Z >= 1 && static_cast<std::uint32_t>(line.Z) <= maxZ, "atomic number");
    kRules.Require(line.Line >= 0 && line.Line <= 17, "line index");
  }
  for (int i = 0; i < 2; ++i) { kRules.Require(v.SoundDisabled[i] == 0 || v.SoundDisabled[i] == -1, "sound switch"); }
  kRules.Require(v.GridMode >= 0 && v.GridMode <= 3, "grid");
  kRules.Require(v.SampleName.size() <= 201, "sample name length");
  for (std::int16_t z : v.ElementRange) kRules.Require(z >= 1 && z <= 57, "element range");
  kRules.Require(std::isfinite(v.CalEnergy1) && v.CalEnergy1 > 0, "calibration energy 1");
  kRules.Require(std::isfinite(v.CalEnergy2) && v.CalEnergy2 > 0, "calibration energy 2");
  kRules.Require(v.BaudIndex >= 0 && v.BaudIndex <= 3, "baud index");
  kRules.Require(v.CommPort >= 1 && v.CommPort <= 255, "port number");
  kRules.Require(v.CommType >= 0 && v.CommType <= 2, "connection type");
  kRules.Require(v.MotorolaFormat == 0 || v.MotorolaFormat == 1, "Motorola flag");
  kRules.Require(v.EvenParity == 0 || v.EvenParity == 1, "parity");
}

bool Near(double a, double b) { return std::fabs(a - b) <= 1e-6 * std::fabs(b); }

// What was read survives the writer: every value but the fonts exactly (a font name the writer must
// drop to keep the block within its bytes reads back as the default font).
void CheckRewrite(const SettingsValues& a, const SettingsValues& b) {
  kRules.Require(a.MaxPeakHeight == b.MaxPeakHeight, "rewrite: peak height");
  kRules.Require(a.PreviewLeft == b.PreviewLeft && a.PreviewTop == b.PreviewTop && a.PreviewWidth == b.PreviewWidth &&
                     a.PreviewHeight == b.PreviewHeight && a.PreviewColWidth == b.PreviewColWidth &&
                     a.PreviewSortColumn == b.PreviewSortColumn && a.PreviewSortOrder == b.PreviewSortOrder,
                 "rewrite: preview");
  kRules.Require(a.DisplayColors == b.DisplayColors, "rewrite: colours");
  for (std::size_t i = 0; i < a.DisplayFonts.size(); ++i) {
    const q5::core::DisplayFont& x = a.DisplayFonts[i];
    const q5::core::DisplayFont& y = b.DisplayFonts[i];
    const bool same = x.Name == y.Name && x.Size == y.Size && x.Bold == y.Bold;
    kRules.Require(same || y.Name == "Terminal", "rewrite: font");
  }
  kRules.Require(a.ProcFlags == b.ProcFlags && a.PlotStyle == b.PlotStyle && a.LBetaRule == b.LBetaRule,
                 "rewrite: options");
  kRules.Require(
      a.MainLeft == b.MainLeft && a.MainTop == b.MainTop && a.MainWidth == b.MainWidth && a.MainHeight == b.MainHeight,
      "rewrite: window");
  kRules.Require(a.AutoSaveTXT == b.AutoSaveTXT && a.AutoSavePDZ == b.AutoSavePDZ && a.AutoSaveCSV == b.AutoSaveCSV &&
                     a.AutoSave == b.AutoSave && a.TestTimeSec == b.TestTimeSec,
                 "rewrite: autosave");
  std::string folder = a.DataFolder;
  if (folder.size() >= 2 && (folder[0] == 'A' || folder[0] == 'a') && folder[1] == ':') folder = "/prog/";
  if (folder.size() >= 420) folder.clear();
  kRules.Require(b.DataFolder == folder, "rewrite: data folder");
  const std::size_t lines = std::min<std::size_t>(a.ElementLines.size(), 30);
  kRules.Require(b.ElementLines.size() == lines, "rewrite: element-line count");
  for (std::size_t i = 0; i < lines; ++i) {
    kRules.Require(a.ElementLines[i].Z == b.ElementLines[i].Z && a.ElementLines[i].Line == b.ElementLines[i].Line,
                   "rewrite: element line");
  }
  if (a.SoundFieldsRead) {
    kRules.Require(a.SoundDisabled == b.SoundDisabled && a.SoundFile == b.SoundFile, "rewrite: sounds");
  }
  kRules.Require(a.GridMode == b.GridMode && a.WarningBeep == b.WarningBeep, "rewrite: grid and beep");
  kRules.Require(a.SampleName == b.SampleName, "rewrite: sample name");
  kRules.Require(a.ElementRange == b.ElementRange, "rewrite: element range");
  kRules.Require(Near(a.CalEnergy1, b.CalEnergy1) && Near(a.CalEnergy2, b.CalEnergy2), "rewrite: energies");
  kRules.Require(a.BaudIndex == b.BaudIndex && a.CommPort == b.CommPort && a.CommType == b.CommType &&
                     a.MotorolaFormat == b.MotorolaFormat && a.EvenParity == b.EvenParity,
                 "rewrite: port");
}

std::int16_t VersionOf(std::span<const std::uint8_t> image) {
  if (image.size() < 2) return 0;
  return static_cast<std::int16_t>(image[0] | (image[1] << 8));
}

bool MarkerOf(std::span<const std::uint8_t> image) {
  if (image.size() < 8) return false;
  float marker;
  std::memcpy(&marker, image.data() + 4, 4);
  return marker == 12.0f;
}

// The program's libraries and energy table, when they can be reached; outside the test runs the
// program folder is the build's bin folder beside this program's folder.
bool ProgramReady() {
  static const bool ready = [] {
    if (std::getenv("Q5KORU_HOME") == nullptr) {
      std::error_code error;
      const auto exe = std::filesystem::read_symlink("/proc/self/exe", error);
      if (!error) ::setenv("Q5KORU_HOME", (exe.parent_path().parent_path() / "bin").c_str(), 1);
    }
    try {
      VARIANT message, title;
      VariantInit(&message);
      VariantInit(&title);
      const std::uint32_t answer = Q5_QUARNEX(ReadEnergyTable)(&message, &title);
      VariantClear(&message);
      VariantClear(&title);
      return answer == 0;
    } catch (const std::exception&) { return false; }
  }();
  return ready;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> image(data, size);
  q5::setup::SettingsReadRules rules;
  rules.Version = VersionOf(image);
  rules.MarkerOK = MarkerOf(image);
  rules.MaxAtomicNumber = kMaxZ;
  rules.DefaultCalEnergy1 = 6.404;
  rules.DefaultCalEnergy2 = 68.8;
  const SettingsValues read = q5::setup::ParseSettings(image, rules);
  CheckRanges(read, kMaxZ, rules.MarkerOK ? 30 : 48);

  q5::core::gSettingsVersion = 23;
  const std::vector<std::uint8_t> rewritten = q5::setup::BuildSettingsImage(read, image, "/prog");
  if (rewritten.size() != q5::setup::kSettingsFileBytes) kRules.Fail("image size");
  q5::setup::SettingsReadRules again = rules;
  again.Version = 23;
  again.MarkerOK = true;
  CheckRewrite(read, q5::setup::ParseSettings(rewritten, again));

  // The whole reader, into the program's variables.
  if (ProgramReady()) {
    q5::core::gSettingsFileVersion = rules.Version;
    q5::core::gSettingsMarkerOK = rules.MarkerOK;
    q5::setup::Settings_ReadBody(image);
    const std::uint32_t maxZ = Q5_QUARNEX(EnergyTable_TotalEntries)();
    CheckRanges(q5::setup::Settings_Capture(), maxZ, rules.MarkerOK ? 30 : 48);
    if (q5::core::gNumElementLines < 0 ||
        static_cast<std::size_t>(q5::core::gNumElementLines) + 1 > q5::core::gElementLines.size()) {
      kRules.Fail("element-line array");
    }
  }
  return 0;
}
