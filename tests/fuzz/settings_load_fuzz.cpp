// The settings file through the start-up's own load: any bytes as Q5KORU.Mca in a folder of the run,
// read by Settings_Load into the program. The load never fails and loses nothing: the file stays as
// it was, or (of another version, or too short) it is set aside under "<name>.bad" with every byte;
// the values it takes keep their ranges; and what a save then writes loads back to the same values.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "app_setup/settings_file.h"
#include "platform/oleaut/oleaut.h"
#include "platform/win32/system.h"
#include "program/globals.h"
#include "program/library_binder.h"
#include "spectrum_library/energy_table.h"
#include "tests/fuzz/fuzz_checks.h"
#include "tests/fuzz/settings_rules.h"
#include "tests/support/scratch_folder.h"

namespace {

namespace fs = std::filesystem;
using namespace q5::core;

constexpr q5::fuzz::Rules kRules("settings load");

std::vector<std::uint8_t> Bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The energy table read, as the start-up reads it before the settings.
std::uint32_t EnergyTableRead() {
  static const std::uint32_t maxZ = [] {
    VARIANT message, title;
    VariantInit(&message);
    VariantInit(&title);
    const std::uint32_t answer = Q5_QUARNEX(ReadEnergyTable)(&message, &title);
    VariantClear(&message);
    VariantClear(&title);
    if (answer != 0) kRules.Fail("energy table");
    return Q5_QUARNEX(EnergyTable_TotalEntries)();
  }();
  return maxZ;
}

// The image a save would make of these values.
std::vector<std::uint8_t> Image(const q5::setup::SettingsValues& values) {
  return q5::setup::BuildSettingsImage(values, {}, q5::win32::ProgramFolder());
}

// Saves the program's settings to the file and loads them again; the image of what it then holds.
std::vector<std::uint8_t> SavedAndLoaded(const std::string& path) {
  gFileName = path;
  kRules.Require(q5::setup::Settings_Save(), "the settings could not be saved");
  Globals_InitDefaults();
  gFileName = path;
  q5::setup::Settings_Load();
  kRules.Require(fs::exists(path), "a saved file was set aside");
  return Image(q5::setup::Settings_Capture());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static q5::test::ScratchFolder folder;
  const std::uint32_t maxZ = EnergyTableRead();
  const std::string path = folder.File("Q5KORU.Mca");
  const std::string aside = path + ".bad";
  std::error_code ignored;
  fs::remove(aside, ignored);
  folder.Write("Q5KORU.Mca", data, size);
  const std::vector<std::uint8_t> input(data, data + size);

  Globals_InitDefaults();
  gFileName = path;
  q5::setup::Settings_Load();
  const bool taken = fs::exists(path);
  if (taken) {
    kRules.Require(Bytes(path) == input, "the file changed");
    kRules.Require(!fs::exists(aside), "set aside and kept");
  } else {
    kRules.Require(Bytes(aside) == input, "the file set aside lost bytes");
  }
  // The defaults leave the processing options at their start value (none), which no file holds.
  if (taken) q5::fuzz::CheckSettingsRanges(kRules, q5::setup::Settings_Capture(), maxZ, gSettingsMarkerOK ? 30 : 48);
  const std::size_t lines = static_cast<std::size_t>(gNumElementLines) + 1;
  kRules.Require(gNumElementLines >= 0 && lines <= gElementLines.size(), "element-line array");

  // A save and a load of what it wrote give the program what it held when the file was taken. After
  // the defaults, the start values no file holds (no processing option, no sound) take the file's
  // readings once; from then on a save and a load change nothing.
  const std::vector<std::uint8_t> loaded = Image(q5::setup::Settings_Capture());
  const std::vector<std::uint8_t> once = SavedAndLoaded(path);
  if (taken) kRules.Require(once == loaded, "a saved file loads back otherwise");
  kRules.Require(SavedAndLoaded(path) == once, "a saved file loads back otherwise the second time");
  return 0;
}
