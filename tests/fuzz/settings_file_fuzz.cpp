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
#include "tests/fuzz/settings_rules.h"

namespace {

using q5::setup::SettingsValues;

// The atomic-number ceiling for the parse-only pass. The program-level pass uses the energy
// table's own count instead.
constexpr std::uint32_t kMaxZ = 98;

constexpr q5::fuzz::Rules kRules("settings value out of range");

// A relative tolerance of one part in a million of b. When b is 0, only an exact match passes.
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
  // Fonts are compared slot by slot. A font that changed passes only when it read back as
  // "Terminal".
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
  // The expected folder after the rewrite. A folder starting with "A:" or "a:" becomes "/prog/",
  // the folder handed to the writer plus a slash. One of 420 bytes or more becomes empty. For
  // example, "a:\data\" expects "/prog/".
  std::string folder = a.DataFolder;
  if (folder.size() >= 2 && (folder[0] == 'A' || folder[0] == 'a') && folder[1] == ':') folder = "/prog/";
  if (folder.size() >= 420) folder.clear();
  kRules.Require(b.DataFolder == folder, "rewrite: data folder");
  // At most 30 element lines are expected back, in order; any beyond the first 30 are not expected
  // to survive.
  const std::size_t lines = std::min<std::size_t>(a.ElementLines.size(), 30);
  kRules.Require(b.ElementLines.size() == lines, "rewrite: element-line count");
  for (std::size_t i = 0; i < lines; ++i) {
    kRules.Require(a.ElementLines[i].Z == b.ElementLines[i].Z && a.ElementLines[i].Line == b.ElementLines[i].Line,
                   "rewrite: element line");
  }
  // Sounds are compared only when the input held the sound fields.
  if (a.SoundFieldsRead) {
    kRules.Require(a.SoundDisabled == b.SoundDisabled && a.SoundFile == b.SoundFile, "rewrite: sounds");
  }
  kRules.Require(a.GridMode == b.GridMode && a.WarningBeep == b.WarningBeep, "rewrite: grid and beep");
  kRules.Require(a.SampleName == b.SampleName, "rewrite: sample name");
  kRules.Require(a.ElementRange == b.ElementRange, "rewrite: element range");
  // The energies use Near rather than ==, allowing a tiny change through the writer.
  kRules.Require(Near(a.CalEnergy1, b.CalEnergy1) && Near(a.CalEnergy2, b.CalEnergy2), "rewrite: energies");
  kRules.Require(a.BaudIndex == b.BaudIndex && a.CommPort == b.CommPort && a.CommType == b.CommType &&
                     a.MotorolaFormat == b.MotorolaFormat && a.EvenParity == b.EvenParity,
                 "rewrite: port");
}

// The first two bytes, read little-endian as a signed 16-bit value. For example, bytes 0x17 0x00
// give 23. An input under two bytes gets version 0.
std::int16_t VersionOf(std::span<const std::uint8_t> image) {
  if (image.size() < 2) return 0;
  return static_cast<std::int16_t>(image[0] | (image[1] << 8));
}

// True only when bytes 4 to 7, copied into a native float, equal 12.0f. An input under eight bytes
// has no marker.
bool MarkerOf(std::span<const std::uint8_t> image) {
  if (image.size() < 8) return false;
  float marker;
  std::memcpy(&marker, image.data() + 4, 4);
  return marker == 12.0f;
}

// The program's libraries and energy table, when they can be reached; outside the test runs the
// program folder is the build's bin folder beside this program's folder.
bool ProgramReady() {
  // Computed once per process through the static: the table loads on the first call, and every
  // later input reuses the outcome.
  static const bool ready = [] {
    // When Q5KORU_HOME is unset, it points at the bin folder beside this executable's folder,
    // found through /proc/self/exe. If the link cannot be read, it stays unset.
    if (std::getenv("Q5KORU_HOME") == nullptr) {
      std::error_code error;
      const auto exe = std::filesystem::read_symlink("/proc/self/exe", error);
      if (!error) ::setenv("Q5KORU_HOME", (exe.parent_path().parent_path() / "bin").c_str(), 1);
    }
    // Any std::exception while loading counts as not ready, so the program-level pass is skipped
    // rather than the target failing.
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

// Parses the image under rules taken from its own header, range-checks the result, rewrites it,
// and requires the reparse to match. Then, if the program's libraries load, it runs the full
// reader into the globals and checks those too.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> image(data, size);
  q5::setup::SettingsReadRules rules;
  rules.Version = VersionOf(image);
  rules.MarkerOK = MarkerOf(image);
  rules.MaxAtomicNumber = kMaxZ;
  rules.DefaultCalEnergy1 = 6.404;
  rules.DefaultCalEnergy2 = 68.8;
  const SettingsValues read = q5::setup::ParseSettings(image, rules);
  // The element-line limit follows the layout: 30 lines with the marker, 48 without.
  q5::fuzz::CheckSettingsRanges(kRules, read, kMaxZ, rules.MarkerOK ? 30 : 48);

  // The rewrite is made under version 23, so the reparse uses version 23 with the marker set, not
  // the input's header.
  q5::core::gSettingsVersion = 23;
  const std::vector<std::uint8_t> rewritten = q5::setup::BuildSettingsImage(read, image, "/prog");
  // Whatever the input's length, the rewritten image must be exactly the settings-file size.
  if (rewritten.size() != q5::setup::kSettingsFileBytes) kRules.Fail("image size");
  q5::setup::SettingsReadRules again = rules;
  again.Version = 23;
  again.MarkerOK = true;
  CheckRewrite(read, q5::setup::ParseSettings(rewritten, again));

  // The whole reader, into the program's variables.
  if (ProgramReady()) {
    // The globals get the same version and marker the parse-only rules used, before
    // Settings_ReadBody runs.
    q5::core::gSettingsFileVersion = rules.Version;
    q5::core::gSettingsMarkerOK = rules.MarkerOK;
    q5::setup::Settings_ReadBody(image);
    // Here the ceiling comes from the energy table rather than from kMaxZ.
    const std::uint32_t maxZ = Q5_QUARNEX(EnergyTable_TotalEntries)();
    q5::fuzz::CheckSettingsRanges(kRules, q5::setup::Settings_Capture(), maxZ, rules.MarkerOK ? 30 : 48);
    // gNumElementLines plus one entries must fit the array, and the count may not be negative.
    if (q5::core::gNumElementLines < 0 ||
        static_cast<std::size_t>(q5::core::gNumElementLines) + 1 > q5::core::gElementLines.size()) {
      kRules.Fail("element-line array");
    }
  }
  return 0;
}
